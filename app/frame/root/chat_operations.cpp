// The chat list's and the contact list's operations of `Program.operations`.

#include "core/app_state.h"
#include "operations.h"

namespace kestalunid::frame {

namespace {

// Gives an operation without a result the task type that startPendingOperation expects. The task
// is owned by this coroutine's frame while it is awaited, and an exception from it passes on to
// the awaiting code.
QCoro::Task<QVariant> afterTask(QCoro::Task<void> task)
{
    co_await std::move(task);
    co_return QVariant();
}

// Never suspends, yet is a coroutine because of co_return, so an exception from the state is
// reported through the pending object like any other failure instead of reaching the calling
// script.
QCoro::Task<QVariant> favoriteTask(AppState &state, QString chatId, bool favorite)
{
    // Kept in the appearance map, which stores itself in the background.
    state.setChatFavorite(chatId, favorite);
    co_return QVariant();
}

QCoro::Task<QVariant> directChatTask(AppState &state, QString userId)
{
    const ChatModel chat = co_await state.createDirectChat(userId);
    co_return scriptFromJson(chat.toJson());
}

} // namespace

QObject *Operations::setChatPinned(QObject *owner, const QString &chatId, bool pinned)
{
    // The state's operation is already under way when it is wrapped here; afterTask only waits for
    // its end. The other operations without a result follow the same pattern.
    return startPendingOperation(owner, afterTask(m_state.setChatPinned(chatId, pinned)));
}

QObject *Operations::setChatFavorite(QObject *owner, const QString &chatId, bool favorite)
{
    return startPendingOperation(owner, favoriteTask(m_state, chatId, favorite));
}

QObject *Operations::setChatArchived(QObject *owner, const QString &chatId, bool archived)
{
    return startPendingOperation(owner, afterTask(m_state.setChatArchived(chatId, archived)));
}

QObject *Operations::loadChats(QObject *owner, bool archived)
{
    return startPendingOperation(owner, afterTask(m_state.loadChats(archived)));
}

QObject *Operations::loadContacts(QObject *owner)
{
    return startPendingOperation(owner, afterTask(m_state.loadContacts()));
}

QObject *Operations::removeContact(QObject *owner, const QString &userId)
{
    return startPendingOperation(owner, afterTask(m_state.removeContact(userId)));
}

QObject *Operations::createDirectChat(QObject *owner, const QString &userId)
{
    return startPendingOperation(owner, directChatTask(m_state, userId));
}

QObject *Operations::initializeMessenger(QObject *owner)
{
    return startPendingOperation(owner, afterTask(m_state.initializeMessenger()));
}

} // namespace kestalunid::frame
