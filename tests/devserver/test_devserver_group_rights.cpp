// Who may change what in a group, as the local server decides it: every change of a group
// (name, members, roles, the group itself) tried by its owner, an administrator, a member and
// a former member against each kind of member, with the status and the Russian reason of
// each refusal, and a refused change leaving the group exactly as it was.

#include "devserver_harness.h"

#include <QTest>

using namespace kestalunid::testing;

namespace {

// What a group looks like to its owner: title, description and every member with the role.
QString snapshot(DevServerHarness &server, const SignedIn &owner, const QString &chatId)
{
    // The string is built from two requests made with the owner's token: the chat list gives title
    // and description, the members route gives the people. If the chat is not in the list, nothing
    // is added here and the members request is still made.
    QStringList parts;
    for (const auto &chat : server.call("GET", QStringLiteral("/chats"), nullptr, owner.accessToken).body)
        if (text(chat, "id") == chatId)
            parts << text(chat, "title") << text(chat, "description");
    // Entries keep the order in which the server lists members. The comparison after a refusal is
    // exact, so it also relies on that order staying the same between two calls.
    const Reply members = server.call("GET", QStringLiteral("/chats/%1/members").arg(chatId), nullptr, owner.accessToken);
    // A deleted group ends here: it has no title and no member list, so the result ends in
    // "|gone". That differs from any earlier snapshot with members, which is how the "owner
    // deletes" row sees its change.
    if (members.status != 200)
        return parts.join(QLatin1Char('|')) + QStringLiteral("|gone");
    for (const auto &member : members.body)
        parts << text(member, "username") + QLatin1Char(':') + text(member, "role");
    return parts.join(QLatin1Char('|'));
}

} // namespace

// Each row builds its own server, people and group inside the test function, so a row that deletes
// the group or changes a role has no effect on the next one.
class TestDevServerGroupRights : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The action column is either one of four verbs (rename, add, remove, delete) or the role to
    // assign. The target stays empty for rename and delete, which act on the group itself. String
    // literals are stored as QString by QTestData, matching the column types that QFETCH asks for.
    void changesFollowTheRole_data()
    {
        QTest::addColumn<QString>("actor");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("status");
        // Compared only when the status is not 200, so rows that succeed leave it empty.
        QTest::addColumn<QString>("reason");

        // The group: olga owns it, adam and alla are administrators, mila and max members,
        // and fedor was a member until he was removed. "vera" is nobody in the group.
        const QString managersOnly = QStringLiteral("Недостаточно прав: это могут только владелец и администраторы группы.");
        const QString ownerRoles = QStringLiteral("Менять роли может только владелец группы.");
        const QString notThisOne = QStringLiteral("Недостаточно прав, чтобы удалить этого участника.");
        const QString ownerDeletes = QStringLiteral("Удалить группу может только её владелец.");
        const QString gone = QStringLiteral("Чат не найден.");

        QTest::newRow("owner renames") << "olga" << "rename" << "" << 200 << "";
        QTest::newRow("administrator renames") << "adam" << "rename" << "" << 200 << "";
        QTest::newRow("member renames") << "mila" << "rename" << "" << 403 << managersOnly;
        // A removed member gets the same 404 as a stranger, not the 403 of a member without the
        // right.
        QTest::newRow("former member renames") << "fedor" << "rename" << "" << 404 << gone;
        QTest::newRow("stranger renames") << "vera" << "rename" << "" << 404 << gone;

        QTest::newRow("owner adds") << "olga" << "add" << "vera" << 200 << "";
        QTest::newRow("administrator adds") << "adam" << "add" << "vera" << 200 << "";
        QTest::newRow("member adds") << "mila" << "add" << "vera" << 403 << managersOnly;
        // Membership is decided before rights: fedor is told that the chat is not found, not that
        // only managers may add people.
        QTest::newRow("former member adds himself") << "fedor" << "add" << "fedor" << 404 << gone;

        QTest::newRow("owner removes administrator") << "olga" << "remove" << "adam" << 200 << "";
        QTest::newRow("owner removes member") << "olga" << "remove" << "mila" << 200 << "";
        QTest::newRow("administrator removes member") << "adam" << "remove" << "mila" << 200 << "";
        // An administrator may remove plain members but neither a fellow administrator nor the
        // owner. The reason differs from the one mila gets below, because adam does have the right
        // to remove people, just not these.
        QTest::newRow("administrator removes administrator") << "adam" << "remove" << "alla" << 403 << notThisOne;
        QTest::newRow("administrator removes owner") << "adam" << "remove" << "olga" << 403 << notThisOne;
        QTest::newRow("member removes member") << "mila" << "remove" << "max" << 403 << managersOnly;
        QTest::newRow("former member removes member") << "fedor" << "remove" << "mila" << 404 << gone;

        QTest::newRow("owner promotes member") << "olga" << "admin" << "mila" << 200 << "";
        QTest::newRow("owner demotes administrator") << "olga" << "member" << "adam" << 200 << "";
        QTest::newRow("administrator promotes member") << "adam" << "admin" << "mila" << 403 << ownerRoles;
        QTest::newRow("administrator demotes administrator") << "adam" << "member" << "alla" << 403 << ownerRoles;
        // Here "owner" is the role being requested, not a verb: it goes to the role route like
        // "admin" and "member".
        QTest::newRow("administrator takes ownership") << "adam" << "owner" << "adam" << 403 << ownerRoles;
        // A plain member gets the owner-only reason here, not the managers one, since
        // administrators may not change roles either.
        QTest::newRow("member promotes himself") << "mila" << "admin" << "mila" << 403 << ownerRoles;
        QTest::newRow("former member promotes himself") << "fedor" << "admin" << "fedor" << 404 << gone;

        QTest::newRow("owner deletes") << "olga" << "delete" << "" << 200 << "";
        QTest::newRow("administrator deletes") << "adam" << "delete" << "" << 403 << ownerDeletes;
        QTest::newRow("member deletes") << "mila" << "delete" << "" << 403 << ownerDeletes;
    }
    // Builds the group, records how the owner sees it, makes one request as the actor, then checks
    // the answer and a second snapshot against the first.
    void changesFollowTheRole()
    {
        QFETCH(QString, actor);
        QFETCH(QString, action);
        QFETCH(QString, target);
        QFETCH(int, status);
        QFETCH(QString, reason);

        DevServerHarness server;
        QVERIFY(server.start());
        QHash<QString, SignedIn> people;
        for (const char *name : {"olga", "adam", "alla", "mila", "max", "fedor", "vera"})
            people.insert(QLatin1String(name), server.signIn(QLatin1String(name) + QStringLiteral("@example.ru"), QLatin1String(name)));
        // This reference points into the hash, so nothing may be inserted after it is taken.
        // Looking up an unknown name with [] would insert an entry and could move the others, so
        // every name used by a row has to be signed in above.
        const SignedIn &owner = people[QStringLiteral("olga")];
        // olga is left out because she creates the group, and vera because she must stay a
        // stranger. fedor goes in now and is removed below, which makes him a former member.
        Json memberIds = Json::array();
        for (const char *name : {"adam", "alla", "mila", "max", "fedor"})
            memberIds.push_back(people[QLatin1String(name)].userId.toStdString());
        const Reply made = server.call("POST", QStringLiteral("/chats/groups"),
                                       object({{"title", "Совет"}, {"description", "Дела дома"}, {"memberIds", memberIds}}),
                                       owner.accessToken);
        QCOMPARE(made.status, 200);
        const QString chatId = text(made.body, "id");
        const auto member = [&](const QString &who) {
            return QStringLiteral("/chats/%1/members/%2").arg(chatId, people[who].userId);
        };
        // Everyone invited starts without administrator rights, so the two administrators are
        // promoted one by one by the owner.
        for (const char *name : {"adam", "alla"})
            QCOMPARE(server.call("PATCH", member(QLatin1String(name)) + QStringLiteral("/role"), object({{"role", "admin"}}),
                                 owner.accessToken).status, 200);
        QCOMPARE(server.call("DELETE", member(QStringLiteral("fedor")), nullptr, owner.accessToken).status, 200);
        // Taken after the promotions and the removal. Any earlier, and the setup itself would look
        // like a change made by the actor.
        const QString before = snapshot(server, owner, chatId);

        const QString token = people[actor].accessToken;
        // Any action that is not one of the four verbs falls through to the last branch and is
        // sent as a role. A misspelt verb in a row would therefore become a role request.
        Reply reply;
        if (action == QLatin1String("rename"))
            reply = server.call("PATCH", QStringLiteral("/chats/%1/group").arg(chatId),
                                object({{"title", "Захвачено"}, {"description", ""}}), token);
        else if (action == QLatin1String("add"))
            reply = server.call("POST", QStringLiteral("/chats/%1/members").arg(chatId),
                                object({{"userId", people[target].userId.toStdString()}}), token);
        else if (action == QLatin1String("remove"))
            reply = server.call("DELETE", member(target), nullptr, token);
        else if (action == QLatin1String("delete"))
            reply = server.call("DELETE", QStringLiteral("/chats/%1/group").arg(chatId), nullptr, token);
        else
            reply = server.call("PATCH", member(target) + QStringLiteral("/role"), object({{"role", action.toStdString()}}), token);

        QCOMPARE(reply.status, status);
        // A 200 alone is not enough: the owner must see a difference. For "owner promotes member"
        // only mila's role part of the string changes.
        if (status == 200) {
            QVERIFY(snapshot(server, owner, chatId) != before);
        } else {
            // The snapshot covers title, description and roles together, so a refused rename that
            // still cleared the description would be caught.
            QCOMPARE(reply.message(), reason);
            QCOMPARE(snapshot(server, owner, chatId), before);
        }
    }
};

QTEST_GUILESS_MAIN(TestDevServerGroupRights)
#include "test_devserver_group_rights.moc"
