import QtQuick
import QtQuick.Controls.Basic
import Kestalunid

// A labelled input of the profile editor: a fixed prefix ("@"), a length limit and a rule
// checked when the form is saved.
Column {
    id: root
    property string label
    property string prefix: ""
    property alias text: input.text
    property int maximumLength: 80
    property int lines: 1
    property var validator: null
    property bool enabled: true
    property string error: ""
    readonly property alias input: input

    spacing: 6
    width: parent ? parent.width : 320

    function validate() {
        error = typeof validator === "function" ? (validator(input.text) || "") : ""
        return error === ""
    }

    Text {
        text: root.label
        font: Kilm.kilmText(12, { weight: Font.Medium }).font
        color: Kilm.secondaryText
    }

    TextArea {
        id: input
        width: root.width
        enabled: root.enabled
        wrapMode: root.lines > 1 ? TextEdit.Wrap : TextEdit.NoWrap
        font: Kilm.kilmText(14).font
        color: Kilm.primaryText
        leftPadding: 16 + prefixText.width
        rightPadding: 16
        topPadding: 15
        bottomPadding: 15
        height: topPadding + bottomPadding + root.lines * Math.ceil(metrics.height)
        clip: true
        Accessible.name: root.label
        FontMetrics { id: metrics; font: input.font }
        Keys.onReturnPressed: function (event) { event.accepted = root.lines <= 1 }
        Keys.onEnterPressed: function (event) { event.accepted = root.lines <= 1 }
        // never longer than the limit, also when pasted
        onTextChanged: if (root.maximumLength > 0 && text.length > root.maximumLength) text = text.slice(0, root.maximumLength)
        Text {
            id: prefixText
            x: 16
            y: input.topPadding
            visible: root.prefix.length > 0
            width: visible ? implicitWidth + 2 : 0
            text: root.prefix
            font: input.font
            color: Kilm.secondaryText
        }
        background: Rectangle {
            radius: 12
            color: Kilm.theme.fieldFill
            border.width: 1
            border.color: input.activeFocus ? Kilm.theme.fieldFocusOutline : Kilm.theme.fieldOutline
        }
    }

    Text {
        visible: text.length > 0
        width: root.width
        wrapMode: Text.Wrap
        text: root.error
        font: Kilm.kilmText(12).font
        color: Kilm.danger
    }
}
