// The open chat in the program's real window (offscreen) against the local server, driven as a
// person drives it: one user writes, answers, edits, deletes for everyone, pins, reacts and
// takes the reaction back, and forwards to two chats, while the other user sees every change
// on the server and the window shows the other user's changes as they happen. A message sent
// while the server is down shows the error mark and goes out again from its menu.

#include "conversation_window_steps.h"

#include <QTemporaryDir>
#include <QTest>

using namespace kestalunid::testing;

namespace {

// The message with this text (the newest one), or an empty object.
Json messageWithText(DevServerHarness &server, const SignedIn &who, const QString &chatId, const QString &body)
{
    const Json items = messagesOf(server, who, chatId);
    Json found = Json::object();
    for (const auto &item : items)
        if (item.is_object() && item.value("text", std::string()) == body.toStdString())
            found = item;
    return found;
}

// Right click on the middle of a message's bubble (its menu, or the retry of a failed one).
void rightClickBubble(ProgramWindow &program, QQuickItem *item)
{
    QQuickItem *body = findAnyItem(item, QStringLiteral("bubbleBody"));
    QQuickItem *target = body ? body : item;
    const QPoint at = target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
    QTest::mouseClick(program.view.get(), Qt::RightButton, Qt::NoModifier, at);
}

// Opens the message's menu and presses one of its entries (by object name).
bool chooseFromMenu(ProgramWindow &program, const QString &messageId, const QString &entry)
{
    QQuickItem *item = bubble(program, messageId);
    if (!item)
        return false;
    rightClickBubble(program, item);
    if (!QTest::qWaitFor([&] { return program.item(entry) != nullptr; }, 5000))
        return false;
    QTest::qWait(250); // the menu has come in
    program.click(program.item(entry));
    return QTest::qWaitFor([&] { return program.item(QStringLiteral("messageContextMenu")) == nullptr; }, 5000);
}

// The message's row in the open chat's timeline (-1 when it shows no such message).
int rowOf(ProgramWindow &program, const QString &messageId)
{
    QQuickItem *screen = program.item(QStringLiteral("LiveConversation"));
    QObject *model = screen ? qvariant_cast<QObject *>(screen->property("timeline")) : nullptr;
    int row = -1;
    if (model)
        QMetaObject::invokeMethod(model, "rowOfMessage", Q_RETURN_ARG(int, row), Q_ARG(QString, messageId));
    return row;
}

QString delivery(QQuickItem *item)
{
    return item ? item->property("delivery").toString() : QString();
}

struct Fixture {
    DevServerHarness server{withHooks()};
    QTemporaryDir profile;
    SignedIn anna, boris, clara, dima;
    QString withBoris, withClara, withDima;

    bool start()
    {
        if (!server.start())
            return false;
        anna = server.signIn(QStringLiteral("anna@example.ru"), QStringLiteral("anna"));
        boris = server.signIn(QStringLiteral("boris@example.ru"), QStringLiteral("boris"));
        clara = server.signIn(QStringLiteral("clara@example.ru"), QStringLiteral("clara"));
        dima = server.signIn(QStringLiteral("dima@example.ru"), QStringLiteral("dima"));
        withBoris = directChat(server, boris, anna.userId);
        withClara = directChat(server, clara, anna.userId);
        withDima = directChat(server, dima, anna.userId);
        return !withBoris.isEmpty() && !withClara.isEmpty() && !withDima.isEmpty();
    }
};

} // namespace

class TestConversationWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void everyActionReachesTheOtherSide()
    {
        Fixture f;
        QVERIFY(f.start());
        ProgramWindow program(f.server.apiBase(), f.profile.path());
        QVERIFY(signInThroughTheWindow(program, f.server, QStringLiteral("anna@example.ru")));
        QVERIFY(openChat(program, f.withBoris));
        QVERIFY(program.item(QStringLiteral("conversationEmpty")));

        // a text goes out and Boris has it; it is shown as sent
        send(program, QStringLiteral("привет, Борис"));
        QString first;
        QTRY_VERIFY_WITH_TIMEOUT(!(first = text(messageWithText(f.server, f.boris, f.withBoris, QStringLiteral("привет, Борис")), "id")).isEmpty(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(delivery(bubble(program, first)), QStringLiteral("sent"), 10000);
        QVERIFY(bubble(program, first)->property("own").toBool());

        // Boris answers: it shows up in the open chat at once
        const Reply sent = f.server.call("POST", QStringLiteral("/chats/%1/messages").arg(f.withBoris),
                                         object({{"clientId", "b-1"}, {"text", "привет, Анна"}}), f.boris.accessToken);
        const QString fromBoris = text(sent.body, "id");
        QVERIFY(!fromBoris.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(bubble(program, fromBoris) != nullptr, 10000);
        QVERIFY(!bubble(program, fromBoris)->property("own").toBool());

        // reply to Boris's message from its menu
        QVERIFY(chooseFromMenu(program, fromBoris, QStringLiteral("menuReply")));
        QTRY_VERIFY(program.item(QStringLiteral("replyBar")));
        send(program, QStringLiteral("это ответ"));
        QTRY_VERIFY_WITH_TIMEOUT(messageWithText(f.server, f.boris, f.withBoris, QStringLiteral("это ответ")).value("replyToId", std::string())
                                     == fromBoris.toStdString(), 10000);
        QTRY_VERIFY(!program.item(QStringLiteral("replyBar")));
        const QString reply = text(messageWithText(f.server, f.boris, f.withBoris, QStringLiteral("это ответ")), "id");
        QTRY_VERIFY(bubble(program, reply) && bubble(program, reply)->property("isReply").toBool());

        // Up in the empty composer edits the last own message
        program.click(program.item(QStringLiteral("composerInput")));
        program.key(Qt::Key_Up);
        QTRY_VERIFY(program.item(QStringLiteral("editField")));
        QTRY_VERIFY(program.item(QStringLiteral("editField"))->hasActiveFocus());
        QCOMPARE(program.item(QStringLiteral("editField"))->property("text").toString(), QStringLiteral("это ответ"));
        program.key(Qt::Key_A, Qt::ControlModifier);
        program.typeText(QStringLiteral("исправленный ответ"));
        program.click(program.item(QStringLiteral("editSave")));
        QTRY_VERIFY_WITH_TIMEOUT(!messageWithText(f.server, f.boris, f.withBoris, QStringLiteral("исправленный ответ")).value("editedAt", Json()).is_null(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(bubble(program, reply)->property("edited").toBool(), 10000);

        // delete the first message for everyone: Boris's copy is gone, and so is the bubble
        QVERIFY(chooseFromMenu(program, first, QStringLiteral("menuDelete")));
        QTRY_VERIFY(program.item(QStringLiteral("deleteForEveryone")));
        QTest::qWait(250);
        program.click(program.item(QStringLiteral("deleteForEveryone")));
        QTRY_VERIFY_WITH_TIMEOUT(messageWithText(f.server, f.boris, f.withBoris, QStringLiteral("привет, Борис")).empty()
                                     || !messageWithText(f.server, f.boris, f.withBoris, QStringLiteral("привет, Борис")).value("deletedAt", Json()).is_null(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(rowOf(program, first), -1, 10000);
        QCOMPARE(rowOf(program, reply), 1);

        // pin Boris's message
        QVERIFY(chooseFromMenu(program, fromBoris, QStringLiteral("menuPin")));
        const auto pinnedAt = [&] {
            for (const auto &item : messagesOf(f.server, f.boris, f.withBoris))
                if (item.value("id", std::string()) == fromBoris.toStdString())
                    return item.value("pinnedAt", Json());
            return Json();
        };
        QTRY_VERIFY_WITH_TIMEOUT(!pinnedAt().is_null(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(bubble(program, fromBoris)->property("pinned").toBool(), 10000);

        // react with 👍 from the menu, then take it back with a click on the chip
        const auto reactionsOnBoris = [&] {
            for (const auto &item : messagesOf(f.server, f.boris, f.withBoris))
                if (item.value("id", std::string()) == fromBoris.toStdString())
                    return item.value("reactions", Json::array());
            return Json::array();
        };
        QVERIFY(chooseFromMenu(program, fromBoris, QStringLiteral("menuReaction_0")));
        QTRY_VERIFY_WITH_TIMEOUT(reactionsOnBoris().size() == 1
                                     && reactionsOnBoris()[0].value("emoji", std::string()) == "👍"
                                     && reactionsOnBoris()[0].value("count", 0) == 1, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(findAnyItem(bubble(program, fromBoris), QStringLiteral("reaction_0")) != nullptr, 10000);
        program.click(findAnyItem(bubble(program, fromBoris), QStringLiteral("reaction_0")));
        QTRY_VERIFY_WITH_TIMEOUT(reactionsOnBoris().empty(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(findAnyItem(bubble(program, fromBoris), QStringLiteral("reaction_0")) == nullptr, 10000);

        // Boris reacts and edits: the open chat follows
        f.server.call("POST", QStringLiteral("/messages/%1/reactions").arg(reply), object({{"emoji", "🔥"}}), f.boris.accessToken);
        QTRY_VERIFY_WITH_TIMEOUT(findAnyItem(bubble(program, reply), QStringLiteral("reaction_0")) != nullptr, 10000);
        f.server.call("PATCH", QStringLiteral("/messages/%1").arg(fromBoris), object({{"text", "привет, Анна!"}}), f.boris.accessToken);
        QTRY_VERIFY_WITH_TIMEOUT(bubble(program, fromBoris)->property("edited").toBool(), 10000);
        QCOMPARE(bubble(program, fromBoris)->property("displayText").toString(), QStringLiteral("привет, Анна!"));

        // forward Boris's message to Dima and Clara (ticked in that order)
        QVERIFY(chooseFromMenu(program, fromBoris, QStringLiteral("menuForward")));
        QTRY_VERIFY(program.item(QStringLiteral("forward_") + f.withDima));
        QTest::qWait(300);
        QCOMPARE(program.item(QStringLiteral("forwardSend"))->property("label").toString(), QStringLiteral("Переслать (0)"));
        QVERIFY(!program.item(QStringLiteral("forward_") + f.withBoris));
        program.click(program.item(QStringLiteral("forward_") + f.withDima));
        program.click(program.item(QStringLiteral("forward_") + f.withClara));
        QCOMPARE(program.item(QStringLiteral("forwardSend"))->property("label").toString(), QStringLiteral("Переслать (2)"));
        program.click(program.item(QStringLiteral("forwardSend")));
        QTRY_VERIFY_WITH_TIMEOUT(!messageWithText(f.server, f.dima, f.withDima, QStringLiteral("привет, Анна!")).empty(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!messageWithText(f.server, f.clara, f.withClara, QStringLiteral("привет, Анна!")).empty(), 10000);
        QVERIFY(!messageWithText(f.server, f.clara, f.withClara, QStringLiteral("привет, Анна!")).value("forwardedFromId", Json()).is_null());

        // at the bottom, arriving messages keep the newest in view; scrolled up, they are counted
        QQuickItem *list = program.item(QStringLiteral("timeline"));
        QObject *controller = qvariant_cast<QObject *>(program.item(QStringLiteral("LiveConversation"))->property("controller"));
        const auto borisSays = [&](int n) {
            f.server.call("POST", QStringLiteral("/chats/%1/messages").arg(f.withBoris),
                          object({{"clientId", "more-" + std::to_string(n)}, {"text", "ещё сообщение " + std::to_string(n)}}),
                          f.boris.accessToken);
        };
        for (int n = 0; n < 8; ++n)
            borisSays(n);
        QTRY_COMPARE_WITH_TIMEOUT(rowOf(program, text(messageWithText(f.server, f.boris, f.withBoris, QStringLiteral("ещё сообщение 7")), "id")), 9, 10000);
        QTRY_VERIFY(list->property("atYEnd").toBool());
        QCOMPARE(controller->property("newBelowCount").toInt(), 0);
        program.click(program.item(QStringLiteral("composerInput")));
        const qreal bottom = list->property("contentY").toReal();
        program.key(Qt::Key_PageUp);
        QTRY_VERIFY(list->property("contentY").toReal() < bottom - 100);
        QVERIFY(!list->property("atYEnd").toBool());
        borisSays(8);
        QTRY_COMPARE_WITH_TIMEOUT(controller->property("newBelowCount").toInt(), 1, 10000);
        QTRY_VERIFY(program.item(QStringLiteral("jumpToNewest")));
        program.key(Qt::Key_End, Qt::ControlModifier);
        QTRY_VERIFY(list->property("atYEnd").toBool());
        QTRY_COMPARE(controller->property("newBelowCount").toInt(), 0);
    }

    void failedSendIsRetriedFromItsMenu()
    {
        Fixture f;
        QVERIFY(f.start());
        ProgramWindow program(f.server.apiBase(), f.profile.path());
        QVERIFY(signInThroughTheWindow(program, f.server, QStringLiteral("anna@example.ru")));
        QVERIFY(openChat(program, f.withBoris));

        f.server.stop();
        send(program, QStringLiteral("пока сервер молчит"));
        QQuickItem *screen = program.item(QStringLiteral("LiveConversation"));
        QObject *model = qvariant_cast<QObject *>(screen->property("timeline"));
        QTRY_COMPARE_WITH_TIMEOUT(model->property("count").toInt(), 1, 5000);
        QVariantMap row;
        const auto failedId = [&] {
            QMetaObject::invokeMethod(model, "messageAt", Q_RETURN_ARG(QVariantMap, row), Q_ARG(int, 0));
            return row.value(QStringLiteral("messageId")).toString();
        };
        QTRY_COMPARE_WITH_TIMEOUT(delivery(bubble(program, failedId())), QStringLiteral("failed"), 30000);
        QQuickItem *mark = findAnyItem(bubble(program, failedId()), QStringLiteral("deliveryMark"));
        QVERIFY(mark && mark->isVisible());
        QCOMPARE(mark->property("name").toString(), QStringLiteral("error"));

        QVERIFY(f.server.restart());
        QTRY_VERIFY_WITH_TIMEOUT(program.evaluate(QStringLiteral("Program.appState.realtimeReady")).toBool(), 60000);
        // the right click sends it again instead of opening the menu
        rightClickBubble(program, bubble(program, failedId()));
        QTest::qWait(300);
        QVERIFY(!program.item(QStringLiteral("messageContextMenu")));
        QTRY_VERIFY_WITH_TIMEOUT(!messageWithText(f.server, f.boris, f.withBoris, QStringLiteral("пока сервер молчит")).empty(), 15000);
        QTRY_COMPARE_WITH_TIMEOUT(delivery(bubble(program, failedId())), QStringLiteral("sent"), 10000);
        QCOMPARE(model->property("count").toInt(), 1);
    }
};

QTEST_MAIN(TestConversationWindow)
#include "test_conversation_window.moc"
