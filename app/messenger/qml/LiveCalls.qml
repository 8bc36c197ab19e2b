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
        return Kilm.openPage(context, Qt.resolvedUrl("CallSessionPage.qml"), {
            properties: { appState: state, call: call }
        })
    }
}
