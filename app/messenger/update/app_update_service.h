#pragma once

// Asks the program's web site whether a newer build exists: one GET of the update manifest,
// read by readUpdateManifest against the installed build for this platform. The request
// trusts what the API requests trust (the process's default TLS configuration, which holds
// the extra CA given at start).

#include "app_update_info.h"
#include "base/async/lifetime.h"

#include <QCoroTask>
#include <QObject>
#include <QUrl>
#include <chrono>
#include <optional>

class QNetworkAccessManager;

namespace kestalunid::messenger {

class AppUpdateService : public QObject {
    Q_OBJECT
public:
    explicit AppUpdateService(QUrl manifestUrl, QObject *parent = nullptr);
    ~AppUpdateService() override;

    QUrl manifestUrl() const { return m_manifestUrl; }
    // The whole exchange, answer included, must end within this time (8 s).
    std::chrono::milliseconds timeLimit() const { return m_timeLimit; }
    void setTimeLimit(std::chrono::milliseconds limit) { m_timeLimit = limit; }
    // The build compared with the manifest: installedBuildNumber() unless set.
    qint64 installedBuild() const { return m_installedBuild; }
    void setInstalledBuild(qint64 build) { m_installedBuild = build; }
    // The "downloads" key read: currentPlatformKey() unless set.
    QString platformKey() const { return m_platformKey; }
    void setPlatformKey(const QString &key) { m_platformKey = key; }

    // The newer build on offer, or none. Throws ApiFailure when the manifest cannot be had (no
    // connection, not https, over the time limit) or is not JSON.
    QCoro::Task<std::optional<AppUpdateInfo>> check();

private:
    QUrl m_manifestUrl;
    QNetworkAccessManager *m_http = nullptr;
    std::chrono::milliseconds m_timeLimit{8000};
    qint64 m_installedBuild = installedBuildNumber();
    QString m_platformKey = currentPlatformKey();
    Lifetime m_lifetime;
};

} // namespace kestalunid::messenger
