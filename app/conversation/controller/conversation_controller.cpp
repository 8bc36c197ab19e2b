/*
 * Drives one conversation screen between its view and the shared AppState: header and timeline
 * values are derived from the state on demand, and user actions become asynchronous state
 * operations. Those operations run in free coroutines that hold guarded pointers and report back
 * through the finish methods, takeAttachment() or a notice, because the controller may be
 * destroyed while one is waiting. setAppState() and setChat() supply the state and the chat id on
 * which nearly everything else depends. Messages are looked up afresh by id for each action, so
 * the view needs to hold ids and no records.
 */
#include "conversation_controller.h"

#include "base/api/api_failure.h"
#include "base/api/path_segment.h"
#include "base/async/detached.h"
#include "conversation/timeline/message_view.h"
#include "core/app_state.h"
#include "format/format_helpers.h"
#include "root/operations.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QSaveFile>

namespace kestalunid::conversation {

namespace {

// The id the read mark names: the newest message the server knows.
std::optional<QString> newestConfirmedId(const AppState &state, const QString &chatId)
{
    const auto found = state.messages().constFind(chatId);
    if (found == state.messages().cend())
        return std::nullopt;
    // The list is walked from its end because the newest message is last. With ids "a", "b" and
    // "local:1", the local one is passed over and "b" is returned.
    for (qsizetype i = found->size() - 1; i >= 0; --i) {
        const ChatMessage &message = found->at(i);
        if (message.delivery == DeliveryState::Sent && !message.id.isEmpty()
            && !message.id.startsWith(QLatin1String("local:")))
            return message.id;
    }
    // A chat holding nothing but unconfirmed messages gives no id, just like a chat with no list.
    return std::nullopt;
}

// The parameters are taken by value so that they live in the coroutine frame. References to a
// controller's members could dangle once the coroutine has suspended.
QCoro::Task<void> loadTask(QPointer<ConversationController> self, QPointer<AppState> state, QString chatId)
{
    QString failure;
    try {
        co_await state->loadMessages(chatId);
        // The state can disappear during the wait, so it is tested again before use. The newest id
        // is looked up only now, so that the mark covers the messages just loaded.
        if (state) {
            QCoro::Task<void> marking = state->markRead(chatId, newestConfirmedId(*state, chatId));
            co_await std::move(marking);
        }
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    // A failure of either step ends up here as text, and finishLoad() runs in both cases, so the
    // loading flag does not stay set while the controller lives.
    if (self)
        self->finishLoad(failure);
}

QCoro::Task<void> olderTask(QPointer<ConversationController> self, QPointer<AppState> state, QString chatId)
{
    QString failure;
    try {
        // Unlike loadTask(), this passes true for older messages and leaves the read mark alone,
        // since older history does not move the newest id.
        co_await state->loadMessages(chatId, true);
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (self)
        self->finishOlder(failure);
}

// Takes ownership of an operation the caller has already created, waits for it and hands the
// failure text, empty on success, to finishSend().
QCoro::Task<void> sendTask(QPointer<ConversationController> self, QCoro::Task<void> sending)
{
    QString failure;
    try {
        co_await std::move(sending);
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (self)
        self->finishSend(failure);
}

// The outcome of a state operation as notices: its failure text, or `success` when given.
QCoro::Task<void> reportTask(QPointer<ConversationController> self, QCoro::Task<void> task, QString success)
{
    try {
        co_await std::move(task);
    } catch (...) {
        const QString failure = errorText(std::current_exception());
        if (self)
            Q_EMIT self->notice(failure);
        // Leaves before the success notice below, so one operation gives at most one notice.
        co_return;
    }
    if (self && !success.isEmpty())
        Q_EMIT self->notice(success);
}

// Differs from reportTask() in dropping the error text: the user sees one fixed sentence for any
// failure.
QCoro::Task<void> botCallbackTask(QPointer<ConversationController> self, QCoro::Task<void> task)
{
    bool sent = true;
    try {
        co_await std::move(task);
    } catch (...) {
        sent = false;
    }
    if (self)
        Q_EMIT self->notice(sent ? QStringLiteral("Команда отправлена боту.") : QStringLiteral("Бот временно недоступен."));
}

QCoro::Task<void> sealedAttachmentTask(QPointer<ConversationController> self, QCoro::Task<QByteArray> download,
                                       QString fileName, QString mimeType)
{
    QByteArray bytes;
    try {
        bytes = co_await std::move(download);
    } catch (...) {
        const QString failure = errorText(std::current_exception());
        if (self)
            Q_EMIT self->notice(failure);
        // After a failed download takeAttachment() is not called, so bytes kept from an earlier
        // attachment stay as they were.
        co_return;
    }
    if (self)
        self->takeAttachment(bytes, fileName, mimeType);
}

// The user id goes through pathSegment() because it becomes part of the request path. The reason
// is expected to be trimmed and not empty, which permanentBan() ensures.
QCoro::Task<void> banTask(QPointer<AppState> state, QString peerId, QString reason)
{
    Json body = Json::object();
    body["permanent"] = true;
    body["reason"] = toStd(reason);
    co_await state->request(QStringLiteral("POST"), QStringLiteral("/admin/users/") + pathSegment(peerId) + QStringLiteral("/suspension"),
                            body);
}

QString textOf(const QVariantMap &map, const char *key)
{
    // A missing key gives an empty string, which the callers treat as "not given".
    return map.value(QLatin1String(key)).toString();
}

// The chat as handed in by a screen: the record's own reader when the map is complete,
// otherwise the fields that are there.
ChatModel chatFromMap(const QVariantMap &map)
{
    // An exception here is an expected outcome, not an error to report: a screen may pass a
    // partial map, and the field-by-field reading below then takes over.
    try {
        return ChatModel::fromJson(frame::jsonFromScript(map));
    } catch (...) {
    }
    ChatModel chat;
    chat.id = textOf(map, "id");
    chat.type = textOf(map, "type");
    // Optional fields are set only when they carry text, so an absent one keeps the record's
    // default instead of being overwritten with an empty string.
    if (!textOf(map, "title").isEmpty())
        chat.title = textOf(map, "title");
    if (!textOf(map, "avatarUrl").isEmpty())
        chat.avatarUrl = textOf(map, "avatarUrl");
    chat.memberCount = map.value(QStringLiteral("memberCount")).toLongLong();
    const QVariantMap peer = map.value(QStringLiteral("peer")).toMap();
    // A peer without an id is left out altogether. Code elsewhere takes a present peer as a real
    // user, for example when choosing the status line.
    if (!textOf(peer, "id").isEmpty()) {
        PublicUser user;
        user.id = textOf(peer, "id");
        user.displayName = textOf(peer, "displayName");
        user.online = peer.value(QStringLiteral("online")).toBool();
        user.isBot = peer.value(QStringLiteral("isBot")).toBool();
        user.lastSeenAt = Timestamp::parse(textOf(peer, "lastSeenAt"));
        chat.peer = user;
    }
    return chat;
}

} // namespace

ConversationController::ConversationController(QObject *parent) : QObject(parent)
{
    // finishLoad() starts this timer, which gives the view 350 ms to settle at the bottom before
    // paging is armed. The signal is sent only when the flag changes, so a later load does not
    // repeat it.
    m_pagingTimer.setSingleShot(true);
    m_pagingTimer.setInterval(350);
    connect(&m_pagingTimer, &QTimer::timeout, this, [this] {
        if (!m_pagingArmed) {
            m_pagingArmed = true;
            Q_EMIT pagingArmedChanged();
        }
    });
    // Each non-blank edit restarts this timer, so it fires after two seconds without typing and
    // withdraws the typing mark.
    m_typingTimer.setSingleShot(true);
    m_typingTimer.setInterval(2000);
    connect(&m_typingTimer, &QTimer::timeout, this, &ConversationController::stopTyping);
}

ConversationController::~ConversationController()
{
    // Withdraws the typing mark when the screen closes, whether or not one is active. Without it
    // the other side would go on showing the mark until it expired.
    if (m_state && !m_chatId.isEmpty())
        m_state->sendTyping(m_chatId, false);
}

QObject *ConversationController::appStateObject() const
{
    return m_state.data();
}

void ConversationController::setAppState(QObject *state)
{
    auto *next = qobject_cast<AppState *>(state);
    // An object of another type casts to null and so acts as a detach. Setting the same state
    // again changes nothing and makes no second set of connections.
    if (next == m_state)
        return;
    // The old state may outlive this switch, so its connections are cut first. Otherwise its
    // messages would still raise the counter of this screen.
    for (const QMetaObject::Connection &connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    m_state = next;
    if (next) {
        m_connections << connect(next, &AppState::changed, this, &ConversationController::stateChanged)
                      << connect(next, &AppState::incomingMessages, this, &ConversationController::messageArrived)
                      << connect(next, &AppState::botAnswers, this, &ConversationController::botAnswered);
    }
    Q_EMIT appStateChanged();
    Q_EMIT chatChanged();
    // Runs with a null state too: the getters then fall back to the map's chat or to empty values,
    // and the view is told about the difference.
    stateChanged();
}

void ConversationController::setChat(const QVariantMap &chat)
{
    // Compares the whole map, so a binding that delivers equal contents again causes no signals.
    if (chat == m_chatMap)
        return;
    m_chatMap = chat;
    m_chat = chatFromMap(chat);
    // Reply, edit and counter belong to one chat and are reset only when the id changes. A new
    // title or avatar for the same chat leaves a reply in progress untouched.
    if (m_chat.id != m_chatId) {
        // The mark must be withdrawn while m_chatId still names the old chat. After the assignment
        // below it would go to the wrong one.
        if (m_state && !m_chatId.isEmpty() && m_typingActive)
            m_state->sendTyping(m_chatId, false);
        m_typingActive = false;
        m_typingTimer.stop();
        m_chatId = m_chat.id;
        setNewBelowCount(0);
        if (!m_replyTarget.isEmpty()) {
            m_replyTarget.clear();
            Q_EMIT replyTargetChanged();
        }
        if (!m_editingMessageId.isEmpty()) {
            m_editingMessageId.clear();
            Q_EMIT editingMessageIdChanged();
        }
    }
    Q_EMIT chatChanged();
    stateChanged();
}

// The state's record wins because it follows updates, while the map is a snapshot from the time
// the screen was opened. The map's chat serves until the state knows the id.
ChatModel ConversationController::currentChat() const
{
    if (m_state && !m_chatId.isEmpty())
        if (std::optional<ChatModel> known = m_state->findChat(m_chatId))
            return *known;
    return m_chat;
}

QString ConversationController::title() const
{
    return currentChat().title;
}

QString ConversationController::avatarUrl() const
{
    return currentChat().avatarUrl.value_or(QString());
}

bool ConversationController::isGroup() const
{
    return currentChat().type == QLatin1String("group");
}

bool ConversationController::peerIsBot() const
{
    const ChatModel chat = currentChat();
    return chat.peer && chat.peer->isBot;
}

bool ConversationController::peerOnline() const
{
    const ChatModel chat = currentChat();
    return chat.peer && chat.peer->online;
}

bool ConversationController::typing() const
{
    if (!m_state)
        return false;
    const QSet<QString> typingSet = m_state->typingUsers().value(m_chatId);
    const QString me = m_state->currentUserId();
    // The user's own id can be in the set, so finding somebody typing means finding an id other
    // than that one.
    for (const QString &user : typingSet)
        if (user != me)
            return true;
    return false;
}

QString ConversationController::statusLine() const
{
    // The order of the checks sets the priority: typing, group size, bot, online, last seen. A
    // group of 12 shows "12 участников" until somebody types, and a bot that is online still shows
    // as a bot.
    if (typing())
        return QStringLiteral("печатает…");
    const ChatModel chat = currentChat();
    if (chat.type == QLatin1String("group"))
        return QString::number(chat.memberCount) + QStringLiteral(" участников");
    if (chat.peer && chat.peer->isBot)
        return QStringLiteral("официальный бот");
    if (chat.peer && chat.peer->online)
        return QStringLiteral("в сети");
    std::optional<QDateTime> lastSeen;
    if (chat.peer && chat.peer->lastSeenAt)
        lastSeen = chat.peer->lastSeenAt->toLocalDateTime();
    // An unknown time is passed on as an empty optional, leaving the wording for that case to the
    // formatter.
    return format::_lastSeen(lastSeen, QDateTime::currentDateTime());
}

bool ConversationController::statusAccent() const
{
    return typing() || peerOnline();
}

bool ConversationController::canCall() const
{
    const ChatModel chat = currentChat();
    // A chat without a peer counts as callable; only a peer known to be a bot rules calls out.
    return !chat.peer || !chat.peer->isBot;
}

bool ConversationController::canBan() const
{
    if (!m_state)
        return false;
    const Json &profile = m_state->profile();
    // Only a JSON boolean true grants the right: a missing field, a number or the string "true"
    // counts as no admin. The type is checked before get<bool>(), which would throw on another
    // type.
    const bool admin = profile.is_object() && profile.contains("isAdmin") && profile["isAdmin"].is_boolean()
        && profile["isAdmin"].get<bool>();
    const ChatModel chat = currentChat();
    // permanentBan() relies on this result to read the peer's id without testing the optional
    // again.
    return admin && chat.peer && !chat.peer->id.isEmpty() && !chat.peer->isBot;
}

bool ConversationController::hasOlder() const
{
    return m_state && m_state->hasMoreMessages(m_chatId);
}

bool ConversationController::empty() const
{
    if (!m_state)
        return true;
    const auto found = m_state->messages().constFind(m_chatId);
    if (found == m_state->messages().cend())
        return true;
    // From the newest end: a deleted newest message is rare.
    for (qsizetype i = found->size() - 1; i >= 0; --i)
        if (!found->at(i).deletedAt)
            return false;
    return true;
}

QString ConversationController::draft() const
{
    return m_state ? m_state->draft(m_chatId) : QString();
}

void ConversationController::stateChanged()
{
    // The state signals any change, including ones for other chats, so the derived values are
    // compared with those last shown. A new header property must be added to this list, or a
    // change in it alone would not reach the view.
    const QVariantList header{title(),     avatarUrl(),    isGroup(), peerIsBot(), peerOnline(),
                              statusLine(), statusAccent(), typing(),  canCall(),   canBan()};
    if (header != m_shownHeader) {
        m_shownHeader = header;
        Q_EMIT headerChanged();
    }
    const QVariantList timeline{hasOlder(), empty()};
    if (timeline != m_shownTimeline) {
        m_shownTimeline = timeline;
        Q_EMIT timelineChanged();
    }
}

void ConversationController::messageArrived(const ChatMessage &message)
{
    // Counts only what the reader may miss: messages of this chat, from others, while the view is
    // scrolled up.
    if (message.chatId != m_chatId || m_atBottom || isOwn(message))
        return;
    setNewBelowCount(m_newBelowCount + 1);
}

void ConversationController::botAnswered(const Json &answer)
{
    // The empty chat id is ruled out first because textAt() gives an empty string for a missing
    // field. An answer without "chatId" would otherwise match a screen with no chat.
    if (!answer.is_object() || m_chatId.isEmpty())
        return;
    const auto textAt = [&answer](const char *key) {
        const auto found = answer.find(key);
        return found != answer.end() && found->is_string() ? QString::fromStdString(found->get<std::string>()) : QString();
    };
    if (textAt("chatId") != m_chatId)
        return;
    const QString text = textAt("text");
    if (text.isEmpty())
        return;
    const auto alert = answer.find("showAlert");
    // Shown as an alert only for a boolean true; a missing or differently typed flag falls back to
    // an ordinary notice.
    if (alert != answer.end() && alert->is_boolean() && alert->get<bool>())
        Q_EMIT botAlert(text);
    else
        Q_EMIT notice(text);
}

void ConversationController::setLoading(bool loading)
{
    if (loading == m_loading)
        return;
    m_loading = loading;
    Q_EMIT loadingChanged();
}

void ConversationController::setLoadingOlder(bool loading)
{
    if (loading == m_loadingOlder)
        return;
    m_loadingOlder = loading;
    Q_EMIT loadingOlderChanged();
}

void ConversationController::setNewBelowCount(int count)
{
    if (count == m_newBelowCount)
        return;
    m_newBelowCount = count;
    Q_EMIT newBelowCountChanged();
}

bool ConversationController::isOwn(const ChatMessage &message) const
{
    // With nobody signed in the current id is empty, and without that test a message lacking a
    // sender id would count as the user's own.
    return m_state && !m_state->currentUserId().isEmpty() && message.senderId == m_state->currentUserId();
}

void ConversationController::run(QCoro::Task<void> task, const QString &success)
{
    // The returned task is dropped on purpose: a QCoro coroutine starts at once and carries on
    // without its task object. The guarded pointer covers the controller's destruction in the
    // meantime.
    reportTask(QPointer<ConversationController>(this), std::move(task), success);
}

// Returns a copy, so the result stays valid when the list changes. A found message also implies
// that m_state is set, which is why the actions below use the state without testing it again.
std::optional<ChatMessage> ConversationController::findMessage(const QString &messageId) const
{
    if (!m_state || messageId.isEmpty())
        return std::nullopt;
    const auto found = m_state->messages().constFind(m_chatId);
    if (found == m_state->messages().cend())
        return std::nullopt;
    for (qsizetype i = found->size() - 1; i >= 0; --i) {
        const ChatMessage &message = found->at(i);
        // The client id is accepted as well, so an id the view took before the server confirmed
        // the message still finds it.
        if (message.id == messageId || message.clientId == messageId)
            return message;
    }
    return std::nullopt;
}

// ---- Loading ---------------------------------------------------------------------------

void ConversationController::load()
{
    // Even with nothing to load the finishing step runs, so the view still gets its scroll request
    // and paging is armed.
    if (!m_state || m_chatId.isEmpty()) {
        finishLoad(QString());
        return;
    }
    // Must come before the task starts: a coroutine that ends without suspending calls
    // finishLoad() inside the next call, and setting the flag afterwards would leave it on.
    setLoading(true);
    loadTask(QPointer<ConversationController>(this), m_state, m_chatId);
}

void ConversationController::finishLoad(const QString &failure)
{
    if (!failure.isEmpty())
        Q_EMIT notice(failure);
    setLoading(false);
    Q_EMIT scrollToBottomRequested();
    // Also started after a failed load, so the user can still page through messages the state
    // already holds.
    m_pagingTimer.start();
}

void ConversationController::loadOlder()
{
    // The flag test keeps repeated scroll events from asking for the same older page again while
    // one request is under way.
    if (!m_state || m_chatId.isEmpty() || m_loadingOlder || !hasOlder())
        return;
    setLoadingOlder(true);
    olderTask(QPointer<ConversationController>(this), m_state, m_chatId);
}

void ConversationController::finishOlder(const QString &failure)
{
    // Cleared before the notice, so a handler of the notice can already call loadOlder() again.
    setLoadingOlder(false);
    if (!failure.isEmpty())
        Q_EMIT notice(failure);
}

void ConversationController::setAtBottom(bool atBottom)
{
    m_atBottom = atBottom;
    if (atBottom)
        setNewBelowCount(0);
}

// ---- Composer ----------------------------------------------------------------------------

void ConversationController::sendText(const QString &text)
{
    // Trimming serves only to reject blank input; the text is sent on with its own spaces and line
    // breaks.
    if (!m_state || m_chatId.isEmpty() || text.trimmed().isEmpty())
        return;
    std::optional<QString> replyTo;
    // The id has to be read before cancelReply() empties the target, or the message would go out
    // as an ordinary one.
    if (!m_replyTarget.isEmpty())
        replyTo = m_replyTarget.value(QStringLiteral("messageId")).toString();
    cancelReply();
    stopTyping();
    if (!m_sending) {
        m_sending = true;
        Q_EMIT sendingChanged();
    }
    // Clearing the draft runs on its own, so the message does not wait for it.
    startDetached(m_state->clearDraft(m_chatId));
    Q_EMIT scrollToBottomRequested();
    sendTask(QPointer<ConversationController>(this), m_state->sendText(m_chatId, text, replyTo));
}

void ConversationController::finishSend(const QString &failure)
{
    if (m_sending) {
        m_sending = false;
        Q_EMIT sendingChanged();
    }
    if (!failure.isEmpty())
        Q_EMIT notice(failure);
}

void ConversationController::saveDraft(const QString &text)
{
    if (m_state && !m_chatId.isEmpty())
        startDetached(m_state->saveDraft(m_chatId, text));
}

namespace {
// One map for the whole process, shared by all controllers, so a cursor position outlives the
// screen that stored it. It is not written to disk.
QHash<QString, int> &draftCursors()
{
    static QHash<QString, int> cursors;
    return cursors;
}
} // namespace

int ConversationController::draftCursor() const
{
    const QString text = draft();
    // Without a stored position the cursor goes to the end. The draft may have become shorter
    // since: a stored 10 with a draft of 4 characters gives 4.
    return std::clamp(draftCursors().value(m_chatId, int(text.size())), 0, int(text.size()));
}

void ConversationController::keepDraftCursor(int position)
{
    if (!m_chatId.isEmpty())
        draftCursors().insert(m_chatId, position);
}

void ConversationController::typingChanged(const QString &text)
{
    if (!m_state || m_chatId.isEmpty())
        return;
    // Emptying the field withdraws the mark at once instead of waiting for the two-second timer.
    if (text.trimmed().isEmpty()) {
        stopTyping();
        return;
    }
    // The other side forgets a mark after a few seconds: repeat it while typing goes on.
    if (!m_typingActive || m_typingMarkAge.elapsed() > 3000) {
        // The age is read only while a mark is active, so the clock has been started by then. With
        // an edit every 500 ms, marks go out at about 0 and 3.5 seconds, since exactly 3000 ms is
        // not yet enough.
        m_state->sendTyping(m_chatId, true);
        m_typingActive = true;
        m_typingMarkAge.start();
    }
    // Restarted on every non-blank edit, including those that send no mark, so the mark ends two
    // seconds after the last edit and not after the first.
    m_typingTimer.start();
}

void ConversationController::stopTyping()
{
    m_typingTimer.stop();
    // Makes repeated calls harmless: the timer, sendText() and an emptied field can all lead here,
    // and one withdrawal is sent per active mark.
    if (!m_typingActive)
        return;
    m_typingActive = false;
    if (m_state)
        m_state->sendTyping(m_chatId, false);
}

void ConversationController::startReply(const QString &messageId)
{
    const std::optional<ChatMessage> message = findMessage(messageId);
    if (!message || message->deletedAt)
        return;
    // Name and text are copied, so the reply bar does not depend on the message staying in the
    // list. The id is the record's own, even if the lookup went by client id.
    m_replyTarget = QVariantMap{{QStringLiteral("messageId"), message->id},
                                {QStringLiteral("senderName"), message->sender.displayName},
                                {QStringLiteral("displayText"), messageText(*message)}};
    Q_EMIT replyTargetChanged();
}

void ConversationController::cancelReply()
{
    if (m_replyTarget.isEmpty())
        return;
    m_replyTarget.clear();
    Q_EMIT replyTargetChanged();
}

// ---- Message actions ---------------------------------------------------------------------

void ConversationController::react(const QString &messageId, const QString &emoji)
{
    const std::optional<ChatMessage> message = findMessage(messageId);
    if (!message || emoji.isEmpty())
        return;
    run(m_state->toggleReaction(*message, emoji));
}

void ConversationController::togglePin(const QString &messageId)
{
    // The new pin state is the opposite of what the local record shows at this moment.
    if (const std::optional<ChatMessage> message = findMessage(messageId))
        run(m_state->setMessagePinned(*message, !message->pinnedAt.has_value()));
}

QString ConversationController::copy(const QString &messageId)
{
    const std::optional<ChatMessage> message = findMessage(messageId);
    if (!message)
        return {};
    // A message without text, such as a bare file, gives its attachment's address instead. The
    // copied string is also returned to the caller.
    QString text = message->text;
    if (text.isEmpty() && message->attachment)
        text = message->attachment->url;
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
    return text;
}

void ConversationController::deleteMessage(const QString &messageId, bool forEveryone)
{
    // Deleting for everyone is limited to the user's own messages; for somebody else's the request
    // is passed on with false.
    if (const std::optional<ChatMessage> message = findMessage(messageId))
        run(m_state->deleteMessage(*message, forEveryone && isOwn(*message)));
}

void ConversationController::startEdit(const QString &messageId)
{
    const std::optional<ChatMessage> message = findMessage(messageId);
    if (!message || !isOwn(*message) || message->type != QLatin1String("text") || message->delivery != DeliveryState::Sent)
        return;
    // The id signal is sent only when another message is chosen, while editRequested goes out each
    // time, so choosing the same message again still hands its text to the composer.
    if (m_editingMessageId != message->id) {
        m_editingMessageId = message->id;
        Q_EMIT editingMessageIdChanged();
    }
    Q_EMIT editRequested(message->id, message->text);
}

void ConversationController::cancelEdit()
{
    if (m_editingMessageId.isEmpty())
        return;
    m_editingMessageId.clear();
    Q_EMIT editingMessageIdChanged();
}

void ConversationController::editMessage(const QString &messageId, const QString &text)
{
    if (text.trimmed().isEmpty())
        return;
    const std::optional<ChatMessage> message = findMessage(messageId);
    if (!message || !isOwn(*message) || message->type != QLatin1String("text"))
        return;
    // Edit mode ends before the request is answered; a failure arrives later as a notice.
    cancelEdit();
    run(m_state->editMessage(*message, text));
}

QString ConversationController::lastOwnTextMessageId() const
{
    if (!m_state)
        return {};
    const auto found = m_state->messages().constFind(m_chatId);
    if (found == m_state->messages().cend())
        return {};
    for (qsizetype i = found->size() - 1; i >= 0; --i) {
        const ChatMessage &message = found->at(i);
        // Uses the conditions of startEdit() and also skips deleted messages, so the id returned
        // can be passed straight to it.
        if (!message.deletedAt && isOwn(message) && message.type == QLatin1String("text")
            && message.delivery == DeliveryState::Sent)
            return message.id;
    }
    return {};
}

void ConversationController::retry(const QString &messageId)
{
    const std::optional<ChatMessage> message = findMessage(messageId);
    if (message && message->delivery == DeliveryState::Failed)
        run(m_state->retryMessage(*message));
}

QString ConversationController::messageMenu(const QString &messageId)
{
    const std::optional<ChatMessage> message = findMessage(messageId);
    if (!message)
        return {};
    // For a failed message the resend starts right here, and "retry" tells the view that no menu
    // is needed.
    if (message->delivery == DeliveryState::Failed) {
        run(m_state->retryMessage(*message));
        return QStringLiteral("retry");
    }
    return QStringLiteral("menu");
}

QVariantList ConversationController::forwardCandidates() const
{
    QVariantList candidates;
    if (!m_state)
        return candidates;
    for (const ChatModel &chat : m_state->chats()) {
        if (chat.id == m_chatId)
            continue;
        candidates.append(QVariantMap{{QStringLiteral("chatId"), chat.id},
                                      {QStringLiteral("title"), chat.title},
                                      {QStringLiteral("avatarUrl"), chat.avatarUrl.value_or(QString())}});
    }
    return candidates;
}

void ConversationController::forward(const QString &messageId, const QStringList &chatIds)
{
    const std::optional<ChatMessage> message = findMessage(messageId);
    if (!message)
        return;
    // The permitted targets come from the state's present chat list, because the ids passed in may
    // be outdated or include this chat.
    QSet<QString> allowed;
    for (const ChatModel &chat : m_state->chats())
        if (chat.id != m_chatId)
            allowed.insert(chat.id);
    if (allowed.isEmpty()) {
        Q_EMIT notice(QStringLiteral("Нет другого чата для пересылки."));
        return;
    }
    QStringList targets;
    // Keeps the order of selection and drops repeats: with A and B permitted, the ids A, B, A, X
    // give A, B. If nothing is left, no request is made and no notice appears.
    for (const QString &id : chatIds)
        if (allowed.contains(id) && !targets.contains(id))
            targets.append(id);
    if (!targets.isEmpty())
        run(m_state->forwardMessage(*message, targets));
}

bool ConversationController::openWebUrl(const QString &url)
{
    // The address is tested first, so one that is not a web address never reaches the desktop's
    // handler. False covers both a refused address and a failed opening.
    return isWebUrl(url) && QDesktopServices::openUrl(QUrl(url, QUrl::StrictMode));
}

void ConversationController::pressBotButton(const QString &messageId, int row, int column)
{
    const std::optional<ChatMessage> message = findMessage(messageId);
    // The keyboard may have changed since the view drew it, so the indexes are checked again. The
    // row test comes before the column test, which reads that row.
    if (!message || row < 0 || row >= message->inlineKeyboard.size() || column < 0
        || column >= message->inlineKeyboard.at(row).size())
        return;
    const InlineBotButton &button = message->inlineKeyboard.at(row).at(column);
    if (button.url && !button.url->isEmpty()) {
        // A link button opens its link only; its callback data are not sent.
        if (!openWebUrl(*button.url))
            Q_EMIT notice(QStringLiteral("Не удалось открыть ссылку."));
        return;
    }
    if (button.callbackData && !button.callbackData->isEmpty())
        botCallbackTask(QPointer<ConversationController>(this), m_state->sendBotCallback(*message, *button.callbackData));
}

void ConversationController::openAttachment(const QString &messageId)
{
    const std::optional<ChatMessage> message = findMessage(messageId);
    if (!message)
        return;
    const QString kind = messageKind(*message);
    if (kind == QLatin1String("image")) {
        Q_EMIT openMediaViewer(frame::scriptFromJson(message->attachment->toJson()).toMap(), m_chatId);
        return;
    }
    // Unencrypted files are opened by the desktop from their https address. A message with no
    // attachment gives an empty address and ends in the same notice.
    if (!message->attachment || !message->attachment->encryption) {
        const QString url = message->attachment ? message->attachment->url : QString();
        if (!isHttpsUrl(url) || !QDesktopServices::openUrl(QUrl(url, QUrl::StrictMode)))
            Q_EMIT notice(QStringLiteral("Не удалось открыть вложение."));
        return;
    }
    const MessageAttachment &attachment = *message->attachment;
    QString fileName = attachment.name.isEmpty() ? QStringLiteral("file") : attachment.name;
    // The type falls back to one derived from the file extension, and the name is settled first
    // because that fallback reads it.
    const QString mimeType = attachment.mimeType.isEmpty() ? format::_mimeType(format::_fileExtension(fileName)) : attachment.mimeType;
    // The encrypted kind cannot be opened by address, so its bytes are fetched through the state
    // and go to takeAttachment().
    sealedAttachmentTask(QPointer<ConversationController>(this),
                         m_state->downloadAttachmentBytes(attachment.url, attachment, m_chatId), fileName, mimeType);
}

void ConversationController::takeAttachment(const QByteArray &bytes, const QString &fileName, const QString &mimeType)
{
    // Held in memory while the user picks a destination; saveAttachmentTo() writes them. Opening
    // another attachment replaces them.
    m_openedBytes = bytes;
    Q_EMIT saveAttachment(fileName, mimeType);
}

void ConversationController::saveAttachmentTo(const QUrl &file)
{
    if (!file.isLocalFile())
        return;
    QSaveFile out(file.toLocalFile());
    // QSaveFile writes to a temporary file and replaces the target only on commit(). A failed open
    // or a short write skips the commit, so an existing file keeps its contents.
    const bool saved = out.open(QIODevice::WriteOnly) && out.write(m_openedBytes) == m_openedBytes.size() && out.commit();
    if (!saved)
        Q_EMIT notice(QStringLiteral("Не удалось сохранить файл."));
    // Releases the memory after success and failure alike; a target that is not a local file
    // returns earlier and leaves the bytes held.
    m_openedBytes.clear();
}

void ConversationController::permanentBan(const QString &reason)
{
    const QString trimmed = reason.trimmed();
    if (trimmed.isEmpty() || !canBan())
        return;
    // canBan() has just confirmed the peer, and nothing suspends between that check and this read,
    // so the optional is known to be set.
    run(banTask(m_state, currentChat().peer->id, trimmed), QStringLiteral("Пользователь заблокирован навсегда."));
}

void ConversationController::openLink(const QString &url)
{
    if (!openWebUrl(url))
        Q_EMIT notice(QStringLiteral("Не удалось открыть ссылку."));
}

} // namespace kestalunid::conversation
