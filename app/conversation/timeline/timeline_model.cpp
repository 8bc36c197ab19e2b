/*
 * Offers one chat's timeline to QML as list rows, without the deleted messages. The model holds
 * its own list of records (m_shown) and rows that point at those records with their place in the
 * list and a day divider flag. A new state object, chat or user rebuilds everything through
 * resetTo(); other changes of the state go through readState() to showTimeline(), which compares
 * old and new and signals just the rows and roles that differ. Day labels depend on today's date,
 * so a timer renews them after midnight.
 */
#include "timeline_model.h"

#include "core/app_state.h"
#include "format/format_helpers.h"
#include "message_view.h"
#include "messenger/lists/keyed_list_diff.h"

#include <QHash>

namespace kestalunid::conversation {

namespace {

// Deleted messages stay in m_shown but get no row, so a row number and a place in the list can
// differ; Row::index holds the latter.
bool shown(const ChatMessage &message)
{
    return !message.deletedAt.has_value();
}

QVariantList reactionsValue(const QList<MessageReaction> &reactions)
{
    QVariantList list;
    list.reserve(reactions.size());
    for (const MessageReaction &reaction : reactions)
        list.append(QVariantMap{{QStringLiteral("emoji"), reaction.emoji},
                                {QStringLiteral("count"), reaction.count},
                                {QStringLiteral("mine"), reaction.mine}});
    return list;
}

QVariantList buttonsValue(const InlineKeyboard &keyboard)
{
    QVariantList rows;
    rows.reserve(keyboard.size());
    for (const QList<InlineBotButton> &row : keyboard) {
        QVariantList buttons;
        buttons.reserve(row.size());
        for (const InlineBotButton &button : row)
            buttons.append(QVariantMap{{QStringLiteral("text"), button.text},
                                       {QStringLiteral("callbackData"), button.callbackData.value_or(QString())},
                                       {QStringLiteral("url"), button.url.value_or(QString())}});
        // Wrapped in a QVariant because appending a QVariantList directly would join the lists:
        // two rows of two buttons would become four entries instead of two nested rows.
        rows.append(QVariant(buttons));
    }
    return rows;
}

} // namespace

TimelineModel::TimelineModel(QObject *parent) : QAbstractListModel(parent)
{
    m_dayTimer.setSingleShot(true);
    m_dayTimer.setTimerType(Qt::VeryCoarseTimer);
    connect(&m_dayTimer, &QTimer::timeout, this, &TimelineModel::refreshDayLabels);
}

TimelineModel::~TimelineModel() = default;

QObject *TimelineModel::appStateObject() const
{
    return m_state.data();
}

void TimelineModel::setAppState(QObject *state)
{
    auto *next = qobject_cast<AppState *>(state);
    if (next == m_state)
        return;
    // The old state must stop calling readState() before the new one is taken, or its changes
    // would still reach this model.
    QObject::disconnect(m_stateConnection);
    m_state = next;
    if (next)
        m_stateConnection = connect(next, &AppState::changed, this, &TimelineModel::readState);
    // Set before resetTo(), because views read the rows as soon as the reset ends and the own and
    // showSender roles compare with this id.
    m_userId = next ? next->currentUserId() : QString();
    const auto found = next ? next->messages().constFind(m_chatId) : QHash<QString, Timeline>::const_iterator();
    resetTo(next && found != next->messages().cend() ? *found : Timeline());
    Q_EMIT appStateChanged();
}

void TimelineModel::setChatId(const QString &chatId)
{
    if (chatId == m_chatId)
        return;
    m_chatId = chatId;
    const auto found = m_state ? m_state->messages().constFind(m_chatId) : QHash<QString, Timeline>::const_iterator();
    resetTo(m_state && found != m_state->messages().cend() ? *found : Timeline());
    Q_EMIT chatIdChanged();
}

void TimelineModel::readState()
{
    if (!m_state)
        return;
    const auto found = m_state->messages().constFind(m_chatId);
    if (found == m_state->messages().cend() || m_chatId.isEmpty())
        showTimeline(Timeline(), m_state->currentUserId());
    else
        showTimeline(*found, m_state->currentUserId());
}

QDateTime TimelineModel::now() const
{
    // A valid m_now replaces the clock for the labels; the midnight timer below goes by the real
    // clock regardless.
    return m_now.isValid() ? m_now : QDateTime::currentDateTime();
}

void TimelineModel::refreshDayLabels()
{
    // Rows that do not start a day have an empty label whatever the date, so they need no signal.
    for (qsizetype row = 0; row < m_rows.size(); ++row)
        if (m_rows.at(row).dayStart)
            Q_EMIT dataChanged(index(int(row)), index(int(row)), {DayLabelRole});
    armDayTimer();
}

// Wakes a second after the next local midnight (a coarse timer: the labels are by the day).
void TimelineModel::armDayTimer()
{
    if (m_rows.isEmpty()) {
        m_dayTimer.stop();
        return;
    }
    const QDateTime current = QDateTime::currentDateTime();
    const QDateTime midnight(current.date().addDays(1), QTime(0, 0));
    // At 23:59:30 this waits 30000 + 1000 = 31000 ms. The upper bound of 25 hours leaves room for
    // a day lengthened by a clock change, and the lower one keeps the timer from firing in a tight
    // loop.
    m_dayTimer.start(int(std::clamp<qint64>(current.msecsTo(midnight) + 1000, 1000, 25LL * 3600 * 1000)));
}

bool TimelineModel::dayStartAt(const QList<Row> &rows, qsizetype row) const
{
    if (row == 0)
        return true;
    // The neighbour is the previous row, not the previous record, so a deleted message at the
    // start of a day hands the divider to the next one shown.
    return localDay(rows.at(row - 1).message->createdAt) != localDay(rows.at(row).message->createdAt);
}

QDate TimelineModel::localDay(const Timestamp &time) const
{
    const std::int64_t micros = time.micros();
    // The last day found is kept as a range of microseconds, end excluded, so that a run of
    // messages from one day costs one conversion to local time. In UTC, 2 January 1970 covers
    // 86400000000 up to but not including 172800000000.
    if (m_day.isValid() && micros >= m_dayFrom && micros < m_dayTo)
        return m_day;
    m_day = time.toLocalDateTime().date();
    m_dayFrom = m_day.startOfDay().toMSecsSinceEpoch() * 1000;
    m_dayTo = m_day.addDays(1).startOfDay().toMSecsSinceEpoch() * 1000;
    return m_day;
}

// Rebuilds all rows from a fresh copy of the timeline. The rows point into m_shown, so both are
// replaced together between the begin and end of the reset.
void TimelineModel::resetTo(const Timeline &timeline)
{
    beginResetModel();
    m_shown = timeline.detachedCopy();
    m_seenGeneration = timeline.generation();
    m_rows.clear();
    m_rows.reserve(m_shown.size());
    QDate previousDay;
    for (qsizetype i = 0; i < m_shown.size(); ++i) {
        const ChatMessage &message = m_shown.at(i);
        if (!shown(message))
            continue;
        const QDate day = localDay(message.createdAt);
        m_rows.append(Row{&message, i, m_rows.isEmpty() || day != previousDay});
        previousDay = day;
    }
    endResetModel();
    if (m_announcedCount != count()) {
        m_announcedCount = count();
        Q_EMIT countChanged();
    }
    // Equal values mean the timer is in the wrong state: no rows but running, which stops it, or
    // rows but not running, which starts it.
    if (m_rows.isEmpty() == m_dayTimer.isActive())
        armDayTimer();
}

// Brings the rows to the new timeline in stages: trim what is the same at both ends, match the
// messages between, apply removals, moves and inserts, then update values and signal them. The
// order matters, since views may read the model during each signal and the old records are needed
// until their values have been compared.
void TimelineModel::showTimeline(const Timeline &next, const QString &currentUserId)
{
    if (currentUserId != m_userId) {
        // Another user: every row reads differently.
        m_userId = currentUserId;
        resetTo(next);
        return;
    }
    const Timeline &old = m_shown;
    // A cheap way out, as the state's change signal also brings this model here when this chat's
    // timeline is the same.
    if (next.generation() == m_seenGeneration && next.size() == old.size())
        return;

    // The head and tail that hold the very same records need no look.
    const qsizetype oldSize = old.size();
    const qsizetype nextSize = next.size();
    qsizetype head = 0;
    while (head < oldSize && head < nextSize && old.sameRecord(head, next, head))
        ++head;
    qsizetype tail = 0;
    // The tail stops where the head ended, so no record is counted in both. From A B C D to A B X
    // C D the head is 2 and the tail is 2, which leaves nothing old and X as the one new record.
    while (tail < oldSize - head && tail < nextSize - head && old.sameRecord(oldSize - 1 - tail, next, nextSize - 1 - tail))
        ++tail;
    // Stored before the return below, so that the next call with this generation takes the early
    // way out.
    m_seenGeneration = next.generation();
    if (head == oldSize && head == nextSize)
        return; // the very same records
    // The rows of the head and of the tail, found by their places in the list.
    const auto firstRowAtOrAfter = [this](qsizetype index) {
        // A binary search works because rows are in ascending order of their list place. With five
        // records and the second deleted, the places are 0, 2, 3, 4: a head of 2 covers one row,
        // and a tail of 1 starts at place 4, also one row.
        return static_cast<int>(std::lower_bound(m_rows.cbegin(), m_rows.cend(), index,
                                                 [](const Row &row, qsizetype at) { return row.index < at; })
                                - m_rows.cbegin());
    };
    const int headRows = firstRowAtOrAfter(head);
    const int tailRows = static_cast<int>(m_rows.size()) - firstRowAtOrAfter(oldSize - tail);

    // The rows between: matched by server id, then by client id (a confirmed own message
    // comes back with its server id and keeps its row).
    const QList<Row> oldMiddle = m_rows.mid(headRows, m_rows.size() - headRows - tailRows);
    QList<const ChatMessage *> nextMiddle;
    QList<qsizetype> nextMiddleIndex;
    for (qsizetype i = head; i < nextSize - tail; ++i)
        if (shown(next.at(i))) {
            // The rows take these pointers over and are not pointed elsewhere after the splice
            // below, so the records must stay at the same address once m_shown has them.
            nextMiddle.append(&next.at(i));
            nextMiddleIndex.append(i);
        }

    // The keys are views into the records' own strings and stay valid just as long as the old
    // records do.
    QHash<QStringView, int> byId;
    QHash<QStringView, int> byClientId;
    byId.reserve(oldMiddle.size());
    for (int i = 0; i < oldMiddle.size(); ++i) {
        const ChatMessage &message = *oldMiddle.at(i).message;
        if (!message.id.isEmpty())
            byId.insert(message.id, i);
        if (!message.clientId.isEmpty())
            byClientId.insert(message.clientId, i);
    }
    QStringList oldKeys;
    oldKeys.reserve(oldMiddle.size());
    for (int i = 0; i < oldMiddle.size(); ++i)
        oldKeys.append(QString::number(i));
    QStringList nextKeys;
    nextKeys.reserve(nextMiddle.size());
    // Each old row can be taken once; a second message with the same id is then treated as new,
    // which keeps the keys unique for the diff.
    QList<bool> claimed(oldMiddle.size(), false);
    for (int j = 0; j < nextMiddle.size(); ++j) {
        const ChatMessage &message = *nextMiddle.at(j);
        // A message sent from here may sit in old row 3 with an empty id and client id "c1". When
        // it returns as id "s9" with "c1", the id finds nothing, the client id gives 3, and the
        // key "3" keeps the row in place.
        int match = message.id.isEmpty() ? -1 : byId.value(message.id, -1);
        if ((match < 0 || claimed.at(match)) && !message.clientId.isEmpty())
            match = byClientId.value(message.clientId, -1);
        if (match >= 0 && !claimed.at(match)) {
            claimed[match] = true;
            nextKeys.append(oldKeys.at(match));
        } else {
            // The letter keeps new keys such as "n4" apart from the old ones, which are plain
            // numbers.
            nextKeys.append(QLatin1Char('n') + QString::number(j));
        }
    }
    QList<QStringView> oldViews(oldKeys.cbegin(), oldKeys.cend());
    QList<QStringView> nextViews(nextKeys.cbegin(), nextKeys.cend());
    const std::optional<lists::KeyedListDiff> diff = lists::diffKeyedLists(oldViews, nextViews);
    Q_ASSERT(diff); // keys are unique by construction

    // The structure, step by step; rows keep their shown records until their values are told.
    const QModelIndex root;
    // Steps count from the start of the changed stretch, hence headRows is added, and each applies
    // to the list as the steps before it left it.
    for (const lists::ListStep &step : diff->steps) {
        const int first = headRows + step.first;
        const int last = headRows + step.last;
        switch (step.kind) {
        case lists::ListStep::Kind::Remove:
            beginRemoveRows(root, first, last);
            m_rows.remove(first, last - first + 1);
            endRemoveRows();
            break;
        case lists::ListStep::Kind::Move: {
            const int to = headRows + step.to;
            // Qt wants the row before which the moved one goes, counted before the move, while
            // QList::move() takes the final place. Moving row 2 to 5 therefore announces 6, and
            // moving 5 to 2 announces 2.
            beginMoveRows(root, first, first, root, to > first ? to + 1 : to);
            m_rows.move(first, to);
            endMoveRows();
            break;
        }
        case lists::ListStep::Kind::Insert:
            beginInsertRows(root, first, last);
            // The step's numbers serve both as row places and as indexes into nextMiddle, so an
            // inserted row has to land at its final place.
            for (int j = step.first; j <= step.last; ++j)
                m_rows.insert(headRows + j, Row{nextMiddle.at(j), nextMiddleIndex.at(j), false});
            // Set before endInsertRows(), since a view may read the new rows during that call. The
            // dividers of the rows around them follow further down.
            for (int r = first; r <= last; ++r)
                m_rows[r].dayStart = dayStartAt(m_rows, r);
            endInsertRows();
            break;
        }
    }

    // Then the values: changed records, and the date dividers around the changed stretch.
    QList<QList<int>> rowRoles(nextMiddle.size() + 1);
    for (int j = 0; j < nextMiddle.size(); ++j) {
        const int previous = diff->previousIndex.at(j);
        // Inserted rows already got their record, and the view reads them afresh, so they need no
        // list of changed roles.
        if (previous < 0)
            continue;
        const ChatMessage *before = oldMiddle.at(previous).message;
        Row &row = m_rows[headRows + j];
        row.message = nextMiddle.at(j);
        row.index = nextMiddleIndex.at(j);
        if (before != row.message)
            rowRoles[j] = changedRoles(*before, *row.message);
    }
    // Includes the row after the stretch if there is one. With 3 head rows and 2 new ones, a model
    // of 6 rows is checked up to row 5, and one of 5 rows up to row 4.
    const int stretchEnd = std::min<int>(headRows + nextMiddle.size(), m_rows.size() - 1);
    for (int r = headRows; r <= stretchEnd; ++r) {
        const bool dayStart = dayStartAt(m_rows, r);
        if (dayStart != m_rows.at(r).dayStart) {
            m_rows[r].dayStart = dayStart;
            QList<int> &roles = rowRoles[r - headRows];
            // The label is empty unless the flag is set, so both roles change together.
            for (int role : {int(DayLabelRole), int(DayStartRole)})
                if (!roles.contains(role))
                    roles.append(role);
        }
    }
    // The records of the changed stretch go into the model's own list; the tail moves along.
    m_shown.spliceFrom(head, oldSize - head - tail, next, head, nextSize - head - tail);
    const qsizetype shift = nextSize - oldSize;
    if (shift != 0)
        for (int r = int(m_rows.size()) - tailRows; r < m_rows.size(); ++r)
            m_rows[r].index += shift;

    // One dataChanged per run of neighbouring rows that changed.
    int runFirst = -1;
    QList<int> runRoles;
    // Signals the open run and closes it; without an open run it does nothing. The roles are the
    // union over the run, so a row may be named with a role that changed just in its neighbour,
    // which costs no more than reading it again.
    const auto flush = [&](int runLast) {
        if (runFirst < 0)
            return;
        std::sort(runRoles.begin(), runRoles.end());
        Q_EMIT dataChanged(index(headRows + runFirst), index(headRows + runLast), runRoles);
        runFirst = -1;
        runRoles.clear();
    };
    for (int j = 0; j < rowRoles.size(); ++j) {
        // With 10 head rows and changes in slots 1 and 2, the empty slot 3 ends the run and one
        // signal covers rows 11 to 12.
        if (rowRoles.at(j).isEmpty()) {
            flush(j - 1);
            continue;
        }
        if (runFirst < 0)
            runFirst = j;
        for (int role : rowRoles.at(j))
            if (!runRoles.contains(role))
                runRoles.append(role);
    }
    // Closes a run that reaches the last slot. That slot stays empty when no row follows the
    // stretch, so the signal cannot name a row past the end.
    flush(int(rowRoles.size()) - 1);

    if (m_announcedCount != count()) {
        m_announcedCount = count();
        Q_EMIT countChanged();
    }
    if (m_rows.isEmpty() == m_dayTimer.isActive())
        armDayTimer();
}

QList<int> TimelineModel::changedRoles(const ChatMessage &shownMessage, const ChatMessage &next) const
{
    // Compared by value: a record that was replaced by an equal one causes no signal.
    if (shownMessage == next)
        return {};
    QList<int> roles;
    const QHash<int, QByteArray> names = roleNames();
    for (auto it = names.cbegin(); it != names.cend(); ++it) {
        const int role = it.key();
        // The divider's values follow the row's neighbours (told apart); the rich text
        // follows the shown text.
        if (role == DayStartRole || role == RichTextRole)
            continue;
        if (role == DayLabelRole) {
            // Both values below are read with the divider flag off, where the label is empty, so a
            // change of date has to be found from the times themselves.
            if (!format::_sameDay(shownMessage.createdAt.toLocalDateTime(), next.createdAt.toLocalDateTime()))
                roles.append(role);
            continue;
        }
        if (roleValue(shownMessage, false, role) != roleValue(next, false, role)) {
            roles.append(role);
            // The HTML is made from the display text alone, so it is reported along with it
            // instead of being built twice for a comparison.
            if (role == DisplayTextRole)
                roles.append(RichTextRole);
        }
    }
    std::sort(roles.begin(), roles.end());
    return roles;
}

int TimelineModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant TimelineModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row &row = m_rows.at(index.row());
    return roleValue(*row.message, row.dayStart, role);
}

// Takes a record and the divider flag instead of a row, so that changedRoles() can also ask about
// a record that is not in the model yet.
QVariant TimelineModel::roleValue(const ChatMessage &m, bool dayStart, int role) const
{
    const MessageAttachment *attachment = m.attachment ? &*m.attachment : nullptr;
    switch (role) {
    // Until the server has given an id the client id stands in, and rowOfMessage() accepts either
    // one.
    case MessageIdRole: return m.id.isEmpty() ? m.clientId : m.id;
    case ClientIdRole: return m.clientId;
    case TypeRole: return m.type;
    case KindRole: return messageKind(m);
    case TextRole: return m.text;
    case DisplayTextRole: return messageText(m);
    case RichTextRole: return linkedHtml(messageText(m));
    case SenderIdRole: return m.senderId;
    case SenderNameRole: return m.sender.displayName;
    case SenderIsBotRole: return m.sender.isBot;
    case OwnRole: return !m_userId.isEmpty() && m.senderId == m_userId;
    // With no user known, no message counts as own, and the sender is shown wherever there is a
    // name.
    case ShowSenderRole: return !(!m_userId.isEmpty() && m.senderId == m_userId) && !m.sender.displayName.isEmpty();
    case CreatedAtRole: return m.createdAt.toLocalDateTime();
    case TimeLabelRole: return format::_time(m.createdAt.toLocalDateTime());
    case EditedRole: return m.editedAt.has_value();
    case PinnedRole: return m.pinnedAt.has_value();
    case ForwardedRole: return m.forwardedFromId.has_value() && !m.forwardedFromId->isEmpty();
    case IsReplyRole: return m.replyToId.has_value() && !m.replyToId->isEmpty();
    case DeliveryRole: return deliveryStateName(m.delivery);
    case ReadByAnyRole: return !m.readBy.isEmpty();
    case ReactionsRole: return reactionsValue(m.reactions);
    case BotButtonsRole: return buttonsValue(m.inlineKeyboard);
    case HasAttachmentRole: return attachment != nullptr;
    case AttachmentNameRole: return attachment ? attachment->name : QString();
    case AttachmentSizeRole: return attachment ? attachment->size : qint64(0);
    // A negative size is shown as 0 in the label, while the plain size role passes the stored
    // number on unchanged.
    case AttachmentSizeLabelRole: return attachment ? format::_fileSize(std::max<qint64>(0, attachment->size)) : QString();
    case MimeTypeRole: return attachment ? attachment->mimeType : QString();
    case DurationMsRole: return attachment ? std::max<qint64>(0, attachment->durationMs.value_or(0)) : qint64(0);
    case DurationLabelRole:
        // Whole seconds, rounded down: 61999 ms reads as 61 seconds, and 500 ms still gets a
        // label, for 0 seconds.
        return attachment && attachment->durationMs.value_or(0) > 0 ? format::_duration(*attachment->durationMs / 1000)
                                                                     : QString();
    case ImageWidthRole: return attachment ? std::max<qint64>(0, attachment->width.value_or(0)) : qint64(0);
    case ImageHeightRole: return attachment ? std::max<qint64>(0, attachment->height.value_or(0)) : qint64(0);
    case SealedRole: return attachment && attachment->encryption.has_value();
    case AttachmentUrlRole: return attachment ? attachment->url : QString();
    case DayLabelRole: return dayStart ? format::_conversationDateLabel(m.createdAt.toLocalDateTime(), now()) : QString();
    case DayStartRole: return dayStart;
    default: return {};
    }
}

QHash<int, QByteArray> TimelineModel::roleNames() const
{
    // Also the list that changedRoles() and messageAt() walk: a role missing here would neither be
    // reported as changed nor appear in the map.
    static const QHash<int, QByteArray> names{
        {MessageIdRole, "messageId"},
        {ClientIdRole, "clientId"},
        {TypeRole, "type"},
        {KindRole, "kind"},
        {TextRole, "text"},
        {DisplayTextRole, "displayText"},
        {RichTextRole, "richText"},
        {SenderIdRole, "senderId"},
        {SenderNameRole, "senderName"},
        {SenderIsBotRole, "senderIsBot"},
        {OwnRole, "own"},
        {ShowSenderRole, "showSender"},
        {CreatedAtRole, "createdAt"},
        {TimeLabelRole, "timeLabel"},
        {EditedRole, "edited"},
        {PinnedRole, "pinned"},
        {ForwardedRole, "forwarded"},
        {IsReplyRole, "isReply"},
        {DeliveryRole, "delivery"},
        {ReadByAnyRole, "readByAny"},
        {ReactionsRole, "reactions"},
        {BotButtonsRole, "botButtons"},
        {HasAttachmentRole, "hasAttachment"},
        {AttachmentNameRole, "attachmentName"},
        {AttachmentSizeRole, "attachmentSize"},
        {AttachmentSizeLabelRole, "attachmentSizeLabel"},
        {MimeTypeRole, "mimeType"},
        {DurationMsRole, "durationMs"},
        {DurationLabelRole, "durationLabel"},
        {ImageWidthRole, "imageWidth"},
        {ImageHeightRole, "imageHeight"},
        {SealedRole, "sealed"},
        {AttachmentUrlRole, "attachmentUrl"},
        {DayLabelRole, "dayLabel"},
        {DayStartRole, "dayStart"},
    };
    return names;
}

const ChatMessage *TimelineModel::messageRecord(int row) const
{
    // The pointer belongs to the model and can go stale with its next change, so callers should
    // not keep it.
    return row >= 0 && row < m_rows.size() ? m_rows.at(row).message : nullptr;
}

int TimelineModel::rowOfMessage(const QString &messageId) const
{
    if (messageId.isEmpty())
        return -1;
    // Recent messages are asked for most.
    for (qsizetype row = m_rows.size() - 1; row >= 0; --row) {
        const ChatMessage &message = *m_rows.at(row).message;
        if (message.id == messageId || message.clientId == messageId)
            return static_cast<int>(row);
    }
    return -1;
}

QVariantMap TimelineModel::messageAt(int row) const
{
    if (row < 0 || row >= m_rows.size())
        return {};
    QVariantMap map;
    const QHash<int, QByteArray> names = roleNames();
    for (auto it = names.cbegin(); it != names.cend(); ++it)
        map.insert(QString::fromLatin1(it.value()), roleValue(*m_rows.at(row).message, m_rows.at(row).dayStart, it.key()));
    return map;
}

} // namespace kestalunid::conversation
