/*
 * Runs a delayed, single look for an update and keeps the outcome for the properties. start() arms
 * the timer, its timeout launches run(), and run() stores the result before it signals, so
 * handlers of changed() and found() read finished values. openLink() works from that stored
 * result.
 */
#include "update_check.h"

#include "app_update_service.h"

#include <QDesktopServices>

namespace kestalunid::messenger {

UpdateCheck::UpdateCheck(QObject *parent)
    : QObject(parent)
    , m_opener([](const QUrl &url) { return QDesktopServices::openUrl(url); })
{
    m_delay.setSingleShot(true);
    m_delay.setInterval(2000);
    connect(&m_delay, &QTimer::timeout, this, [this] { run(); });
}

UpdateCheck::~UpdateCheck() = default;

QObject *UpdateCheck::service() const
{
    return m_service;
}

void UpdateCheck::setService(QObject *service)
{
    auto *updates = qobject_cast<AppUpdateService *>(service);
    if (updates == m_service)
        return;
    m_service = updates;
    Q_EMIT serviceChanged();
}

void UpdateCheck::setDelay(int ms)
{
    // A negative delay is ignored, since a timer cannot wait for less than 0 ms.
    if (ms < 0 || ms == m_delay.interval())
        return;
    m_delay.setInterval(ms);
    Q_EMIT delayChanged();
}

void UpdateCheck::start()
{
    if (m_started)
        return;
    m_started = true;
    m_delay.start();
    Q_EMIT changed();
}

QCoro::Task<void> UpdateCheck::run()
{
    // Taken before the wait, because this object may be destroyed while the service is still
    // asking; no member is touched afterwards until the pointer has been tested.
    const QPointer<UpdateCheck> self(this);
    std::optional<AppUpdateInfo> info;
    if (m_service) {
        try {
            QCoro::Task<std::optional<AppUpdateInfo>> checking = m_service->check();
            info = co_await std::move(checking);
        } catch (...) {
            // Unreachable, too slow or damaged: no update this run.
        }
    }
    if (!self)
        co_return;
    m_info = std::move(info);
    m_finished = true;
    Q_EMIT changed();
    if (m_info)
        Q_EMIT found();
}

bool UpdateCheck::openLink()
{
    if (!m_info)
        return false;
    // Parsed in the same strict mode as in readUpdateManifest, so both places judge the link
    // alike.
    const QUrl url(m_info->link, QUrl::StrictMode);
    if (!isSecureLink(url))
        return false;
    try {
        return m_opener && m_opener(url);
    } catch (...) {
        return false; // an opener that fails leaves the dialog as it is
    }
}

} // namespace kestalunid::messenger
