import QtQuick
import Kestalunid

// The privacy topic: the blocked users and the account's protection.
Item {
    id: body
    property Item detail: null

    PageBody {
        SectionLabel { text: "Безопасность" }
        Panel {
            KilmListRow {
                objectName: "blockedLink"
                iconName: "block"
                title: "Заблокированные"
                chevron: true
                tapAction: function () {
                    body.detail.openPage("LiveBlockedUsersPage.qml",
                                         body.detail.operations ? { operations: body.detail.operations } : {})
                }
            }
            KilmListRow {
                objectName: "protectionLink"
                iconName: "shield"
                title: "Защита аккаунта"
                chevron: true
                tapAction: function () { body.detail.openKind("security") }
            }
        }
    }
}
