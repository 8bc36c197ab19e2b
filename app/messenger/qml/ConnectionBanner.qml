import QtQuick
import Kestalunid

// Says that the server cannot be reached and the chats shown are the saved ones, with a
// button that tries again (`retryAction`). Drawn in the theme's error-container colour.
Rectangle {
    id: root
    objectName: "connectionBanner"
    property string text: "Сервер недоступен. Показаны сохранённые данные."
    property var retryAction: null
    // The theme's error container, or its error colour when it has none.
    readonly property color containerColor: Kilm.theme.errorContainer !== undefined ? Kilm.theme.errorContainer
                                            : Kilm.theme.error !== undefined ? Kilm.theme.error
                                            : Kilm.theme.dark ? "#5C1D1F" : "#FCE4E2"
    readonly property color contentColor: Kilm.theme.onErrorContainer !== undefined ? Kilm.theme.onErrorContainer
                                          : Kilm.theme.dark ? "#FFDAD6" : "#5F1412"

    implicitWidth: 360
    implicitHeight: Math.max(48, message.implicitHeight + 20)
    width: parent ? parent.width : implicitWidth
    height: implicitHeight
    radius: 14
    color: containerColor
    Accessible.role: Accessible.AlertMessage
    Accessible.name: text

    KilmIcon {
        id: icon
        x: 14
        anchors.verticalCenter: parent.verticalCenter
        name: "cloud-off"
        size: 20
        color: root.contentColor
    }
    Text {
        id: message
        objectName: "connectionBannerText"
        anchors.left: icon.right
        anchors.leftMargin: 12
        anchors.right: retry.left
        anchors.rightMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        text: root.text
        wrapMode: Text.Wrap
        font: Kilm.kilmText(13, { weight: Font.Medium }).font
        color: root.contentColor
        lineHeight: 1.25
    }
    KilmRoundButton {
        id: retry
        objectName: "connectionRetry"
        anchors.right: parent.right
        anchors.rightMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        diameter: 40
        iconSize: 20
        iconName: "refresh"
        label: "Повторить"
        iconColor: root.contentColor
        hoverColor: Kilm.alpha(root.contentColor, 0.1)
        enabled: typeof root.retryAction === "function"
        onTriggered: root.retryAction()
    }
}
