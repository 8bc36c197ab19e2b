// The call history as the calls section shows it: the row's subtitle (direction, status word,
// time today or date otherwise), who can be called back, and precise row signals when a call
// changes; the banners' view of the ringing and the joined call.

#include "base/models/models.h"
#include "messenger/calls/call_center.h"
#include "messenger/calls/call_history_model.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

using namespace kestalunid;
using namespace kestalunid::messenger;

namespace {

// Builds an audio call between u1 and u2. The tests look at it as u1, so initiatedBy "u1" makes it
// outgoing and "u2" incoming, and the title should be the other participant's name.
CallModel callAt(const char *id, const char *status, const char *initiatedBy, const QDateTime &createdAt, const char *chatId = "c1")
{
    CallModel call;
    call.id = QString::fromLatin1(id);
    call.chatId = QString::fromLatin1(chatId);
    call.initiatedBy = QString::fromLatin1(initiatedBy);
    call.kind = QStringLiteral("audio");
    call.status = QString::fromLatin1(status);
    call.createdAt = Timestamp::fromDateTime(createdAt);
    CallParticipant me;
    me.userId = QStringLiteral("u1");
    me.displayName = QStringLiteral("Я");
    CallParticipant other;
    other.userId = QStringLiteral("u2");
    other.displayName = QStringLiteral("Мария");
    call.participants = {me, other};
    return call;
}

} // namespace

class TestCallHistory : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The expected texts hold for viewer u1 at 10:30 on 2 March 2025, the moment fixed in the test
    // body. Changing that moment means revising the rows.
    void subtitle_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("initiatedBy");
        QTest::addColumn<QDateTime>("createdAt");
        QTest::addColumn<QString>("text");
        QTest::newRow("outgoing, ended today") << "ended" << "u1" << QDateTime(QDate(2025, 3, 2), QTime(9, 5)) << "Исходящий · завершён · 09:05";
        // Midnight is the first minute of today, so the time is still shown and not the date.
        QTest::newRow("incoming, declined") << "declined" << "u2" << QDateTime(QDate(2025, 3, 2), QTime(0, 0)) << "Входящий · отклонён · 00:00";
        QTest::newRow("missed") << "missed" << "u2" << QDateTime(QDate(2025, 3, 2), QTime(8, 0)) << "Входящий · пропущен · 08:00";
        QTest::newRow("ringing") << "ringing" << "u1" << QDateTime(QDate(2025, 3, 2), QTime(10, 29)) << "Исходящий · вызов · 10:29";
        QTest::newRow("active") << "active" << "u1" << QDateTime(QDate(2025, 3, 2), QTime(10, 0)) << "Исходящий · идёт · 10:00";
        // A status the subtitle does not know gets the same word as an ended call.
        QTest::newRow("unknown status") << "weird" << "u1" << QDateTime(QDate(2025, 3, 2), QTime(10, 0)) << "Исходящий · завершён · 10:00";
        // Only 10 hours 31 minutes before the fixed moment, yet the date is expected: the calendar
        // day decides, not a span of 24 hours.
        QTest::newRow("yesterday 23:59") << "ended" << "u2" << QDateTime(QDate(2025, 3, 1), QTime(23, 59)) << "Входящий · завершён · 01.03.2025";
        QTest::newRow("last year") << "ended" << "u1" << QDateTime(QDate(2024, 12, 31), QTime(12, 0)) << "Исходящий · завершён · 31.12.2024";
    }
    void subtitle()
    {
        QFETCH(QString, status);
        QFETCH(QString, initiatedBy);
        QFETCH(QDateTime, createdAt);
        QFETCH(QString, text);
        const QDateTime now(QDate(2025, 3, 2), QTime(10, 30));
        // callAt takes plain C strings, so the status and the initiator from the row are set
        // afterwards, over the placeholders.
        CallModel call = callAt("k1", "ended", "u1", createdAt);
        call.status = status;
        call.initiatedBy = initiatedBy;
        QCOMPARE(callHistorySubtitle(call, QStringLiteral("u1"), now), text);
    }

    // Rows in the state's order; a call in an archived or unknown chat cannot be repeated;
    // a changed call is one dataChanged of its row.
    void rowsAndPreciseChanges()
    {
        CallHistoryModel model;
        const QDateTime today = QDateTime::currentDateTime();
        // An entry with no call data must be skipped and not become a blank row.
        model.showPreview({QVariant::fromValue(QVariantMap{})}, QStringLiteral("u1"), {QStringLiteral("c1")});
        QCOMPARE(model.count(), 0);
        // showPreview takes calls as variant maps, so the model is turned into JSON and read back,
        // which keeps the field names the same as in toJson.
        const auto toScript = [](const CallModel &c) {
            return QVariant(QJsonDocument::fromJson(QByteArray::fromStdString(c.toJson().dump())).object().toVariantMap());
        };
        // Only c1 is passed as a known chat below. The call k2 belongs to it and can be repeated,
        // while k1 points to c7 and cannot. The order, k2 before k1, is the row order expected.
        QVariantList calls{toScript(callAt("k2", "active", "u1", today, "c1")), toScript(callAt("k1", "ended", "u2", today, "c7"))};
        model.showPreview(calls, QStringLiteral("u1"), {QStringLiteral("c1")});
        QCOMPARE(model.count(), 2);
        const auto value = [&](int row, CallHistoryModel::Role role) { return model.data(model.index(row), role); };
        QCOMPARE(value(0, CallHistoryModel::CallIdRole).toString(), QStringLiteral("k2"));
        QCOMPARE(value(0, CallHistoryModel::TitleRole).toString(), QStringLiteral("Мария"));
        QVERIFY(value(0, CallHistoryModel::CanCallBackRole).toBool());
        QVERIFY(!value(1, CallHistoryModel::CanCallBackRole).toBool());
        // The call is created at the current time, so only the text before the clock time can be
        // compared.
        QVERIFY(value(0, CallHistoryModel::SubtitleRole).toString().startsWith(QStringLiteral("Исходящий · идёт · ")));
        QCOMPARE(model.chatOf(QStringLiteral("k2")).value(QStringLiteral("id")).toString(), QStringLiteral("c1"));
        // A call whose chat is not in the list gives an empty map, in line with its row refusing a
        // call back.
        QVERIFY(model.chatOf(QStringLiteral("k1")).isEmpty());

        // The spies are attached after the first fill, so they count only what the second
        // showPreview emits.
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        // Same id, chat and creation time; only the status goes from active to ended. That affects
        // the subtitle alone, so the signal must name SubtitleRole and nothing else.
        calls[0] = toScript(callAt("k2", "ended", "u1", today, "c1"));
        model.showPreview(calls, QStringLiteral("u1"), {QStringLiteral("c1")});
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.first().at(0).toModelIndex().row(), 0);
        QCOMPARE(changed.first().at(1).toModelIndex().row(), 0);
        QCOMPARE(changed.first().at(2).value<QList<int>>(), QList<int>{CallHistoryModel::SubtitleRole});
        // Counts cannot be negative, so a zero sum means that none of the three signals came. A
        // model that rebuilt its rows would show the right text but fail here.
        QCOMPARE(inserted.count() + removed.count() + reset.count(), 0);
    }
};

QTEST_GUILESS_MAIN(TestCallHistory)
#include "test_call_history.moc"
