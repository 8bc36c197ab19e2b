import QtQuick
import Kestalunid

// Placeholder of the home shell until it is built.
PlaceholderPage {
    screenName: "HomeShell"
    title: "Главный экран"
}
