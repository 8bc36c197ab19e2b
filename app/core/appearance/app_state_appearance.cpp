// AppState: the appearance map. One JSON object of every look-and-feel choice, kept in the
// preferences under "appearance", shared by all accounts of the machine.

#include "../app_state.h"
#include "platform/stores/preferences_store.h"

#include <QStringList>
#include <cmath>

namespace kestalunid {

namespace {

constexpr quint32 kDefaultAccent = 0xFF2AABEE;

const Json *valueAt(const Json &map, const QString &key)
{
    const auto it = map.find(toStd(key));
    return it == map.end() || it->is_null() ? nullptr : &*it;
}

} // namespace

Json jsonFromVariant(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool: return value.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: return value.toLongLong();
    case QMetaType::Float:
    case QMetaType::Double: return value.toDouble();
    case QMetaType::QString: return toStd(value.toString());
    case QMetaType::QStringList: {
        Json list = Json::array();
        for (const QString &text : value.toStringList())
            list.push_back(toStd(text));
        return list;
    }
    case QMetaType::QVariantList: {
        Json list = Json::array();
        for (const QVariant &element : value.toList())
            list.push_back(jsonFromVariant(element));
        return list;
    }
    default: return nullptr;
    }
}

QCoro::Task<void> AppState::set(QString key, Json value)
{
    m_appearance[toStd(key)] = std::move(value);
    notify();
    if (!m_prefs)
        co_return; // not open yet: the next change after start writes the whole map
    try {
        m_prefs->setText(QStringLiteral("appearance"), QString::fromUtf8(dumpJson(m_appearance)));
    } catch (...) {
        // the map in memory already holds the change
    }
}

void AppState::setAppearance(const QString &key, const QVariant &value)
{
    set(key, jsonFromVariant(value));
}

void AppState::removeAppearanceKey(const QString &key)
{
    m_appearance.erase(toStd(key));
}

// A stored value of another type than the reader expects reads as the default: the map is
// plain text on disk and one edited value must not stop the program.
bool AppState::flag(const QString &key) const
{
    const Json *value = valueAt(m_appearance, key);
    return value && value->is_boolean() ? value->get<bool>() : true;
}

QString AppState::choice(const QString &key, const QString &fallback) const
{
    const Json *value = valueAt(m_appearance, key);
    return value && value->is_string() ? fromStd(value->get<std::string>()) : fallback;
}

AppState::ThemeMode AppState::themeMode() const
{
    const QString theme = choice(QStringLiteral("theme"), QString());
    if (theme == QStringLiteral("Светлая"))
        return ThemeMode::Light;
    if (theme == QStringLiteral("Системная"))
        return ThemeMode::System;
    return ThemeMode::Dark;
}

quint32 AppState::accentArgb() const
{
    return colorArgb(QStringLiteral("accent"), kDefaultAccent);
}

quint32 AppState::colorArgb(const QString &key, quint32 fallback) const
{
    const Json *value = valueAt(m_appearance, key);
    if (!value || !value->is_number())
        return fallback;
    if (value->is_number_integer())
        return static_cast<quint32>(value->get<std::int64_t>() & 0xFFFFFFFF);
    // QML hands colours above 2^31 over as doubles: a whole number in 32 bits is a colour.
    const double number = value->get<double>();
    if (!(number >= -2147483648.0 && number <= 4294967295.0) || number != std::floor(number))
        return fallback;
    return static_cast<quint32>(static_cast<std::int64_t>(number) & 0xFFFFFFFF);
}

QColor AppState::accent() const
{
    return QColor::fromRgba(accentArgb());
}

double AppState::fontSize() const
{
    return number(QStringLiteral("fontSize"), 14.0);
}

double AppState::number(const QString &key, double fallback) const
{
    const Json *value = valueAt(m_appearance, key);
    return value && value->is_number() ? value->get<double>() : fallback;
}

QVariant AppState::appearanceValue(const QString &key) const
{
    const Json *value = valueAt(m_appearance, key);
    if (!value)
        return {};
    if (value->is_boolean())
        return value->get<bool>();
    if (value->is_number_integer())
        return QVariant::fromValue<qint64>(value->get<std::int64_t>());
    if (value->is_number())
        return value->get<double>();
    if (value->is_string())
        return fromStd(value->get<std::string>());
    if (value->is_array()) {
        QStringList texts;
        for (const Json &element : *value)
            if (element.is_string())
                texts.append(fromStd(element.get<std::string>()));
        return texts;
    }
    return {};
}

} // namespace kestalunid
