import QtQuick
import QtQuick.Controls.Basic
import Kestalunid

// A labelled input: the caption, 6 below it a filled field showing exactly `lines` lines.
// `validator` is a function of the text that returns an error text or nothing; `validate()`
// runs it for the surrounding form.
Column {
    id: root
    property string label
    property string hint
    property alias text: input.text
    property int inputMethodHints: Qt.ImhNone
    property var validator: null
    property int lines: 1
    property bool enabled: true
    property string error: ""
    readonly property alias input: input
    // Enter in a one-line field (forms submit on it).
    signal submitted()
    readonly property var captionStyle: Kilm.kilmText(12, { color: Kilm.secondaryText, weight: Font.Medium })
    readonly property var inputStyle: Kilm.kilmText(14)

    spacing: 6
    width: parent ? parent.width : 320

    function enterPressed(event) {
        event.accepted = lines <= 1
        if (event.accepted)
            submitted()
    }

    function validate() {
        error = typeof validator === "function" ? (validator(input.text) || "") : ""
        return error === ""
    }

    Text {
        text: root.label
        visible: text.length > 0
        font: root.captionStyle.font
        color: root.captionStyle.color
        lineHeight: root.captionStyle.height
    }

    TextArea {
        id: input
        width: root.width
        enabled: root.enabled
        readOnly: !root.enabled
        placeholderText: root.hint
        placeholderTextColor: Kilm.hintText
        inputMethodHints: root.inputMethodHints
        wrapMode: root.lines > 1 ? TextEdit.Wrap : TextEdit.NoWrap
        font: root.inputStyle.font
        color: root.inputStyle.color
        leftPadding: 16
        rightPadding: 16
        topPadding: 15
        bottomPadding: 15
        // exactly `lines` lines, never more nor fewer
        height: topPadding + bottomPadding + root.lines * Math.ceil(fontMetrics.height)
        clip: true
        Accessible.name: root.label.length > 0 ? root.label : root.hint
        Keys.onReturnPressed: function (event) { root.enterPressed(event) }
        Keys.onEnterPressed: function (event) { root.enterPressed(event) }
        FontMetrics { id: fontMetrics; font: input.font }
        background: Rectangle {
            radius: 12
            color: Qt.rgba(1, 1, 1, 0.04)
            border.width: input.activeFocus ? 1 : 0.5
            border.color: input.activeFocus ? Kilm.theme.accent : "#14FFFFFF"
        }
    }

    Text {
        text: root.error
        visible: text.length > 0
        font: Kilm.kilmText(12).font
        color: Kilm.danger
        Accessible.role: Accessible.AlertMessage
        Accessible.name: text
    }
}
