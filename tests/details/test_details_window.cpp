// A chat's details page in the program's real windows (offscreen) against the local server,
// three users driven as people would: Anna, who owns a group, makes Boris an administrator
// from the member list; Boris renames the group and removes Clara; Clara's window loses the
// group at once, and a request she forges to change it is refused by the server. Anna reports
// and blocks Dima from their direct chat, and the block shows in her blocked list. Then Anna
// gives the group a new picture and adds Dima, whom she finds by a search: his window gets
// the group by itself, and both member lists show him.

#include "conversation/conversation_window_steps.h"
#include "details/answering_picker.h"

#include <QImage>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

using namespace kestalunid::testing;

namespace {

struct Fixture {
    DevServerHarness server{withHooks()};
    QTemporaryDir annaProfile, borisProfile, claraProfile, dimaProfile;
    SignedIn anna, boris, clara, dima;
    QString groupId, withDima;

    bool start()
    {
        if (!server.start())
            return false;
        anna = server.signIn(QStringLiteral("anna@example.ru"), QStringLiteral("anna"));
        boris = server.signIn(QStringLiteral("boris@example.ru"), QStringLiteral("boris"));
        clara = server.signIn(QStringLiteral("clara@example.ru"), QStringLiteral("clara"));
        dima = server.signIn(QStringLiteral("dima@example.ru"), QStringLiteral("dima"));
        const Reply group = server.call("POST", QStringLiteral("/chats/groups"),
                                        object({{"title", "Клуб"}, {"description", "Встречи по четвергам"},
                                                {"memberIds", Json::array({boris.userId.toStdString(), clara.userId.toStdString()})}}),
                                        anna.accessToken);
        groupId = text(group.body, "id");
        withDima = directChat(server, dima, anna.userId);
        return !groupId.isEmpty() && !withDima.isEmpty();
    }

    QString roleOf(const QString &userId)
    {
        const Reply members = server.call("GET", QStringLiteral("/chats/%1/members").arg(groupId), nullptr, anna.accessToken);
        for (const auto &member : members.body)
            if (text(member, "id") == userId)
                return text(member, "role");
        return {};
    }

    QString groupTitle() { return groupField("title"); }

    QString groupField(const char *field)
    {
        for (const auto &chat : server.call("GET", QStringLiteral("/chats"), nullptr, anna.accessToken).body)
            if (text(chat, "id") == groupId && chat.contains(field) && chat[field].is_string())
                return text(chat, field);
        return {};
    }
};

QQuickItem *detailsPage(ProgramWindow &program)
{
    return program.item(QStringLiteral("ChatDetailsSheet"));
}

// Opens the chat and its details from the header, and waits for the member list (groups).
bool openDetails(ProgramWindow &program, const QString &chatId, bool group)
{
    if (!openChat(program, chatId))
        return false;
    QQuickItem *info = program.item(QStringLiteral("infoButton"));
    if (!info)
        return false;
    program.click(info);
    if (!QTest::qWaitFor([&] { return detailsPage(program) && !program.evaluate(QStringLiteral("Kilm.navigator.busy")).toBool(); }, 10000))
        return false;
    if (!group)
        return true;
    return QTest::qWaitFor([&] {
        QQuickItem *page = detailsPage(program);
        QObject *controller = page ? qvariant_cast<QObject *>(page->property("controller")) : nullptr;
        return controller && controller->property("membersReady").toBool();
    }, 20000);
}

// Presses an entry of a member's menu on the open details page.
bool chooseForMember(ProgramWindow &program, const QString &userId, const QString &value)
{
    QQuickItem *button = program.item(QStringLiteral("memberMenuButton_") + userId);
    if (!button)
        return false;
    // the row may lie below the window: the keyboard brings it into view
    if (!program.tabTo(button, 40))
        return false;
    QTest::qWait(100);
    program.click(button);
    if (!QTest::qWaitFor([&] { return program.item(QStringLiteral("memberMenu_") + value) != nullptr; }, 5000))
        return false;
    QTest::qWait(250); // the menu has come in
    program.click(program.item(QStringLiteral("memberMenu_") + value));
    return QTest::qWaitFor([&] { return program.item(QStringLiteral("memberMenu")) == nullptr; }, 5000);
}

// The member's row in the open details page's list (-1 when it lists no such member).
int memberRow(ProgramWindow &program, const QString &userId)
{
    QQuickItem *page = detailsPage(program);
    QObject *controller = page ? qvariant_cast<QObject *>(page->property("controller")) : nullptr;
    QObject *members = controller ? qvariant_cast<QObject *>(controller->property("members")) : nullptr;
    int row = -2;
    if (members)
        QMetaObject::invokeMethod(members, "rowOf", Q_RETURN_ARG(int, row), Q_ARG(QString, userId));
    return row;
}

QString subtitleOf(ProgramWindow &program, const QString &userId)
{
    QQuickItem *row = program.item(QStringLiteral("member_") + userId);
    return row ? row->property("subtitle").toString() : QString();
}

bool shownNotice(ProgramWindow &program, const QString &text)
{
    return QTest::qWaitFor([&] {
        QQuickItem *notice = program.item(QStringLiteral("kilmNotice"));
        return notice && notice->property("text").toString() == text;
    }, 10000);
}

} // namespace

class TestDetailsWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void rolesRenamingRemovalAndBlocking()
    {
        Fixture f;
        QVERIFY(f.start());

        // Anna opens the group's details: she owns it, so she may change everything
        ProgramWindow anna(f.server.apiBase(), f.annaProfile.path());
        QVERIFY(signInThroughTheWindow(anna, f.server, QStringLiteral("anna@example.ru")));
        QVERIFY(openDetails(anna, f.groupId, true));
        QCOMPARE(anna.item(QStringLiteral("detailsSubtitle"))->property("text").toString(), QStringLiteral("3 участников"));
        QVERIFY(anna.item(QStringLiteral("detailsEditGroup")));
        QVERIFY(anna.item(QStringLiteral("detailsDeleteGroup")));
        QVERIFY(!anna.item(QStringLiteral("memberMenuButton_") + f.anna.userId));
        QCOMPARE(subtitleOf(anna, f.boris.userId), QStringLiteral("@boris · участник"));

        // she makes Boris an administrator from his row's menu, reached with the keyboard
        QVERIFY(anna.tabTo(anna.item(QStringLiteral("memberMenuButton_") + f.boris.userId), 40));
        anna.key(Qt::Key_Space);
        QTRY_VERIFY(anna.item(QStringLiteral("memberMenu_admin")));
        QTest::qWait(250);
        anna.click(anna.item(QStringLiteral("memberMenu_admin")));
        QTRY_COMPARE_WITH_TIMEOUT(f.roleOf(f.boris.userId), QStringLiteral("admin"), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(subtitleOf(anna, f.boris.userId), QStringLiteral("@boris · администратор"), 20000);

        // Boris and Clara sign in; Clara sees the group in her list and is offered no changes
        ProgramWindow boris(f.server.apiBase(), f.borisProfile.path());
        QVERIFY(signInThroughTheWindow(boris, f.server, QStringLiteral("boris@example.ru")));
        ProgramWindow clara(f.server.apiBase(), f.claraProfile.path());
        QVERIFY(signInThroughTheWindow(clara, f.server, QStringLiteral("clara@example.ru")));
        QVERIFY(openDetails(clara, f.groupId, true));
        QVERIFY(!clara.item(QStringLiteral("detailsEditGroup")));
        QVERIFY(!clara.item(QStringLiteral("detailsAddMember")));
        QVERIFY(!clara.item(QStringLiteral("memberMenuButton_") + f.boris.userId));
        clara.key(Qt::Key_Escape);
        QTRY_VERIFY(!detailsPage(clara));

        // Boris, an administrator, renames the group
        boris.view->requestActivate();
        QVERIFY(openDetails(boris, f.groupId, true));
        QVERIFY(!boris.item(QStringLiteral("detailsDeleteGroup")));
        QVERIFY(!boris.item(QStringLiteral("memberMenuButton_") + f.anna.userId));
        boris.click(boris.item(QStringLiteral("detailsEditGroup")));
        QTRY_VERIFY(boris.item(QStringLiteral("editGroupName")));
        QTest::qWait(250);
        QQuickItem *name = inputOf(boris.item(QStringLiteral("editGroupName")));
        boris.click(name);
        QTRY_VERIFY(name->hasActiveFocus());
        boris.key(Qt::Key_A, Qt::ControlModifier);
        boris.typeText(QStringLiteral("Клуб по пятницам"));
        boris.click(boris.item(QStringLiteral("editGroupSave")));
        QTRY_COMPARE_WITH_TIMEOUT(f.groupTitle(), QStringLiteral("Клуб по пятницам"), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!detailsPage(boris), 10000);

        // and removes Clara, whose window loses the group at once
        QTRY_VERIFY_WITH_TIMEOUT(clara.item(QStringLiteral("chat_") + f.groupId), 10000);
        QQuickItem *info = boris.item(QStringLiteral("infoButton"));
        QVERIFY(info);
        boris.click(info);
        QTRY_VERIFY_WITH_TIMEOUT(detailsPage(boris) && !boris.evaluate(QStringLiteral("Kilm.navigator.busy")).toBool(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(boris.item(QStringLiteral("memberMenuButton_") + f.clara.userId), 20000);
        QVERIFY(chooseForMember(boris, f.clara.userId, QStringLiteral("remove")));
        QTRY_COMPARE_WITH_TIMEOUT(f.roleOf(f.clara.userId), QString(), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(memberRow(boris, f.clara.userId), -1, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!clara.item(QStringLiteral("chat_") + f.groupId), 20000);

        // a change Clara forges now is refused, and the group stays as it is
        const Reply forged = f.server.call("PATCH", QStringLiteral("/chats/%1/group").arg(f.groupId),
                                           object({{"title", "Захвачено"}, {"description", ""}}), f.clara.accessToken);
        QCOMPARE(forged.status, 404);
        QCOMPARE(forged.message(), QStringLiteral("Чат не найден."));
        const Reply rejoin = f.server.call("POST", QStringLiteral("/chats/%1/members").arg(f.groupId),
                                           object({{"userId", f.clara.userId.toStdString()}}), f.clara.accessToken);
        QCOMPARE(rejoin.status, 404);
        QCOMPARE(f.groupTitle(), QStringLiteral("Клуб по пятницам"));
        QCOMPARE(f.roleOf(f.clara.userId), QString());

        // Anna reports Dima from their direct chat and blocks him
        anna.view->requestActivate();
        anna.click(qvariant_cast<QQuickItem *>(detailsPage(anna)->property("initialFocusItem")));
        QTRY_VERIFY_WITH_TIMEOUT(!detailsPage(anna), 10000);
        f.server.hook("DELETE", QStringLiteral("requests"));
        QVERIFY(openDetails(anna, f.withDima, false));
        QCOMPARE(anna.item(QStringLiteral("detailsSubtitle"))->property("text").toString(), QStringLiteral("@dima"));
        QVERIFY(anna.item(QStringLiteral("quickCall")));
        anna.click(anna.item(QStringLiteral("detailsReport")));
        QTRY_VERIFY(anna.item(QStringLiteral("report_spam")));
        QTest::qWait(250);
        anna.click(anna.item(QStringLiteral("report_spam")));
        QVERIFY(shownNotice(anna, QStringLiteral("Жалоба отправлена")));
        bool reported = false;
        for (const auto &request : f.server.hook("GET", QStringLiteral("requests")).body)
            if (request.value("path", std::string()) == QStringLiteral("/api/v1/users/%1/reports").arg(f.dima.userId).toStdString())
                reported = true;
        QVERIFY(reported);
        anna.click(anna.item(QStringLiteral("detailsBlock")));
        QTRY_VERIFY_WITH_TIMEOUT(!detailsPage(anna), 20000);
        const Reply blocks = f.server.call("GET", QStringLiteral("/blocks"), nullptr, f.anna.accessToken);
        QCOMPARE(blocks.body.size(), size_t(1));

        // the block shows in her blocked list
        if (QQuickItem *back = anna.item(QStringLiteral("backButton")))
            anna.click(back);
        QTRY_VERIFY_WITH_TIMEOUT(anna.item(QStringLiteral("tab_3")), 10000);
        anna.click(anna.item(QStringLiteral("tab_3")));
        QTRY_VERIFY_WITH_TIMEOUT(anna.item(QStringLiteral("settingsRow-privacy")), 10000);
        anna.click(anna.item(QStringLiteral("settingsRow-privacy")));
        QTRY_VERIFY_WITH_TIMEOUT(anna.item(QStringLiteral("blockedLink")), 10000);
        anna.click(anna.item(QStringLiteral("blockedLink")));
        QTRY_VERIFY_WITH_TIMEOUT(anna.item(QStringLiteral("LiveBlockedUsersPage")), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(anna.item(QStringLiteral("blocked-") + f.dima.userId), 20000);
    }
    // Anna changes the group's picture (the picker answers as the file dialog would) and adds
    // Dima, found by a part of his user name; Dima's window, open all along, gets the group by
    // itself, and both see him among the members.
    void pictureAndAddedMember()
    {
        Fixture f;
        QVERIFY(f.start());
        QTemporaryDir files;
        QImage picture(80, 60, QImage::Format_RGB32);
        picture.fill(QColor(0xE0, 0x6C, 0x3A));
        const QString pictureFile = files.filePath(QStringLiteral("клуб.png"));
        QVERIFY(picture.save(pictureFile));

        ProgramWindow dima(f.server.apiBase(), f.dimaProfile.path());
        QVERIFY(signInThroughTheWindow(dima, f.server, QStringLiteral("dima@example.ru")));
        QVERIFY(QTest::qWaitFor([&] { return dima.item(QStringLiteral("chat_") + f.withDima) != nullptr; }, 10000));
        QVERIFY(!dima.item(QStringLiteral("chat_") + f.groupId));

        ProgramWindow anna(f.server.apiBase(), f.annaProfile.path());
        QVERIFY(signInThroughTheWindow(anna, f.server, QStringLiteral("anna@example.ru")));
        anna.view->requestActivate();
        QVERIFY(openDetails(anna, f.groupId, true));
        QCOMPARE(memberRow(anna, f.dima.userId), -1);

        // the picture: "Изменить группу", the picture row, "Сохранить"
        anna.click(anna.item(QStringLiteral("detailsEditGroup")));
        QTRY_VERIFY(anna.item(QStringLiteral("editGroupDialog")));
        QQuickItem *dialog = anna.item(QStringLiteral("editGroupDialog"));
        QObject *picker = answeringPicker(anna, pictureFile, dialog);
        QVERIFY(picker);
        QVERIFY(dialog->setProperty("picker", QVariant::fromValue(picker)));
        QTest::qWait(250); // the dialog has come in
        anna.click(anna.item(QStringLiteral("editGroupPicture")));
        QTRY_COMPARE(anna.item(QStringLiteral("editGroupPictureName"))->property("text").toString(), QStringLiteral("клуб.png"));
        QCOMPARE(picker->property("asked").toInt(), 1);
        QCOMPARE(f.groupField("avatarUrl"), QString());
        anna.click(anna.item(QStringLiteral("editGroupSave")));
        QTRY_VERIFY_WITH_TIMEOUT(!f.groupField("avatarUrl").isEmpty(), 20000);
        QCOMPARE(f.groupTitle(), QStringLiteral("Клуб"));
        QTRY_VERIFY_WITH_TIMEOUT(!detailsPage(anna), 10000);
        // the stored picture is the chosen file
        const QString avatarUrl = f.groupField("avatarUrl");
        QVERIFY(avatarUrl.startsWith(f.server.apiBase()));
        const Reply stored = f.server.call("GET", avatarUrl.mid(f.server.apiBase().size()), nullptr, f.anna.accessToken);
        QCOMPARE(stored.status, 200);
        QImage fetched;
        QVERIFY(fetched.loadFromData(stored.raw));
        QCOMPARE(fetched.size(), picture.size());
        QCOMPARE(fetched.pixelColor(10, 10), picture.pixelColor(10, 10));

        // "Добавить участника": Dima is found by a part of his user name and picked with the keyboard
        QQuickItem *info = anna.item(QStringLiteral("infoButton"));
        QVERIFY(info);
        anna.click(info);
        QTRY_VERIFY_WITH_TIMEOUT(detailsPage(anna) && !anna.evaluate(QStringLiteral("Kilm.navigator.busy")).toBool(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(memberRow(anna, f.boris.userId) >= 0, 20000);
        QVERIFY(anna.tabTo(anna.item(QStringLiteral("detailsAddMember")), 40));
        anna.key(Qt::Key_Return);
        QTRY_VERIFY(anna.item(QStringLiteral("AddGroupMemberSheet")));
        QTRY_VERIFY(anna.hasKeyboard(anna.item(QStringLiteral("sheetSearchField"))));
        QVERIFY(anna.item(QStringLiteral("memberPrompt")));
        anna.typeText(QStringLiteral("dim"));
        const QString found = QStringLiteral("addable_") + f.dima.userId;
        QTRY_VERIFY_WITH_TIMEOUT(anna.item(found), 10000);
        QVERIFY(anna.tabTo(anna.item(found)));
        anna.key(Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!anna.item(QStringLiteral("AddGroupMemberSheet")), 10000);
        QCOMPARE(f.roleOf(f.dima.userId), QStringLiteral("member"));

        // Anna's list shows him, after Boris and Clara
        QTRY_VERIFY_WITH_TIMEOUT(memberRow(anna, f.dima.userId) == 3, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(subtitleOf(anna, f.dima.userId), QStringLiteral("@dima · участник"), 10000);
        // and she may act on him: his row's menu is reached with the keyboard
        QTRY_VERIFY(anna.item(QStringLiteral("memberMenuButton_") + f.dima.userId));
        QVERIFY(anna.tabTo(anna.item(QStringLiteral("memberMenuButton_") + f.dima.userId), 60));

        // Dima's window has the group without anything done there, with its picture
        QTRY_VERIFY_WITH_TIMEOUT(dima.item(QStringLiteral("chat_") + f.groupId), 20000);
        QCOMPARE(dima.item(QStringLiteral("chat_") + f.groupId)->property("avatarUrl").toString(), avatarUrl);
        QVERIFY(openDetails(dima, f.groupId, true));
        QVERIFY(memberRow(dima, f.dima.userId) >= 0);
        QVERIFY(memberRow(dima, f.anna.userId) >= 0);
        QVERIFY(!dima.item(QStringLiteral("detailsAddMember")));
        QCOMPARE(dima.item(QStringLiteral("detailsSubtitle"))->property("text").toString(), QStringLiteral("4 участников"));
    }
};

QTEST_MAIN(TestDetailsWindow)
#include "test_details_window.moc"
