#pragma once

// The details page's screen state and its member list as QML types.

#include "chat_details_controller.h"

#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

namespace kestalunid::details {

struct ChatDetailsControllerForeign {
    Q_GADGET
    QML_FOREIGN(kestalunid::details::ChatDetailsController)
    QML_NAMED_ELEMENT(ChatDetailsController)
};

struct GroupMemberModelForeign {
    Q_GADGET
    QML_FOREIGN(kestalunid::details::GroupMemberModel)
    QML_NAMED_ELEMENT(GroupMemberModel)
    QML_UNCREATABLE("The details page's controller holds the member list.")
};

} // namespace kestalunid::details
