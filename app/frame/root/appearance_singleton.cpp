/*
 * Answers questions about an appearance map that the caller passes in each time. appearanceJson
 * turns the script value into JSON, and the reading rules of the frame namespace then pick the
 * typed value or its default. No map is kept between calls, so asking for several values converts
 * the whole map several times. systemPrefersDark takes no map and asks the platform object
 * instead.
 */
#include "appearance_singleton.h"

#include "design/kilm_motion.h"

#include "appearance_rules.h"

#include <QGuiApplication>
#include <QJSValue>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPalette>
#include <QSettings>

namespace kestalunid::frame {

Json appearanceJson(const QVariant &map)
{
    QVariant value = map;
    if (value.metaType() == QMetaType::fromType<QJSValue>())
        value = value.value<QJSValue>().toVariant();
    const QByteArray text = QJsonDocument(QJsonObject::fromVariantMap(value.toMap())).toJson(QJsonDocument::Compact);
    // With exceptions switched off, text that cannot be parsed gives a discarded value, which is
    // not an object.
    return Json::parse(text.constData(), text.constData() + text.size(), nullptr, false);
}

QVariantMap appearanceVariant(const Json &map)
{
    // Null, an array or a discarded parse result gives an empty map.
    if (!map.is_object())
        return {};
    const std::string text = map.dump();
    return QJsonDocument::fromJson(QByteArray::fromStdString(text)).object().toVariantMap();
}

AppearanceSingleton::AppearanceSingleton(QObject *parent)
    : QObject(parent)
{
}

QString AppearanceSingleton::themeMode(const QVariant &map) const
{
    switch (frame::themeMode(appearanceJson(map))) {
    case ThemeMode::Light:
        return QStringLiteral("light");
    case ThemeMode::System:
        return QStringLiteral("system");
    case ThemeMode::Dark:
        break;
    }
    return QStringLiteral("dark");
}

QColor AppearanceSingleton::accent(const QVariant &map) const
{
    return frame::accent(appearanceJson(map));
}

double AppearanceSingleton::fontSize(const QVariant &map) const
{
    return frame::fontSize(appearanceJson(map));
}

double AppearanceSingleton::textScale(const QVariant &map) const
{
    return frame::textScale(appearanceJson(map));
}

bool AppearanceSingleton::flag(const QVariant &map, const QString &key) const
{
    // The temporary UTF-8 bytes live until the end of this expression, so the pointer is valid
    // only during the call.
    return frame::flag(appearanceJson(map), key.toUtf8().constData());
}

bool AppearanceSingleton::transparentScreens(const QVariant &map) const
{
    return hasBackgroundEntry(appearanceJson(map));
}

QVariant AppearanceSingleton::backgroundImage(const QVariant &map) const
{
    const auto image = frame::backgroundImage(appearanceJson(map));
    // A null pointer value reaches scripts as null, while an invalid QVariant would arrive as
    // undefined.
    return image ? QVariant(*image) : QVariant::fromValue(nullptr);
}

double AppearanceSingleton::backgroundOpacity(const QVariant &map) const
{
    return frame::backgroundOpacity(appearanceJson(map));
}

double AppearanceSingleton::backgroundShade(const QVariant &map) const
{
    return frame::backgroundShade(appearanceJson(map));
}

bool AppearanceSingleton::systemPrefersDark() const
{
    return design::KilmPlatform::instance()->systemDark();
}

} // namespace kestalunid::frame
