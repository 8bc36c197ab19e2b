/*
 * Works on names and numbers alone, without touching the disk or keeping state.
 */
#include "media_rules.h"

#include <algorithm>

namespace kestalunid::media {

QStringList imageExtensions()
{
    return {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"), QStringLiteral("webp"),
            QStringLiteral("heic")};
}

QString imageNameFilter()
{
    QStringList patterns;
    // Both cases are listed for file dialogs that match case: "png" gives "*.png *.PNG", while a
    // mixed "*.Png" is not included.
    for (const QString &extension : imageExtensions())
        patterns << QStringLiteral("*.") + extension << QStringLiteral("*.") + extension.toUpper();
    return QStringLiteral("Изображения (%1)").arg(patterns.join(QLatin1Char(' ')));
}

QString imageNameFromPath(const QString &path)
{
    // A missing separator counts as -1, so the later one wins: "a\b/c.png" has them at 1 and 3 and
    // leaves "c.png".
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
    return cut < 0 ? path : path.mid(cut + 1);
}

QString imageExtensionFromName(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A name ending in a full stop, such as "photo.", gives an empty extension, not "jpg".
    return dot < 0 ? QStringLiteral("jpg") : name.mid(dot + 1);
}

QString fileDialogExtension(const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : fileName.mid(dot + 1);
}

QString avatarSizeError(qint64 bytes)
{
    // The limit itself passes: 10485760 gives no message, 10485761 does.
    return bytes > kAvatarByteLimit ? QStringLiteral("Фото профиля должно быть меньше 10 МБ.") : QString();
}

QString avatarMimeType(const QString &extension)
{
    const QString lower = extension.toLower();
    if (lower == QLatin1String("png"))
        return QStringLiteral("image/png");
    if (lower == QLatin1String("webp"))
        return QStringLiteral("image/webp");
    return QStringLiteral("image/jpeg");
}

} // namespace kestalunid::media
