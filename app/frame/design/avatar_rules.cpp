/*
 * Derives an avatar's initials and colour from nothing but the name, so equal names give equal
 * results. Initials come from splitting into words and taking a grapheme of each; the colour comes
 * from a sum over the characters.
 */
#include "avatar_rules.h"

#include <QStringList>
#include <QTextBoundaryFinder>

namespace kestalunid::design {

namespace {

// Runs of white space count as one separator, so no empty word is produced.
QStringList words(const QString &text)
{
    QStringList parts;
    QString current;
    for (const QChar c : text) {
        if (c.isSpace()) {
            if (!current.isEmpty())
                parts << std::exchange(current, QString());
        } else {
            current += c;
        }
    }
    if (!current.isEmpty())
        parts << current;
    return parts;
}

// Cuts at a grapheme boundary, so a letter with combining marks or a joined emoji is not split. An
// empty word comes back unchanged.
QString firstGrapheme(const QString &word)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, word);
    const qsizetype end = finder.toNextBoundary();
    return end > 0 ? word.left(end) : word;
}

} // namespace

QString avatarInitials(const QString &name)
{
    const QStringList parts = words(name.trimmed());
    QString initials;
    for (qsizetype i = 0; i < std::min<qsizetype>(2, parts.size()); ++i)
        initials += firstGrapheme(parts.at(i));
    initials = initials.toUpper();
    return initials.isEmpty() ? QStringLiteral("?") : initials;
}

QColor _avatarColor(const QString &name)
{
    // Code points, so a character outside the basic plane counts once; a lone surrogate
    // counts as its own unit value.
    quint64 sum = 0;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        if (c.isHighSurrogate() && i + 1 < name.size() && name.at(i + 1).isLowSurrogate()) {
            sum += QChar::surrogateToUcs4(c, name.at(i + 1));
            ++i;
        } else {
            sum += c.unicode();
        }
    }
    // "AB" sums to 65 + 66 = 131, and 131 mod 6 picks entry 5. An empty name picks entry 0.
    return QColor::fromRgba(avatarPalette.at(static_cast<std::size_t>(sum % avatarPalette.size())));
}

} // namespace kestalunid::design
