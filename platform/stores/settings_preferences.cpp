/*
 * Keeps text and boolean preferences in an ini file. Each change is followed by a sync instead of
 * waiting for the event loop to write it, and the getters answer nullopt both for an absent key
 * and for a value of another kind.
 */
#include "settings_preferences.h"

namespace kestalunid {

SettingsPreferences::SettingsPreferences(const QString &iniFile) : m_settings(iniFile, QSettings::IniFormat) {}

std::optional<QString> SettingsPreferences::text(const QString &key) const
{
    const QVariant value = m_settings.value(key);
    if (!value.isValid() || value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

std::optional<bool> SettingsPreferences::flag(const QString &key) const
{
    const QVariant value = m_settings.value(key);
    if (!value.isValid())
        return std::nullopt;
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    // An ini file keeps no types: a flag set in this session is still a Bool, but after a reload
    // it is the text "true" or "false". Other text, such as "1", gives nullopt.
    const QString text = value.toString();
    if (text == QLatin1String("true"))
        return true;
    if (text == QLatin1String("false"))
        return false;
    return std::nullopt;
}

void SettingsPreferences::setText(const QString &key, const QString &value)
{
    m_settings.setValue(key, value);
    m_settings.sync();
}

void SettingsPreferences::setFlag(const QString &key, bool value)
{
    m_settings.setValue(key, value);
    m_settings.sync();
}

void SettingsPreferences::remove(const QString &key)
{
    m_settings.remove(key);
    m_settings.sync();
}

QStringList SettingsPreferences::keys() const
{
    return m_settings.allKeys();
}

} // namespace kestalunid
