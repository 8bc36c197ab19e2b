import QtQuick
import Kestalunid

// Stand-in of the bottom bar (the messenger area ships the real one).
Row {
    id: bar
    property int currentIndex: 0
    property var selectAction: null
    height: 64
    Repeater {
        model: ["Чаты", "Контакты", "Звонки", "Настройки"]
        delegate: KilmTextButton {
            required property int index
            required property string modelData
            objectName: "kilm-nav-" + index
            width: bar.width / 4
            label: modelData
            tapAction: function () { bar.selectAction(index) }
        }
    }
}
