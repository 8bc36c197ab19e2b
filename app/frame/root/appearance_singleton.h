#pragma once

// The appearance map as the root reads it (QML singleton `Appearance`). The map arrives as a
// JavaScript object: from the client state at run time, from a fixture in tests and the
// gallery.

#include "base/json/json.h"

#include <QColor>
#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace kestalunid::frame {

class AppearanceSingleton : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Appearance)
    QML_SINGLETON
public:
    explicit AppearanceSingleton(QObject *parent = nullptr);

    // "light", "dark" or "system".
    Q_INVOKABLE QString themeMode(const QVariant &map) const;
    Q_INVOKABLE QColor accent(const QVariant &map) const;
    Q_INVOKABLE double fontSize(const QVariant &map) const;
    Q_INVOKABLE double textScale(const QVariant &map) const;
    Q_INVOKABLE bool flag(const QVariant &map, const QString &key) const;
    Q_INVOKABLE bool transparentScreens(const QVariant &map) const;
    // The picture's location, or null.
    Q_INVOKABLE QVariant backgroundImage(const QVariant &map) const;
    Q_INVOKABLE double backgroundOpacity(const QVariant &map) const;
    Q_INVOKABLE double backgroundShade(const QVariant &map) const;
    // The system's own light or dark choice, for the "Системная" theme.
    Q_INVOKABLE bool systemPrefersDark() const;
};

Json appearanceJson(const QVariant &map);
QVariantMap appearanceVariant(const Json &map);

} // namespace kestalunid::frame
