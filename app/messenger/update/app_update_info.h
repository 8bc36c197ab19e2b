#pragma once

// The update manifest: a JSON object that the program's web site publishes at
// ".../downloads/latest.json" and that tells which build is the newest, where to download it
// for each platform, what to call it and whether installing it is mandatory.
//
//   { "buildNumber": 42, "version": "1.4.0", "notes": "…", "required": false,
//     "downloads": { "windows": "https://…", "linux": "https://…" } }

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <optional>

namespace kestalunid::messenger {

// A newer build the manifest offers.
struct AppUpdateInfo {
    QString version;
    // The download link of the platform the program runs on ("downloads"."windows" on
    // Windows, "downloads"."linux" on Linux): a running program only ever needs its own, so
    // there is one field, named for what it is rather than for one platform. Always an https
    // link (a manifest offering anything else offers no update).
    QString link;
    QString notes;
    bool required = false;
};

// The key under "downloads" of the platform this program was built for.
QString currentPlatformKey();

// A build number given as text (the platform's form of it): a whole number, 0 when the text
// is not one.
qint64 parseBuildNumber(const QString &text);

// This program's build number, set when it is built; a release writes the same number into
// the manifest's "buildNumber".
qint64 installedBuildNumber();

// Where the manifest is looked for when nothing else is configured: the API's origin (scheme,
// host and port of `apiBaseUrl`) followed by "/downloads/latest.json". Empty when the API
// address has no host.
QUrl defaultManifestUrl(const QString &apiBaseUrl);

// True for an absolute https URL with a host.
bool isSecureLink(const QUrl &url);

// The answer to the manifest request read against the installed build: the newer build it
// offers for `platformKey`, or none (a status other than 200, a body that is a JSON value but
// not an object, a build that is not newer, no https link for the platform). A body that is
// not JSON at all throws ApiFailure.
std::optional<AppUpdateInfo> readUpdateManifest(qint64 installedBuild, int status, const QByteArray &body,
                                                const QString &platformKey);

} // namespace kestalunid::messenger
