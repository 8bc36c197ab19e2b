import QtQuick
import QtQuick.Controls.Basic
import Kestalunid

// One signed-in session: a desktop or a phone, the device's name, the platform (and whether
// it is this device), its key's fingerprint, a warning when that key changed since this
// device last saw it, and the button that ends it.
Item {
    id: row
    required property int index
    required property string sessionId
    required property string title
    required property string subtitle
    required property bool desktop
    required property bool current
    required property bool keyChanged
    property bool ending: false
    signal endRequested()

    objectName: "session-" + sessionId
    implicitHeight: Math.max(64, texts.implicitHeight + 24)

    Rectangle {
        visible: row.index > 0
        x: 16
        width: parent.width - 32
        height: 1
        color: Kilm.theme.divider
    }
    KilmIcon {
        id: leading
        x: 16
        anchors.verticalCenter: parent.verticalCenter
        name: row.desktop ? "desktop" : "smartphone"
        size: 24
        color: Kilm.theme.listIcon
    }
    Column {
        id: texts
        anchors.left: leading.right
        anchors.leftMargin: 14
        anchors.right: endButton.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Text {
            width: parent.width
            text: row.title
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            font: Kilm.kilmText(15, { weight: Font.Medium }).font
            color: Kilm.theme.onSurface
        }
        Text {
            objectName: "sessionSubtitle"
            width: parent.width
            text: row.subtitle
            maximumLineCount: 2
            elide: Text.ElideRight
            wrapMode: Text.NoWrap
            font: Kilm.kilmText(13).font
            color: Kilm.secondaryText
        }
        Row {
            objectName: "keyChangedMark"
            visible: row.keyChanged
            spacing: 6
            KilmIcon { name: "warning"; size: 16; color: Kilm.danger; anchors.verticalCenter: parent.verticalCenter }
            Text {
                text: "Ключ устройства изменился"
                font: Kilm.kilmText(13, { weight: Font.Medium }).font
                color: Kilm.danger
            }
        }
    }
    KilmRoundButton {
        id: endButton
        objectName: "endSession-" + row.sessionId
        anchors.right: parent.right
        anchors.rightMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        diameter: 44
        iconName: "logout"
        iconColor: Kilm.danger
        label: "Завершить сессию"
        busy: row.ending
        onTriggered: row.endRequested()
    }
}
