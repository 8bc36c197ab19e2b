#pragma once

// The application's entry (QML singleton `Program`): builds the stores and the one client
// state from the start options the host handed over, starts restoring the session without
// waiting, and tells the root when that start has ended. The start first opens the protected
// store; when that fails (its key is not at hand), the start stops there and the splash
// says why and offers to try again.

#include "appearance_values.h"

#include <QCoroTask>
#include <QJSEngine>
#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <memory>

class QQmlEngine;

namespace kestalunid {
class AppState;
class SealedSqliteStore;
}

namespace kestalunid::design {
class PictureFetcher;
class PictureLoader;
}

namespace kestalunid::messenger {
class AppUpdateService;
class DesktopPresence;
}

namespace kestalunid::frame {

class Operations;

// What the root binds to: the session state, re-read on every change of the client state, and
// the appearance values, each announced only when it changed.
class SessionView : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by Program")
    Q_PROPERTY(bool initialized READ initialized NOTIFY changed)
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY changed)
    Q_PROPERTY(bool needsProfile READ needsProfile NOTIFY changed)
    Q_PROPERTY(QString displayName READ displayName NOTIFY changed)
    // The signed-in user's "/users/me" object ("email", "displayName", "username", "bio",
    // "avatarUrl", …); empty when signed out.
    Q_PROPERTY(QVariantMap profile READ profile NOTIFY changed)
    Q_PROPERTY(kestalunid::frame::AppearanceValues *appearanceValues READ appearanceValues CONSTANT)
    // Why the start stopped (the protected store did not open), in Russian; empty otherwise.
    Q_PROPERTY(QString startFailure READ startFailure NOTIFY changed)
public:
    explicit SessionView(AppState &state, QObject *parent = nullptr);
    bool initialized() const { return m_started; }
    bool signedIn() const;
    bool needsProfile() const;
    QString displayName() const;
    QVariantMap profile() const { return m_profile; }
    AppearanceValues *appearanceValues() const { return m_appearanceValues; }
    QString startFailure() const { return m_startFailure; }
    void markStarted();
    void setStartFailure(const QString &failure);

Q_SIGNALS:
    void changed();

private:
    void refresh();
    AppState &m_state;
    QVariantMap m_profile;
    AppearanceValues *m_appearanceValues = nullptr;
    QString m_startFailure;
    bool m_started = false;
};

class Program : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QObject *session READ session CONSTANT)
    Q_PROPERTY(QStringList arguments READ arguments CONSTANT)
    // The client state itself, for screens that call its operations.
    Q_PROPERTY(QObject *appState READ appStateObject CONSTANT)
    // The client's asynchronous operations for screens (see Operations).
    Q_PROPERTY(QObject *operations READ operations CONSTANT)
    // The update check's service (an AppUpdateService on the configured manifest URL).
    Q_PROPERTY(QObject *updates READ updates CONSTANT)
public:
    // Engine property through which the host hands over the start options (a map with
    // "apiBaseUrl", "caFile", "updateManifestUrl", "profileDir", "arguments", "trace"). Without
    // "updateManifestUrl" the manifest is looked for on the API's origin.
    static constexpr const char *startOptionsProperty = "kestalunidStart";

    static Program *create(QQmlEngine *engine, QJSEngine *);
    Program(const QVariantMap &options, QObject *parent = nullptr);
    ~Program() override;

    QObject *session() const { return m_session.get(); }
    QStringList arguments() const { return m_arguments; }
    AppState &state() { return *m_state; }
    QObject *appStateObject() const;
    QObject *operations() const;
    QObject *updates() const;

    // With the host's trace option: one line on standard output (screens, start steps).
    Q_INVOKABLE void trace(const QString &line) const;
    // A start mark for the start benchmark (the host's clock prints it when asked to); the
    // second form marks the window's next drawn frame. Nothing without the host's clock.
    Q_INVOKABLE void markStart(const QString &step) const;
    Q_INVOKABLE void markAfterFrame(QObject *window, const QString &step);
    // After a start that stopped at the protected store: tries the start again.
    Q_INVOKABLE void retryStart();
    // The program's window (the root's): once it has drawn its first frame, the tray icon
    // and the desktop's notifications start watching it.
    Q_INVOKABLE void attachWindow(QObject *window);

private:
    void start();
    QCoro::Task<void> restoreSession();
    std::shared_ptr<SealedSqliteStore> m_store;
    std::unique_ptr<AppState> m_state;
    std::unique_ptr<SessionView> m_session;
    std::unique_ptr<Operations> m_operations;
    std::unique_ptr<messenger::AppUpdateService> m_updates;
    std::unique_ptr<design::PictureFetcher> m_pictureFetcher;
    std::unique_ptr<design::PictureLoader> m_pictures;
    std::unique_ptr<messenger::DesktopPresence> m_desktop;
    QStringList m_arguments;
    QPointer<QObject> m_startClock;
    bool m_trace = false;
};

} // namespace kestalunid::frame
