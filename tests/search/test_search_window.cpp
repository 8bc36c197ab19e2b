// The search sheets and the new-group sheet in the program's real window (offscreen) against
// the local server, driven as a person drives them. The other people are real client cores
// with their own stores, keys and realtime channels: Boris seals a message that Anna then
// finds by its opened text; Anna opens a new direct chat from the user search; Anna makes a
// group with Boris and Clara and a picture, and their clients see it arrive by themselves.

#include "conversation/conversation_window_steps.h"
#include "details/answering_picker.h"
#include "support/other_client.h"

#include <QImage>
#include <QTemporaryDir>
#include <QTest>

using namespace kestalunid;
using namespace kestalunid::testing;

namespace {

QObject *messengerShell(ProgramWindow &program)
{
    QQuickItem *messenger = program.item(QStringLiteral("LiveMessenger"));
    return messenger ? qvariant_cast<QObject *>(messenger->property("shell")) : nullptr;
}

QString selectedChatId(ProgramWindow &program)
{
    QObject *shell = messengerShell(program);
    return shell ? shell->property("selectedChatId").toString() : QString();
}

QString textOf(QQuickItem *item, const QString &name)
{
    QQuickItem *found = item ? findAnyItem(item, name) : nullptr;
    return found ? found->property("text").toString() : QString();
}

} // namespace

class TestSearchWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Boris writes a sealed message; Anna finds it by its words in the chat's search, sees its
    // day and opens its whole text.
    void messageSearchFindsASealedMessage()
    {
        DevServerHarness server{withHooks()};
        QVERIFY(server.start());
        QTemporaryDir profile;
        const SignedIn anna = registeredWithoutSession(server, QStringLiteral("anna@example.ru"), QStringLiteral("anna"));
        OtherClient boris;
        QVERIFY(boris.signIn(server, QStringLiteral("boris@example.ru"), QStringLiteral("boris"), QStringLiteral("Борис")));

        ProgramWindow program(server.apiBase(), profile.path());
        QVERIFY(signInThroughTheWindow(program, server, QStringLiteral("anna@example.ru")));
        const QString chatId = await(boris.state->createDirectChat(anna.userId)).id;
        // Every session of both has published its key: the chat is sealed.
        QTRY_VERIFY_WITH_TIMEOUT(server.call("GET", QStringLiteral("/e2ee/chats/%1/devices").arg(chatId), nullptr, boris.token())
                                     .body.value("eligible", false), 20000);

        const QString secret = QStringLiteral("Встречаемся у фонтана в 19:00, вход со стороны парка");
        await(boris.state->sendText(chatId, secret));
        Json stored;
        QTRY_VERIFY_WITH_TIMEOUT(!(stored = messagesOf(server, boris.asSignedIn(), chatId)).empty(), 10000);
        const Json &sealed = stored.at(0);
        QVERIFY2(sealed.contains("encryption") && sealed["encryption"].is_object(), "the message should be sealed");
        QCOMPARE(text(sealed, "text"), QString());
        const QString messageId = text(sealed, "id");

        QVERIFY(openChat(program, chatId));
        QTRY_VERIFY_WITH_TIMEOUT(bubble(program, messageId) != nullptr, 10000);
        // the in-app notice of Boris's message has gone from over the header
        QTRY_VERIFY_WITH_TIMEOUT(!program.item(QStringLiteral("messageNotification")), 10000);
        QTest::qWait(450); // the chat has come to rest
        program.click(program.item(QStringLiteral("searchButton")));
        QTRY_VERIFY_WITH_TIMEOUT(program.item(QStringLiteral("MessageSearchSheet")), 10000);
        QQuickItem *sheet = program.item(QStringLiteral("MessageSearchSheet"));
        QCOMPARE(textOf(sheet, QStringLiteral("sheetTitle")), QStringLiteral("Поиск · Борис"));
        QTRY_VERIFY(program.hasKeyboard(program.item(QStringLiteral("sheetSearchField"))));

        // one letter: the hint, and no search
        program.typeText(QStringLiteral("Ф"));
        QTRY_VERIFY(program.item(QStringLiteral("searchHint")));
        QObject *controller = qvariant_cast<QObject *>(sheet->property("controller"));
        QVERIFY(controller);
        QTest::qWait(500);
        QCOMPARE(controller->property("requestCount").toInt(), 0);

        // the rest of the word, typed quickly: one search, and the sealed message is found
        program.typeText(QStringLiteral("онтан"));
        const QString row = QStringLiteral("found_") + messageId;
        QTRY_VERIFY_WITH_TIMEOUT(program.item(row), 10000);
        QCOMPARE(controller->property("requestCount").toInt(), 1);
        QCOMPARE(program.item(row)->property("messageText").toString(), secret);
        QCOMPARE(program.item(row)->property("senderName").toString(), QStringLiteral("Борис"));
        const QDateTime written = QDateTime::fromString(text(sealed, "createdAt"), Qt::ISODateWithMs).toLocalTime();
        QCOMPARE(textOf(program.item(row), QStringLiteral("foundDate")), written.toString(QStringLiteral("dd.MM")));

        // a tap shows the whole text to select, and nothing else happens
        program.click(program.item(row));
        QTRY_VERIFY(program.item(QStringLiteral("kilmDialogCard")));
        QCOMPARE(program.item(QStringLiteral("dialogSelectableText"))->property("text").toString(), secret);
        QQuickItem *closeDialog = program.itemByAccessibleName(QStringLiteral("Закрыть"), program.item(QStringLiteral("kilmDialogCard")));
        QVERIFY(closeDialog);
        program.click(closeDialog);
        QTRY_VERIFY(!program.item(QStringLiteral("kilmDialogCard")));
        QVERIFY(program.item(QStringLiteral("MessageSearchSheet")));

        // nothing matches: said so
        program.click(program.item(QStringLiteral("sheetSearchField")));
        program.key(Qt::Key_A, Qt::ControlModifier);
        program.typeText(QStringLiteral("самолёт"));
        QTRY_VERIFY_WITH_TIMEOUT(program.item(QStringLiteral("searchNothing")), 10000);

        // Escape closes the sheet; the chat stays open
        program.key(Qt::Key_Escape);
        QTRY_VERIFY(!program.item(QStringLiteral("MessageSearchSheet")));
        QCOMPARE(selectedChatId(program), chatId);
        QVERIFY(program.messengerSettled());
    }

    // "Новый чат": Anna finds Boris by a part of his user name and opens a chat with him; the
    // server has the chat and the messenger shows it.
    void userSearchOpensANewDirectChat()
    {
        DevServerHarness server{withHooks()};
        QVERIFY(server.start());
        QTemporaryDir profile;
        registeredWithoutSession(server, QStringLiteral("anna@example.ru"), QStringLiteral("anna"));
        const SignedIn boris = server.signIn(QStringLiteral("boris@example.ru"), QStringLiteral("boris_petrov"));
        server.signIn(QStringLiteral("borislava@example.ru"), QStringLiteral("borislava"));

        ProgramWindow program(server.apiBase(), profile.path());
        QVERIFY(signInThroughTheWindow(program, server, QStringLiteral("anna@example.ru")));
        QVERIFY(QTest::qWaitFor([&] { return program.item(QStringLiteral("newChatButton")) != nullptr; }, 10000));
        program.click(program.item(QStringLiteral("newChatButton")));
        QTRY_VERIFY(program.item(QStringLiteral("UserSearchSheet")));
        QCOMPARE(textOf(program.item(QStringLiteral("UserSearchSheet")), QStringLiteral("sheetTitle")), QStringLiteral("Новый чат"));
        QTRY_VERIFY(program.hasKeyboard(program.item(QStringLiteral("sheetSearchField"))));
        QVERIFY(program.item(QStringLiteral("searchHint")));

        program.typeText(QStringLiteral("bori"));
        const QString row = QStringLiteral("user_") + boris.userId;
        QTRY_VERIFY_WITH_TIMEOUT(program.item(row), 10000);
        QVERIFY(!program.item(row)->property("isContact").toBool());
        QCOMPARE(program.item(row)->property("username").toString(), QStringLiteral("boris_petrov"));

        // by the keyboard: Tab to the row, Enter
        QVERIFY(program.tabTo(program.item(row)));
        program.key(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!program.item(QStringLiteral("UserSearchSheet")), 10000);

        const Reply chats = server.call("GET", QStringLiteral("/chats"), nullptr, boris.accessToken);
        QVERIFY(chats.body.is_array());
        QString direct;
        for (const Json &chat : chats.body)
            if (text(chat, "type") == QStringLiteral("direct"))
                direct = text(chat, "id");
        QVERIFY2(!direct.isEmpty(), "the server should have the new direct chat");
        QTRY_COMPARE_WITH_TIMEOUT(selectedChatId(program), direct, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(program.item(QStringLiteral("LiveConversation")), 10000);
    }

    // Anna makes a group with Boris (a contact) and Clara (found by a search) and a picture;
    // Boris's and Clara's clients see the group with its picture without doing anything.
    void groupWithPictureReachesItsMembers()
    {
        DevServerHarness server{withHooks()};
        QVERIFY(server.start());
        QTemporaryDir profile;
        QTemporaryDir files;
        const SignedIn anna = server.signIn(QStringLiteral("anna@example.ru"), QStringLiteral("anna"));
        OtherClient boris;
        OtherClient clara;
        QVERIFY(boris.signIn(server, QStringLiteral("boris@example.ru"), QStringLiteral("boris"), QStringLiteral("Борис")));
        QVERIFY(clara.signIn(server, QStringLiteral("clara@example.ru"), QStringLiteral("clara"), QStringLiteral("Клара")));
        QCOMPARE(server.call("POST", QStringLiteral("/contacts/%1").arg(boris.id()), nullptr, anna.accessToken).status / 100, 2);

        QImage picture(96, 96, QImage::Format_RGB32);
        picture.fill(QColor(0x2A, 0xAB, 0xEE));
        const QString pictureFile = files.filePath(QStringLiteral("байкал.png"));
        QVERIFY(picture.save(pictureFile));

        ProgramWindow program(server.apiBase(), profile.path());
        QVERIFY(signInThroughTheWindow(program, server, QStringLiteral("anna@example.ru")));
        QVERIFY(QTest::qWaitFor([&] { return program.item(QStringLiteral("createGroupButton")) != nullptr; }, 10000));
        program.click(program.item(QStringLiteral("createGroupButton")));
        QTRY_VERIFY(program.item(QStringLiteral("GroupCreateSheet")));
        QQuickItem *sheet = program.item(QStringLiteral("GroupCreateSheet"));
        QObject *flow = qvariant_cast<QObject *>(sheet->property("flow"));
        QVERIFY(flow);

        // the contact is offered at once
        const QString borisRow = QStringLiteral("candidate_") + boris.id();
        QTRY_VERIFY_WITH_TIMEOUT(program.item(borisRow), 10000);

        // no name: refused with the message, nothing sent
        program.click(program.item(QStringLiteral("groupCreateButton")));
        QTRY_VERIFY(program.item(QStringLiteral("kilmNotice")));
        QCOMPARE(program.item(QStringLiteral("kilmNotice"))->property("text").toString(), QStringLiteral("Введите название группы."));
        QVERIFY(!flow->property("busy").toBool());

        // the picture: the row asks the picker for a file, which answers as the file dialog would
        QObject *picker = answeringPicker(program, pictureFile, sheet);
        QVERIFY(picker);
        QVERIFY(sheet->setProperty("picker", QVariant::fromValue(picker)));
        program.click(program.item(QStringLiteral("groupPictureRow")));
        QTRY_COMPARE(textOf(program.item(QStringLiteral("groupPictureRow")), QStringLiteral("groupPictureName")), QStringLiteral("байкал.png"));
        QCOMPARE(picker->property("asked").toInt(), 1);
        QCOMPARE(picker->property("requested").toString(), QStringLiteral("file"));
        // chosen again from the keyboard: Space on the row asks once more
        QVERIFY(program.hasKeyboard(program.item(QStringLiteral("groupPictureRow"))));
        program.key(Qt::Key_Space);
        QTRY_COMPARE(picker->property("asked").toInt(), 2);

        program.type(inputOf(program.item(QStringLiteral("groupNameField"))), QStringLiteral("Поход на Байкал"));
        program.click(program.item(borisRow));
        QTRY_COMPARE(textOf(sheet, QStringLiteral("groupChosenCount")), QStringLiteral("Выбрано: 1"));

        // Clara is found by a search, ticked, and stays chosen when the search is cleared
        program.type(program.item(QStringLiteral("groupMemberSearch")), QStringLiteral("clar"));
        const QString claraRow = QStringLiteral("candidate_") + clara.id();
        QTRY_VERIFY_WITH_TIMEOUT(program.item(claraRow), 10000);
        QVERIFY(!program.item(borisRow)); // Boris is not among the found
        program.click(program.item(claraRow));
        QTRY_VERIFY(program.item(claraRow)->property("chosen").toBool());
        program.click(program.item(QStringLiteral("groupMemberSearch")));
        program.key(Qt::Key_A, Qt::ControlModifier);
        program.key(Qt::Key_Backspace);
        QTRY_VERIFY_WITH_TIMEOUT(program.item(borisRow) && !program.item(claraRow), 10000);
        QVERIFY(program.item(borisRow)->property("chosen").toBool());
        QCOMPARE(textOf(sheet, QStringLiteral("groupChosenCount")), QStringLiteral("Выбрано: 2"));
        QCOMPARE(flow->property("chosenIds").toStringList(), (QStringList{boris.id(), clara.id()}));

        program.click(program.item(QStringLiteral("groupCreateButton")));
        QTRY_VERIFY_WITH_TIMEOUT(!program.item(QStringLiteral("GroupCreateSheet")), 20000);

        // Anna's messenger opens the new group
        QString groupId;
        QTRY_VERIFY_WITH_TIMEOUT(!(groupId = selectedChatId(program)).isEmpty(), 10000);
        QVERIFY(groupId != QString());
        QTRY_VERIFY_WITH_TIMEOUT(program.item(QStringLiteral("LiveConversation")), 10000);

        // Boris and Clara have it by themselves, with its title and picture
        for (OtherClient *member : {&boris, &clara}) {
            QTRY_VERIFY_WITH_TIMEOUT(member->state->findChat(groupId).has_value(), 15000);
            const ChatModel group = *member->state->findChat(groupId);
            QCOMPARE(group.title, QStringLiteral("Поход на Байкал"));
            QVERIFY(group.avatarUrl && !group.avatarUrl->isEmpty());
        }
        const Reply members = server.call("GET", QStringLiteral("/chats/%1/members").arg(groupId), nullptr, boris.token());
        QCOMPARE(members.status, 200);
        QStringList ids;
        QVERIFY(members.body.is_array());
        for (const Json &member : members.body)
            ids << text(member, "id");
        ids.sort();
        QStringList expected{anna.userId, boris.id(), clara.id()};
        expected.sort();
        QCOMPARE(ids, expected);

        // the picture that went up is the file Anna chose
        const ChatModel group = *boris.state->findChat(groupId);
        QVERIFY(group.avatarUrl->startsWith(server.apiBase()));
        const Reply stored = server.call("GET", group.avatarUrl->mid(server.apiBase().size()), nullptr, boris.token());
        QCOMPARE(stored.status, 200);
        QImage fetched;
        QVERIFY(fetched.loadFromData(stored.raw));
        QCOMPARE(fetched.size(), picture.size());
    }
};

QTEST_MAIN(TestSearchWindow)
#include "test_search_window.moc"
