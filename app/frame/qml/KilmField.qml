import QtQuick
import QtQuick.Controls.Basic
import Kestalunid

// A labelled input: the caption, 6 below it a filled field showing exactly `lines` lines —
// a one-line text field for one line (Enter submits, no line breaks go in), a text area for
// more (Tab still moves on). `prefix` is a fixed text before the input ("@"), `maximumLength`
// a limit kept also when text is pasted (0: none). `validator` is a function of the text that
// returns an error text or nothing; `validate()` runs it for the surrounding form.
Item {
    id: root
    property string label
    property string hint
    // The text is the one-line field's; a text area keeps it in step with its own.
    property alias text: line.text
    property string prefix: ""
    property int maximumLength: 0
    property int inputMethodHints: Qt.ImhNone
    property var validator: null
    property int lines: 1
    property string error: ""
    readonly property Item input: lines > 1 ? area : line
    // Enter in a one-line field (forms submit on it).
    signal submitted()
    readonly property var captionStyle: Kilm.kilmText(12, { color: Kilm.secondaryText, weight: Font.Medium })
    readonly property var inputStyle: Kilm.kilmText(14, { color: Kilm.theme.onSurface })

    // Wide enough for the caption and the hint (at least 240); forms make it as wide as
    // themselves. As high as the caption, the input and the error line.
    implicitWidth: Math.ceil(Math.max(240, caption.implicitWidth,
                                      hintMetrics.advanceWidth(hint) + line.leftPadding + line.rightPadding))
    implicitHeight: column.implicitHeight
    FontMetrics { id: hintMetrics; font: root.inputStyle.font }

    function validate() {
        error = typeof validator === "function" ? (validator(input.text) || "") : ""
        return error === ""
    }

    function limited(value) {
        return maximumLength > 0 && value.length > maximumLength ? value.slice(0, maximumLength) : value
    }

    component FieldBackground: Rectangle {
        id: fieldBackground
        property Item editor
        property string prefix
        radius: 12
        color: Kilm.theme.fieldFill
        border.width: 1
        border.color: editor && editor.activeFocus ? Kilm.theme.fieldFocusOutline : Kilm.theme.fieldOutline
        Text {
            x: 16
            y: fieldBackground.editor ? fieldBackground.editor.topPadding : 0
            visible: fieldBackground.prefix.length > 0
            text: fieldBackground.prefix
            font: fieldBackground.editor ? fieldBackground.editor.font : Qt.font({})
            color: Kilm.secondaryText
        }
    }

    Column {
        id: column
        width: root.width
        spacing: 6

        Text {
            id: caption
            text: root.label
            visible: text.length > 0
            font: root.captionStyle.font
            color: root.captionStyle.color
            lineHeight: root.captionStyle.height
        }

        TextField {
            id: line
            objectName: "fieldInput"
            visible: root.lines <= 1
            width: root.width
            maximumLength: root.lines <= 1 && root.maximumLength > 0 ? root.maximumLength : 32767
            placeholderText: root.hint
            placeholderTextColor: Kilm.hintText
            inputMethodHints: root.inputMethodHints
            selectByMouse: true
            font: root.inputStyle.font
            color: root.inputStyle.color
            selectionColor: Kilm.alpha(Kilm.theme.accent, 0.4)
            selectedTextColor: root.inputStyle.color
            leftPadding: 16 + (root.prefix.length > 0 ? prefixMetrics.advanceWidth(root.prefix) + 2 : 0)
            rightPadding: 16
            topPadding: 15
            bottomPadding: 15
            Accessible.name: root.label.length > 0 ? root.label : root.hint
            onAccepted: root.submitted()
            FontMetrics { id: prefixMetrics; font: line.font }
            background: FieldBackground { editor: line; prefix: root.prefix }
        }

        TextArea {
            id: area
            objectName: "fieldInput"
            visible: root.lines > 1
            width: root.width
            text: line.text
            onTextChanged: {
                if (root.lines <= 1)
                    return
                const kept = root.limited(text)
                if (kept !== text)
                    text = kept
                else if (line.text !== kept)
                    line.text = kept
            }
            placeholderText: root.hint
            placeholderTextColor: Kilm.hintText
            inputMethodHints: root.inputMethodHints
            wrapMode: TextEdit.Wrap
            selectByMouse: true
            font: root.inputStyle.font
            color: root.inputStyle.color
            selectionColor: Kilm.alpha(Kilm.theme.accent, 0.4)
            selectedTextColor: root.inputStyle.color
            leftPadding: 16
            rightPadding: 16
            topPadding: 15
            bottomPadding: 15
            // exactly `lines` lines, never more nor fewer
            height: topPadding + bottomPadding + root.lines * Math.ceil(fontMetrics.height)
            clip: true
            Accessible.name: root.label.length > 0 ? root.label : root.hint
            // Tab moves between controls, as everywhere else
            Keys.onTabPressed: function (event) {
                area.nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason)
            }
            Keys.onBacktabPressed: function (event) {
                area.nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason)
            }
            FontMetrics { id: fontMetrics; font: area.font }
            background: FieldBackground { editor: area; prefix: root.prefix }
        }

        Text {
            objectName: "fieldError"
            text: root.error
            visible: text.length > 0
            width: root.width
            wrapMode: Text.Wrap
            font: Kilm.kilmText(12).font
            color: Kilm.danger
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }
    }
}
