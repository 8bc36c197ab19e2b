/*
 * Gives QML the shipped assets and turns loosely typed picture locations into URLs. The engine's
 * import paths decide the assets folder once, at creation; fonts are then loaded from it and the
 * other lookups build on it. When no folder was found, icons and asset URLs come back empty.
 * Locations from outside take the stricter path, which first normalises them like stored ones and
 * then narrows what is accepted.
 */
#include "kilm_support.h"

#include "avatar_rules.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QJSValue>
#include <QQmlEngine>

namespace kestalunid::design {

KilmSupport *KilmSupport::create(QQmlEngine *engine, QJSEngine *)
{
    return new KilmSupport(findAssetsDir(*engine));
}

KilmSupport::KilmSupport(const QString &assetsDir, QObject *parent)
    : QObject(parent)
    , m_assetsDir(assetsDir)
{
    const QStringList families = loadFonts(QDir(m_assetsDir).filePath(QStringLiteral("fonts")));
    m_fontFamily = families.contains(QStringLiteral("Geist")) ? QStringLiteral("Geist")
                                                               : QGuiApplication::font().family();
    if (families.contains(QStringLiteral("Geist"))) {
        // Only the family is replaced; size and other properties of the default font stay.
        QFont font = QGuiApplication::font();
        font.setFamily(m_fontFamily);
        QGuiApplication::setFont(font);
    }
}

QString KilmSupport::findAssetsDir(const QQmlEngine &engine)
{
    for (const QString &path : engine.importPathList()) {
        const QString candidate = QDir(path).filePath(QStringLiteral("assets"));
        // Resource paths are skipped because the folder is wanted on disk. The first import path
        // with an assets directory wins.
        if (!path.startsWith(QLatin1String("qrc:")) && !path.startsWith(QLatin1Char(':'))
            && QFileInfo(candidate).isDir())
            return candidate;
    }
    return {};
}

QStringList KilmSupport::loadFonts(const QString &dir)
{
    // Loaded once per process: a second engine (tests, the gallery) reuses them.
    static QStringList loaded;
    static QString loadedFrom;
    // Only the last folder is remembered; asking for a different one reads and registers its
    // files.
    if (!dir.isEmpty() && loadedFrom == dir)
        return loaded;
    QStringList families;
    const QStringList files = QDir(dir).entryList({QStringLiteral("*.ttf"), QStringLiteral("*.otf")}, QDir::Files);
    for (const QString &file : files) {
        const int id = QFontDatabase::addApplicationFont(QDir(dir).filePath(file));
        // A negative id means that the file could not be loaded.
        if (id >= 0)
            families << QFontDatabase::applicationFontFamilies(id);
    }
    // Several files, such as the weights of one typeface, can report the same family.
    families.removeDuplicates();
    loaded = families;
    loadedFrom = dir;
    return families;
}

QString KilmSupport::avatarInitials(const QString &name) const
{
    return design::avatarInitials(name);
}

QColor KilmSupport::_avatarColor(const QString &name) const
{
    return design::_avatarColor(name);
}

QUrl KilmSupport::imageSource(const QVariant &location) const
{
    QVariant value = location;
    // QML can hand over a JavaScript value wrapped in a QJSValue; it is unwrapped so that the type
    // check below sees the string.
    if (value.metaType() == QMetaType::fromType<QJSValue>())
        value = value.value<QJSValue>().toVariant();
    if (value.metaType().id() != QMetaType::QString)
        return {};
    const QString text = value.toString().trimmed();
    if (text.isEmpty())
        return {};
    const QUrl url(text);
    const QString scheme = url.scheme().toLower();
    // Only these schemes count as URLs. A Windows path such as C:/a.png would parse with the
    // scheme "c", so it falls through and becomes a local file URL.
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("file")
        || scheme == QLatin1String("qrc"))
        return url;
    return QUrl::fromLocalFile(text);
}

QUrl KilmSupport::remotePictureSource(const QVariant &location) const
{
    const QUrl url = imageSource(location);
    if (url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 && !url.host().isEmpty())
        return url;
    if (url.isLocalFile() && !m_assetsDir.isEmpty()) {
        // the program's own pictures (a gallery scene or a built-in avatar), never beyond them
        const QString path = QFileInfo(url.toLocalFile()).canonicalFilePath();
        const QString assets = QFileInfo(m_assetsDir).canonicalFilePath();
        // The added slash makes this a whole folder match: with /data/assets, a file in
        // /data/assets-old is refused.
        if (!path.isEmpty() && !assets.isEmpty() && path.startsWith(assets + QLatin1Char('/')))
            return url;
    }
    return {};
}

QUrl KilmSupport::icon(const QString &name, const QColor &color) const
{
    static QHash<QString, QByteArray> cache;
    // Names with a slash or ".." are refused, so a name cannot lead out of the icons folder.
    if (m_assetsDir.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1String("..")))
        return {};
    auto it = cache.find(name);
    if (it == cache.end()) {
        QFile file(QDir(m_assetsDir).filePath(QStringLiteral("icons/") + name + QStringLiteral(".svg")));
        // At most 64 KiB is read. A failed open is cached as empty too, so that icon is not looked
        // for again.
        it = cache.insert(name, file.open(QIODevice::ReadOnly) ? file.read(64 * 1024) : QByteArray());
    }
    if (it->isEmpty())
        return {};
    // Works on a copy, so the cached text keeps its currentColor for the next colour.
    QByteArray svg = *it;
    svg.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
    // The hex colour drops the alpha, so it is put on the svg element instead: alpha 128 becomes
    // opacity 0.502.
    if (color.alpha() < 255)
        svg.replace("<svg ", QByteArray("<svg opacity=\"") + QByteArray::number(color.alphaF(), 'f', 3) + "\" ");
    return QUrl(QStringLiteral("data:image/svg+xml;base64,") + QString::fromLatin1(svg.toBase64()));
}

QUrl KilmSupport::asset(const QString &relative) const
{
    if (m_assetsDir.isEmpty())
        return {};
    return QUrl::fromLocalFile(QDir(m_assetsDir).filePath(relative));
}

QUrl KilmSupport::assetsUrl() const
{
    // The final slash matters: resolving a relative URL against a base without it would replace
    // the folder's own name.
    return m_assetsDir.isEmpty() ? QUrl() : QUrl::fromLocalFile(m_assetsDir + QLatin1Char('/'));
}

} // namespace kestalunid::design
