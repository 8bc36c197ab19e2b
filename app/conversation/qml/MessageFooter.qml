import QtQuick
import Kestalunid

// The line under a message: "изменено" when it was edited, its time, and on own messages the
// delivery mark: a clock while sending, one check when sent, two when somebody has read it,
// a dark red error mark when sending failed.
Row {
    id: footer
    property bool own: false
    property bool edited: false
    property string timeLabel
    // "sending", "sent" or "failed".
    property string delivery: "sent"
    property bool readByAny: false
    readonly property string deliveryMark: !own ? ""
                                         : delivery === "sending" ? "clock"
                                         : delivery === "failed" ? "error"
                                         : readByAny ? "check-double" : "check"
    readonly property string deliveryName: {
        switch (deliveryMark) {
        case "clock": return "отправляется"
        case "error": return "не отправлено"
        case "check-double": return "прочитано"
        case "check": return "отправлено"
        default: return ""
        }
    }
    readonly property color textColor: own ? "#3F3F46" : "#71717A"

    spacing: 3
    Accessible.role: Accessible.StaticText
    Accessible.name: (edited ? "изменено, " : "") + timeLabel + (deliveryName !== "" ? ", " + deliveryName : "")

    Text {
        objectName: "footerText"
        anchors.verticalCenter: parent.verticalCenter
        text: (footer.edited ? "изменено  " : "") + footer.timeLabel
        font: Kilm.kilmFont(10.5)
        color: footer.textColor
    }
    KilmIcon {
        objectName: "deliveryMark"
        anchors.verticalCenter: parent.verticalCenter
        visible: footer.deliveryMark !== ""
        name: footer.deliveryMark
        size: footer.deliveryMark === "error" ? 13 : 14
        color: footer.deliveryMark === "error" ? "#B91C1C" : footer.textColor
    }
}
