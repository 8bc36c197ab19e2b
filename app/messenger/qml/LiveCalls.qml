import QtQuick
import Kestalunid

// Starting calls and opening the call screen, for the screens that do (the conversation's
// call menu, the calls section, the banners): `startLiveCall` asks the server for a call in
// the chat and opens its screen; `callRoute` opens the screen of a call.
QtObject {
    id: calls
    property QtObject operations: null
    readonly property QtObject ops: operations ? operations : Program.operations

    // A call in `chat` ({id, …}); a failure is shown as a notice. The screen opens only while
    // `context` still exists.
    function startLiveCall(context, state, chat, video) {
        const operation = ops.startCall(context, chat.id, video ? "video" : "audio")
        operation.succeeded.connect(function (call) { calls.callRoute(context, state, call) })
        operation.failed.connect(function (message) { Kilm.notice(context, message) })
        return operation
    }

    // The call screen for a call: it fades in while it grows from 0.965 of its size (260 ms),
    // and goes the same way back (360 ms).
    function callRoute(context, state, call) {
        return routeFrom(context, state)(call)
    }

    // A function that opens the screen of the call it is given, from `context`. It needs
    // nothing of this object, so it still works once the object is gone (an incoming-call
    // banner goes as soon as its call is answered, before the answer arrives).
    function routeFrom(context, state) {
        const kilm = Kilm
        const page = Qt.resolvedUrl("CallSessionPage.qml")
        return function (call) {
            return kilm.openPage(context, page, { properties: { appState: state, call: call } })
        }
    }
    // The same for a failure's notice.
    function noticeFrom(context) {
        const kilm = Kilm
        return function (message) { kilm.notice(context, message) }
    }
}
