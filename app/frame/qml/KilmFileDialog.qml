import QtQuick
import QtQuick.Dialogs

// The file dialog of the program: Qt Quick's own, drawn by the style in the window's palette,
// which the root keeps in the theme's colours, so that picking a file keeps the program's
// look (a system dialog would come up white over the dark program).
FileDialog {
    options: FileDialog.DontUseNativeDialog
}
