/*
 * Builds the client state with its stores and services, then drives the start through two awaited
 * steps: opening the protected store and initializing the client. Program owns everything, and the
 * other objects hold references or plain pointers into it, so construction and destruction order
 * matter. SessionView turns the client state's change signal and the two start outcomes into one
 * signal for bindings. The desktop presence is made last, after the window's first frame.
 */
#include "program.h"

#include "operations.h"
#include "design/picture_loader.h"
#include "core/app_state.h"
#include "messenger/notify/desktop_presence.h"
#include "messenger/update/app_update_service.h"
#include "platform/stores/sealed_sqlite_store.h"
#include "platform/stores/settings_preferences.h"

#include <QCryptographicHash>
#include <QDir>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QStandardPaths>
#include <cstdio>

#ifndef KESTALUNID_API_BASE_URL
#define KESTALUNID_API_BASE_URL "https://127.0.0.1:8443/api/v1"
#endif

namespace kestalunid::frame {

namespace {

std::shared_ptr<SealedSqliteStore> openProtectedStore(const QString &profileDir)
{
    // The id is the first 16 hex digits (64 bits) of the SHA-256 of the folder's path. It depends
    // on the path's text alone: the same folder spelled another way gives another id.
    const QString profileId = QString::fromLatin1(
        QCryptographicHash::hash(profileDir.toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
    return std::make_shared<SealedSqliteStore>(
        QDir(profileDir).filePath(QStringLiteral("protected.sqlite")),
        MasterKeySource(profileId, QDir(profileDir).filePath(QStringLiteral("protected.key"))));
}

// Remote pictures come through the client: on the API's origin with the bearer token (and a
// renewed one after a 401), elsewhere without it; https only.
class ClientPictureFetcher : public design::PictureFetcher {
public:
    explicit ClientPictureFetcher(AppState &state)
        : m_state(state)
    {
    }
    QCoro::Task<QByteArray> fetch(QUrl url) override
    {
        QCoro::Task<QByteArray> download = m_state.downloadAttachmentBytes(url.toString(), std::nullopt, QString());
        co_return co_await std::move(download);
    }

private:
    AppState &m_state;
};

} // namespace

SessionView::SessionView(AppState &state, QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_appearanceValues(new AppearanceValues(this))
{
    m_appearanceValues->follow(m_state);
    connect(&m_state, &AppState::changed, this, &SessionView::refresh);
    // The first fill is done by hand, since no change signal need have come yet and the profile
    // would stay empty until one did.
    refresh();
}

bool SessionView::signedIn() const
{
    return m_state.signedIn();
}

bool SessionView::needsProfile() const
{
    return m_state.needsProfile();
}

QString SessionView::displayName() const
{
    return m_state.displayName();
}

// Goes one way: nothing here sets m_started back to false. It is also reached when initializing
// the client failed, so a true value means that the start has ended, not that someone is signed
// in.
void SessionView::markStarted()
{
    if (m_started)
        return;
    m_started = true;
    refresh();
}

void SessionView::setStartFailure(const QString &failure)
{
    if (m_startFailure == failure)
        return;
    m_startFailure = failure;
    Q_EMIT changed();
}

// The profile is converted once per change and kept, so reading the property does not repeat the
// JSON conversion. The signed-in state and the name are read from the client state at each call.
void SessionView::refresh()
{
    m_profile = scriptFromJson(m_state.profile()).toMap();
    Q_EMIT changed();
}

Program *Program::create(QQmlEngine *engine, QJSEngine *)
{
    // The engine property has to be set before QML first uses the singleton; later changes to it
    // are not read.
    auto *program = new Program(engine->property(startOptionsProperty).toMap());
    program->m_pictures->installOn(engine);
    return program;
}

Program::Program(const QVariantMap &options, QObject *parent)
    : QObject(parent)
    , m_arguments(options.value(QStringLiteral("arguments")).toStringList())
    , m_startClock(options.value(QStringLiteral("startClock")).value<QObject *>())
    , m_trace(options.value(QStringLiteral("trace")).toBool())
{
    QString apiBase = options.value(QStringLiteral("apiBaseUrl")).toString();
    if (apiBase.isEmpty())
        apiBase = QStringLiteral(KESTALUNID_API_BASE_URL);
    QString profileDir = options.value(QStringLiteral("profileDir")).toString();
    if (profileDir.isEmpty())
        profileDir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // The folder must exist before the store and the preferences put their files in it.
    QDir().mkpath(profileDir);

    m_store = openProtectedStore(profileDir);
    auto prefs = std::make_shared<SettingsPreferences>(QDir(profileDir).filePath(QStringLiteral("preferences.ini")));
    m_state = std::make_unique<AppState>(AppConfig{apiBase}, PlatformServices{m_store, prefs});
    m_session = std::make_unique<SessionView>(*m_state);
    m_operations = std::make_unique<Operations>(*m_state, profileDir);
    QUrl manifestUrl(options.value(QStringLiteral("updateManifestUrl")).toString());
    if (manifestUrl.isEmpty())
        manifestUrl = messenger::defaultManifestUrl(apiBase);
    m_updates = std::make_unique<messenger::AppUpdateService>(manifestUrl);
    m_pictureFetcher = std::make_unique<ClientPictureFetcher>(*m_state);
    m_pictures = std::make_unique<design::PictureLoader>(m_pictureFetcher.get());
    m_operations->setPictureLoader(m_pictures.get());
    // Comes last because the coroutine runs at once up to its first suspension and already uses
    // the store, the session and the client state.
    start();
}

// Defined here, where the types the header only declares are complete, as unique_ptr needs.
// Members go in reverse order: the desktop presence before the pictures, these before their
// fetcher, and all of them before the client state they refer to.
Program::~Program() = default;

QObject *Program::appStateObject() const
{
    return m_state.get();
}

QObject *Program::operations() const
{
    return m_operations.get();
}

QObject *Program::updates() const
{
    return m_updates.get();
}

void Program::start()
{
    m_state->push().activate({});
    restoreSession();
}

// A retry is possible only while a failure is shown. Clearing the text before starting again makes
// a second call during the new attempt return at once, so two starts do not overlap.
void Program::retryStart()
{
    if (m_session->startFailure().isEmpty())
        return; // the start runs or has ended
    m_session->setStartFailure({});
    restoreSession();
}

QCoro::Task<void> Program::restoreSession()
{
    // Program can be destroyed while this waits, so self is checked after each wait before any
    // member is touched. The local shared pointer keeps the store alive until its opening ends,
    // even without Program.
    const QPointer<Program> self(this);
    const std::shared_ptr<SealedSqliteStore> store = m_store;
    // Without its protected store the client would start signed out and then write over what
    // the store holds: the start stops here until the store opens.
    QString failure;
    try {
        co_await store->open();
    } catch (const StoreError &error) {
        failure = QString::fromStdString(error.what());
    } catch (...) {
        failure = QStringLiteral("Защищённое хранилище недоступно.");
    }
    if (!self)
        co_return;
    // Marked even when the store did not open: the mark measures the end of the step, not its
    // success.
    markStart(QStringLiteral("store"));
    if (!failure.isEmpty()) {
        trace(QStringLiteral("start stopped"));
        m_session->setStartFailure(failure);
        co_return;
    }
    try {
        co_await m_state->initialize();
    } catch (...) {
        // Whatever failed, the start has ended: the root leaves the splash for sign-in.
    }
    if (!self)
        co_return;
    markStart(QStringLiteral("started"));
    m_session->markStarted();
}

void Program::markStart(const QString &step) const
{
    if (m_startClock)
        QMetaObject::invokeMethod(m_startClock.data(), "mark", Q_ARG(QString, step));
}

void Program::markAfterFrame(QObject *window, const QString &step)
{
    auto *quickWindow = qobject_cast<QQuickWindow *>(window);
    if (!quickWindow || !m_startClock)
        return;
    // The connection sits in shared storage because the handler needs it to disconnect itself, and
    // it is known only once connect has returned.
    auto once = std::make_shared<QMetaObject::Connection>();
    *once = connect(quickWindow, &QQuickWindow::frameSwapped, this, [this, once, step] {
        disconnect(*once);
        markStart(step);
    });
    // An idle window draws nothing, so a frame is requested; otherwise the mark could wait
    // indefinitely.
    quickWindow->update();
}

void Program::attachWindow(QObject *window)
{
    auto *quickWindow = qobject_cast<QQuickWindow *>(window);
    if (!quickWindow || m_desktop)
        return;
    // After the first frame: looking for a tray and a notification service costs the start nothing.
    const QPointer<QQuickWindow> watched(quickWindow);
    auto once = std::make_shared<QMetaObject::Connection>();
    *once = connect(quickWindow, &QQuickWindow::frameSwapped, this, [this, watched, once] {
        disconnect(*once);
        QMetaObject::invokeMethod(this, [this, watched] {
            // Checked again because attachWindow may have been called twice before the first
            // frame, or the window may have closed since. The first handler to get here makes the
            // presence and later ones return.
            if (m_desktop || !watched)
                return;
            m_desktop = std::make_unique<messenger::DesktopPresence>(*m_state);
            // The plain pointer holds because m_desktop is declared after m_pictures and is
            // therefore destroyed before it.
            m_desktop->setPictureLookup([pictures = m_pictures.get()](const QString &url) {
                return pictures->cachedPicture(QUrl(url));
            });
            m_desktop->attachWindow(watched);
        }, Qt::QueuedConnection);
    });
}

void Program::trace(const QString &line) const
{
    if (!m_trace)
        return;
    std::fprintf(stdout, "%s\n", line.toUtf8().constData());
    // Flushed line by line, so that a process reading the output through a pipe sees each line
    // when it is written.
    std::fflush(stdout);
}

} // namespace kestalunid::frame
