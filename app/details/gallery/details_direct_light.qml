import QtQuick
import Kestalunid

// A bot's direct chat in the light theme: no call actions, the bot's user name under the title.
Item {
    width: 720
    height: 900
    Binding { target: Kilm; property: "theme"; value: Kilm.kilmTheme(false, Kilm.defaultAccent) }
    ChatDetailsSheet {
        anchors.fill: parent
        chat: ({ id: "c2", type: "direct", title: "Новости",
                 peer: { id: "b1", username: "news_bot", displayName: "Новости", isBot: true } })
    }
}
