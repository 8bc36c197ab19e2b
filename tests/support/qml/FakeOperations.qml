import QtQuick

// Stands in for Program.operations: every call is recorded as a pending operation that the
// test settles itself (`succeed`, `fail`). A pending operation belongs to its owner, as the
// real ones do, so a destroyed screen never hears the outcome.
QtObject {
    id: fake
    property var calls: []
    // Pending operations destroyed before they were settled or after.
    property int released: 0
    readonly property Component pendingComponent: Component {
        QtObject {
            property string operation
            property string method
            property string path
            property var body
            property var args
            signal succeeded(var result)
            signal failed(string message)
            function succeed(result) { succeeded(result) }
            function fail(message) { failed(message) }
            Component.onDestruction: fake.released++
        }
    }

    function record(owner, properties) {
        const pending = pendingComponent.createObject(owner, properties)
        calls.push(pending)
        return pending
    }
    function startQrLogin(owner) {
        return record(owner, { operation: "startQrLogin", path: "/auth/qr/start" })
    }
    function requestSignInCode(owner, email) {
        return record(owner, { operation: "requestSignInCode", path: "/auth/email/request-code", body: { email: email } })
    }
    function inspectQrLogin(owner, id, secret) {
        return record(owner, { operation: "inspectQrLogin", path: "/auth/qr/inspect", body: { id: id, secret: secret } })
    }
    function approveQrLogin(owner, id, secret) {
        return record(owner, { operation: "approveQrLogin", path: "/auth/qr/approve", body: { id: id, secret: secret } })
    }
    function logout(owner) {
        return record(owner, { operation: "logout" })
    }
    function claimQrLogin(owner, id, secret) {
        return record(owner, { operation: "claimQrLogin", path: "/auth/qr/claim", body: { id: id, secret: secret } })
    }
    function downloadAttachmentBytes(owner, attachment, chatId) {
        return record(owner, { operation: "downloadAttachmentBytes", args: { attachment: attachment, chatId: chatId } })
    }
    function callsTo(path) {
        return calls.filter(function (c) { return c.path === path })
    }
    function last() {
        return calls[calls.length - 1]
    }
}
