// The details page's screen state on real client states against the local server over TLS:
// the header lines, which member menus each role is offered, role changes and removals told
// to the member list with precise row signals, refusals of the server (a role changed
// meanwhile) shown in its words with nothing changed here, the group edit with and without a
// new picture, and the direct chat's contact, report and block.

#include "core/app_state.h"
#include "details/controller/chat_details_controller.h"
#include "devserver/devserver_harness.h"
#include "frame/root/operations.h"
#include "support/memory_stores.h"
#include "support/test_runtime.h"

#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace kestalunid;
using namespace kestalunid::testing;
using kestalunid::details::ChatDetailsController;
using kestalunid::details::GroupMemberModel;

namespace {

// The fixture starts its server with testHooks on; the tests use server->hook() to read and clear
// the server's record of requests.
devserver::ServerOptions withHooks()
{
    devserver::ServerOptions options;
    options.testHooks = true;
    return options;
}

// One client with stores of its own, so nothing carries over from one client to the next. The
// state is declared last and therefore destroyed first, while both stores are still held here.
struct Client {
    std::shared_ptr<MemorySecureStore> store = std::make_shared<MemorySecureStore>();
    std::shared_ptr<MemoryPreferences> prefs = std::make_shared<MemoryPreferences>();
    std::unique_ptr<AppState> state;
};

// What the shell hands the page: a summary of the chat, which the page completes from the
// client state's own record.
QVariantMap summaryOf(const ChatModel &chat)
{
    // Only id, type and title go in, without peer or member count. What a page shows beyond these,
    // such as "@boris" in the direct chat, has to come from the client state.
    return QVariantMap{{QStringLiteral("id"), chat.id}, {QStringLiteral("type"), chat.type}, {QStringLiteral("title"), chat.title}};
}

QStringList valuesOf(const QVariantList &entries)
{
    // Order and length are kept: an entry without "value" adds an empty string instead of being
    // skipped, so a comparison with an expected menu notices it.
    QStringList values;
    for (const QVariant &entry : entries)
        values << entry.toMap().value(QStringLiteral("value")).toString();
    return values;
}

// Counts exact matches of method and full path. The path needs its /api/v1 prefix here, while
// server.call() is given paths that start after it.
int requestsTo(DevServerHarness &server, const std::string &method, const QString &path)
{
    const Reply record = server.hook("GET", QStringLiteral("requests"));
    int found = 0;
    // The empty default lets an entry without a path or method simply not match, where a plain
    // lookup would fail.
    for (const auto &request : record.body)
        if (request.value("path", std::string()) == path.toStdString() && request.value("method", std::string()) == method)
            ++found;
    return found;
}

// Reads the role through the API with the asker's own token, past the client under test, so the
// page's view can be compared with the server's. An empty string means the user is not in the
// returned list.
QString roleOnServer(DevServerHarness &server, const SignedIn &asker, const QString &chatId, const QString &userId)
{
    const Reply members = server.call("GET", QStringLiteral("/chats/%1/members").arg(chatId), nullptr, asker.accessToken);
    for (const auto &member : members.body)
        if (text(member, "id") == userId)
            return text(member, "role");
    return {};
}

} // namespace

// Each test function runs against a fresh server with one group and one direct chat. A test signs
// a client in as one of the three users, opens a page on it and acts through the page. It then
// checks the page's signals, the member list and the server's own answers.
class TestChatDetailsServer : public QObject {
    Q_OBJECT
    std::unique_ptr<DevServerHarness> server;
    // These are API sessions for arranging and checking things on the server. The Client a test
    // builds signs in separately, by email, as one of the same users.
    SignedIn anna, boris, clara;
    QString groupId;
    QString directId;

    // Needs the server started by init(), since its address goes into the configuration.
    Client makeClient()
    {
        Client client;
        client.state = std::make_unique<AppState>(AppConfig{server->apiBase()}, PlatformServices{client.store, client.prefs});
        return client;
    }

    // Goes through the email sign-in step by step; each await finishes before the next call
    // starts. The chats are loaded at the end because openPage() looks the chat up in the client's
    // list.
    bool signIn(Client &client, const QString &email)
    {
        await(client.state->initialize());
        Json codeRequest = Json::object();
        codeRequest["email"] = email.toStdString();
        await(client.state->request(QStringLiteral("POST"), QStringLiteral("/auth/email/request-code"), codeRequest));
        // The code is fetched only after the request for it has completed; before that the server
        // would have none to give for this sign-in.
        await(client.state->verify(email, server->codeFor(email)));
        await(client.state->loadChats());
        return client.state->signedIn();
    }

    // Gives a copy, so the result stays valid when the client's list changes later. Callers that
    // use -> on it directly rely on the chat being in the list.
    static std::optional<ChatModel> chatOf(const Client &client, const QString &chatId)
    {
        for (const ChatModel &chat : client.state->chats())
            if (chat.id == chatId)
                return chat;
        return std::nullopt;
    }

    // A page of this chat as the client has it, with the member list loaded.
    std::unique_ptr<ChatDetailsController> openPage(Client &client, const QString &chatId)
    {
        auto page = std::make_unique<ChatDetailsController>();
        const auto chat = chatOf(client, chatId);
        // For a chat the client does not know, an unconfigured page comes back instead of null, so
        // callers can use the pointer either way.
        if (!chat)
            return page;
        // The page gets a plain pointer to the client's state, so the client must outlive the
        // page. The tests declare the client first, and locals are destroyed in reverse order. The
        // state is set before the chat so that the page has it when the summary arrives.
        page->setAppState(client.state.get());
        page->setChat(summaryOf(*chat));
        (void)QTest::qWaitFor([&] { return page->membersReady(); }, 20000);
        // The result of the wait is dropped: after 20 seconds the page is returned even if its
        // members are not ready. A test that depends on them has to check membersReady() or the
        // rows itself.
        return page;
    }

    // Changes a role in the group directly on the server, without going through any page. The
    // reply is returned so that the caller can check that the change was accepted.
    Reply setRole(const SignedIn &who, const QString &userId, const char *role)
    {
        return server->call("PATCH", QStringLiteral("/chats/%1/members/%2/role").arg(groupId, userId), object({{"role", role}}),
                            who.accessToken);
    }

private Q_SLOTS:
    // Qt Test runs this before each test function and again for each data row, so role changes
    // made by one row never reach the next.
    void init()
    {
        server = std::make_unique<DevServerHarness>(withHooks());
        QVERIFY(server->start());
        anna = server->signIn(QStringLiteral("anna@example.ru"), QStringLiteral("anna"));
        boris = server->signIn(QStringLiteral("boris@example.ru"), QStringLiteral("boris"));
        clara = server->signIn(QStringLiteral("clara@example.ru"), QStringLiteral("clara"));
        // Anna creates the group and so becomes its owner; Boris and Clara join as ordinary
        // members. Tests that need an administrator promote one themselves.
        const Reply group = server->call("POST", QStringLiteral("/chats/groups"),
                                         object({{"title", "Клуб"}, {"description", "Про всё"},
                                                 {"memberIds", Json::array({boris.userId.toStdString(), clara.userId.toStdString()})}}),
                                         anna.accessToken);
        QCOMPARE(group.status, 200);
        groupId = text(group.body, "id");
        const Reply direct = server->call("POST", QStringLiteral("/chats/direct"), object({{"userId", boris.userId.toStdString()}}),
                                          anna.accessToken);
        directId = text(direct.body, "id");
        QVERIFY(!directId.isEmpty());
    }
    // The test's clients and pages are locals and already gone when this runs, so the server is
    // the last to go.
    void cleanup() { server.reset(); }

    void headerLines_data()
    {
        QTest::addColumn<QVariantMap>("chat");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<bool>("canCall");
        const auto peer = [](bool online, bool bot) {
            return QVariantMap{{QStringLiteral("id"), QStringLiteral("u2")}, {QStringLiteral("username"), QStringLiteral("petr")},
                               {QStringLiteral("displayName"), QStringLiteral("Пётр")}, {QStringLiteral("online"), online},
                               {QStringLiteral("isBot"), bot}};
        };
        // An invalid QVariant leaves the "peer" key out altogether, which is how the "no peer" row
        // is made.
        const auto direct = [](const QVariant &person) {
            QVariantMap chat{{QStringLiteral("id"), QStringLiteral("c1")}, {QStringLiteral("type"), QStringLiteral("direct")},
                             {QStringLiteral("title"), QStringLiteral("Пётр")}};
            if (person.isValid())
                chat[QStringLiteral("peer")] = person;
            return chat;
        };
        // The counts 1 and 21 both expect the same word form, "участников": the text is the number
        // followed by a fixed word.
        QTest::newRow("group of one") << QVariantMap{{QStringLiteral("id"), QStringLiteral("g1")},
                                                     {QStringLiteral("type"), QStringLiteral("group")},
                                                     {QStringLiteral("memberCount"), 1}}
                                      << QStringLiteral("1 участников") << true;
        QTest::newRow("group of 21") << QVariantMap{{QStringLiteral("id"), QStringLiteral("g1")},
                                                    {QStringLiteral("type"), QStringLiteral("group")},
                                                    {QStringLiteral("memberCount"), 21}}
                                     << QStringLiteral("21 участников") << true;
        // Being a bot takes precedence over being online: with both flags set the line names the
        // bot, not "в сети", and calling is off. It is the only row where canCall is false.
        QTest::newRow("bot, even online") << direct(peer(true, true)) << QStringLiteral("бот · @petr") << false;
        QTest::newRow("online person") << direct(peer(true, false)) << QStringLiteral("в сети") << true;
        QTest::newRow("offline person") << direct(peer(false, false)) << QStringLiteral("@petr") << true;
        // Without a peer the username is empty, which leaves the bare "@"; calling stays on.
        QTest::newRow("no peer") << direct(QVariant()) << QStringLiteral("@") << true;
    }
    void headerLines()
    {
        QFETCH(QVariantMap, chat);
        QFETCH(QString, subtitle);
        QFETCH(bool, canCall);
        // No client state is set here, so the lines are worked out from the given map alone.
        ChatDetailsController page;
        page.setChat(chat);
        QCOMPARE(page.subtitle(), subtitle);
        QCOMPARE(page.canCall(), canCall);
    }

    // The columns hold what the viewer is offered for Anna, Boris and Clara in turn, in menu
    // order, since the lists are compared element by element.
    void eachRoleIsOfferedWhatItMayDo_data()
    {
        QTest::addColumn<QString>("viewer");
        QTest::addColumn<QStringList>("annaMenu");
        QTest::addColumn<QStringList>("borisMenu");
        QTest::addColumn<QStringList>("claraMenu");
        QTest::addColumn<bool>("canManage");
        const QStringList none;
        // The owner is offered the same four values for Boris, an administrator, as for Clara, a
        // member: the role a person already has is not left out.
        const QStringList owners{QStringLiteral("admin"), QStringLiteral("member"), QStringLiteral("owner"), QStringLiteral("remove")};
        // Boris is an administrator in every row
        QTest::newRow("owner") << "anna" << none << owners << owners << true;
        // An administrator may only remove ordinary members; he gets no menu for the owner or for
        // himself.
        QTest::newRow("administrator") << "boris" << none << none << QStringList{QStringLiteral("remove")} << true;
        QTest::newRow("member") << "clara" << none << none << none << false;
    }
    void eachRoleIsOfferedWhatItMayDo()
    {
        QFETCH(QString, viewer);
        QFETCH(QStringList, annaMenu);
        QFETCH(QStringList, borisMenu);
        QFETCH(QStringList, claraMenu);
        QFETCH(bool, canManage);
        // Must come before the page is opened, so that the first list it loads already has Boris
        // as administrator.
        QCOMPARE(setRole(anna, boris.userId, "admin").status, 200);
        Client client = makeClient();
        QVERIFY(signIn(client, viewer + QStringLiteral("@example.ru")));
        auto page = openPage(client, groupId);
        QVERIFY(page->membersReady());
        QCOMPARE(page->canManage(), canManage);
        QCOMPARE(page->isOwner(), viewer == QLatin1String("anna"));
        GroupMemberModel *members = page->members();
        QCOMPARE(members->rowCount(), 3);
        // the server's order: the owner, the administrators, the members
        QCOMPARE(members->userIdAt(0), anna.userId);
        QCOMPARE(members->data(members->index(0), GroupMemberModel::SubtitleRole).toString(), QStringLiteral("@anna · владелец"));
        QCOMPARE(members->data(members->index(1), GroupMemberModel::SubtitleRole).toString(),
                 QStringLiteral("@boris · администратор"));
        QCOMPARE(members->data(members->index(2), GroupMemberModel::SubtitleRole).toString(), QStringLiteral("@clara · участник"));
        QCOMPARE(valuesOf(page->memberMenu(anna.userId)), annaMenu);
        QCOMPARE(valuesOf(page->memberMenu(boris.userId)), borisMenu);
        QCOMPARE(valuesOf(page->memberMenu(clara.userId)), claraMenu);
        // The flag in the list and the menu itself are asked for separately and have to agree, or
        // a row would offer an empty menu or hide a usable one.
        for (int row = 0; row < 3; ++row)
            QCOMPARE(members->data(members->index(row), GroupMemberModel::HasMenuRole).toBool(),
                     !page->memberMenu(members->userIdAt(row)).isEmpty());
    }

    void roleChangesAndRemovalsAreToldPrecisely()
    {
        Client client = makeClient();
        QVERIFY(signIn(client, QStringLiteral("anna@example.ru")));
        auto page = openPage(client, groupId);
        GroupMemberModel *members = page->members();
        // The spies are attached after openPage() has waited for the first load, so they count
        // only what the actions below cause.
        QSignalSpy changed(members, &QAbstractItemModel::dataChanged);
        QSignalSpy removed(members, &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(members, &QAbstractItemModel::rowsInserted);
        QSignalSpy moved(members, &QAbstractItemModel::rowsMoved);
        QSignalSpy resets(members, &QAbstractItemModel::modelReset);

        // Clara becomes an administrator: the server lists her before Boris now
        page->memberAction(clara.userId, QStringLiteral("admin"));
        QTRY_COMPARE_WITH_TIMEOUT(roleOnServer(*server, anna, groupId, clara.userId), QStringLiteral("admin"), 20000);
        // The server's answer alone is not enough: the page refreshes its list afterwards. Clara
        // starts in row 2, after Anna and Boris, and is expected in row 1; membersReady() keeps
        // the checks from running in the middle of a refresh.
        QTRY_VERIFY_WITH_TIMEOUT(page->membersReady() && members->userIdAt(1) == clara.userId, 20000);
        // One move and no reset, insertion or removal: the list must carry Clara's row over
        // instead of rebuilding, which would lose a view's scroll position and delegates.
        QCOMPARE(resets.count(), 0);
        QCOMPARE(inserted.count(), 0);
        QCOMPARE(removed.count(), 0);
        QCOMPARE(moved.count(), 1);
        // Clara's row is told with its new role (Anna's may be told too: she came online)
        bool claraTold = false;
        for (const QList<QVariant> &signal : std::as_const(changed)) {
            // dataChanged carries the first index, the last index and the roles. Rows are those at
            // the time of the signal: Clara's change must be told at row 1, after her move. Told
            // at row 2 it would break the limit below, as would a signal that takes in Boris, who
            // is now in row 2.
            const int first = signal.at(0).value<QModelIndex>().row();
            const int last = signal.at(1).value<QModelIndex>().row();
            const auto roles = signal.at(2).value<QList<int>>();
            QVERIFY(last <= 1);
            // A range counts if it covers row 1, so 0 to 1 will do as well as 1 to 1. The flag is
            // overwritten, so the last such signal decides.
            if (first <= 1 && last >= 1)
                claraTold = roles.contains(GroupMemberModel::MemberRoleRole) && roles.contains(GroupMemberModel::SubtitleRole);
        }
        QVERIFY(claraTold);
        QCOMPARE(members->data(members->index(1), GroupMemberModel::SubtitleRole).toString(),
                 QStringLiteral("@clara · администратор"));

        // Boris is removed: one row goes, nothing else is told
        changed.clear();
        // The other spies need no clearing, since they were just checked to be at zero.
        moved.clear();
        // Boris is now in the last row, so his removal shifts nobody.
        page->memberAction(boris.userId, QStringLiteral("remove"));
        QTRY_VERIFY_WITH_TIMEOUT(page->membersReady() && members->rowCount() == 2, 20000);
        QCOMPARE(removed.count(), 1);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(moved.count(), 0);
        QCOMPARE(resets.count(), 0);
        // A user who is not in the list has row -1.
        QCOMPARE(members->rowOf(boris.userId), -1);
        QCOMPARE(server->call("GET", QStringLiteral("/chats/%1/members").arg(groupId), nullptr, anna.accessToken).body.size(),
                 size_t(2));

        // handing over ownership: Anna becomes an administrator, her page still says owner
        // (it shows the chat as it was opened) but the list tells the new roles
        page->memberAction(clara.userId, QStringLiteral("owner"));
        QTRY_COMPARE_WITH_TIMEOUT(roleOnServer(*server, anna, groupId, clara.userId), QStringLiteral("owner"), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(page->membersReady() && members->userIdAt(0) == clara.userId, 20000);
        QCOMPARE(roleOnServer(*server, anna, groupId, anna.userId), QStringLiteral("admin"));
        // Row 0 is now Clara as owner, and the owner's row has no menu, even on a page that still
        // counts Anna as owner.
        QCOMPARE(members->data(members->index(0), GroupMemberModel::HasMenuRole).toBool(), false);
    }

    void refusalsShowTheServersWordsAndChangeNothing()
    {
        QCOMPARE(setRole(anna, boris.userId, "admin").status, 200);
        Client client = makeClient();
        QVERIFY(signIn(client, QStringLiteral("boris@example.ru")));
        auto page = openPage(client, groupId);
        // Shows that the page did offer the removal, so the refusal below comes from the server
        // and not from a menu without the entry.
        QCOMPARE(valuesOf(page->memberMenu(clara.userId)), QStringList{QStringLiteral("remove")});
        // meanwhile Anna takes his rights away
        QCOMPARE(setRole(anna, boris.userId, "member").status, 200);
        GroupMemberModel *members = page->members();
        QSignalSpy notices(page.get(), &ChatDetailsController::notice);
        QSignalSpy closing(page.get(), &ChatDetailsController::closeRequested);
        QSignalSpy removed(members, &QAbstractItemModel::rowsRemoved);
        QSignalSpy changed(members, &QAbstractItemModel::dataChanged);

        page->memberAction(clara.userId, QStringLiteral("remove"));
        QTRY_COMPARE_WITH_TIMEOUT(notices.count(), 1, 20000);
        QCOMPARE(notices.at(0).at(0).toString(), QStringLiteral("Недостаточно прав: это могут только владелец и администраторы группы."));
        QCOMPARE(members->rowCount(), 3);
        QCOMPARE(removed.count(), 0);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(roleOnServer(*server, anna, groupId, clara.userId), QStringLiteral("member"));

        // The empty URL and file name mean no new picture. The title is a valid one, so the page's
        // own check lets it through and the server has to refuse.
        page->saveGroup(QStringLiteral("Захвачено"), QString(), QUrl(), QString());
        QTRY_COMPARE_WITH_TIMEOUT(notices.count(), 2, 20000);
        QCOMPARE(notices.at(1).at(0).toString(), QStringLiteral("Недостаточно прав: это могут только владелец и администраторы группы."));
        // A refused save must not ask to close, so the person keeps the form and what was typed.
        QCOMPARE(closing.count(), 0);
        QCOMPARE(chatOf(client, groupId)->title, QStringLiteral("Клуб"));
        const Reply chats = server->call("GET", QStringLiteral("/chats"), nullptr, anna.accessToken);
        // Starts as false, so a group that is no longer in the server's list fails the check too.
        bool titleKept = false;
        for (const auto &chat : chats.body)
            if (text(chat, "id") == groupId)
                titleKept = text(chat, "title") == QStringLiteral("Клуб");
        QVERIFY(titleKept);
        // The busy state has to end after a refusal as well, not only after a success.
        QVERIFY(!page->busy());
    }

    void groupEditsCheckTheNameAndUploadThePicture()
    {
        Client client = makeClient();
        QVERIFY(signIn(client, QStringLiteral("anna@example.ru")));
        auto page = openPage(client, groupId);
        QSignalSpy notices(page.get(), &ChatDetailsController::notice);
        QSignalSpy closing(page.get(), &ChatDetailsController::closeRequested);
        // Drops the requests made by signing in and opening the page, so the counts below cover
        // only the edits.
        server->hook("DELETE", QStringLiteral("requests"));

        // a name of blanks is refused before anything is sent
        page->saveGroup(QStringLiteral("   "), QStringLiteral("x"), QUrl(), QString());
        // Checked without waiting: the refusal has to be given within saveGroup() itself.
        QCOMPARE(notices.count(), 1);
        QCOMPARE(notices.at(0).at(0).toString(), QStringLiteral("Введите название группы."));
        // Runs the event loop for a moment, so that a request sent by mistake would have time to
        // reach the server before none are counted.
        QTest::qWait(100);
        QCOMPARE(requestsTo(*server, "PATCH", QStringLiteral("/api/v1/chats/%1/group").arg(groupId)), 0);

        // the picture's size limit: exactly 10 MB is accepted, a byte more is not
        QCOMPARE(ChatDetailsController::pictureRefusal(10485760), QString());
        QCOMPARE(ChatDetailsController::pictureRefusal(10485761), QStringLiteral("Аватар должен быть меньше 10 МБ."));

        // a new name, a trimmed description and a picture
        QTemporaryDir dir;
        // The name is deliberately not ASCII, so it goes through the whole upload. The directory
        // deletes its files when destroyed, so it has to live until the save is done.
        const QString picture = dir.filePath(QStringLiteral("клуб.png"));
        QImage image(32, 32, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QVERIFY(image.save(picture));
        page->saveGroup(QStringLiteral("  Клуб любителей  "), QStringLiteral("  Про всё на свете "), QUrl::fromLocalFile(picture),
                        QStringLiteral("клуб.png"));
        // Busy must be set by the time the call returns, before any reply can arrive.
        QVERIFY(page->busy());
        QTRY_COMPARE_WITH_TIMEOUT(closing.count(), 1, 20000);
        // Still only the notice about the blank name: a successful save is told by closeRequested
        // alone.
        QCOMPARE(notices.count(), 1);
        // Read with Boris's token, so the change is seen as another member of the group gets it.
        const Reply chats = server->call("GET", QStringLiteral("/chats"), nullptr, boris.accessToken);
        Json group;
        for (const auto &chat : chats.body)
            if (text(chat, "id") == groupId)
                group = chat;
        QCOMPARE(text(group, "title"), QStringLiteral("Клуб любителей"));
        QCOMPARE(text(group, "description"), QStringLiteral("Про всё на свете"));
        QVERIFY(text(group, "avatarUrl").startsWith(QStringLiteral("https://")));
        QCOMPARE(requestsTo(*server, "POST", QStringLiteral("/api/v1/uploads")), 1);
        // the client's own list took the change in
        QCOMPARE(chatOf(client, groupId)->title, QStringLiteral("Клуб любителей"));
    }

    void directChatAddsReportsAndBlocks()
    {
        Client client = makeClient();
        QVERIFY(signIn(client, QStringLiteral("anna@example.ru")));
        auto page = openPage(client, directId);
        QVERIFY(page->isDirect());
        QVERIFY(!page->isGroup());
        // The offline form of the line. The summary had no peer, so the username was filled in
        // from the client's record.
        QCOMPARE(page->subtitle(), QStringLiteral("@boris"));
        QSignalSpy notices(page.get(), &ChatDetailsController::notice);
        QSignalSpy closing(page.get(), &ChatDetailsController::closeRequested);
        server->hook("DELETE", QStringLiteral("requests"));

        page->addContact();
        QTRY_COMPARE_WITH_TIMEOUT(notices.count(), 1, 20000);
        QCOMPARE(notices.at(0).at(0).toString(), QStringLiteral("Контакт добавлен"));
        // Looks at the client's own contacts, which must take in the new one without a reload by
        // the test.
        QCOMPARE(client.state->contacts().size(), 1);
        QCOMPARE(client.state->contacts().first().id, boris.userId);

        page->reportPeer(QStringLiteral("fraud"));
        QTRY_COMPARE_WITH_TIMEOUT(notices.count(), 2, 20000);
        QCOMPARE(notices.at(1).at(0).toString(), QStringLiteral("Жалоба отправлена"));
        QCOMPARE(requestsTo(*server, "POST", QStringLiteral("/api/v1/users/%1/reports").arg(boris.userId)), 1);

        page->blockPeer();
        // A successful block closes the page and gives no notice, so the count stays at the two
        // from the contact and the report.
        QTRY_COMPARE_WITH_TIMEOUT(closing.count(), 1, 20000);
        QCOMPARE(notices.count(), 2);
        const Reply blocks = server->call("GET", QStringLiteral("/blocks"), nullptr, anna.accessToken);
        QCOMPARE(blocks.body.size(), size_t(1));
        QCOMPARE(text(blocks.body[0], "id"), boris.userId);
        // Blocking also takes Boris out of the client's contacts. This proves something only
        // because addContact() put him there first, so the order of the steps matters.
        QVERIFY(client.state->contacts().isEmpty());
    }
};

// Supplies main() with the application object whose event loop the waits above run on. The class
// with Q_OBJECT is defined in a .cpp, so its moc output has to be included after it, or the test
// would not link.
QTEST_MAIN(TestChatDetailsServer)
#include "test_chat_details_server.moc"
