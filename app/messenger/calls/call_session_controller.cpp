/*
 * Answers what a call screen shows from the running call session when there is one, and otherwise
 * from the call map and preview values it was handed. setAppState() and setCall() only store their
 * input and announce it; open() needs both before it builds the channel, the media and the
 * session. The session's own changed signal is relayed as changed(), which notifies every property
 * but appState, so QML reads the getters again. close() stops the session but keeps it, so later
 * reads still come from it and another open() does nothing.
 */
#include "call_session_controller.h"

#include "base/async/detached.h"
#include "calls/call_channel.h"
#include "calls/call_session.h"
#include "calls/gst_call_media.h"
#include "core/app_state.h"
#include "frame/root/operations.h"

#include <QDateTime>
#include <QVideoSink>

namespace kestalunid::messenger {

namespace {

// One factory serves all controllers. It is built on first use and starts empty, which open()
// takes as the choice of GstCallMedia.
CallSessionController::MediaFactory &mediaFactory()
{
    static CallSessionController::MediaFactory factory;
    return factory;
}

} // namespace

CallSessionController::CallSessionController(QObject *parent) : QObject(parent) {}

// m_session is declared last and so is destroyed first, before the QObject destructor deletes the
// children of this object, among them the channel the session was given.
CallSessionController::~CallSessionController()
{
    close();
}

void CallSessionController::setMediaFactory(MediaFactory factory)
{
    mediaFactory() = std::move(factory);
}

QObject *CallSessionController::appStateObject() const
{
    return m_state;
}

void CallSessionController::setAppState(QObject *state)
{
    // An object of another type casts to null, so it clears the state just as a null pointer does.
    auto *typed = qobject_cast<AppState *>(state);
    if (typed == m_state)
        return;
    m_state = typed;
    Q_EMIT appStateChanged();
    Q_EMIT changed();
}

void CallSessionController::setCall(const QVariantMap &call)
{
    if (call == m_callMap)
        return;
    m_callMap = call;
    try {
        // A map that does not parse as a full call still yields the three fields the screen
        // depends on: the id that open() requires, the kind behind isVideo() and the status.
        m_call = CallModel::fromJson(frame::jsonFromScript(call));
    } catch (...) {
        m_call = CallModel();
        m_call.id = call.value(QStringLiteral("id")).toString();
        m_call.kind = call.value(QStringLiteral("kind")).toString();
        m_call.status = call.value(QStringLiteral("status")).toString();
    }
    Q_EMIT changed();
}

QString CallSessionController::me() const
{
    return m_state ? m_state->currentUserId() : QString();
}

QString CallSessionController::title() const
{
    const CallModel current = m_session ? m_session->call() : m_call;
    // A title in the map counts only without a state; with one, the title is worked out for the
    // current user.
    if (!m_state && m_callMap.contains(QStringLiteral("title")))
        return m_callMap.value(QStringLiteral("title")).toString();
    return current.titleFor(me());
}

QString CallSessionController::avatarUrl() const
{
    const CallModel current = m_session ? m_session->call() : m_call;
    if (!m_state && m_callMap.contains(QStringLiteral("avatarUrl")))
        return m_callMap.value(QStringLiteral("avatarUrl")).toString();
    return current.avatarFor(me()).value_or(QString());
}

QString CallSessionController::statusLine() const
{
    if (m_session)
        return m_session->statusLine();
    if (m_callMap.contains(QStringLiteral("statusText")))
        return m_callMap.value(QStringLiteral("statusText")).toString();
    return callStatusText(m_call, QDateTime::currentDateTimeUtc());
}

bool CallSessionController::isVideo() const
{
    return (m_session ? m_session->call() : m_call).kind == QLatin1String("video");
}

bool CallSessionController::muted() const
{
    return m_session ? m_session->muted() : m_callMap.value(QStringLiteral("muted")).toBool();
}

bool CallSessionController::cameraOff() const
{
    return m_session ? m_session->cameraOff() : m_callMap.value(QStringLiteral("cameraOff")).toBool();
}

bool CallSessionController::ending() const
{
    return m_session && m_session->ending();
}

bool CallSessionController::hasLocalStream() const
{
    return m_session ? m_session->hasLocalStream() : m_previewLocalStream;
}

QStringList CallSessionController::remoteUsers() const
{
    return m_session ? m_session->remoteUsers() : m_previewPeers;
}

QStringList CallSessionController::receivingFrom() const
{
    return m_session ? m_session->usersWithRemoteStream() : QStringList();
}

void CallSessionController::open()
{
    if (m_session || !m_state || m_call.id.isEmpty())
        return;
    m_channel = new AppStateCallChannel(m_state, this);
    m_media = mediaFactory() ? mediaFactory()(this) : new GstCallMedia({}, this);
    m_session = std::make_unique<CallSession>(m_channel, m_media, m_call);
    // Connected before the session opens, so that signals it emits while opening already reach the
    // screen.
    connect(m_session.get(), &CallSession::changed, this, &CallSessionController::changed);
    connect(m_session.get(), &CallSession::dismissRequested, this, &CallSessionController::dismissRequested);
    m_session->open();
    Q_EMIT changed();
}

void CallSessionController::close()
{
    if (m_session)
        m_session->close();
}

void CallSessionController::toggleMute()
{
    if (m_session)
        m_session->toggleMute();
}

void CallSessionController::toggleCamera()
{
    if (m_session)
        m_session->toggleCamera();
}

void CallSessionController::end()
{
    if (m_session)
        startDetached(m_session->end());
}

void CallSessionController::attachVideo(const QString &userId, QObject *videoSink)
{
    // Before open() there is no media and the sink is dropped, so a view has to attach after
    // opening.
    if (m_media)
        m_media->setVideoSink(userId, qobject_cast<QVideoSink *>(videoSink));
}

} // namespace kestalunid::messenger
