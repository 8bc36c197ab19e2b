// Contacts, chats and groups against the scripted server: paths, bodies and local effects.

#include "core/app_state.h"
#include "support/memory_stores.h"
#include "support/script_server.h"
#include "support/test_runtime.h"

#include <QTest>

using namespace kestalunid;
using namespace kestalunid::testing;

namespace {

// The id and name are pasted in without escaping, so a quote or backslash in either would break
// the JSON. Non-ASCII names pass through as the bytes of the literal.
QByteArray user(const char *id, const char *name)
{
    return QByteArray(R"({"id":")") + id + R"(","displayName":")" + name + R"("})";
}

QByteArray chat(const char *id)
{
    return QByteArray(R"({"id":")") + id + R"(","type":"group","title":"Группа","createdAt":"2024-05-01T09:30:00Z","updatedAt":"2024-05-01T09:30:00Z"})";
}

// Keeps the order of the given list, so a comparison against it checks the order of the chats as
// well as which ones are there.
QStringList idsOf(const QList<ChatModel> &chats)
{
    QStringList ids;
    for (const ChatModel &c : chats)
        ids.append(c.id);
    return ids;
}

} // namespace

// Qt Test calls init() before each test slot, so the tests share no login, contacts or chats. The
// members are destroyed in reverse order, which ends the AppState before the store and the server
// it was built with.
class TestContacts : public QObject {
    Q_OBJECT

    std::unique_ptr<ScriptServer> server;
    std::shared_ptr<MemorySecureStore> store;
    std::unique_ptr<AppState> state;
    // Bodies for the chat list handler. It reads them when a request arrives, so a test changes
    // what the server holds by assigning a new array before the call under test.
    QByteArray activeChats = "[]";
    QByteArray archivedChats = "[]";

private Q_SLOTS:
    void init()
    {
        server = std::make_unique<ScriptServer>();
        QVERIFY(server->start());
        server->trustInThisProcess();
        store = std::make_shared<MemorySecureStore>();
        state = std::make_unique<AppState>(AppConfig{server->apiBase()},
                                           PlatformServices{store, std::make_shared<MemoryPreferences>()});
        // Queued ahead of the login so the profile answer is ready when it is wanted. The id u1 is
        // also the end of the saved cache's key, messenger.cache.u1.
        server->enqueue("GET", "/api/v1/users/me", ScriptedResponse::json(200, R"({"id":"u1","username":"anna"})"));
        // The second handler swallows a std::exception from the login, so init() goes on to
        // register the chat list handler even then.
        await(state->completeQrLogin(Json::parse(R"({"accessToken":"A1","refreshToken":"R1"})")).then([] {}, [](const std::exception &) {}));
        activeChats = "[]";
        archivedChats = "[]";
        // One handler serves both lists: it is registered without a query, and the archived=true
        // part of the requested path picks the body.
        server->on("GET", "/api/v1/chats", [this](const RecordedRequest &request) {
            return ScriptedResponse::json(200, request.path.contains("archived=true") ? archivedChats : activeChats);
        });
    }

    void searchNeedsTwoCharacters()
    {
        // (The started messenger's realtime channel makes requests of its own: count searches.)
        const auto searches = [this] {
            // Counts afresh on each call, so the lambda can be used at any point of the test.
            return std::count_if(server->requests().cbegin(), server->requests().cend(),
                                 [](const RecordedRequest &r) { return r.path.startsWith("/api/v1/users/search"); });
        };
        // Four characters long but a single one once trimmed: the length that counts is that of
        // the trimmed text. The result is an empty list, not an error.
        QVERIFY(await(state->searchUsers(QStringLiteral("  a "))).isEmpty());
        QCOMPARE(searches(), 0);
        // Each Cyrillic letter becomes two escaped bytes, the space becomes %20, and & becomes
        // %26; a bare & would end the q parameter and start another.
        server->enqueue("GET", "/api/v1/users/search?q=%D0%B0%D0%BD%20%26x&limit=30",
                        ScriptedResponse::json(200, "[" + user("u2", "Анна") + "]"));
        const auto found = await(state->searchUsers(QStringLiteral("ан &x")));
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.first().displayName, QStringLiteral("Анна"));
    }

    void addContactKeepsOneSortedEntry()
    {
        server->enqueue("GET", "/api/v1/contacts", ScriptedResponse::json(200, "[" + user("u3", "яков") + "," + user("u2", "Борис") + "]"));
        await(state->loadContacts());
        QCOMPARE(state->contacts().first().id, QStringLiteral("u3")); // the server's order
        // u2 is already in the list, so this add must replace the entry. A second copy would show
        // up in the names compared below.
        server->enqueue("POST", "/api/v1/contacts/u2", ScriptedResponse::json(200, user("u2", "Борис")));
        await(state->addContact(QStringLiteral("u2")));
        server->enqueue("POST", "/api/v1/contacts/u4", ScriptedResponse::json(200, user("u4", "алла")));
        await(state->addContact(QStringLiteral("u4")));
        QStringList names;
        for (const PublicUser &u : state->contacts()) {
            names.append(u.displayName);
            // u3 came from the loaded list and never went through addContact. The answers for u2
            // and u4 carry no isContact, so the flag must have been set locally.
            if (u.id != QLatin1String("u3"))
                QVERIFY(u.isContact);
        }
        // The order ignores case. By code point the capital Б comes before the small а, which
        // would put Борис ahead of алла.
        QCOMPARE(names, (QStringList{QStringLiteral("алла"), QStringLiteral("Борис"), QStringLiteral("яков")}));
        QVERIFY(server->requestsTo("POST", "/api/v1/contacts/u2").first().body.isEmpty());

        server->enqueue("POST", "/api/v1/blocks/u2", ScriptedResponse::empty(204));
        // Blocking also drops the user from the contacts: three entries become two without another
        // load.
        await(state->blockUser(QStringLiteral("u2")));
        QCOMPARE(state->contacts().size(), 2);
    }

    void createGroupTrimsAndOmitsAvatar()
    {
        // g1 is both in the list the server would give on a reload and in the answer to the
        // creation, so the single id expected below rules out a duplicate.
        activeChats = "[" + chat("g1") + "]";
        server->enqueue("POST", "/api/v1/chats/groups", ScriptedResponse::json(201, chat("g1")));
        const ChatModel created = await(state->createGroup(QStringLiteral("  Команда "), {QStringLiteral("u2"), QStringLiteral("u3")},
                                                           std::nullopt, QStringLiteral(" о нас ")));
        QCOMPARE(created.id, QStringLiteral("g1"));
        // Compares the raw body: the title and description are trimmed, the absent avatar leaves
        // no avatarUrl key at all, and the keys stand in this order.
        QCOMPARE(QString::fromUtf8(server->requestsTo("POST", "/api/v1/chats/groups").first().body),
                 QStringLiteral(R"({"title":"Команда","description":"о нас","memberIds":["u2","u3"]})"));
        QCOMPARE(idsOf(state->chats()), QStringList{QStringLiteral("g1")});

        // A success status whose body is null holds no chat, so the call must fail with a text of
        // the client's own.
        server->enqueue("POST", "/api/v1/chats/direct", ScriptedResponse::json(200, "null"));
        QCOMPARE(failureOf(state->createDirectChat(QStringLiteral("u2"))), QStringLiteral("Не удалось создать чат."));
        server->enqueue("PATCH", "/api/v1/chats/g1/group", ScriptedResponse::empty(204));
        await(state->updateGroup(QStringLiteral("g1"), QStringLiteral(" T "), QStringLiteral("d"), QStringLiteral("https://a/p.png")));
        // Unlike createGroup, updateGroup sends the title as given: " T " keeps its spaces.
        const QByteArray expected = "{\"title\":\" T \",\"description\":\"d\",\"avatarUrl\":\"https://a/p.png\"}";
        QVERIFY(Json::parse(server->requestsTo("PATCH", "/api/v1/chats/g1/group").first().body.toStdString())
                == Json::parse(expected.toStdString()));
    }

    void archiveMovesThroughTwoReloads()
    {
        activeChats = "[" + chat("c1") + "," + chat("c2") + "]";
        await(state->loadChats());
        // Both lists are switched to their state after archiving before the call, because the 204
        // answer says nothing and the new lists come from the reloads.
        activeChats = "[" + chat("c2") + "]";
        archivedChats = "[" + chat("c1") + "]";
        server->enqueue("PATCH", "/api/v1/chats/c1/preferences", ScriptedResponse::empty(204));
        // The active list has been fetched before, so the check below is made against this count
        // rather than a fixed number.
        const int reloadsBefore = server->requestsTo("GET", "/api/v1/chats?archived=false&limit=100").size();
        await(state->setChatArchived(QStringLiteral("c1"), true));
        QCOMPARE(QString::fromUtf8(server->requestsTo("PATCH", "/api/v1/chats/c1/preferences").first().body),
                 QStringLiteral(R"({"archived":true})"));
        QCOMPARE(idsOf(state->chats()), QStringList{QStringLiteral("c2")});
        QCOMPARE(idsOf(state->archivedChats()), QStringList{QStringLiteral("c1")});
        QCOMPARE(server->requestsTo("GET", "/api/v1/chats?archived=false&limit=100").size(), reloadsBefore + 1);
        QCOMPARE(server->requestsTo("GET", "/api/v1/chats?archived=true&limit=100").size(), 1);
    }

    void leavingForgetsTheChatAndItsSavedMessages()
    {
        activeChats = "[" + chat("g1") + "," + chat("g2") + "]";
        await(state->loadChats());
        // Saves the cache while g1 is still in it, so there is something for leaveChat to remove.
        // The server's list keeps g1 throughout, so g1 must disappear by a local removal.
        await(state->_saveMessengerCache());
        server->enqueue("POST", "/api/v1/chats/g1/leave", ScriptedResponse::empty(204));
        await(state->leaveChat(QStringLiteral("g1")));
        QCOMPARE(idsOf(state->chats()), QStringList{QStringLiteral("g2")});
        const auto saved = parseJson(store->entries.value(QStringLiteral("messenger.cache.u1")).toUtf8());
        QVERIFY(saved);
        QCOMPARE((*saved)["chats"].size(), size_t(1));
        QVERIFY(!(*saved)["messages"].contains("g1"));
    }

    void pathsCarryIdsEncoded()
    {
        // The slashes inside the id become %2F, which keeps the whole id one path segment; left
        // bare, the ".." would point at another path.
        server->enqueue("POST", "/api/v1/users/u%2F..%2Fadmin/reports", ScriptedResponse::empty(204));
        await(state->reportUser(QStringLiteral("u/../admin"), QStringLiteral("Спам")));
        // The realtime channel of the started messenger also talks to the server: look up
        // each request by its path.
        QCOMPARE(QString::fromUtf8(server->requestsTo("POST", "/api/v1/users/u%2F..%2Fadmin/reports").last().body), QStringLiteral(R"({"reason":"Спам","details":""})"));
        server->enqueue("PATCH", "/api/v1/chats/g1/members/u2/role", ScriptedResponse::empty(204));
        await(state->setGroupMemberRole(QStringLiteral("g1"), QStringLiteral("u2"), QStringLiteral("admin")));
        QCOMPARE(QString::fromUtf8(server->requestsTo("PATCH", "/api/v1/chats/g1/members/u2/role").last().body), QStringLiteral(R"({"role":"admin"})"));
    }

    void wrongShapesChangeNothing()
    {
        server->enqueue("GET", "/api/v1/contacts", ScriptedResponse::json(200, "[" + user("u2", "Борис") + "]"));
        await(state->loadContacts());
        // A JSON object where a list is expected. The load must throw before it touches the
        // contact read earlier.
        server->enqueue("GET", "/api/v1/contacts", ScriptedResponse::json(200, R"({"id":"u3"})"));
        bool failed = false;
        // Catches the exact type, since this test is about a FormatError and not about the
        // message; another exception would end the test as a failure.
        try {
            await(state->loadContacts());
        } catch (const FormatError &) {
            failed = true;
        }
        QVERIFY(failed);
        QCOMPARE(state->contacts().size(), 1);
        // The contact is removed locally after the server agrees, so a 404 leaves it in the list
        // and its message becomes the error text.
        server->enqueue("DELETE", "/api/v1/contacts/u2", ScriptedResponse::json(404, R"({"message":"Контакт не найден."})"));
        QCOMPARE(failureOf(state->removeContact(QStringLiteral("u2"))), QStringLiteral("Контакт не найден."));
        QCOMPARE(state->contacts().size(), 1);
    }
};

// Runs with a QCoreApplication, so no display is needed. The .moc include below is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestContacts)
#include "test_contacts.moc"
