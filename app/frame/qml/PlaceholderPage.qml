import QtQuick
import Kestalunid

// Stands in for a screen that is not built yet, and says so.
Item {
    id: root
    property string screenName
    property string title
    property string icon: "chat"
    objectName: screenName

    EmptyState {
        icon: root.icon
        title: root.title
        message: "Этот экран ещё не готов: он появится в одной из следующих версий."
    }
}
