import QtQuick

// Stands in for Program.operations in the search scenes: each named operation answers after a
// moment with what the scene scripted ({ result } or { error }); { hold: true } never answers,
// as a search that is still running.
QtObject {
    id: ops
    // operation name → { result, error, hold }
    property var answers: ({})
    readonly property Component pendingComponent: Component {
        QtObject {
            id: pending
            property var result
            property string error: ""
            property bool hold: false
            signal succeeded(var result)
            signal failed(string message)
            property Timer timer: Timer {
                interval: 10
                running: !pending.hold
                onTriggered: pending.error !== "" ? pending.failed(pending.error) : pending.succeeded(pending.result)
            }
        }
    }
    function answer(owner, name) {
        const a = answers[name] || {}
        return pendingComponent.createObject(owner, { result: a.result, error: a.error || "", hold: a.hold === true })
    }
    function searchUsers(owner, text) { return answer(owner, "searchUsers") }
    function searchMessages(owner, chatId, text) { return answer(owner, "searchMessages") }
    function createDirectChat(owner, userId) { return answer(owner, "createDirectChat") }
    function addGroupMember(owner, chatId, userId) { return answer(owner, "addGroupMember") }
    function uploadAttachment(owner, source, mimeType, fileName) { return answer(owner, "uploadAttachment") }
    function createGroup(owner, name, memberIds, avatarUrl, description) { return answer(owner, "createGroup") }
}
