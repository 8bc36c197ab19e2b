import QtQuick
import Kestalunid

// The choice of a report's reason over a direct chat's details (dark theme).
Item {
    width: 720
    height: 900
    ChatDetailsSheet {
        anchors.fill: parent
        chat: ({ id: "c1", type: "direct", title: "Борис Смирнов",
                 peer: { id: "u2", username: "boris", displayName: "Борис Смирнов" } })
    }
    ReportReasonChoice {
        Component.onCompleted: open()
    }
}
