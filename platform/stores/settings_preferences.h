#pragma once

#include "preferences_store.h"

#include <QSettings>

namespace kestalunid {

// Preferences on QSettings: an ini file in the profile folder (the registry on Windows).
class SettingsPreferences final : public PreferencesStore {
public:
    explicit SettingsPreferences(const QString &iniFile);

    std::optional<QString> text(const QString &key) const override;
    std::optional<bool> flag(const QString &key) const override;
    void setText(const QString &key, const QString &value) override;
    void setFlag(const QString &key, bool value) override;
    void remove(const QString &key) override;
    QStringList keys() const override;

private:
    mutable QSettings m_settings;
};

} // namespace kestalunid
