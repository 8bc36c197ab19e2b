import QtQuick
import Kestalunid

// The connection banner above an empty chat list, dark theme; narrow (the text wraps) and wide.
Rectangle {
    width: 760
    height: 200
    color: Kilm.theme.surface

    Row {
        x: 16
        y: 16
        spacing: 24
        Column {
            width: 300
            spacing: 12
            SearchBox { hint: "Поиск чатов…" }
            ConnectionBanner { retryAction: function () {} }
        }
        Column {
            width: 404
            spacing: 12
            SearchBox { hint: "Поиск чатов…" }
            ConnectionBanner { retryAction: function () {} }
        }
    }
}
