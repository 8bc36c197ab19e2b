// The search sheets' state: the wait after the last keystroke, the short-query rule of each
// kind, late answers of older queries, errors and notices, picks, closing, and the precise
// row signals of the result lists. The operations are a recording stand-in whose answers the
// test gives in any order.

#include "fake_search_operations.h"
#include "messenger/search/search_controller.h"

#include <QSignalSpy>
#include <QTest>

using namespace kestalunid;
using namespace kestalunid::search;
using namespace kestalunid::testing;

namespace {

struct Sheet {
    FakeSearchOperations operations;
    SearchController controller;
    explicit Sheet(SearchController::Kind kind, int delay = 40)
    {
        controller.setKind(kind);
        controller.setDelay(delay);
        controller.setOperations(&operations);
        controller.setChatId(QStringLiteral("c1"));
    }
    QString operation() const
    {
        return controller.kind() == SearchController::Messages ? QStringLiteral("searchMessages") : QStringLiteral("searchUsers");
    }
    // The text the n-th search asked for.
    QString askedText(int n) const
    {
        const auto calls = operations.callsOf(operation());
        return n < calls.size() ? calls.at(n).arguments.last().toString() : QString();
    }
    int searches() const { return static_cast<int>(operations.callsOf(operation()).size()); }
    QVariant found(const QString &id, const QString &name) const
    {
        if (controller.kind() == SearchController::Messages)
            return messageValue(id, name, QStringLiteral("2026-03-05T10:15:00Z"));
        return userValue(id, name);
    }
    QStringList shownIds() const
    {
        QStringList ids;
        QAbstractItemModel *model = controller.kind() == SearchController::Messages
            ? static_cast<QAbstractItemModel *>(controller.messageModel())
            : static_cast<QAbstractItemModel *>(controller.userModel());
        for (int row = 0; row < model->rowCount(); ++row)
            ids << model->index(row, 0).data(Qt::UserRole + 1).toString();
        return ids;
    }
};

// The two sheets that share the short-query rule and the error text.
void kinds_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("messages") << int(SearchController::Messages);
    QTest::newRow("users") << int(SearchController::Users);
}

} // namespace

class TestSearchController : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sheetsWaitThreeHundredFiftyMilliseconds()
    {
        SearchController controller;
        QCOMPARE(controller.delay(), 350);
    }

    // One character shows the hint at once and asks nothing, even after the wait.
    void shortQueryShowsTheHintAndAsksNothing_data() { kinds_data(); }
    void shortQueryShowsTheHintAndAsksNothing()
    {
        QFETCH(int, kind);
        Sheet sheet{SearchController::Kind(kind)};
        sheet.controller.search(QStringLiteral(" a "));
        QCOMPARE(sheet.controller.view(), QStringLiteral("hint"));
        QVERIFY(!sheet.controller.waiting());
        QTest::qWait(120);
        QCOMPARE(sheet.searches(), 0);
        QVERIFY(!sheet.controller.searching());
    }

    // Typing fast searches once, for the text as typed last, after the wait.
    void typingFastSearchesOnce_data() { kinds_data(); }
    void typingFastSearchesOnce()
    {
        QFETCH(int, kind);
        Sheet sheet{SearchController::Kind(kind), 150};
        for (const QString &text : {QStringLiteral("ан"), QStringLiteral("анн"), QStringLiteral("анна ")}) {
            sheet.controller.search(text);
            QVERIFY(sheet.controller.waiting());
            QCOMPARE(sheet.searches(), 0);
            QTest::qWait(30);
        }
        QTRY_COMPARE(sheet.searches(), 1);
        QCOMPARE(sheet.askedText(0), QStringLiteral("анна "));
        QVERIFY(sheet.controller.searching());
        QCOMPARE(sheet.controller.view(), QStringLiteral("results")); // the empty list under the bar
        QTest::qWait(250);
        QCOMPARE(sheet.searches(), 1);
        if (kind == SearchController::Messages)
            QCOMPARE(sheet.operations.callsOf(QStringLiteral("searchMessages")).at(0).arguments.at(0).toString(), QStringLiteral("c1"));
    }

    // The answer of an older query that comes after the newer one's is dropped.
    void lateAnswerOfAnOlderQueryIsDropped_data() { kinds_data(); }
    void lateAnswerOfAnOlderQueryIsDropped()
    {
        QFETCH(int, kind);
        Sheet sheet{SearchController::Kind(kind)};
        sheet.controller.search(QStringLiteral("ан"));
        QTRY_COMPARE(sheet.searches(), 1);
        sheet.controller.search(QStringLiteral("анна"));
        QTRY_COMPARE(sheet.searches(), 2);
        sheet.operations.answer(sheet.operation(), 1, QVariantList{sheet.found(QStringLiteral("new"), QStringLiteral("анна"))});
        QVERIFY(!sheet.controller.searching());
        QCOMPARE(sheet.shownIds(), QStringList{QStringLiteral("new")});
        sheet.operations.answer(sheet.operation(), 0, QVariantList{sheet.found(QStringLiteral("old"), QStringLiteral("ан"))});
        QCOMPARE(sheet.shownIds(), QStringList{QStringLiteral("new")});
        // and a failure of an old query says nothing either
        sheet.controller.search(QStringLiteral("аннa"));
        QTRY_COMPARE(sheet.searches(), 3);
        sheet.controller.search(QStringLiteral("ан"));
        QTRY_COMPARE(sheet.searches(), 4);
        sheet.operations.refuse(sheet.operation(), 2, QStringLiteral("Сервер недоступен."));
        QCOMPARE(sheet.controller.errorText(), QString());
        QVERIFY(sheet.controller.searching());
    }

    // An answer still on its way when the text becomes short is not shown.
    void shorteningTheTextDropsTheRunningSearch_data() { kinds_data(); }
    void shorteningTheTextDropsTheRunningSearch()
    {
        QFETCH(int, kind);
        Sheet sheet{SearchController::Kind(kind)};
        sheet.controller.search(QStringLiteral("ан"));
        QTRY_COMPARE(sheet.searches(), 1);
        sheet.controller.search(QStringLiteral("а"));
        QVERIFY(!sheet.controller.searching());
        sheet.operations.answer(sheet.operation(), 0, QVariantList{sheet.found(QStringLiteral("x"), QStringLiteral("ан"))});
        QCOMPARE(sheet.controller.resultCount(), 0);
        QCOMPARE(sheet.controller.view(), QStringLiteral("hint"));
    }

    // A failure shows its text; the next successful search shows its results, not the error.
    void failureThenSuccess_data() { kinds_data(); }
    void failureThenSuccess()
    {
        QFETCH(int, kind);
        Sheet sheet{SearchController::Kind(kind)};
        sheet.controller.search(QStringLiteral("ан"));
        QTRY_COMPARE(sheet.searches(), 1);
        sheet.operations.refuse(sheet.operation(), 0, QStringLiteral("Нет соединения с сервером."));
        QCOMPARE(sheet.controller.view(), QStringLiteral("error"));
        QCOMPARE(sheet.controller.errorText(), QStringLiteral("Нет соединения с сервером."));
        QVERIFY(!sheet.controller.searching());
        sheet.controller.search(QStringLiteral("анн"));
        QCOMPARE(sheet.controller.view(), QStringLiteral("error")); // until the new answer
        QTRY_COMPARE(sheet.searches(), 2);
        sheet.operations.answer(sheet.operation(), 1, QVariantList{sheet.found(QStringLiteral("a1"), QStringLiteral("анна"))});
        QCOMPARE(sheet.controller.errorText(), QString());
        QCOMPARE(sheet.controller.view(), QStringLiteral("results"));
        // and nothing found is said as such
        sheet.controller.search(QStringLiteral("анны"));
        QTRY_COMPARE(sheet.searches(), 3);
        sheet.operations.answer(sheet.operation(), 2, QVariantList{});
        QCOMPARE(sheet.controller.view(), QStringLiteral("empty"));
        // a short text clears the error at once
        sheet.controller.search(QStringLiteral("анна"));
        QTRY_COMPARE(sheet.searches(), 4);
        sheet.operations.refuse(sheet.operation(), 3, QStringLiteral("Ошибка."));
        sheet.controller.search(QString());
        QCOMPARE(sheet.controller.errorText(), QString());
        QCOMPARE(sheet.controller.view(), QStringLiteral("hint"));
    }

    // The member picker restarts the wait on every change, empties on a short text after it,
    // looks the same for nothing found and for an empty field, and tells failures as notices.
    void memberPicker()
    {
        Sheet sheet(SearchController::Members);
        QCOMPARE(sheet.controller.view(), QStringLiteral("prompt"));
        sheet.controller.search(QStringLiteral("бо"));
        QTRY_COMPARE(sheet.searches(), 1);
        sheet.operations.answer(QStringLiteral("searchUsers"), 0, QVariantList{userValue(QStringLiteral("b"), QStringLiteral("Борис"))});
        QCOMPARE(sheet.controller.view(), QStringLiteral("results"));

        sheet.controller.search(QStringLiteral("б"));
        QVERIFY(sheet.controller.waiting());
        QCOMPARE(sheet.controller.resultCount(), 1); // kept until the wait ends
        QTRY_VERIFY(!sheet.controller.waiting());
        QCOMPARE(sheet.controller.resultCount(), 0);
        QCOMPARE(sheet.searches(), 1);
        QCOMPARE(sheet.controller.view(), QStringLiteral("prompt"));

        sheet.controller.search(QStringLiteral("никто"));
        QTRY_COMPARE(sheet.searches(), 2);
        sheet.operations.answer(QStringLiteral("searchUsers"), 1, QVariantList{});
        QCOMPARE(sheet.controller.view(), QStringLiteral("prompt"));

        QSignalSpy notices(&sheet.controller, &SearchController::notice);
        sheet.controller.search(QStringLiteral("борис"));
        QTRY_COMPARE(sheet.searches(), 3);
        sheet.operations.refuse(QStringLiteral("searchUsers"), 2, QStringLiteral("Слишком много запросов."));
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.at(0).at(0).toString(), QStringLiteral("Слишком много запросов."));
        QCOMPARE(sheet.controller.errorText(), QString());
        QVERIFY(!sheet.controller.searching());
    }

    // Picking: the new-chat sheet ends with the direct chat, the member picker adds to its
    // group and ends with true; a refusal is a notice with the server's text and the rows work
    // again.
    void picks()
    {
        Sheet users(SearchController::Users);
        QSignalSpy picked(&users.controller, &SearchController::picked);
        users.controller.pick(QStringLiteral("u7"));
        users.controller.pick(QStringLiteral("u8")); // ignored while the first runs
        QCOMPARE(users.operations.callsOf(QStringLiteral("createDirectChat")).size(), 1);
        QCOMPARE(users.operations.calls.at(0).arguments, QVariantList{QStringLiteral("u7")});
        QVERIFY(users.controller.picking());
        users.operations.answer(QStringLiteral("createDirectChat"), 0, QVariantMap{{QStringLiteral("id"), QStringLiteral("d1")}});
        QCOMPARE(picked.size(), 1);
        QCOMPARE(picked.at(0).at(0).toMap().value(QStringLiteral("id")).toString(), QStringLiteral("d1"));
        QVERIFY(!users.controller.picking());

        Sheet members(SearchController::Members);
        members.controller.setChatId(QStringLiteral("g1"));
        QSignalSpy added(&members.controller, &SearchController::picked);
        QSignalSpy notices(&members.controller, &SearchController::notice);
        members.controller.pick(QStringLiteral("u3"));
        QCOMPARE(members.operations.calls.at(0).name, QStringLiteral("addGroupMember"));
        QCOMPARE(members.operations.calls.at(0).arguments, (QVariantList{QStringLiteral("g1"), QStringLiteral("u3")}));
        members.operations.refuse(QStringLiteral("addGroupMember"), 0, QStringLiteral("Добавлять участников может только администратор."));
        QCOMPARE(added.size(), 0);
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.at(0).at(0).toString(), QStringLiteral("Добавлять участников может только администратор."));
        QVERIFY(!members.controller.picking());
        members.controller.pick(QStringLiteral("u3"));
        members.operations.answer(QStringLiteral("addGroupMember"), 1, QVariant());
        QCOMPARE(added.size(), 1);
        QCOMPARE(added.at(0).at(0), QVariant(true));
    }

    // After closing no search starts and no answer is taken.
    void stoppedSheetStaysQuiet()
    {
        Sheet sheet(SearchController::Users);
        sheet.controller.search(QStringLiteral("ан"));
        QTRY_COMPARE(sheet.searches(), 1);
        sheet.controller.search(QStringLiteral("анна"));
        sheet.controller.stop();
        QVERIFY(!sheet.controller.waiting());
        QTest::qWait(120);
        QCOMPARE(sheet.searches(), 1);
        sheet.operations.answer(QStringLiteral("searchUsers"), 0, QVariantList{userValue(QStringLiteral("a"), QStringLiteral("Анна"))});
        QCOMPARE(sheet.controller.resultCount(), 0);
        sheet.controller.search(QStringLiteral("борис"));
        QTest::qWait(120);
        QCOMPARE(sheet.searches(), 1);
    }

    // A new answer changes only the rows that differ: no reset, removes and inserts where the
    // lists differ, and a row whose values changed is told with its roles.
    void resultRowsChangePrecisely()
    {
        Sheet sheet(SearchController::Users);
        QAbstractItemModel *model = sheet.controller.userModel();
        QSignalSpy resets(model, &QAbstractItemModel::modelReset);
        QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
        sheet.controller.search(QStringLiteral("ан"));
        QTRY_COMPARE(sheet.searches(), 1);
        sheet.operations.answer(QStringLiteral("searchUsers"), 0,
                                QVariantList{userValue(QStringLiteral("a"), QStringLiteral("Анна")), userValue(QStringLiteral("b"), QStringLiteral("Антон"))});
        QCOMPARE(inserted.size(), 1);
        sheet.controller.search(QStringLiteral("анн"));
        QTRY_COMPARE(sheet.searches(), 2);
        sheet.operations.answer(QStringLiteral("searchUsers"), 1,
                                QVariantList{userValue(QStringLiteral("a"), QStringLiteral("Анна"), true), userValue(QStringLiteral("c"), QStringLiteral("Аннета"))});
        QCOMPARE(resets.size(), 0);
        QCOMPARE(removed.size(), 1);
        QCOMPARE(removed.at(0).at(1).toInt(), 1);
        QCOMPARE(inserted.size(), 2);
        QCOMPARE(inserted.at(1).at(1).toInt(), 1);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.at(0).at(0).value<QModelIndex>().row(), 0);
        QCOMPARE(changed.at(0).at(2).value<QList<int>>(), QList<int>{UserResultModel::IsContactRole});
        QCOMPARE(sheet.shownIds(), (QStringList{QStringLiteral("a"), QStringLiteral("c")}));
    }

    // A found message shows its sender, its opened text and its day, not its time.
    void messageRowsShowTheDate()
    {
        Sheet sheet(SearchController::Messages);
        sheet.controller.search(QStringLiteral("фонтан"));
        QTRY_COMPARE(sheet.searches(), 1);
        const QDateTime written(QDate(2026, 3, 5), QTime(23, 40));
        sheet.operations.answer(QStringLiteral("searchMessages"), 0,
                                QVariantList{messageValue(QStringLiteral("m1"), QStringLiteral("у фонтана в 19:00"),
                                                          written.toUTC().toString(Qt::ISODateWithMs))});
        const QModelIndex first = sheet.controller.messageModel()->index(0, 0);
        QCOMPARE(first.data(MessageResultModel::DateLabelRole).toString(), QStringLiteral("05.03"));
        QCOMPARE(first.data(MessageResultModel::TextRole).toString(), QStringLiteral("у фонтана в 19:00"));
        QCOMPARE(first.data(MessageResultModel::SenderNameRole).toString(), QStringLiteral("Анна"));
    }
};

QTEST_GUILESS_MAIN(TestSearchController)
#include "test_search_controller.moc"
