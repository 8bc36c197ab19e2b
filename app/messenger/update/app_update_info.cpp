/*
 * Decides whether a downloaded manifest offers a newer build and, if so, turns it into an
 * AppUpdateInfo. readUpdateManifest narrows step by step through status, JSON, build number and
 * platform link; a failed step means no update, except that a body that is not JSON throws. The
 * optional fields are read last and fall back to defaults, so they cannot block an update. The
 * other functions supply the platform key, the installed build and the manifest's address.
 */
#include "app_update_info.h"

#include "base/api/api_failure.h"
#include "base/json/json.h"

#include <QSysInfo>
#include <algorithm>
#include <cstdint>
#include <cmath>
#include <limits>

#ifndef KESTALUNID_BUILD_NUMBER
#define KESTALUNID_BUILD_NUMBER "1"
#endif

namespace kestalunid::messenger {

namespace {

// Any JSON number truncated toward zero (42.9 is build 42); anything else is 0.
qint64 buildNumberOf(const Json &manifest)
{
    const auto it = manifest.find("buildNumber");
    if (it == manifest.end() || !it->is_number())
        return 0;
    // Integers skip the double path, which loses precision above 2^53. An unsigned
    // 18446744073709551615 is capped at 9223372036854775807 instead of wrapping to -1.
    if (it->is_number_integer())
        return it->is_number_unsigned() ? qint64(std::min<std::uint64_t>(it->get<std::uint64_t>(),
                                                                         std::numeric_limits<qint64>::max()))
                                        : it->get<qint64>();
    const double value = std::trunc(it->get<double>());
    // Beyond the range of whole numbers a build cannot be told apart from the largest one.
    if (value >= 9.2e18)
        return std::numeric_limits<qint64>::max();
    if (value <= -9.2e18)
        return std::numeric_limits<qint64>::min();
    return qint64(value);
}

std::optional<QString> textOf(const Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return fromStd(it->get<std::string>());
}

} // namespace

QString currentPlatformKey()
{
#if defined(Q_OS_WIN)
    return QStringLiteral("windows");
#elif defined(Q_OS_LINUX)
    return QStringLiteral("linux");
#elif defined(Q_OS_MACOS)
    return QStringLiteral("macos");
#else
    return QSysInfo::kernelType();
#endif
}

qint64 parseBuildNumber(const QString &text)
{
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    // Text such as "1.4", or a number too large for 64 bits, gives 0, and any positive manifest
    // build is then newer.
    return ok ? value : 0;
}

qint64 installedBuildNumber()
{
    return parseBuildNumber(QStringLiteral(KESTALUNID_BUILD_NUMBER));
}

QUrl defaultManifestUrl(const QString &apiBaseUrl)
{
    const QUrl api(apiBaseUrl);
    if (!api.isValid() || api.host().isEmpty())
        return {};
    QUrl manifest;
    manifest.setScheme(api.scheme());
    manifest.setHost(api.host());
    // The port is -1 when the base address names none, and setting -1 leaves it out here too. The
    // base's path and query are not carried over.
    manifest.setPort(api.port());
    manifest.setPath(QStringLiteral("/downloads/latest.json"));
    return manifest;
}

bool isSecureLink(const QUrl &url)
{
    return url.isValid() && url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0
        && !url.host().isEmpty();
}

std::optional<AppUpdateInfo> readUpdateManifest(qint64 installedBuild, int status, const QByteArray &body,
                                                const QString &platformKey)
{
    // Tested before parsing, so an HTML error page sent with a 404 means no update and not a
    // damaged manifest.
    if (status != 200)
        return std::nullopt;
    const std::optional<Json> decoded = parseJson(body);
    if (!decoded)
        throw ApiFailure(QStringLiteral("Сведения об обновлении повреждены."));
    const Json &manifest = *decoded;
    if (!manifest.is_object())
        return std::nullopt;
    const qint64 offered = buildNumberOf(manifest);
    // The comparison uses the truncated number: with 42 installed, 42.9 reads as 42 and is not
    // newer.
    if (installedBuild >= offered)
        return std::nullopt;
    const auto downloads = manifest.find("downloads");
    if (downloads == manifest.end() || !downloads->is_object())
        return std::nullopt;
    const std::optional<QString> link = textOf(*downloads, platformKey.toStdString().c_str());
    if (!link || link->isEmpty() || !isSecureLink(QUrl(*link, QUrl::StrictMode)))
        return std::nullopt;

    AppUpdateInfo info;
    info.version = textOf(manifest, "version").value_or(QString::number(offered));
    info.link = *link;
    info.notes = textOf(manifest, "notes").value_or(QStringLiteral("Исправления и улучшения."));
    const auto required = manifest.find("required");
    // Only a JSON true counts; the text "true" or the number 1 leaves the update optional.
    info.required = required != manifest.end() && required->is_boolean() && required->get<bool>();
    return info;
}

} // namespace kestalunid::messenger
