#pragma once

// The home screen's one look for a newer build (QML type `UpdateCheck`): `start()` waits
// 2 s, asks the update service once and, when a newer build is on offer, fills the
// properties and fires `found()`. Failures (no network, time-out, a damaged manifest) end the
// check without a trace: nothing is shown and nothing is retried. `openLink()` hands the
// download link to the system (normally the web browser).

#include "app_update_info.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <optional>

namespace kestalunid::messenger {

class AppUpdateService;

class UpdateCheck : public QObject {
    Q_OBJECT
    // The update service (`Program.updates`); without one the check finds nothing.
    Q_PROPERTY(QObject *service READ service WRITE setService NOTIFY serviceChanged)
    // How long `start()` waits before it asks (2000 ms).
    Q_PROPERTY(int delay READ delay WRITE setDelay NOTIFY delayChanged)
    Q_PROPERTY(bool started READ started NOTIFY changed)
    Q_PROPERTY(bool finished READ finished NOTIFY changed)
    Q_PROPERTY(bool available READ available NOTIFY changed)
    Q_PROPERTY(QString version READ version NOTIFY changed)
    Q_PROPERTY(QString notes READ notes NOTIFY changed)
    Q_PROPERTY(bool required READ required NOTIFY changed)
    Q_PROPERTY(QString link READ link NOTIFY changed)
public:
    // What opens a link in the system's application for it; false when it could not.
    using LinkOpener = std::function<bool(const QUrl &)>;

    explicit UpdateCheck(QObject *parent = nullptr);
    ~UpdateCheck() override;

    QObject *service() const;
    void setService(QObject *service);
    int delay() const { return m_delay.interval(); }
    void setDelay(int ms);
    bool started() const { return m_started; }
    bool finished() const { return m_finished; }
    bool available() const { return m_info.has_value(); }
    QString version() const { return m_info ? m_info->version : QString(); }
    QString notes() const { return m_info ? m_info->notes : QString(); }
    bool required() const { return m_info && m_info->required; }
    QString link() const { return m_info ? m_info->link : QString(); }

    // Replaces the system's link opener (QDesktopServices) for this check: tests see what
    // would be opened.
    void setLinkOpener(LinkOpener opener) { m_opener = std::move(opener); }

    // The one check of this object; later calls do nothing.
    Q_INVOKABLE void start();
    // Opens the download link when there is an https one; false when nothing was opened.
    Q_INVOKABLE bool openLink();

Q_SIGNALS:
    void serviceChanged();
    void delayChanged();
    void changed();
    // A newer build is on offer (the properties hold it).
    void found();

private:
    QCoro::Task<void> run();

    QPointer<AppUpdateService> m_service;
    QTimer m_delay;
    std::optional<AppUpdateInfo> m_info;
    LinkOpener m_opener;
    bool m_started = false;
    bool m_finished = false;
};

} // namespace kestalunid::messenger
