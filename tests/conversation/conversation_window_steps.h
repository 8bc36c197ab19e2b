#pragma once

// Steps of the open chat's window tests: the local server with its test hooks, chats made
// through its API, signing in through the window and opening a chat from the list, as a
// person does it.

#include "devserver/devserver_harness.h"
#include "support/program_window.h"

#include <QTest>

namespace kestalunid::testing {

inline devserver::ServerOptions withHooks()
{
    devserver::ServerOptions options;
    options.testHooks = true;
    return options;
}

inline QString directChat(DevServerHarness &server, const SignedIn &who, const QString &otherId)
{
    const Reply made = server.call("POST", QStringLiteral("/chats/direct"), object({{"userId", otherId.toStdString()}}),
                                   who.accessToken);
    return text(made.body, "id");
}

// The chat's newest messages as that user sees them on the server.
inline Json messagesOf(DevServerHarness &server, const SignedIn &who, const QString &chatId)
{
    const Reply page = server.call("GET", QStringLiteral("/chats/%1/messages").arg(chatId), nullptr, who.accessToken);
    return page.body.contains("items") ? page.body["items"] : Json::array();
}

inline bool signInThroughTheWindow(ProgramWindow &program, DevServerHarness &server, const QString &email)
{
    if (!QTest::qWaitFor([&] { return program.item(QStringLiteral("AuthPage")) != nullptr; }, 30000))
        return false;
    program.type(inputOf(program.item(QStringLiteral("emailField"))), email);
    program.click(program.item(QStringLiteral("submitButton")));
    if (!QTest::qWaitFor([&] { return program.item(QStringLiteral("codeInput")) != nullptr; }, 20000))
        return false;
    program.type(program.item(QStringLiteral("codeInput")), server.codeFor(email));
    program.key(Qt::Key_Return);
    return QTest::qWaitFor([&] { return program.item(QStringLiteral("LiveMessenger")) != nullptr; }, 20000)
        && QTest::qWaitFor([&] { return program.messengerSettled(); }, 30000)
        && QTest::qWaitFor([&] { return program.evaluate(QStringLiteral("Program.appState.realtimeReady")).toBool(); }, 20000);
}

inline QQuickItem *bubble(ProgramWindow &program, const QString &messageId)
{
    return program.item(QStringLiteral("bubble_") + messageId);
}

inline QObject *conversationController(ProgramWindow &program)
{
    QQuickItem *screen = program.item(QStringLiteral("LiveConversation"));
    return screen ? qvariant_cast<QObject *>(screen->property("controller")) : nullptr;
}

// Opens the chat from the list and waits for its first page.
inline bool openChat(ProgramWindow &program, const QString &chatId)
{
    if (!QTest::qWaitFor([&] { return program.item(QStringLiteral("chat_") + chatId) != nullptr; }, 20000))
        return false;
    QTest::qWait(450); // the list has come to rest
    program.click(program.item(QStringLiteral("chat_") + chatId));
    if (!QTest::qWaitFor([&] { return program.item(QStringLiteral("LiveConversation")) != nullptr; }, 10000))
        return false;
    return QTest::qWaitFor([&] {
        QObject *controller = conversationController(program);
        return controller && !controller->property("loading").toBool();
    }, 20000);
}

// Types into the composer and sends with Enter.
inline void send(ProgramWindow &program, const QString &body)
{
    QQuickItem *input = program.item(QStringLiteral("composerInput"));
    QVERIFY(input);
    program.click(input);
    QTRY_VERIFY(input->hasActiveFocus());
    program.typeText(body);
    program.key(Qt::Key_Return);
}

} // namespace kestalunid::testing
