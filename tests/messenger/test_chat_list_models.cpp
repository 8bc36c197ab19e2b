// The chat list and contact list models: the keyed list diff on its own, the exact row
// signals of each kind of change (checked against a complete log of the model's signals,
// with QAbstractItemModelTester watching every change), the visible-row rules of the chat
// list, and the chat list following a real AppState against the scripted server.

#include "core/app_state.h"
#include "messenger/chats/chat_list_model.h"
#include "messenger/chats/contact_list_model.h"
#include "messenger/lists/keyed_list_diff.h"
#include "support/memory_stores.h"
#include "support/script_server.h"
#include "support/test_runtime.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>
#include <random>

using namespace kestalunid;
using namespace kestalunid::testing;
using kestalunid::lists::ListStep;
using kestalunid::messenger::ChatListModel;
using kestalunid::messenger::ContactListModel;

namespace {

// 2024-03-05 14:07 local time: not today, so its label is the date.
const Timestamp kMarch = Timestamp::fromDateTime(QDateTime(QDate(2024, 3, 5), QTime(14, 7)));

// Leaves lastMessage unset, which gives the row the no-message preview and an empty time label
// until withMessage fills it in.
ChatModel chat(const QString &id, const QString &title, const QString &type = QStringLiteral("direct"))
{
    ChatModel c;
    c.id = id;
    c.title = title;
    c.type = type;
    return c;
}

// Takes the chat by value, so the helpers can be nested and the caller's chat stays as it was. The
// message id comes from the chat id (c4 gives m-c4), so a second message for the same chat has the
// same id and differs only in text, time, type or the deleted flag.
ChatModel withMessage(ChatModel c, const QString &text, Timestamp at = kMarch, const QString &type = QStringLiteral("text"),
                      bool deleted = false)
{
    c.lastMessage = LastMessage{QStringLiteral("m-") + c.id, QStringLiteral("u2"), type, text, at, deleted};
    return c;
}

ChatModel withUnread(ChatModel c, qint64 unread)
{
    c.unreadCount = unread;
    return c;
}

// Five chats, c1 on top.
QList<ChatModel> fiveChats()
{
    // Many expected rows below rest on this list: c2 and c4 are the groups, c3 has no message, and
    // c2 alone is given an unread count. The titles matter to the searches too: "чат" is in c2
    // only, "ра" in c2 and c5.
    QList<ChatModel> chats;
    chats << withMessage(chat(QStringLiteral("c1"), QStringLiteral("Анна")), QStringLiteral("привет"))
          << withUnread(withMessage(chat(QStringLiteral("c2"), QStringLiteral("Рабочий чат"), QStringLiteral("group")),
                                    QStringLiteral("созвон в 10")),
                        3)
          << chat(QStringLiteral("c3"), QStringLiteral("Борис"))
          << withMessage(chat(QStringLiteral("c4"), QStringLiteral("Семья"), QStringLiteral("group")), QStringLiteral("ок"))
          << withMessage(chat(QStringLiteral("c5"), QStringLiteral("Вера")), QStringLiteral("до завтра"));
    return chats;
}

// Reads the rows through index() and data(), the way a view does. The id role is a parameter so
// that the chat and contact models can share the helper.
QStringList shownIds(const QAbstractItemModel &model, int idRole)
{
    QStringList ids;
    for (int row = 0; row < model.rowCount(); ++row)
        ids.append(model.index(row, 0).data(idRole).toString());
    return ids;
}

// Every signal that tells a view about rows, in order, as text.
class SignalLog {
public:
    // Create the log after the first fill of the model when that fill is not part of the check,
    // since it records from this moment on. The lambdas are tied to m_context, which is destroyed
    // before entries, so no signal can write to a list that is already gone.
    explicit SignalLog(QAbstractItemModel &model) : m_model(model)
    {
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, &m_context, [this](const QModelIndex &, int first, int last) {
            entries.append(QStringLiteral("inserted %1..%2").arg(first).arg(last));
        });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, &m_context, [this](const QModelIndex &, int first, int last) {
            entries.append(QStringLiteral("removed %1..%2").arg(first).arg(last));
        });
        // The destination is counted in rows as they were before the move, as Qt defines it: row 0
        // of five going to the bottom is logged as "moved 0..0 before 5".
        QObject::connect(&model, &QAbstractItemModel::rowsMoved, &m_context,
                         [this](const QModelIndex &, int first, int last, const QModelIndex &, int destination) {
                             entries.append(QStringLiteral("moved %1..%2 before %3").arg(first).arg(last).arg(destination));
                         });
        // The role names are joined in the order the model sent them, so the expected texts fix
        // that order as well as the set of roles.
        QObject::connect(&model, &QAbstractItemModel::dataChanged, &m_context,
                         [this](const QModelIndex &from, const QModelIndex &to, const QList<int> &roles) {
                             QStringList names;
                             for (int role : roles)
                                 names.append(QString::fromUtf8(m_model.roleNames().value(role)));
                             entries.append(QStringLiteral("data %1..%2 %3").arg(from.row()).arg(to.row()).arg(names.join(u',')));
                         });
        // Resets and layout changes are logged too, so a model that rebuilt everything instead of
        // telling single rows would fail the exact comparisons.
        QObject::connect(&model, &QAbstractItemModel::modelReset, &m_context, [this] { entries.append(QStringLiteral("reset")); });
        QObject::connect(&model, &QAbstractItemModel::layoutChanged, &m_context, [this] { entries.append(QStringLiteral("layout")); });
    }
    // Hands out the entries and empties the log in one step, so the next check sees only what came
    // after this one.
    QStringList take() { return std::exchange(entries, {}); }

    QStringList entries;

private:
    QAbstractItemModel &m_model;
    QObject m_context;
};

// What a view keeps from the signals alone: the ids of the rows, read from the model as rows
// come in (while the update is still being told), moved and dropped as the signals say.
class MirrorView {
public:
    // Existing rows are not read here, so the mirror has to be attached to an empty model, or to
    // one that will be reset later, for its ids to match.
    MirrorView(QAbstractItemModel &model, int idRole)
    {
        // The ids are read inside the signal. If the model already held its final list while
        // further steps were still to be announced, a row number here could point at another chat
        // and the mirror would go wrong.
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, &m_context, [this, &model, idRole](const QModelIndex &, int first, int last) {
            for (int row = first; row <= last; ++row)
                ids.insert(row, model.index(row, 0).data(idRole).toString());
        });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, &m_context,
                         [this](const QModelIndex &, int first, int last) { ids.remove(first, last - first + 1); });
        QObject::connect(&model, &QAbstractItemModel::rowsMoved, &m_context,
                         [this](const QModelIndex &, int first, int last, const QModelIndex &, int destination) {
                             const QStringList moving = ids.mid(first, last - first + 1);
                             ids.remove(first, moving.size());
                             // The moving rows have already been taken out of ids, while
                             // destination still counts them. Going down, their number is
                             // subtracted: row 0 of five moved to the bottom has destination 5 and
                             // lands at 5 - 1 = 4. Going up, nothing before the destination has
                             // shifted, so it is used as it is.
                             const int at = destination > first ? destination - int(moving.size()) : destination;
                             for (int k = 0; k < moving.size(); ++k)
                                 ids.insert(at + k, moving.at(k));
                         });
        QObject::connect(&model, &QAbstractItemModel::modelReset, &m_context, [this, &model, idRole] { ids = shownIds(model, idRole); });
    }

    QStringList ids;

private:
    QObject m_context;
};

// The views point into the strings of the list passed in and own nothing, so that list must
// outlive their use. A temporary such as keys("ab") lasts until the end of the full expression,
// which covers the diff call it is written in.
QList<QStringView> views(const QStringList &keys)
{
    QList<QStringView> out;
    for (const QString &key : keys)
        out.append(key);
    return out;
}

// Counts steps, not rows: one step can cover a whole run from first to last, so three new keys in
// two places count as two inserts.
int stepsOf(const QList<ListStep> &steps, ListStep::Kind kind)
{
    return static_cast<int>(std::count_if(steps.cbegin(), steps.cend(), [kind](const ListStep &s) { return s.kind == kind; }));
}

// Makes one key of each character, so a whole list can be written as a short word. The characters
// are read as Latin-1, so keep to plain ASCII letters.
QStringList keys(const char *letters)
{
    QStringList out;
    for (const char *c = letters; *c; ++c)
        out.append(QString(QLatin1Char(*c)));
    return out;
}

// The arguments are pasted into the JSON without escaping, so they must hold no quotes,
// backslashes or control characters. The type and the chat's own dates are fixed, which means two
// replies for the same id differ only in the title, text, message time and unread count passed in.
QByteArray chatJson(const char *id, const char *title, const char *lastText, const char *lastAt, int unread)
{
    return QByteArray(R"({"id":")") + id + R"(","type":"group","title":")" + title + R"(","unreadCount":)"
        + QByteArray::number(unread) + R"(,"lastMessage":{"id":"m)" + id + R"(","senderId":"u2","type":"text","text":")"
        + lastText + R"(","createdAt":")" + lastAt + R"("},"createdAt":"2024-05-01T09:30:00Z","updatedAt":"2024-05-01T09:30:00Z"})";
}

} // namespace

// The tests build on one another: first the diff alone, then the two models fed by hand through
// setSource, then the chat model driven by an AppState. Most model tests fill the model, attach a
// SignalLog, change the input and compare the text of the log. The tester is created in QtTest
// mode, so an inconsistent model fails the running test rather than only printing a warning.
class TestChatListModels : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // ---- The diff on its own --------------------------------------------------------------

    void diffSteps_data()
    {
        // The three numbers count steps. Neighbouring removed or inserted rows form one step, so
        // replacing all of "abc" by "xyz" is one removal and one insertion.
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("next");
        QTest::addColumn<int>("removes");
        QTest::addColumn<int>("moves");
        QTest::addColumn<int>("inserts");
        QTest::newRow("same") << keys("abcde") << keys("abcde") << 0 << 0 << 0;
        QTest::newRow("bottom to top") << keys("abcde") << keys("eabcd") << 0 << 1 << 0;
        QTest::newRow("top to bottom") << keys("abcde") << keys("bcdea") << 0 << 1 << 0;
        QTest::newRow("middle to top") << keys("abcde") << keys("cabde") << 0 << 1 << 0;
        QTest::newRow("swap") << keys("abcde") << keys("abdce") << 0 << 1 << 0;
        // Moves are counted row by row, even for neighbours: a, b and c can stay in place, and d
        // and e take one move each.
        QTest::newRow("two to top") << keys("abcde") << keys("deabc") << 0 << 2 << 0;
        // In a reversed list no two rows keep their order, so one row can stay and the other four
        // have to move.
        QTest::newRow("reversed") << keys("abcde") << keys("edcba") << 0 << 4 << 0;
        QTest::newRow("new on top") << keys("abcde") << keys("fabcde") << 0 << 0 << 1;
        QTest::newRow("two new runs") << keys("abc") << keys("xyabzc") << 0 << 0 << 2;
        QTest::newRow("removed runs") << keys("abcdef") << keys("adf") << 2 << 0 << 0;
        QTest::newRow("all replaced") << keys("abc") << keys("xyz") << 1 << 0 << 1;
        QTest::newRow("from nothing") << QStringList() << keys("abc") << 0 << 0 << 1;
        QTest::newRow("to nothing") << keys("abc") << QStringList() << 1 << 0 << 0;
        // b and e are gone from separate places (two removals), g goes from the end to the front
        // (one move), and x and y come in apart from each other (two insertions).
        QTest::newRow("mixed") << keys("abcdefg") << keys("gxacdfy") << 2 << 1 << 2;
    }
    void diffSteps()
    {
        QFETCH(QStringList, shown);
        QFETCH(QStringList, next);
        // The result is empty when the diff refuses its input, so it is checked before it is
        // dereferenced.
        const auto diff = lists::diffKeyedLists(views(shown), views(next));
        QVERIFY(diff);
        // Replaying the steps proves that they lead to the right list in the order given; the
        // counts that follow prove that no more steps were used than needed.
        QCOMPARE(lists::applySteps(shown, diff->steps, next), next);
        QTEST(stepsOf(diff->steps, ListStep::Kind::Remove), "removes");
        QTEST(stepsOf(diff->steps, ListStep::Kind::Move), "moves");
        QTEST(stepsOf(diff->steps, ListStep::Kind::Insert), "inserts");
        // previousIndex gives, for a row of the new list, its row in the old one, or -1 for a new
        // key, which is also what indexOf returns. For "abc" becoming "xyabzc" that is -1, -1, 0,
        // 1, -1, 2.
        for (int j = 0; j < next.size(); ++j)
            QCOMPARE(diff->previousIndex.at(j), static_cast<int>(shown.indexOf(next.at(j))));
    }

    // Random removals, insertions and reorderings: the steps always lead to the next list, and
    // one row taken out and put back elsewhere is always exactly one move.
    void diffRandomLists()
    {
        // The seed is fixed and numbers are cut down with %, not with a standard distribution,
        // whose results may differ between libraries. A failing round therefore comes back on
        // every run.
        std::mt19937 random(20240501);
        for (int round = 0; round < 3000; ++round) {
            const int size = int(random() % 40);
            QStringList shown;
            for (int i = 0; i < size; ++i)
                shown.append(QStringLiteral("k%1").arg(i));
            QStringList next = shown;
            const int kind = round % 3;
            // A list of fewer than two keys has no row to move, so such a round falls through to
            // the general case below.
            if (kind == 0 && size > 1) { // one row moved
                const int from = int(random() % size);
                // Drawn from one value fewer and then shifted past from, so the key cannot land
                // where it was. With size 5 and from 2, a draw of 0 or 1 stays, while 2 and 3
                // become 3 and 4. A move to the same place would give no step at all and break the
                // check for exactly one.
                int to = int(random() % (size - 1));
                const QString key = next.takeAt(from);
                if (to >= from)
                    ++to;
                next.insert(to, key);
                const auto diff = lists::diffKeyedLists(views(shown), views(next));
                QVERIFY(diff);
                QCOMPARE(diff->steps.size(), 1);
                QCOMPARE(diff->steps.first().kind, ListStep::Kind::Move);
                QCOMPARE(lists::applySteps(shown, diff->steps, next), next);
                for (int j = 0; j < next.size(); ++j)
                    QCOMPARE(diff->previousIndex.at(j), static_cast<int>(shown.indexOf(next.at(j))));
                continue;
            }
            // Anything: drop some, shuffle some, add some.
            next.removeIf([&random](const QString &) { return random() % 4 == 0; });
            // The limit is drawn again on each pass, so the loop makes three swaps at most and
            // often fewer. The size check keeps the modulo from dividing by zero when all keys
            // were dropped.
            for (int s = 0; s < int(random() % 4) && next.size() > 1; ++s)
                next.swapItemsAt(int(random() % next.size()), int(random() % next.size()));
            // New keys start with n and old ones with k, so they cannot collide. A collision would
            // be a repeated key, which the diff refuses, and the round would fail for the wrong
            // reason.
            for (int a = 0; a < int(random() % 5); ++a)
                next.insert(int(random() % (next.size() + 1)), QStringLiteral("n%1").arg(a));
            const auto diff = lists::diffKeyedLists(views(shown), views(next));
            QVERIFY(diff);
            QCOMPARE(lists::applySteps(shown, diff->steps, next), next);
            for (int j = 0; j < next.size(); ++j)
                QCOMPARE(diff->previousIndex.at(j), static_cast<int>(shown.indexOf(next.at(j))));
            for (const ListStep &step : diff->steps) {
                // Beyond the right end result, each step must be well formed: a range that does
                // not run backwards, and no move onto its own row, which would announce a change
                // where there is none.
                QVERIFY(step.first <= step.last);
                if (step.kind == ListStep::Kind::Move)
                    QVERIFY(step.first != step.to);
            }
        }
    }

    void diffRefusesRepeatedKeys()
    {
        // A key stands for exactly one row, so with a repeated key there is no single previous row
        // to report. The diff then returns an empty result instead of steps that might be wrong.
        QVERIFY(!lists::diffKeyedLists(views(keys("ab")), views(keys("aba"))));
        QVERIFY(!lists::diffKeyedLists(views(keys("ab")), views(keys("bcb"))));
    }

    // ---- Row signals of the chat list -----------------------------------------------------

    void messageMovesChatToTop()
    {
        ChatListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QList<ChatModel> chats = fiveChats();
        model.setSource(chats, {}, QStringLiteral("all"));
        // Attached after the first setSource, so the insertion of the five starting rows is not in
        // the log.
        SignalLog log(model);

        // A message arrives in c4: it comes first with a new preview, time and count.
        ChatModel moved = withUnread(withMessage(chats.takeAt(3), QStringLiteral("ужин в 7"), Timestamp::now()), 1);
        chats.prepend(moved);
        model.setSource(chats, {}, QStringLiteral("all"));
        // The move is told first, so the data signal already names the new row 0. The title, type
        // and other roles are missing from it because their values did not change.
        QCOMPARE(log.take(), (QStringList{QStringLiteral("moved 3..3 before 0"),
                                          QStringLiteral("data 0..0 unreadCount,unreadLabel,preview,timeLabel")}));
        QCOMPARE(shownIds(model, ChatListModel::ChatIdRole),
                 (QStringList{QStringLiteral("c4"), QStringLiteral("c1"), QStringLiteral("c2"), QStringLiteral("c3"), QStringLiteral("c5")}));
        const QModelIndex top = model.index(0);
        QCOMPARE(top.data(ChatListModel::PreviewRole).toString(), QStringLiteral("ужин в 7"));
        QCOMPARE(top.data(ChatListModel::UnreadLabelRole).toString(), QStringLiteral("1"));
        QCOMPARE(top.data(ChatListModel::TimeLabelRole).toString(), QTime::currentTime().toString(QStringLiteral("HH:mm")));
        // c1's message is not from today, so its label is the date, while the one at the top shows
        // its clock time.
        QCOMPARE(model.index(1).data(ChatListModel::TimeLabelRole).toString(), QStringLiteral("05.03"));

        // The same chats again, as fresh copies: nothing to tell.
        QList<ChatModel> copies;
        for (const ChatModel &c : chats)
            copies.append(ChatModel(c));
        model.setSource(copies, {}, QStringLiteral("all"));
        QCOMPARE(log.take(), QStringList());
    }

    // The number in the change column picks the case in the switch of oneChangeOneSignal, so the
    // two have to be kept in step.
    void oneChangeOneSignal_data()
    {
        QTest::addColumn<int>("change");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("new chat") << 0 << QStringList{QStringLiteral("inserted 0..0")};
        QTest::newRow("chat gone") << 1 << QStringList{QStringLiteral("removed 2..2")};
        QTest::newRow("title") << 2 << QStringList{QStringLiteral("data 1..1 title")};
        QTest::newRow("peer online") << 3 << QStringList{QStringLiteral("data 0..0 peerOnline")};
        QTest::newRow("read") << 4 << QStringList{QStringLiteral("data 1..1 unreadCount,unreadLabel")};
        // The label reads "99+" both before and after, so only the raw count is reported. The row
        // above, going from 3 to 0, changes both.
        QTest::newRow("120 to 130 unread") << 5 << QStringList{QStringLiteral("data 1..1 unreadCount")};
        QTest::newRow("pinned") << 6 << QStringList{QStringLiteral("data 4..4 pinned")};
        QTest::newRow("favourite") << 7 << QStringList{QStringLiteral("data 2..2 favorite")};
        QTest::newRow("message deleted") << 8 << QStringList{QStringLiteral("data 3..3 preview")};
        // The description has no role of its own and feeds into none, so a new value must stay
        // silent.
        QTest::newRow("record field not shown") << 9 << QStringList();
        // Removals run from the bottom up, so an earlier one does not shift the rows of a later
        // one: c4 and c5 go as 3..4, then c1 as 0. That leaves c2 and c3, and the new chat is
        // inserted at row 2.
        QTest::newRow("two chats gone, one new") << 10
                                                 << QStringList{QStringLiteral("removed 3..4"), QStringLiteral("removed 0..0"),
                                                                QStringLiteral("inserted 2..2")};
    }
    void oneChangeOneSignal()
    {
        QFETCH(int, change);
        ChatListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QList<ChatModel> chats = fiveChats();
        // Only c1 gets a peer, and before the first fill, so that case 3 can turn an existing peer
        // online and have the online flag as its only change.
        chats[0].peer = PublicUser{};
        chats[0].peer->id = QStringLiteral("u7");
        // Has to be set before the first fill: the starting count of 3 would make the step to 130
        // change the label as well.
        if (change == 5)
            chats[1].unreadCount = 120;
        model.setSource(chats, {}, QStringLiteral("all"));
        SignalLog log(model);
        QSet<QString> favorites;
        switch (change) {
        case 0: chats.prepend(chat(QStringLiteral("c9"), QStringLiteral("Новый"))); break;
        case 1: chats.removeAt(2); break;
        case 2: chats[1].title = QStringLiteral("Работа"); break;
        case 3: chats[0].peer->online = true; break;
        case 4: chats[1].unreadCount = 0; break;
        case 5: chats[1].unreadCount = 130; break;
        case 6: chats[4].pinnedAt = Timestamp::now(); break;
        case 7: favorites.insert(QStringLiteral("c3")); break;
        case 8: chats[3].lastMessage->deleted = true; break;
        case 9: chats[2].description = QStringLiteral("не видно в списке"); break;
        case 10:
            // After the first removal c1, c2 and c3 are left, after the second c2 and c3, so index
            // 2 is the end of the list.
            chats.remove(3, 2);
            chats.removeAt(0);
            chats.insert(2, chat(QStringLiteral("c9"), QStringLiteral("Новый")));
            break;
        }
        model.setSource(chats, favorites, QStringLiteral("all"));
        QTEST(log.take(), "expected");
        // The signals could be right while the rows are not, so the ids are compared with the
        // source too. With the filter "all" and no search they must be equal, in the same order.
        QStringList ids;
        for (const ChatModel &c : chats)
            ids.append(c.id);
        QCOMPARE(shownIds(model, ChatListModel::ChatIdRole), ids);
    }

    void filterAndSearchChanges()
    {
        ChatListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy filterSpy(&model, &ChatListModel::filterChanged);
        QSignalSpy countSpy(&model, &ChatListModel::countChanged);
        const QList<ChatModel> chats = fiveChats();
        // "gone" belongs to no chat in the list. A favourite left over like this must add neither
        // a row nor to the count.
        const QSet<QString> favorites{QStringLiteral("c3"), QStringLiteral("c5"), QStringLiteral("gone")};
        model.setSource(chats, favorites, QStringLiteral("all"));
        QCOMPARE(model.count(), 5);
        QCOMPARE(model.sourceCount(), 5);
        SignalLog log(model);

        model.chooseFilter(QStringLiteral("groups")); // without a state the model applies it itself
        QCOMPARE(model.filter(), QStringLiteral("groups"));
        QCOMPARE(filterSpy.size(), 1);
        // c5, c3 and c1 are dropped from the bottom up, so each number is the row the chat had
        // before the filter changed.
        QCOMPARE(log.take(), (QStringList{QStringLiteral("removed 4..4"), QStringLiteral("removed 2..2"), QStringLiteral("removed 0..0")}));
        QCOMPARE(shownIds(model, ChatListModel::ChatIdRole), (QStringList{QStringLiteral("c2"), QStringLiteral("c4")}));
        QCOMPARE(model.count(), 2);

        model.setSource(chats, favorites, QStringLiteral("favorites"));
        // Groups and favourites share no chat here, so both old rows leave in one run and both new
        // ones come in as another.
        QCOMPARE(log.take(), (QStringList{QStringLiteral("removed 0..1"), QStringLiteral("inserted 0..1")}));
        QCOMPARE(shownIds(model, ChatListModel::ChatIdRole), (QStringList{QStringLiteral("c3"), QStringLiteral("c5")}));
        QVERIFY(model.index(0).data(ChatListModel::FavoriteRole).toBool());

        model.setSource(chats, favorites, QStringLiteral("all"));
        // Insertions run from the top down and use final row numbers: c1 and c2 go in before c3
        // and c5, then c4 goes in at row 3, which pushes c5 to row 4.
        QCOMPARE(log.take(), (QStringList{QStringLiteral("inserted 0..1"), QStringLiteral("inserted 3..3")}));

        // The term is trimmed and lower-cased; the titles are compared lower-cased.
        model.setSearchText(QStringLiteral("  ЧАТ "));
        QCOMPARE(shownIds(model, ChatListModel::ChatIdRole), QStringList{QStringLiteral("c2")});
        QCOMPARE(log.take(), (QStringList{QStringLiteral("removed 2..4"), QStringLiteral("removed 0..0")}));
        model.setSearchText(QStringLiteral("чат")); // the same term: nothing moves
        QCOMPARE(log.take(), QStringList());
        model.setSearchText(QStringLiteral("ра")); // "Рабочий чат", "Вера"
        QCOMPARE(log.take(), QStringList{QStringLiteral("inserted 1..1")});
        QCOMPARE(shownIds(model, ChatListModel::ChatIdRole), (QStringList{QStringLiteral("c2"), QStringLiteral("c5")}));
        model.setSearchText(QString());
        QCOMPARE(model.count(), 5);
        // rowOf and chatIdAt work on the visible rows. An unknown id gives -1, and a row outside
        // the list, on either side, gives an empty id.
        QCOMPARE(model.rowOf(QStringLiteral("c4")), 3);
        QCOMPARE(model.rowOf(QStringLiteral("zz")), -1);
        QCOMPARE(model.chatIdAt(4), QStringLiteral("c5"));
        QCOMPARE(model.chatIdAt(5), QString());
        QCOMPARE(model.chatIdAt(-1), QString());
        // Switching from groups to favourites replaces both rows but leaves the count at 2, and
        // the repeated search term changes nothing, so neither of them emits countChanged.
        QCOMPARE(countSpy.size(), 6); // 0→5, 5→2, →5, →1, →2, →5
    }

    void visibleChats_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QList<qint64>>("unread");
        QTest::addColumn<QStringList>("visible");
        // The counts go by position, c1 to c5, so here c2 and c4 are the unread chats.
        const QList<qint64> someUnread{0, 3, 0, 1, 0};
        const QList<qint64> allRead{0, 0, 0, 0, 0};
        const QStringList all{QStringLiteral("c1"), QStringLiteral("c2"), QStringLiteral("c3"), QStringLiteral("c4"), QStringLiteral("c5")};
        QTest::newRow("unread") << "unread" << "" << someUnread << QStringList{QStringLiteral("c2"), QStringLiteral("c4")};
        QTest::newRow("unread, all read") << "unread" << "" << allRead << QStringList();
        QTest::newRow("spaces only") << "all" << "   " << allRead << all;
        // A filter name the model does not know hides nothing, and neither does an empty one. The
        // test also checks that filter() gives such a name back unchanged.
        QTest::newRow("unknown filter") << "pinned" << "" << someUnread << all;
        QTest::newRow("empty filter") << "" << "" << someUnread << all;
        QTest::newRow("groups and search") << "groups" << "СЕМ" << allRead << QStringList{QStringLiteral("c4")};
        // Filter and search must both match: c2 and c4 are unread, but "семья" has no "а", so only
        // "рабочий чат" is left.
        QTest::newRow("unread and search") << "unread" << "а" << someUnread << QStringList{QStringLiteral("c2")};
        QTest::newRow("nothing found") << "all" << "ёж" << allRead << QStringList();
    }
    void visibleChats()
    {
        QFETCH(QString, filter);
        QFETCH(QString, search);
        QFETCH(QList<qint64>, unread);
        QList<ChatModel> chats = fiveChats();
        for (int i = 0; i < chats.size(); ++i)
            chats[i].unreadCount = unread.at(i);
        ChatListModel model;
        // The search is set while the model is still empty, so the very first fill has to apply
        // both the term and the filter.
        model.setSearchText(search);
        model.setSource(chats, {}, filter);
        QTEST(shownIds(model, ChatListModel::ChatIdRole), "visible");
        QCOMPARE(model.filter(), filter);
        // sourceCount is the number of chats handed in, whatever the filter and the search leave
        // visible.
        QCOMPARE(model.sourceCount(), 5);

        // The archive sheet shows every chat of its list whatever the search and the filter.
        model.setApplyFilter(false);
        QCOMPARE(model.count(), 5);
    }

    void rowTexts_data()
    {
        QTest::addColumn<ChatModel>("chat");
        QTest::addColumn<QString>("preview");
        QTest::addColumn<QString>("unreadLabel");
        QTest::addColumn<QString>("timeLabel");
        const ChatModel c = chat(QStringLiteral("c1"), QStringLiteral("Анна"));
        QTest::newRow("no message") << c << "Сообщений пока нет" << "" << "";
        QTest::newRow("text") << withUnread(withMessage(c, QStringLiteral("как дела?")), 1) << "как дела?" << "1" << "05.03";
        // The deleted flag wins over the message type, so an image shows the deleted text and not
        // its own label. The count of 99 is the last one written out in full; the image row below
        // has 100 and gets "99+".
        QTest::newRow("deleted image") << withUnread(withMessage(c, QStringLiteral("x"), kMarch, QStringLiteral("image"), true), 99)
                                       << "Сообщение удалено" << "99" << "05.03";
        QTest::newRow("deleted text") << withMessage(c, QStringLiteral("секрет"), kMarch, QStringLiteral("text"), true)
                                      << "Сообщение удалено" << "" << "05.03";
        // For an image the preview is a fixed label and the message's own text, "x", is left out.
        // A type without a label of its own, such as video in the last row, shows its text.
        QTest::newRow("image") << withUnread(withMessage(c, QStringLiteral("x"), kMarch, QStringLiteral("image")), 100)
                               << "📷 Изображение" << "99+" << "05.03";
        QTest::newRow("voice") << withUnread(withMessage(c, QString(), kMarch, QStringLiteral("voice")), 5000)
                               << "🎤 Голосовое сообщение" << "99+" << "05.03";
        QTest::newRow("file") << withMessage(c, QStringLiteral("отчёт.pdf"), kMarch, QStringLiteral("file")) << "📎 Файл" << ""
                              << "05.03";
        QTest::newRow("video as text") << withMessage(c, QStringLiteral("видео"), kMarch, QStringLiteral("video")) << "видео" << ""
                                       << "05.03";
    }
    void rowTexts()
    {
        // From here on, chat is the fetched row and hides the helper function of the same name.
        QFETCH(ChatModel, chat);
        ChatListModel model;
        model.setSource({chat}, {}, QStringLiteral("all"));
        const QModelIndex row = model.index(0);
        QTEST(row.data(ChatListModel::PreviewRole).toString(), "preview");
        QTEST(row.data(ChatListModel::UnreadLabelRole).toString(), "unreadLabel");
        QTEST(row.data(ChatListModel::TimeLabelRole).toString(), "timeLabel");
        QCOMPARE(row.data(ChatListModel::HasLastMessageRole).toBool(), chat.lastMessage.has_value());
        QCOMPARE(row.data(ChatListModel::UnreadCountRole).toLongLong(), chat.unreadCount);
    }

    void roleNamesAreTheQmlNames()
    {
        ChatListModel chats;
        QStringList names;
        for (const QByteArray &name : chats.roleNames())
            names.append(QString::fromUtf8(name));
        // roleNames() returns a hash, whose order is not fixed, so the names are sorted before
        // they are joined. QML delegates reach the values by these names, so renaming a role
        // breaks them without a compile error; a change to the roles has to be made here as well.
        names.sort();
        QCOMPARE(names.join(u' '), QStringLiteral("avatarUrl chatId chatType favorite hasLastMessage peerId peerIsBot peerOnline "
                                                  "pinned preview timeLabel title unreadCount unreadLabel"));
        ContactListModel contacts;
        names.clear();
        for (const QByteArray &name : contacts.roleNames())
            names.append(QString::fromUtf8(name));
        names.sort();
        QCOMPARE(names.join(u' '), QStringLiteral("avatarUrl displayName isBot online userId username"));
    }

    void repeatedIdsShowOnce()
    {
        ChatListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QList<ChatModel> chats = fiveChats();
        model.setSource(chats, {}, QStringLiteral("all"));
        // The diff refuses a list with repeated keys, yet the model has to cope with one: the
        // first c1 stays with its title, and the later one is left out.
        chats.append(chat(QStringLiteral("c1"), QStringLiteral("Снова Анна")));
        model.setSource(chats, {}, QStringLiteral("all"));
        QCOMPARE(model.count(), 5);
        QCOMPARE(model.index(0).data(ChatListModel::TitleRole).toString(), QStringLiteral("Анна"));
    }

    // A long run of random changes: after each, the model shows what a fresh model fed the
    // same input shows, value for value, and the tester finds nothing wrong.
    void randomChangesMatchAFreshModel()
    {
        std::mt19937 random(77);
        ChatListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Connected before the first fill, so that the starting rows reach the mirror through
        // signals as well.
        MirrorView view(model, ChatListModel::ChatIdRole);
        QList<ChatModel> chats;
        for (int i = 0; i < 30; ++i)
            chats.append(withUnread(withMessage(chat(QStringLiteral("c%1").arg(i), QStringLiteral("Чат %1").arg(i),
                                                     i % 3 ? QStringLiteral("direct") : QStringLiteral("group")),
                                                QStringLiteral("текст %1").arg(i)),
                                    i % 4));
        const QStringList filters{QStringLiteral("all"), QStringLiteral("unread"), QStringLiteral("groups"), QStringLiteral("favorites")};
        // The blank term is trimmed to nothing and has to behave like the empty one; "чат 2"
        // matches 2, 20 to 29 and any later number that begins with 2.
        const QStringList terms{QString(), QStringLiteral("1"), QStringLiteral("чат 2"), QStringLiteral(" ")};
        QSet<QString> favorites{QStringLiteral("c1"), QStringLiteral("c7")};
        QString filter = QStringLiteral("all");
        // The starting ids end at c29, so counting from 100 keeps each new id unique, even after
        // older chats have been removed.
        int nextId = 100;
        for (int round = 0; round < 400; ++round) {
            // One change is made in each round. The isEmpty checks are needed because the removals
            // can empty the list, and a modulo by its size would then divide by zero.
            switch (random() % 7) {
            case 0: if (!chats.isEmpty()) chats.move(int(random() % chats.size()), 0); break;
            case 1: if (!chats.isEmpty()) chats.removeAt(int(random() % chats.size())); break;
            case 2: {
                const int id = nextId++;
                chats.insert(int(random() % (chats.size() + 1)), chat(QStringLiteral("c%1").arg(id), QStringLiteral("Чат %1").arg(id)));
                break;
            }
            // Counts go up to 149, so changes on both sides of the "99+" limit come up.
            case 3: if (!chats.isEmpty()) chats[int(random() % chats.size())].unreadCount = random() % 150; break;
            case 4: filter = filters.at(int(random() % filters.size())); break;
            // This one acts on the model at once, while the other changes only reach it with the
            // setSource call after the switch. Such a round can therefore produce two updates in a
            // row.
            case 5: model.setSearchText(terms.at(int(random() % terms.size()))); break;
            case 6:
                if (!chats.isEmpty()) {
                    const QString id = chats.at(int(random() % chats.size())).id;
                    // remove() returns false when the id was not in the set, so the pair of calls
                    // flips the favourite on or off.
                    if (!favorites.remove(id))
                        favorites.insert(id);
                }
                break;
            }
            model.setSource(chats, favorites, filter);
            ChatListModel fresh;
            // The fresh model starts without a search and has to be given the same term, or the
            // two would show different rows.
            fresh.setSearchText(model.searchText());
            fresh.setSource(chats, favorites, filter);
            QCOMPARE(model.rowCount(), fresh.rowCount());
            // Checks the signals: a view that followed them without rereading the model must end
            // up with the same ids in the same order.
            QCOMPARE(view.ids, shownIds(model, ChatListModel::ChatIdRole));
            // Checks the values: an old row that was kept through an update but not refreshed
            // would differ from the fresh model in one of its roles.
            for (int row = 0; row < fresh.rowCount(); ++row)
                for (int role : fresh.roleNames().keys())
                    QCOMPARE(model.index(row).data(role), fresh.index(row).data(role));
        }
    }

    // ---- The contact list ----------------------------------------------------------------

    void contactsSearchAndSignals()
    {
        const auto user = [](const char *id, const QString &name, const char *username) {
            PublicUser u;
            u.id = QString::fromLatin1(id);
            u.displayName = name;
            u.username = QString::fromLatin1(username);
            return u;
        };
        QList<PublicUser> contacts{user("u1", QStringLiteral("Анна"), "anna"), user("u2", QStringLiteral("Борис"), "bob_dev"),
                                   user("u3", QStringLiteral("Вера"), "vera")};
        ContactListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setSource(contacts);
        QCOMPARE(model.count(), 3);
        SignalLog log(model);

        // The term is trimmed and compared in lower case, and a match in either the user name or
        // the display name is enough.
        model.setSearchText(QStringLiteral(" DEV ")); // in the user name only
        QCOMPARE(shownIds(model, ContactListModel::UserIdRole), QStringList{QStringLiteral("u2")});
        model.setSearchText(QStringLiteral("ан")); // in the display name only
        QCOMPARE(shownIds(model, ContactListModel::UserIdRole), QStringList{QStringLiteral("u1")});
        model.setSearchText(QStringLiteral("   "));
        QCOMPARE(model.count(), 3);
        // Drops the signals of the searches, whose results were checked by their ids, so the next
        // comparison starts from an empty log.
        log.take();

        contacts[2].online = true;
        contacts.move(2, 0);
        model.setSource(contacts);
        // As in the chat list, the move comes first and the changed role is then reported for the
        // new row 0.
        QCOMPARE(log.take(), (QStringList{QStringLiteral("moved 2..2 before 0"), QStringLiteral("data 0..0 online")}));
        contacts.append(user("u4", QStringLiteral("Глеб"), "gleb"));
        model.setSource(contacts);
        contacts.removeAt(1);
        model.setSource(contacts);
        // The two updates were logged together. The list was Вера, Анна, Борис when Глеб was added
        // as row 3; taking out Анна at row 1 then moves him up to row 2.
        QCOMPARE(log.take(), (QStringList{QStringLiteral("inserted 3..3"), QStringLiteral("removed 1..1")}));
        QCOMPARE(model.sourceCount(), 3);
        QCOMPARE(model.index(0).data(ContactListModel::DisplayNameRole).toString(), QStringLiteral("Вера"));
        QCOMPARE(model.index(0).data(ContactListModel::UsernameRole).toString(), QStringLiteral("vera"));
        QCOMPARE(model.rowOf(QStringLiteral("u4")), 2);
    }

    // ---- Following a real AppState -----------------------------------------------------------

    void followsTheState()
    {
        ScriptServer server;
        QVERIFY(server.start());
        server.trustInThisProcess();
        QByteArray active = "[" + chatJson("c1", "Анна", "привет", "2024-03-05T10:00:00Z", 0) + ","
            + chatJson("c2", "Борис", "пока", "2024-03-05T09:00:00Z", 2) + ","
            + chatJson("c3", "Вера", "ок", "2024-03-05T08:00:00Z", 0) + "]";
        const QByteArray archived = "[" + chatJson("c8", "Старый", "давно", "2023-01-01T08:00:00Z", 0) + "]";
        // The handler captures active by reference, so assigning new JSON to it later changes the
        // next reply without registering the route again. The archived=true part of the path picks
        // the list.
        server.on("GET", "/api/v1/chats", [&](const RecordedRequest &request) {
            return ScriptedResponse::json(200, request.path.contains("archived=true") ? archived : active);
        });
        AppState state(AppConfig{server.apiBase()}, PlatformServices{std::make_shared<MemorySecureStore>(), std::make_shared<MemoryPreferences>()});
        server.enqueue("GET", "/api/v1/users/me", ScriptedResponse::json(200, R"({"id":"u1"})"));
        await(state.completeQrLogin(Json::parse(R"({"accessToken":"A1","refreshToken":"R1"})")));
        await(state.loadChats());
        await(state.loadChats(true));

        ChatListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        SignalLog log(model);
        // Attaching a state replaces everything at once, so a single reset is expected instead of
        // insertions. The log was attached before this call in order to see it. The archived c8 is
        // already loaded in the state and must not appear in this list.
        model.setAppState(&state);
        QCOMPARE(log.take(), QStringList{QStringLiteral("reset")});
        QCOMPARE(shownIds(model, ChatListModel::ChatIdRole), (QStringList{QStringLiteral("c1"), QStringLiteral("c2"), QStringLiteral("c3")}));
        QCOMPARE(model.filter(), QStringLiteral("all"));

        // A message in c3: the reload brings it to the top.
        active = "[" + chatJson("c3", "Вера", "новое", "2024-03-05T08:30:00Z", 1) + "," + chatJson("c1", "Анна", "привет", "2024-03-05T10:00:00Z", 0)
            + "," + chatJson("c2", "Борис", "пока", "2024-03-05T09:00:00Z", 2) + "]";
        await(state.loadChats());
        // (Both times fall on one day in every time zone: the date label stays.)
        QCOMPARE(log.take(), (QStringList{QStringLiteral("moved 2..2 before 0"),
                                          QStringLiteral("data 0..0 unreadCount,unreadLabel,preview")}));

        // Changes elsewhere in the state tell the list nothing.
        state.notify();
        // Only the archived list is loaded again here, which this model does not show.
        await(state.loadChats(true));
        QCOMPARE(log.take(), QStringList());

        // The filter goes through the state's stored choice.
        model.chooseFilter(QStringLiteral("unread"));
        // With a state attached, the choice is stored there under "chatFilter" and the model takes
        // it from there; without one, the model applied it directly.
        QCOMPARE(state.choice(QStringLiteral("chatFilter"), QString()), QStringLiteral("unread"));
        QCOMPARE(model.filter(), QStringLiteral("unread"));
        // The rows were c3, c1 and c2 with 1, 0 and 2 unread, so only c1 in the middle goes.
        QCOMPARE(log.take(), QStringList{QStringLiteral("removed 1..1")});

        // No reload is needed: the state tells the model, which reports c2 at its visible row 1 in
        // the filtered list.
        state.setChatFavorite(QStringLiteral("c2"), true);
        QCOMPARE(log.take(), QStringList{QStringLiteral("data 1..1 favorite")});
        QVERIFY(model.index(1).data(ChatListModel::FavoriteRole).toBool());

        // The archived list of the same state.
        ChatListModel archive;
        archive.setArchived(true);
        // Needed because the state still holds the "unread" choice: c8 has no unread messages and
        // would be hidden by it.
        archive.setApplyFilter(false);
        archive.setAppState(&state);
        QCOMPARE(shownIds(archive, ChatListModel::ChatIdRole), QStringList{QStringLiteral("c8")});

        // Another state object: the one reset.
        AppState other(AppConfig{server.apiBase()}, PlatformServices{std::make_shared<MemorySecureStore>(), std::make_shared<MemoryPreferences>()});
        model.setAppState(&other);
        QCOMPARE(log.take(), QStringList{QStringLiteral("reset")});
        // The new state has its own empty stores and has loaded no chats, so the rows go and the
        // filter falls back to "all" rather than keeping "unread" from the first state.
        QCOMPARE(model.count(), 0);
        QCOMPARE(model.filter(), QStringLiteral("all"));
    }
};

// Gives the tests a core application, and with it an event loop for the requests to the scripted
// server, without needing a display.
QTEST_GUILESS_MAIN(TestChatListModels)
#include "test_chat_list_models.moc"
