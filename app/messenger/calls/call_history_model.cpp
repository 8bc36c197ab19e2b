/*
 * Builds the rows of the call history from the application state or from preview data. Both ways
 * go through take(), which stores the calls, chats and user and then calls refilter(). That
 * derives a fresh list of rows, drops those that do not match the search term, and hands the rest
 * to showRows() together with changedRoles(), which names the roles that differ between two
 * versions of a row.
 */
#include "call_history_model.h"

#include "core/app_state.h"
#include "frame/root/operations.h"

namespace kestalunid::messenger {

namespace {

QString statusWord(const QString &status)
{
    if (status == QLatin1String("declined"))
        return QStringLiteral("отклонён");
    if (status == QLatin1String("missed"))
        return QStringLiteral("пропущен");
    if (status == QLatin1String("ringing"))
        return QStringLiteral("вызов");
    if (status == QLatin1String("active"))
        return QStringLiteral("идёт");
    // Any status not listed above, even an unknown one, reads as ended.
    return QStringLiteral("завершён");
}

// The call id is not compared because it is the row's key. A field added to CallRow needs a check
// here, or its change goes unreported, as well as a role in data() and roleNames().
QList<int> changedRoles(const CallRow &shown, const CallRow &next)
{
    using R = CallHistoryModel::Role;
    QList<int> roles;
    if (shown.chatId != next.chatId)
        roles.append(R::ChatIdRole);
    if (shown.title != next.title)
        roles.append(R::TitleRole);
    if (shown.avatarUrl != next.avatarUrl)
        roles.append(R::AvatarUrlRole);
    if (shown.subtitle != next.subtitle)
        roles.append(R::SubtitleRole);
    if (shown.isVideo != next.isVideo)
        roles.append(R::IsVideoRole);
    if (shown.canCallBack != next.canCallBack)
        roles.append(R::CanCallBackRole);
    return roles;
}

} // namespace

QString callHistorySubtitle(const CallModel &call, const QString &userId, const QDateTime &now)
{
    // Everyone but the user who started the call sees it as incoming.
    const QString direction = call.initiatedBy == userId ? QStringLiteral("Исходящий") : QStringLiteral("Входящий");
    const QDateTime started = call.createdAt.toLocalDateTime();
    // Calendar days are compared in local time, not a span of 24 hours: a call begun at 23:50
    // shows its date, not its time, when the rows are built at 00:10.
    const QString when = started.date() == now.toLocalTime().date() ? started.toString(QStringLiteral("HH:mm"))
                                                                     : started.toString(QStringLiteral("dd.MM.yyyy"));
    return direction + QStringLiteral(" · ") + statusWord(call.status) + QStringLiteral(" · ") + when;
}

CallHistoryModel::CallHistoryModel(QObject *parent) : KeyedListModel(parent) {}

CallHistoryModel::~CallHistoryModel() = default;

int CallHistoryModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat, so a row has no children of its own.
    return parent.isValid() ? 0 : shownCount(m_rows);
}

QVariant CallHistoryModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const CallRow &row = shownRow(m_rows, index.row());
    switch (role) {
    case CallIdRole:
        return row.callId;
    case ChatIdRole:
        return row.chatId;
    case Qt::DisplayRole:
    case TitleRole:
        return row.title;
    case AvatarUrlRole:
        return row.avatarUrl;
    case SubtitleRole:
        return row.subtitle;
    case IsVideoRole:
        return row.isVideo;
    case CanCallBackRole:
        return row.canCallBack;
    default:
        return {};
    }
}

QHash<int, QByteArray> CallHistoryModel::roleNames() const
{
    return {
        {CallIdRole, "callId"},       {ChatIdRole, "chatId"},   {TitleRole, "title"},
        {AvatarUrlRole, "avatarUrl"}, {SubtitleRole, "subtitle"}, {IsVideoRole, "isVideo"},
        {CanCallBackRole, "canCallBack"},
    };
}

QVariantMap CallHistoryModel::chatOf(const QString &callId) const
{
    // Searches the source calls and not the shown rows, so a call hidden by the search term is
    // still found. A full chat from the state wins; a preview knows just the chat's id and returns
    // a map with that alone.
    for (const CallModel &call : m_source) {
        if (call.id != callId)
            continue;
        for (const ChatModel &chat : m_chats)
            if (chat.id == call.chatId)
                return frame::scriptFromJson(chat.toJson()).toMap();
        if (m_previewChatIds.contains(call.chatId))
            return {{QStringLiteral("id"), call.chatId}};
    }
    return {};
}

int CallHistoryModel::rowOf(const QString &callId) const
{
    // Looks through the shown rows only: a call filtered out by the search gives -1.
    for (int row = 0, count = shownCount(m_rows); row < count; ++row)
        if (shownRow(m_rows, row).callId == callId)
            return row;
    return -1;
}

void CallHistoryModel::showPreview(const QVariantList &calls, const QString &userId, const QStringList &activeChatIds)
{
    QList<CallModel> list;
    for (const QVariant &item : calls) {
        try {
            list << CallModel::fromJson(frame::jsonFromScript(item));
        } catch (...) {
            // a malformed scene entry is left out
        }
    }
    // No chats are passed, so in a preview canCallBack rests on the preview ids alone.
    take(std::move(list), userId, {});
    m_previewChatIds = QSet<QString>(activeChatIds.begin(), activeChatIds.end());
    // take() has already built the rows, but with the earlier preview ids; this second pass sets
    // canCallBack from the new ones.
    refilter();
    announceCounts();
}

void CallHistoryModel::readState(const AppState &state)
{
    // Must come before take(), which rebuilds the rows at once: leftover preview ids would mark
    // chats as active that the state does not have.
    m_previewChatIds.clear();
    take(state.calls(), state.currentUserId(), state.chats());
}

void CallHistoryModel::take(QList<CallModel> calls, const QString &userId, QList<ChatModel> chats)
{
    m_source = std::move(calls);
    m_chats = std::move(chats);
    m_userId = userId;
    // Runs last because the rows are derived from all three values stored above.
    refilter();
}

void CallHistoryModel::refilter()
{
    // Read once, so that all rows of one pass are judged against the same day.
    const QDateTime now = QDateTime::currentDateTime();
    // A chat counts as active if it is in either source: the preview ids or the state's chats.
    QSet<QString> activeChats = m_previewChatIds;
    for (const ChatModel &chat : std::as_const(m_chats))
        activeChats.insert(chat.id);
    QList<CallRow> next;
    next.reserve(m_source.size());
    const QString &term = searchTerm();
    for (const CallModel &call : std::as_const(m_source)) {
        CallRow row;
        row.callId = call.id;
        row.chatId = call.chatId;
        row.title = call.titleFor(m_userId);
        row.avatarUrl = call.avatarFor(m_userId).value_or(QString());
        row.subtitle = callHistorySubtitle(call, m_userId, now);
        row.isVideo = call.kind == QLatin1String("video");
        row.canCallBack = activeChats.contains(call.chatId);
        // Only the title is lowered here, so the term has to be in lower case already. It may
        // match anywhere: "ann" finds "Joanna". An empty term keeps every row.
        if (term.isEmpty() || row.title.toLower().contains(term))
            next.append(std::move(row));
    }
    showRows(m_rows, std::move(next), changedRoles);
}

void CallHistoryModel::forgetAll()
{
    // Sends no row signals itself, so the caller has to tell the views. The user id stays until
    // the next take().
    m_rows.clear();
    m_source.clear();
    m_chats.clear();
    m_previewChatIds.clear();
}

} // namespace kestalunid::messenger
