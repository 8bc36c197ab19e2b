// The open chat in the program's real window (offscreen) against the local server: the demo
// bot answers with inline buttons, and pressing them with the mouse sends their callbacks to
// the server, whose answers show as a notice or in the "Ответ бота" dialog; scrolling up with
// the mouse wheel loads the older history while the message in view stays where it is.

#include "conversation_window_steps.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <functional>
#include <limits>

using namespace kestalunid::testing;

namespace {

const QString kDemoBot = QStringLiteral("u_demo_bot");

// The texts of every notice on screen now.
QStringList noticesShown(QQuickItem *item)
{
    QStringList texts;
    if (!item || !item->isVisible())
        return texts;
    if (item->objectName() == QLatin1String("kilmNotice"))
        texts << item->property("text").toString();
    for (QQuickItem *child : item->childItems())
        texts << noticesShown(child);
    return texts;
}

// The button callbacks the server has received since the record was cleared: "<message id>
// <data>" each.
QStringList callbacksReceived(DevServerHarness &server)
{
    QStringList seen;
    const Reply recorded = server.hook("GET", QStringLiteral("requests"));
    for (const Json &request : recorded.body) {
        const QString path = text(request, "path");
        if (text(request, "method") == QLatin1String("POST") && path.endsWith(QLatin1String("/callback"))) {
            const QString id = path.section(QLatin1Char('/'), -2, -2);
            seen << id + QLatin1Char(' ') + (request.contains("body") ? text(request["body"], "data") : QString());
        }
    }
    return seen;
}

// One notch of the mouse wheel over the middle of `item` (upwards for a positive `notches`).
void wheel(ProgramWindow &program, QQuickItem *item, int notches)
{
    const QPointF local(item->width() / 2, item->height() / 2);
    const QPointF scene = item->mapToScene(local);
    QWheelEvent event(scene, program.view->mapToGlobal(scene), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // as from a real mouse: the view reckons the wheel's speed from the times of its events
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    event.setTimestamp(ulong(clock.elapsed()) + 1);
    QGuiApplication::sendEvent(program.view.get(), &event);
}

struct Shown {
    QString messageId;
    qreal y = 0; // in the list's own coordinates
};

// The message whose bubble starts highest in the list's viewport (wholly below its top edge).
Shown topMessageInView(QQuickItem *list)
{
    Shown top;
    qreal best = std::numeric_limits<qreal>::max();
    std::function<void(QQuickItem *)> walk = [&](QQuickItem *item) {
        if (!item->isVisible())
            return;
        if (item->objectName().startsWith(QLatin1String("bubble_"))) {
            const qreal y = item->mapToItem(list, QPointF(0, 0)).y();
            if (y >= 0 && y < list->height() && y < best) {
                best = y;
                top = {item->property("messageId").toString(), y};
            }
            return;
        }
        for (QQuickItem *child : item->childItems())
            walk(child);
    };
    walk(list);
    return top;
}

qreal yInList(QQuickItem *list, QQuickItem *item)
{
    return item->mapToItem(list, QPointF(0, 0)).y();
}

} // namespace

class TestConversationWindowBotHistory : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void botButtonsReachTheBotAndShowItsAnswers()
    {
        DevServerHarness server{withHooks()};
        QVERIFY(server.start());
        QTemporaryDir profile;
        const SignedIn anna = server.signIn(QStringLiteral("anna@example.ru"), QStringLiteral("anna"));
        const QString withBot = directChat(server, anna, kDemoBot);
        QVERIFY(!withBot.isEmpty());

        ProgramWindow program(server.apiBase(), profile.path());
        QVERIFY(signInThroughTheWindow(program, server, QStringLiteral("anna@example.ru")));
        QVERIFY(openChat(program, withBot));
        send(program, QStringLiteral("покажи кнопки"));

        // the bot answers with its keyboard, shown under its message
        QString answer;
        QTRY_VERIFY_WITH_TIMEOUT(!(answer = [&] {
            for (const Json &item : messagesOf(server, anna, withBot))
                if (text(item, "senderId") == kDemoBot)
                    return text(item, "id");
            return QString();
        }()).isEmpty(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(bubble(program, answer) != nullptr, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(findAnyItem(bubble(program, answer), QStringLiteral("botButton_0_0")) != nullptr, 10000);
        QQuickItem *hello = findAnyItem(bubble(program, answer), QStringLiteral("botButton_0_0"));
        QQuickItem *important = findAnyItem(bubble(program, answer), QStringLiteral("botButton_1_0"));
        QVERIFY(important);
        QCOMPARE(hello->property("text").toString(), QStringLiteral("👋 Привет"));
        QCOMPARE(important->property("text").toString(), QStringLiteral("❗ Важное"));
        QTRY_VERIFY(drawnInWindow(hello));
        QTest::qWait(300); // the new message has come to rest

        // a callback button: the server gets its data, the bot's answer comes as a notice
        server.hook("DELETE", QStringLiteral("requests"));
        program.click(hello);
        QTRY_COMPARE_WITH_TIMEOUT(callbacksReceived(server), QStringList{answer + QStringLiteral(" hello")}, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(noticesShown(program.view->contentItem()).contains(QStringLiteral("Привет! Я демо-бот локального сервера.")),
                                 10000);
        QVERIFY(!program.item(QStringLiteral("kilmDialogLayer")));

        // the one whose answer asks for a window: "Ответ бота" with the bot's text
        server.hook("DELETE", QStringLiteral("requests"));
        program.click(findAnyItem(bubble(program, answer), QStringLiteral("botButton_1_0")));
        QTRY_COMPARE_WITH_TIMEOUT(callbacksReceived(server), QStringList{answer + QStringLiteral(" alert")}, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(program.item(QStringLiteral("kilmDialogLayer")) != nullptr, 10000);
        QQuickItem *dialog = program.item(QStringLiteral("kilmDialogLayer"));
        QCOMPARE(dialog->property("title").toString(), QStringLiteral("Ответ бота"));
        QCOMPARE(dialog->property("message").toString(), QStringLiteral("Это ответ в окне: кнопка с showAlert."));
        QTest::qWait(300); // the dialog has come in
        program.key(Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!program.item(QStringLiteral("kilmDialogLayer")), 5000);
        QCOMPARE(callbacksReceived(server).size(), 1);
    }

    // 150 messages: the chat opens on the newest 50; wheeling up towards the top asks for the
    // page before them. The user keeps wheeling while it is on its way (the server takes its
    // time), and when the page comes, the message at the top of the view has not moved.
    void olderPageLoadsByScrollingAndTheViewStaysPut()
    {
        DevServerHarness server{withHooks()};
        QVERIFY(server.start());
        QTemporaryDir profile;
        const SignedIn anna = server.signIn(QStringLiteral("anna@example.ru"), QStringLiteral("anna"));
        const SignedIn boris = server.signIn(QStringLiteral("boris@example.ru"), QStringLiteral("boris"));
        const QString chat = directChat(server, anna, boris.userId);
        QVERIFY(!chat.isEmpty());
        const Reply burst = server.hook("POST", QStringLiteral("message-burst"),
                                        object({{"chatId", chat.toStdString()}, {"senderId", boris.userId.toStdString()},
                                                {"count", 150}, {"text", "Сообщение"}}));
        QCOMPARE(burst.status, 200);

        ProgramWindow program(server.apiBase(), profile.path());
        QVERIFY(signInThroughTheWindow(program, server, QStringLiteral("anna@example.ru")));
        QVERIFY(openChat(program, chat));
        QObject *controller = conversationController(program);
        QQuickItem *list = program.item(QStringLiteral("timeline"));
        QVERIFY(controller && list);
        QTRY_COMPARE_WITH_TIMEOUT(list->property("count").toInt(), 50, 10000);
        QVERIFY(controller->property("hasOlder").toBool());
        QTRY_VERIFY_WITH_TIMEOUT(controller->property("pagingArmed").toBool(), 5000);
        QTest::qWait(300); // the first page has come to rest at the bottom

        // the next page takes its time on the server
        const Reply slow = server.hook("POST", QStringLiteral("faults"),
                                       object({{"method", "GET"}, {"path", QStringLiteral("/api/v1/chats/%1/messages").arg(chat).toStdString()},
                                               {"kind", "delay"}, {"delayMs", 1500}}));
        QCOMPARE(slow.status, 200);

        // wheel up until the page is asked for, then a little more while it is on its way
        for (int i = 0; i < 200 && !controller->property("loadingOlder").toBool(); ++i) {
            wheel(program, list, 1);
            QTest::qWait(30);
        }
        QVERIFY(controller->property("loadingOlder").toBool());
        for (int i = 0; i < 3; ++i) {
            wheel(program, list, 1);
            QTest::qWait(30);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!list->property("moving").toBool() && !list->property("flicking").toBool(), 5000);
        QVERIFY(controller->property("loadingOlder").toBool()); // the page has not come yet
        const Shown before = topMessageInView(list);
        QVERIFY(!before.messageId.isEmpty());

        // the page comes: the older 50 are above, and the message in view has not moved (when the
        // view was wheeled on while the page was on its way, or when the view is at its very top)
        QTRY_COMPARE_WITH_TIMEOUT(list->property("count").toInt(), 100, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!controller->property("loadingOlder").toBool(), 5000);
        QTest::qWait(300); // anything that would move the view has run
        QQuickItem *kept = bubble(program, before.messageId);
        QVERIFY(kept);
        QVERIFY2(qAbs(yInList(list, kept) - before.y) <= 1.0,
                 qPrintable(QStringLiteral("the message moved from %1 to %2").arg(before.y).arg(yInList(list, kept))));
        // where the header was, older messages now show above it
        const Shown above = topMessageInView(list);
        QVERIFY(above.messageId != before.messageId && above.y < before.y);
    }
};

QTEST_MAIN(TestConversationWindowBotHistory)
#include "test_conversation_window_bot_history.moc"
