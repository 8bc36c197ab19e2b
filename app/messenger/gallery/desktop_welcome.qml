import QtQuick
import Kestalunid

// The welcome side of the wide messenger while no chat is open, dark theme.
DesktopWelcome {
    width: 910
    height: 720
}
