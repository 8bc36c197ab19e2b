import QtQuick
import QtTest
import Kestalunid

// The call screen's video layout at many sizes (the local preview never covers a remote
// picture or the status line), and the banners: the incoming call is taken or declined from
// the keyboard, the active call resumes from the card or its button and hangs up; each calls
// its operation with the call's id, and a refused answer is shown as a notice.
Item {
    id: scene
    width: 1300
    height: 900

    // Records the call operations as pending operations the test settles.
    Component {
        id: opsComponent
        QtObject {
            id: ops
            property var calls: []
            readonly property Component pending: Component {
                QtObject {
                    property string operation
                    property string callId
                    signal succeeded(var result)
                    signal failed(string message)
                }
            }
            function record(owner, operation, callId) {
                const made = pending.createObject(owner, { operation: operation, callId: callId })
                calls.push(made)
                return made
            }
            function answerCall(owner, callId) { return record(owner, "answerCall", callId) }
            function declineCall(owner, callId) { return record(owner, "declineCall", callId) }
            function endCall(owner, callId) { return record(owner, "endCall", callId) }
            function made() { return calls.map(function (c) { return c.operation + " " + c.callId }) }
        }
    }
    Component {
        id: pageComponent
        CallSessionPage {}
    }
    Component {
        id: incomingComponent
        IncomingCallBanner {}
    }
    Component {
        id: activeComponent
        ActiveCallBanner {}
    }
    Component {
        id: navigatorComponent
        PageNavigator {
            anchors.fill: parent
            home: Component { Item { objectName: "homePage" } }
        }
    }

    TestCase {
        name: "CallScreens"
        when: windowShown

        function sceneRect(item) {
            const p = item.mapToItem(scene, 0, 0)
            return Qt.rect(p.x, p.y, item.width, item.height)
        }
        function overlaps(a, b) {
            return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height
        }

        function test_previewNeverCoversARemotePicture_data() {
            const rows = []
            const sizes = [[496, 600], [400, 720], [360, 640], [1280, 720], [900, 500], [700, 1000], [1200, 380]]
            for (const size of sizes)
                for (const peers of [1, 2, 3, 5])
                    rows.push({ tag: size[0] + "x" + size[1] + " " + peers + " peers", w: size[0], h: size[1], peers: peers })
            return rows
        }
        function test_previewNeverCoversARemotePicture(data) {
            const peers = []
            for (let i = 0; i < data.peers; ++i)
                peers.push("u" + (i + 2))
            const page = createTemporaryObject(pageComponent, scene, {
                width: data.w, height: data.h, previewPeers: peers, previewLocalStream: true,
                call: { id: "k1", chatId: "c1", kind: "video", status: "active", initiatedBy: "u1",
                        createdAt: "2025-03-01T12:00:00Z", title: "Проект «Север» и очень длинное название группы",
                        statusText: "1:02:11" }
            })
            verify(page)
            waitForRendering(page)
            const preview = findChild(page, "localPreview")
            verify(preview.visible)
            const previewRect = sceneRect(preview)
            compare(previewRect.width, 112)
            compare(previewRect.height, 168)
            const pageRect = sceneRect(page)
            let cellWidth = -1
            for (const user of peers) {
                const cell = findChild(page, "remoteVideo_" + user)
                verify(cell && cell.visible, user)
                const r = sceneRect(cell)
                verify(r.width > 30, "cells keep a useful size: " + r.width)
                fuzzyCompare(r.width / r.height, 0.72, 0.001)
                verify(!overlaps(r, previewRect), user + " " + JSON.stringify(r) + " under the preview " + JSON.stringify(previewRect))
                verify(r.x >= pageRect.x && r.y >= pageRect.y && r.x + r.width <= pageRect.x + pageRect.width
                       && r.y + r.height <= pageRect.y + pageRect.height, "inside the screen")
                if (cellWidth < 0)
                    cellWidth = r.width
                compare(r.width, cellWidth) // all cells alike
            }
            const status = findChild(page, "callStatusOverVideo")
            verify(status.visible)
            verify(!overlaps(sceneRect(status), previewRect), "the status line stays clear of the preview")
            verify(!overlaps(sceneRect(status), sceneRect(findChild(page, "callMinimise"))), "and of the minimise button")
        }

        // Without a local picture nothing is kept clear: one peer fills the height as before.
        function test_withoutPreviewTheGridUsesTheWholeWidth() {
            const page = createTemporaryObject(pageComponent, scene, {
                width: 400, height: 720, previewPeers: ["u2"], previewLocalStream: false,
                call: { id: "k1", chatId: "c1", kind: "video", status: "active", initiatedBy: "u1",
                        createdAt: "2025-03-01T12:00:00Z", title: "Мария", statusText: "00:10" }
            })
            waitForRendering(page)
            verify(!findChild(page, "localPreview").visible)
            const cell = sceneRect(findChild(page, "remoteVideo_u2"))
            fuzzyCompare(cell.width, 400 - 32, 0.5)
        }

        function test_incomingCallIsTakenOrDeclinedFromTheKeyboard() {
            const ops = createTemporaryObject(opsComponent, scene)
            const banner = createTemporaryObject(incomingComponent, scene, {
                operations: ops, call: { id: "k7", kind: "video", title: "Мария Соколова" }
            })
            waitForRendering(banner)
            compare(findChild(banner, "incomingCallTitle").text, "Мария Соколова")
            compare(findChild(banner, "incomingCallKind").text, "Входящий видеозвонок")
            const accept = findChild(banner, "acceptCall")
            const decline = findChild(banner, "declineCall")
            compare(accept.Accessible.name, "Принять")
            compare(decline.Accessible.name, "Отклонить")
            accept.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Space)
            compare(ops.made(), ["answerCall k7"])
            // Tab goes from one button to the other; Enter declines
            keyClick(Qt.Key_Backtab)
            verify(decline.activeFocus)
            keyClick(Qt.Key_Return)
            compare(ops.made(), ["answerCall k7", "declineCall k7"])
            // a refused answer says why
            ops.calls[0].failed("Звонок уже завершён.")
            tryVerify(function () {
                const notice = findChild(scene.Window.window.contentItem, "kilmNotice")
                return notice && notice.text === "Звонок уже завершён."
            }, 3000)
        }

        // Answering ends the ringing, so the banner goes before the answer arrives: the call
        // screen still opens from the messenger it was shown over.
        function test_theScreenOpensAfterTheBannerHasGone() {
            const nav = createTemporaryObject(navigatorComponent, scene)
            const home = findChild(nav, "homeLoader").item
            verify(home)
            const ops = createTemporaryObject(opsComponent, scene)
            const banner = incomingComponent.createObject(scene, {
                operations: ops, owner: home, call: { id: "k5", kind: "audio", title: "Пётр" }
            })
            waitForRendering(banner)
            findChild(banner, "acceptCall").forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Return)
            compare(ops.made(), ["answerCall k5"])
            banner.destroy()
            wait(0)
            ops.calls[0].succeeded({ id: "k5", chatId: "c1", kind: "audio", status: "active", title: "Пётр" })
            tryVerify(function () { return nav.currentPage && nav.currentPage.objectName === "callSessionPage" }, 3000)
            compare(nav.currentPage.call.id, "k5")
        }

        function test_anAudioCallRingsAsAudio() {
            const banner = createTemporaryObject(incomingComponent, scene, {
                operations: createTemporaryObject(opsComponent, scene), call: { id: "k8", kind: "audio", title: "Пётр" }
            })
            waitForRendering(banner)
            compare(findChild(banner, "incomingCallKind").text, "Входящий аудиозвонок")
            compare(findChild(banner, "acceptCall").iconName, "phone")
        }

        function test_activeCallResumesAndHangsUp() {
            const ops = createTemporaryObject(opsComponent, scene)
            const banner = createTemporaryObject(activeComponent, scene, {
                operations: ops, call: { id: "k9", kind: "audio", title: "Пётр" }
            })
            waitForRendering(banner)
            compare(findChild(banner, "activeCallText").text, "Идёт звонок · Пётр")
            // a tap anywhere on the card returns to the call
            const card = findChild(banner, "activeCallCard")
            mouseClick(card, 30, card.height / 2)
            compare(ops.made(), ["answerCall k9"])
            // so does "Вернуться", from the keyboard
            const resume = findChild(banner, "resumeCall")
            resume.forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Return)
            compare(ops.made(), ["answerCall k9", "answerCall k9"])
            // the hang-up button, named as its tooltip
            const hangUp = findChild(banner, "hangUpCall")
            compare(hangUp.Accessible.name, "Завершить")
            keyClick(Qt.Key_Tab)
            verify(hangUp.activeFocus)
            keyClick(Qt.Key_Space)
            compare(ops.made(), ["answerCall k9", "answerCall k9", "endCall k9"])
        }
    }
}
