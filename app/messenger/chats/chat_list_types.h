#pragma once

// The chat list and the contact list as the QML types `ChatListModel` and `ContactListModel`.

#include "chat_list_model.h"
#include "contact_list_model.h"

#include <QtQml/qqmlregistration.h>

namespace kestalunid::messenger {

struct ChatListModelForeign {
    Q_GADGET
    QML_FOREIGN(kestalunid::messenger::ChatListModel)
    QML_NAMED_ELEMENT(ChatListModel)
};

struct ContactListModelForeign {
    Q_GADGET
    QML_FOREIGN(kestalunid::messenger::ContactListModel)
    QML_NAMED_ELEMENT(ContactListModel)
};

} // namespace kestalunid::messenger
