// The new-group sheet's flow: the name rule, the picture size limit, the chosen members kept
// across searches in the order chosen, the 300 ms search, and creation (picture upload first,
// then the group with its URL; a failure keeps everything).

#include "fake_search_operations.h"
#include "messenger/search/group_create_flow.h"

#include <QSignalSpy>
#include <QTest>

using namespace kestalunid;
using namespace kestalunid::search;
using namespace kestalunid::testing;

namespace {

// operations is declared before flow, so it is destroyed after it and the pointer given to
// setOperations stays valid for the whole life of the flow.
struct Sheet {
    FakeSearchOperations operations;
    GroupCreateFlow flow;
    Sheet() { flow.setOperations(&operations); }
};

} // namespace

class TestGroupCreateFlow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void searchesWaitThreeHundredMilliseconds()
    {
        GroupCreateFlow flow;
        // The delay is checked as a value rather than waited for; chosenMembersOutliveSearches
        // shortens it to keep the test quick.
        QCOMPARE(flow.searchController()->delay(), 300);
        QCOMPARE(flow.searchController()->kind(), SearchController::Candidates);
    }

    // Each row is blank once white space is trimmed, but only the first is truly empty.
    void nameIsRequired_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("empty") << QString();
        QTest::newRow("spaces") << QStringLiteral("   ");
        QTest::newRow("new line") << QStringLiteral("\n\t");
    }
    void nameIsRequired()
    {
        QFETCH(QString, name);
        Sheet sheet;
        QSignalSpy notices(&sheet.flow, &GroupCreateFlow::notice);
        sheet.flow.setName(name);
        sheet.flow.create();
        // The refusal comes before any operation is started, so the flow never becomes busy and
        // the user can correct the name at once.
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.at(0).at(0).toString(), QStringLiteral("Введите название группы."));
        QVERIFY(sheet.operations.calls.isEmpty());
        QVERIFY(!sheet.flow.busy());
    }

    void pictureLimit_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("taken");
        QTest::newRow("small") << qint64(2048) << true;
        // 10 * 1024 * 1024 = 10485760, and the limit is inclusive: exactly this size is taken, one
        // byte more is not, although the notice speaks of less than 10 MB.
        QTest::newRow("exactly 10 MB") << qint64(10485760) << true;
        QTest::newRow("one byte over") << qint64(10485761) << false;
    }
    void pictureLimit()
    {
        QFETCH(qint64, size);
        QFETCH(bool, taken);
        Sheet sheet;
        QSignalSpy notices(&sheet.flow, &GroupCreateFlow::notice);
        // A small picture is chosen first so that a refusal has something to leave in place: after
        // the oversized one, the name is still first.png. The size is passed in by the caller, so
        // no such files need to exist.
        QVERIFY(sheet.flow.choosePicture(QUrl::fromLocalFile(QStringLiteral("/tmp/first.png")), QStringLiteral("first.png"), 10));
        QCOMPARE(sheet.flow.choosePicture(QUrl::fromLocalFile(QStringLiteral("/tmp/big.jpg")), QStringLiteral("big.jpg"), size), taken);
        QCOMPARE(sheet.flow.pictureName(), taken ? QStringLiteral("big.jpg") : QStringLiteral("first.png"));
        QCOMPARE(notices.size(), taken ? 0 : 1);
        if (!taken)
            QCOMPARE(notices.at(0).at(0).toString(), QStringLiteral("Аватар должен быть меньше 10 МБ."));
    }

    // A member found by a search stays chosen (and counted) when a later search, or a short
    // text that brings the contacts back, no longer lists them; ticks follow the rows.
    void chosenMembersOutliveSearches()
    {
        Sheet sheet;
        SearchController *finder = sheet.flow.searchController();
        finder->setDelay(30);
        finder->search(QStringLiteral("бо"));
        // The search starts from a timer, so the test has to run the event loop until the call
        // appears; the answer below is then given directly.
        QTRY_COMPARE(sheet.operations.callsOf(QStringLiteral("searchUsers")).size(), 1);
        sheet.operations.answer(QStringLiteral("searchUsers"), 0,
                                QVariantList{userValue(QStringLiteral("b"), QStringLiteral("Борис")), userValue(QStringLiteral("v"), QStringLiteral("Бова"))});
        // Created after the rows have arrived, so it counts only the changes made by ticking.
        QSignalSpy changed(finder->userModel(), &QAbstractItemModel::dataChanged);
        // Row 0 is b and row 1 is v, but v is chosen first. The expected v, b therefore shows that
        // the order of choosing counts, not the order of the rows.
        sheet.flow.toggle(QStringLiteral("v"));
        sheet.flow.setChosen(QStringLiteral("b"), true);
        QCOMPARE(sheet.flow.chosenIds(), (QStringList{QStringLiteral("v"), QStringLiteral("b")}));
        QCOMPARE(changed.size(), 2);
        // Row 0 is b, ticked through setChosen; the role reads the flow's choice, not anything in
        // the search answer.
        QVERIFY(finder->userModel()->index(0, 0).data(UserResultModel::ChosenRole).toBool());

        finder->search(QStringLiteral("к"));
        // The short text also goes through the waiting state, so the checks below hold only once
        // that has ended.
        QTRY_VERIFY(!finder->waiting());
        QCOMPARE(sheet.operations.callsOf(QStringLiteral("searchUsers")).size(), 1); // one character: the contacts again
        QVERIFY(finder->userModel()->showingContacts());
        QCOMPARE(finder->resultCount(), 0); // no client state here: no contacts
        QCOMPARE(finder->view(), QStringLiteral("prompt"));
        // No row is listed now, yet both members are still counted, so the choice is kept apart
        // from the model.
        QCOMPARE(sheet.flow.chosenCount(), 2);
        // Toggling works by id even when the member is in no row: v is removed and b keeps its
        // place.
        sheet.flow.toggle(QStringLiteral("v"));
        QCOMPARE(sheet.flow.chosenIds(), QStringList{QStringLiteral("b")});
    }

    // With a picture: upload (type from the extension, the file's name), then the group with
    // the uploaded URL, the name and description as typed and the ids in the order chosen.
    void createsWithPicture()
    {
        Sheet sheet;
        QSignalSpy created(&sheet.flow, &GroupCreateFlow::created);
        sheet.flow.setName(QStringLiteral(" Поход "));
        sheet.flow.setDescription(QStringLiteral("на выходных"));
        // c is chosen before b so that a sorted list of ids would fail the comparison further
        // down.
        sheet.flow.setChosen(QStringLiteral("c"), true);
        sheet.flow.setChosen(QStringLiteral("b"), true);
        // The upper-case extension must still give image/png, while the file name is passed on
        // with its case unchanged.
        const QUrl file = QUrl::fromLocalFile(QStringLiteral("/tmp/лес.PNG"));
        QVERIFY(sheet.flow.choosePicture(file, QStringLiteral("лес.PNG"), 5000));
        sheet.flow.create();
        QVERIFY(sheet.flow.busy());
        sheet.flow.create(); // pressed again while busy: nothing more
        // The group has to wait for the uploaded URL, so the upload is the only call so far, and
        // the second press added none.
        QCOMPARE(sheet.operations.calls.size(), 1);
        // A copy, not a reference: calls grows when createGroup is recorded, and growing may move
        // its elements.
        const RecordedCall upload = sheet.operations.calls.at(0);
        QCOMPARE(upload.name, QStringLiteral("uploadAttachment"));
        QCOMPARE(upload.arguments.at(0).toUrl(), file);
        QCOMPARE(upload.arguments.at(1).toString(), QStringLiteral("image/png"));
        QCOMPARE(upload.arguments.at(2).toString(), QStringLiteral("лес.PNG"));
        sheet.operations.answer(QStringLiteral("uploadAttachment"), 0,
                                QVariantMap{{QStringLiteral("url"), QStringLiteral("/uploads/f1")}, {QStringLiteral("size"), 5000}});
        // createGroup is recorded while the upload's answer is being delivered, so no event loop
        // run is needed between the two checks.
        QCOMPARE(sheet.operations.calls.size(), 2);
        const RecordedCall group = sheet.operations.calls.at(1);
        QCOMPARE(group.name, QStringLiteral("createGroup"));
        // The surrounding spaces are sent as typed. Trimming serves only to decide whether a name
        // is blank, as in nameIsRequired.
        QCOMPARE(group.arguments.at(0).toString(), QStringLiteral(" Поход "));
        QCOMPARE(group.arguments.at(1).toStringList(), (QStringList{QStringLiteral("c"), QStringLiteral("b")}));
        QCOMPARE(group.arguments.at(2).toString(), QStringLiteral("/uploads/f1"));
        QCOMPARE(group.arguments.at(3).toString(), QStringLiteral("на выходных"));
        // The signal waits for the group itself; a finished upload alone must not announce
        // success.
        QVERIFY(created.isEmpty());
        sheet.operations.answer(QStringLiteral("createGroup"), 0, QVariantMap{{QStringLiteral("id"), QStringLiteral("g9")}});
        QCOMPARE(created.size(), 1);
        // The signal carries the map from createGroup's answer, so a listener can read the new
        // group's id from it.
        QCOMPARE(created.at(0).at(0).toMap().value(QStringLiteral("id")).toString(), QStringLiteral("g9"));
        QVERIFY(!sheet.flow.busy());
    }

    // Without a picture there is no upload and the avatar URL is none.
    void createsWithoutPicture()
    {
        Sheet sheet;
        sheet.flow.setName(QStringLiteral("Одни"));
        sheet.flow.create();
        QCOMPARE(sheet.operations.calls.size(), 1);
        QCOMPARE(sheet.operations.calls.at(0).name, QStringLiteral("createGroup"));
        // Nobody was chosen, and that does not stop creation: the name is the only required part.
        QVERIFY(sheet.operations.calls.at(0).arguments.at(1).toStringList().isEmpty());
        QVERIFY(sheet.operations.calls.at(0).arguments.at(2).isNull());
    }

    // A failed upload or creation is told as a notice; everything typed and chosen stays and
    // the button works again.
    void failuresKeepEverything_data()
    {
        // Picks which of the two steps fails. With true, the chain ends at the upload; with false,
        // the upload succeeds and createGroup is refused.
        QTest::addColumn<bool>("uploadFails");
        QTest::newRow("upload") << true;
        QTest::newRow("creation") << false;
    }
    void failuresKeepEverything()
    {
        QFETCH(bool, uploadFails);
        Sheet sheet;
        QSignalSpy notices(&sheet.flow, &GroupCreateFlow::notice);
        QSignalSpy created(&sheet.flow, &GroupCreateFlow::created);
        sheet.flow.setName(QStringLiteral("Клуб"));
        sheet.flow.setChosen(QStringLiteral("b"), true);
        QVERIFY(sheet.flow.choosePicture(QUrl::fromLocalFile(QStringLiteral("/tmp/a.jpg")), QStringLiteral("a.jpg"), 10));
        sheet.flow.create();
        if (uploadFails) {
            sheet.operations.refuse(QStringLiteral("uploadAttachment"), 0, QStringLiteral("Файл слишком большой."));
        } else {
            sheet.operations.answer(QStringLiteral("uploadAttachment"), 0, QVariantMap{{QStringLiteral("url"), QStringLiteral("/u/1")}});
            sheet.operations.refuse(QStringLiteral("createGroup"), 0, QStringLiteral("Не удалось создать группу."));
        }
        // Exactly one notice, with the operation's own message passed on unchanged.
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.at(0).at(0).toString(), uploadFails ? QStringLiteral("Файл слишком большой.") : QStringLiteral("Не удалось создать группу."));
        QVERIFY(created.isEmpty());
        QVERIFY(!sheet.flow.busy());
        // After a failed upload the group is not created without its picture: createGroup is
        // called 0 times, against once when creation itself fails.
        QCOMPARE(sheet.operations.callsOf(QStringLiteral("createGroup")).size(), uploadFails ? 0 : 1);
        QCOMPARE(sheet.flow.name(), QStringLiteral("Клуб"));
        QCOMPARE(sheet.flow.chosenIds(), QStringList{QStringLiteral("b")});
        QVERIFY(sheet.flow.hasPicture());
    }

    // The sheet going away while the group is made drops the result.
    void closingDropsTheResult()
    {
        FakeSearchOperations operations;
        // On the heap so the test can delete it in the middle of an operation; operations lives on
        // the stack and outlasts it.
        auto *flow = new GroupCreateFlow;
        flow->setOperations(&operations);
        bool heard = false;
        connect(flow, &GroupCreateFlow::created, this, [&heard] { heard = true; });
        flow->setName(QStringLiteral("Клуб"));
        flow->create();
        // A guarded pointer taken before the delete, so it can report afterwards that the
        // operation is gone.
        QPointer<frame::PendingOperation> pending = operations.calls.at(0).pending;
        delete flow;
        // With the operation destroyed there is nothing left to deliver a late answer through, so
        // created cannot fire on a dead flow.
        QVERIFY(!pending); // went with its owner
        QVERIFY(!heard);
    }
};

// Runs on a core application, so no display is needed. The moc include below it is required
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestGroupCreateFlow)
#include "test_group_create_flow.moc"
