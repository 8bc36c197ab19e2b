// The call operations of `Program.operations`.

#include "base/models/models.h"
#include "core/app_state.h"
#include "operations.h"

namespace kestalunid::frame {

namespace {

// The texts are taken by value because the coroutine goes on after its caller has returned, when
// references to the caller's strings could dangle. The state is held by reference and has to
// outlive the task.
QCoro::Task<QVariant> startTask(AppState &state, QString chatId, QString kind)
{
    const CallModel call = co_await state.startCall(chatId, kind);
    co_return QVariant(callForScript(call, state.currentUserId()));
}

QCoro::Task<QVariant> answerTask(AppState &state, QString callId)
{
    const CallModel call = co_await state.answerCall(callId);
    co_return QVariant(callForScript(call, state.currentUserId()));
}

QCoro::Task<QVariant> declineTask(AppState &state, QString callId)
{
    // The operation has no value to give back. An empty QVariant marks success, and a failure
    // travels as an exception to the code awaiting this task.
    co_await state.declineCall(callId);
    co_return QVariant();
}

QCoro::Task<QVariant> endTask(AppState &state, QString callId)
{
    co_await state.endCall(callId);
    co_return QVariant();
}

QCoro::Task<QVariant> loadTask(AppState &state)
{
    co_await state.loadCalls();
    co_return QVariant();
}

} // namespace

// Turns a call into a script map as seen by the given user. The title and the picture are inserted
// after the conversion, so they replace entries of the same name; a missing picture becomes an
// empty text.
QVariantMap callForScript(const CallModel &call, const QString &userId)
{
    QVariantMap map = scriptFromJson(call.toJson()).toMap();
    map.insert(QStringLiteral("title"), call.titleFor(userId));
    map.insert(QStringLiteral("avatarUrl"), call.avatarFor(userId).value_or(QString()));
    return map;
}

QObject *Operations::startCall(QObject *owner, const QString &chatId, const QString &kind)
{
    return startPendingOperation(owner, startTask(m_state, chatId, kind));
}

QObject *Operations::answerCall(QObject *owner, const QString &callId)
{
    return startPendingOperation(owner, answerTask(m_state, callId));
}

QObject *Operations::declineCall(QObject *owner, const QString &callId)
{
    return startPendingOperation(owner, declineTask(m_state, callId));
}

QObject *Operations::endCall(QObject *owner, const QString &callId)
{
    return startPendingOperation(owner, endTask(m_state, callId));
}

QObject *Operations::loadCalls(QObject *owner)
{
    return startPendingOperation(owner, loadTask(m_state));
}

} // namespace kestalunid::frame
