import QtQuick
import Kestalunid

// The source sheet for a profile photo: gallery, camera, file.
Rectangle {
    width: 800
    height: 600
    color: Kilm.theme.background
    Text {
        x: 24
        y: 24
        text: "Экран под листом"
        font: Kilm.kilmText(20).font
        color: Kilm.primaryText
    }
    MediaSourceSheet {
        id: sheet
        camera: true
        title: "Фото профиля"
    }
    Component.onCompleted: sheet.open()
}
