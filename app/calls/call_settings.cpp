#include "call_settings.h"

#include <QRegularExpression>

#ifndef KESTALUNID_STUN_URLS
#define KESTALUNID_STUN_URLS "stun:stun.l.google.com:19302 stun:stun1.l.google.com:19302"
#endif

namespace kestalunid {

QStringList defaultStunUrls()
{
    static const QStringList urls = parseStunUrls(QStringLiteral(KESTALUNID_STUN_URLS));
    return urls;
}

QStringList parseStunUrls(const QString &text)
{
    static const QRegularExpression separators(QStringLiteral("[\\s,;]+"));
    // stun:host, stun:host:port, stun:[v6], stun:[v6]:port (the same with stuns:)
    static const QRegularExpression url(QStringLiteral("^stuns?:(\\[[0-9A-Fa-f:.]+\\]|[A-Za-z0-9.-]+)(:[0-9]{1,5})?$"));
    QStringList urls;
    for (const QString &part : text.split(separators, Qt::SkipEmptyParts)) {
        if (!url.match(part).hasMatch() || urls.contains(part))
            continue;
        if (const qsizetype colon = part.lastIndexOf(QLatin1Char(':')); part.indexOf(QLatin1Char(':')) != colon
            && !part.endsWith(QLatin1Char(']'))) {
            bool ok = false;
            const int port = part.mid(colon + 1).toInt(&ok);
            if (!ok || port < 1 || port > 65535)
                continue;
        }
        urls.append(part);
    }
    return urls;
}

} // namespace kestalunid
