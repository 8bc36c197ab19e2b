// The open chat in the program's real window (offscreen) against the local server: the demo
// bot answers with inline buttons, and pressing them with the mouse sends their callbacks to
// the server, whose answers show as a notice or in the "Ответ бота" dialog.

#include "conversation_window_steps.h"

#include <QTemporaryDir>
#include <QTest>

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
};

QTEST_MAIN(TestConversationWindowBotHistory)
#include "test_conversation_window_bot_history.moc"
