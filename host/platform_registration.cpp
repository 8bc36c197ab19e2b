/*
 * Gives QML one object, "platformServices", through which it reaches the host's services. The
 * fixed name list is walked in order, each name that has a factory here gets an instance, and the
 * map holding them is set on the engine's root context. The engine owns the map and the map owns
 * the services, so they live exactly as long as the engine. The main program calls this before it
 * creates the interface.
 */
#include "platform_registration.h"

#include <QDesktopServices>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlPropertyMap>
#include <QUrl>
#include <functional>

namespace kestalunid {

const QStringList &platformServiceOrder()
{
    static const QStringList order{
        QStringLiteral("audioPlayback"),  QStringLiteral("fileDrop"),       QStringLiteral("fileDialogs"),
        QStringLiteral("push"),           QStringLiteral("protectedStorage"), QStringLiteral("webrtc"),
        QStringLiteral("audioRecording"), QStringLiteral("share"),          QStringLiteral("urlLauncher"),
    };
    return order;
}

bool UrlLauncher::acceptsScheme(const QString &url)
{
    // The scheme is taken from the parsed URL, so text without one, such as "page.html", gives an
    // empty scheme and is refused.
    const QString scheme = QUrl(url).scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto")
        || scheme == QLatin1String("file");
}

bool UrlLauncher::open(const QString &url) const
{
    return acceptsScheme(url) && QDesktopServices::openUrl(QUrl(url));
}

QStringList registerPlatformServices(QQmlEngine &engine)
{
    // Services of this build, by name; the others are provided by the application's own
    // modules (media, calls, stores) and join this table as they move to the host.
    const QHash<QString, std::function<QObject *(QObject *)>> provided{
        {QStringLiteral("urlLauncher"), [](QObject *parent) -> QObject * { return new UrlLauncher(parent); }},
    };
    auto *services = new QQmlPropertyMap(&engine);
    QStringList registered;
    for (const QString &name : platformServiceOrder()) {
        const auto make = provided.value(name);
        // A name without a factory yields an empty std::function; it is skipped and left out of
        // both the map and the returned list.
        if (!make)
            continue;
        services->insert(name, QVariant::fromValue(make(services)));
        registered << name;
    }
    engine.rootContext()->setContextProperty(QStringLiteral("platformServices"), services);
    return registered;
}

} // namespace kestalunid
