#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace kestalunid {

// Plain (not protected) per-user preferences: appearance, relay switches, legacy copies.
class PreferencesStore {
public:
    virtual ~PreferencesStore() = default;
    virtual std::optional<QString> text(const QString &key) const = 0;
    virtual std::optional<bool> flag(const QString &key) const = 0;
    virtual void setText(const QString &key, const QString &value) = 0;
    virtual void setFlag(const QString &key, bool value) = 0;
    virtual void remove(const QString &key) = 0;
    virtual QStringList keys() const = 0;
};

} // namespace kestalunid
