/*
 * Each struct is an empty gadget whose macros attach a QML name to a class declared in an included
 * header, so StorageUsage, for one, carries no QML registration macro of its own.
 */
#pragma once

// Makes the settings' models and controllers QML types.

#include "appearance/appearance_editor.h"
#include "blocked/blocked_user_model.h"
#include "devices/session_list_model.h"
#include "storage/storage_usage.h"

#include <QtQml/qqmlregistration.h>

namespace kestalunid::settings {

struct SessionListModelForeign {
    Q_GADGET
    QML_FOREIGN(kestalunid::settings::SessionListModel)
    QML_NAMED_ELEMENT(SessionListModel)
};

struct BlockedUserModelForeign {
    Q_GADGET
    QML_FOREIGN(kestalunid::settings::BlockedUserModel)
    QML_NAMED_ELEMENT(BlockedUserModel)
};

struct StorageUsageForeign {
    Q_GADGET
    QML_FOREIGN(kestalunid::settings::StorageUsage)
    QML_NAMED_ELEMENT(StorageUsage)
};

// Uncreatable means QML may name this type, for example as a property's type, but an attempt to
// instantiate it fails with the text given here.
struct FetchedListModelForeign {
    Q_GADGET
    QML_FOREIGN(kestalunid::settings::FetchedListModel)
    QML_NAMED_ELEMENT(FetchedListModel)
    QML_UNCREATABLE("a base of the settings' lists")
};

} // namespace kestalunid::settings

namespace kestalunid::settings {

struct AppearanceEditorForeign {
    Q_GADGET
    QML_FOREIGN(kestalunid::settings::AppearanceEditor)
    QML_NAMED_ELEMENT(AppearanceEditor)
};

} // namespace kestalunid::settings
