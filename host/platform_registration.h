#pragma once

// The platform services the program offers the application logic, registered once at start
// in a fixed order. The application reaches them by name through the engine's context
// property "platformServices".

#include <QObject>
#include <QStringList>

class QQmlEngine;

namespace kestalunid {

// Every service the application may call, in registration order.
const QStringList &platformServiceOrder();

// Opens web and mail addresses and local files with the system's default application.
class UrlLauncher : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Only http, https, mailto and file addresses; anything else is refused.
    static bool acceptsScheme(const QString &url);
    Q_INVOKABLE bool open(const QString &url) const;
};

// Registers the services this build provides, in order, under their names. Returns the
// names registered.
QStringList registerPlatformServices(QQmlEngine &engine);

} // namespace kestalunid
