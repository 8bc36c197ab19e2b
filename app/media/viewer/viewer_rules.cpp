/*
 * Checks on links and file names that come from other users; both functions depend on their
 * argument alone.
 */
#include "viewer_rules.h"

#include <QUrl>
#include <algorithm>

namespace kestalunid::media {

bool canOpenExternally(const QString &url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    return parsed.isValid() && parsed.scheme() == QLatin1String("https") && !parsed.host().isEmpty();
}

QString safeFileName(const QString &name)
{
    QString base = name;
    // The later of the two separators counts, on any platform: "a/b\c.png" gives "c.png". Without
    // a separator both searches return -1 and the name stays whole.
    const qsizetype cut = std::max(base.lastIndexOf(QLatin1Char('/')), base.lastIndexOf(QLatin1Char('\\')));
    if (cut >= 0)
        base = base.mid(cut + 1);
    QString safe;
    for (const QChar c : base) {
        const bool reserved = QStringLiteral("<>:\"|?*").contains(c);
        // Each bad character becomes one underscore: "a:b?.png" turns into "a_b_.png".
        safe.append(c.unicode() < 0x20 || c.unicode() == 0x7F || reserved ? QLatin1Char('_') : c);
    }
    // No leading dots (hidden files, "..") and no trailing dots or blanks (Windows drops them).
    while (safe.startsWith(QLatin1Char('.')) || safe.startsWith(QLatin1Char(' ')))
        safe.remove(0, 1);
    while (safe.endsWith(QLatin1Char('.')) || safe.endsWith(QLatin1Char(' ')))
        safe.chop(1);
    safe = safe.left(120);
    return safe.isEmpty() ? QStringLiteral("image") : safe;
}

} // namespace kestalunid::media
