#include "search_results.h"

#include "core/app_state.h"
#include "frame/root/operations.h"

namespace kestalunid::search {

namespace {

QStringView avatarOf(const PublicUser &user)
{
    return user.avatarUrl ? QStringView(*user.avatarUrl) : QStringView();
}

template <typename Record>
QList<Record> recordsFrom(const QVariantList &items)
{
    QList<Record> records;
    records.reserve(items.size());
    for (const QVariant &item : items) {
        try {
            records.append(Record::fromJson(frame::jsonFromScript(item)));
        } catch (...) {
            // an entry the records cannot read is left out
        }
    }
    return records;
}

} // namespace

// ---- Users ------------------------------------------------------------------------------------

UserResultModel::UserResultModel(QObject *parent) : KeyedListModel(parent) {}

UserResultModel::~UserResultModel() = default;

int UserResultModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : shownCount(m_rows);
}

QVariant UserResultModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const UserResultRow &row = shownRow(m_rows, index.row());
    const PublicUser &user = *row.user;
    switch (role) {
    case UserIdRole:
        return user.id;
    case Qt::DisplayRole:
    case DisplayNameRole:
        return user.displayName;
    case UsernameRole:
        return user.username;
    case AvatarUrlRole:
        return user.avatarUrl.value_or(QString());
    case OnlineRole:
        return user.online;
    case IsContactRole:
        return row.contact;
    case ChosenRole:
        return row.chosen;
    default:
        return {};
    }
}

QHash<int, QByteArray> UserResultModel::roleNames() const
{
    return {
        {UserIdRole, "userId"},     {DisplayNameRole, "displayName"}, {UsernameRole, "username"},
        {AvatarUrlRole, "avatarUrl"}, {OnlineRole, "online"},         {IsContactRole, "isContact"},
        {ChosenRole, "chosen"},
    };
}

int UserResultModel::rowOf(const QString &userId) const
{
    for (int row = 0, count = shownCount(m_rows); row < count; ++row)
        if (shownRow(m_rows, row).key() == userId)
            return row;
    return -1;
}

QString UserResultModel::userIdAt(int row) const
{
    return row >= 0 && row < shownCount(m_rows) ? shownRow(m_rows, row).user->id : QString();
}

void UserResultModel::showFound(const QVariantList &users)
{
    showFound(recordsFrom<PublicUser>(users));
}

void UserResultModel::showFound(QList<PublicUser> users)
{
    m_followContacts = false;
    take(std::move(users));
    announceCounts();
}

void UserResultModel::showContacts()
{
    m_followContacts = true;
    take(appState() ? appState()->contacts() : QList<PublicUser>());
    announceCounts();
}

void UserResultModel::clear()
{
    m_followContacts = false;
    take({});
    announceCounts();
}

void UserResultModel::setChosen(const QStringList &ids)
{
    QSet<QString> next(ids.cbegin(), ids.cend());
    if (next == m_chosen)
        return;
    m_chosen = std::move(next);
    refilter();
}

void UserResultModel::showPreview(const QVariantList &users)
{
    showFound(users);
}

void UserResultModel::readState(const AppState &state)
{
    QSet<QString> contacts;
    for (const PublicUser &contact : state.contacts())
        contacts.insert(contact.id);
    const bool contactsChanged = contacts != m_contactIds;
    m_contactIds = std::move(contacts);
    if (m_followContacts) {
        const QList<PublicUser> next = state.contacts();
        // Most changes of the state leave the contacts alone: still the very list held here.
        if (next.constData() != m_source.constData() || next.size() != m_source.size()) {
            take(next);
            return;
        }
    }
    if (contactsChanged)
        refilter();
}

void UserResultModel::refilter()
{
    QList<UserResultRow> next;
    next.reserve(m_source.size());
    for (const PublicUser &user : std::as_const(m_source))
        next.append(UserResultRow{&user, user.isContact || m_contactIds.contains(user.id), m_chosen.contains(user.id)});
    showRows(m_rows, std::move(next), [](const UserResultRow &shown, const UserResultRow &row) {
        using R = UserResultModel::Role;
        QList<int> roles;
        const PublicUser &a = *shown.user;
        const PublicUser &b = *row.user;
        if (a.displayName != b.displayName)
            roles.append(R::DisplayNameRole);
        if (a.username != b.username)
            roles.append(R::UsernameRole);
        if (avatarOf(a) != avatarOf(b))
            roles.append(R::AvatarUrlRole);
        if (a.online != b.online)
            roles.append(R::OnlineRole);
        if (shown.contact != row.contact)
            roles.append(R::IsContactRole);
        if (shown.chosen != row.chosen)
            roles.append(R::ChosenRole);
        return roles;
    });
}

void UserResultModel::forgetAll()
{
    m_rows.clear();
    m_source.clear();
    m_contactIds.clear();
}

void UserResultModel::take(QList<PublicUser> users)
{
    // The shown rows point into the list held so far: it stays until they are compared.
    const QList<PublicUser> shownSource = std::exchange(m_source, std::move(users));
    refilter();
}

// ---- Messages ---------------------------------------------------------------------------------

MessageResultModel::MessageResultModel(QObject *parent) : KeyedListModel(parent) {}

MessageResultModel::~MessageResultModel() = default;

int MessageResultModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : shownCount(m_rows);
}

QVariant MessageResultModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const MessageResultRow &row = shownRow(m_rows, index.row());
    const ChatMessage &message = *row.message;
    switch (role) {
    case MessageIdRole:
        return message.id;
    case SenderIdRole:
        return message.senderId;
    case SenderNameRole:
        return message.sender.displayName;
    case SenderAvatarUrlRole:
        return message.sender.avatarUrl.value_or(QString());
    case Qt::DisplayRole:
    case TextRole:
        return message.text;
    case DateLabelRole:
        return row.date;
    default:
        return {};
    }
}

QHash<int, QByteArray> MessageResultModel::roleNames() const
{
    return {
        {MessageIdRole, "messageId"},   {SenderIdRole, "senderId"}, {SenderNameRole, "senderName"},
        {SenderAvatarUrlRole, "senderAvatarUrl"}, {TextRole, "messageText"}, {DateLabelRole, "dateLabel"},
    };
}

int MessageResultModel::rowOf(const QString &messageId) const
{
    for (int row = 0, count = shownCount(m_rows); row < count; ++row)
        if (shownRow(m_rows, row).key() == messageId)
            return row;
    return -1;
}

QString MessageResultModel::dateLabel(const ChatMessage &message)
{
    return message.createdAt.toLocalDateTime().toString(QStringLiteral("dd.MM"));
}

void MessageResultModel::showFound(const QVariantList &messages)
{
    showFound(recordsFrom<ChatMessage>(messages));
}

void MessageResultModel::showFound(QList<ChatMessage> messages)
{
    const QList<ChatMessage> shownSource = std::exchange(m_source, std::move(messages));
    refilter();
    announceCounts();
}

void MessageResultModel::clear()
{
    showFound(QList<ChatMessage>());
}

void MessageResultModel::refilter()
{
    QList<MessageResultRow> next;
    next.reserve(m_source.size());
    for (const ChatMessage &message : std::as_const(m_source))
        next.append(MessageResultRow{&message, dateLabel(message)});
    showRows(m_rows, std::move(next), [](const MessageResultRow &shown, const MessageResultRow &row) {
        using R = MessageResultModel::Role;
        QList<int> roles;
        const ChatMessage &a = *shown.message;
        const ChatMessage &b = *row.message;
        if (a.sender.displayName != b.sender.displayName)
            roles.append(R::SenderNameRole);
        if (avatarOf(a.sender) != avatarOf(b.sender))
            roles.append(R::SenderAvatarUrlRole);
        if (a.text != b.text)
            roles.append(R::TextRole);
        if (shown.date != row.date)
            roles.append(R::DateLabelRole);
        return roles;
    });
}

void MessageResultModel::forgetAll()
{
    m_rows.clear();
    m_source.clear();
}

} // namespace kestalunid::search
