#pragma once

// The search sheets' state and lists as QML types.

#include "group_create_flow.h"
#include "search_controller.h"
#include "search_results.h"

#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

namespace kestalunid::search {

struct SearchControllerForeign {
    Q_GADGET
    QML_FOREIGN(kestalunid::search::SearchController)
    QML_NAMED_ELEMENT(SearchController)
};

struct GroupCreateFlowForeign {
    Q_GADGET
    QML_FOREIGN(kestalunid::search::GroupCreateFlow)
    QML_NAMED_ELEMENT(GroupCreateFlow)
};

struct UserResultModelForeign {
    Q_GADGET
    QML_FOREIGN(kestalunid::search::UserResultModel)
    QML_NAMED_ELEMENT(UserResultModel)
    QML_UNCREATABLE("made by a SearchController")
};

struct MessageResultModelForeign {
    Q_GADGET
    QML_FOREIGN(kestalunid::search::MessageResultModel)
    QML_NAMED_ELEMENT(MessageResultModel)
    QML_UNCREATABLE("made by a SearchController")
};

} // namespace kestalunid::search
