// The kestalunid program as a person starts it: a real window on an X server, the splash,
// then the sign-in home of a fresh profile; closing the window ends the program with 0 (without
// a tray, closing quits).

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>

namespace {

// The macro has to expand to a string literal, since QStringLiteral builds its string at compile
// time. Most tests launch this path directly; the data folder test launches a copy of the file
// instead.
const QString program = QStringLiteral(KESTALUNID_PROGRAM);

// The test's own client connection to the X server, separate from the program's, so windows are
// inspected and closed from outside. Each query sends a request and waits at once for its reply,
// passing null for the error pointer: a failed request then shows up as a null reply, which the
// methods turn into an empty or zero result. Replies are heap blocks that the caller must free,
// and free accepts null.
struct XConnection {
    xcb_connection_t *connection = nullptr;
    xcb_screen_t *screen = nullptr;
    XConnection()
    {
        // The null display name makes xcb take the server from the DISPLAY variable.
        connection = xcb_connect(nullptr, nullptr);
        // xcb_connect returns a non-null object even when it fails, so the error has to be asked
        // for. After a failure screen stays null, and the tests check it before they call find,
        // which dereferences it.
        if (!xcb_connection_has_error(connection))
            screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    }
    // Needed after a failed connect as well, because the object returned then must also be
    // released.
    ~XConnection() { xcb_disconnect(connection); }

    // The 0 in the request is only_if_exists: the server creates an atom for a name nobody has
    // used yet, so XCB_ATOM_NONE is left for a failed request. The length leaves out the
    // terminating null.
    xcb_atom_t atom(const char *name) const
    {
        auto *reply = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        return result;
    }

    // Reads WM_NAME whatever its type. The limit of 256 counts 32-bit units, so up to 1024 bytes
    // come back. A window without the property gives an empty array, which cannot match a title
    // being searched for.
    QByteArray title(xcb_window_t window) const
    {
        auto *reply = xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr);
        QByteArray result;
        // The property data has no terminating null, so its length must be passed along.
        if (reply)
            result = QByteArray(static_cast<const char *>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply));
        free(reply);
        return result;
    }

    // Viewable means that the window and all its ancestors are mapped. A window that was created
    // but not yet shown is refused, which lets a caller poll find until the program really shows
    // itself.
    bool viewable(xcb_window_t window) const
    {
        auto *reply = xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr);
        const bool result = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
        free(reply);
        return result;
    }

    // The visible top-level window with this title, or 0.
    xcb_window_t find(const QByteArray &wanted) const
    {
        // Only direct children of the root are looked at, so the search relies on top-level
        // windows not being wrapped in a window manager's frame.
        auto *tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, screen->root), nullptr);
        xcb_window_t found = 0;
        if (tree) {
            const xcb_window_t *children = xcb_query_tree_children(tree);
            // The server lists children from the bottom of the stack to the top and the loop does
            // not stop at a match, so of several matching windows the topmost wins.
            for (int i = 0; i < xcb_query_tree_children_length(tree); ++i)
                if (title(children[i]) == wanted && viewable(children[i]))
                    found = children[i];
        }
        // The children array lies inside this reply, so the reply may be released only after the
        // loop.
        free(tree);
        return found;
    }

    // A failed request gives a default QSize, which is -1 by -1 and so cannot equal an expected
    // size.
    QSize size(xcb_window_t window) const
    {
        auto *reply = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
        const QSize result = reply ? QSize(reply->width, reply->height) : QSize();
        free(reply);
        return result;
    }

    // The 32-bit values of a window property (empty when it is not set).
    QList<quint32> cardinals(xcb_window_t window, const char *name) const
    {
        // The limit again counts 32-bit units: 1 << 20 of them is 4 MiB, enough for icon pixels.
        auto *reply = xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, window, atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 20), nullptr);
        QList<quint32> result;
        // A property that is not set still brings a reply, with format 0, so this test covers that
        // case as well as values of 8 or 16 bits.
        if (reply && reply->format == 32) {
            const auto *values = static_cast<const quint32 *>(xcb_get_property_value(reply));
            // xcb gives the value length in bytes: 72 bytes make 18 values.
            for (int i = 0; i < xcb_get_property_value_length(reply) / 4; ++i)
                result << values[i];
        }
        free(reply);
        return result;
    }

    // What the window manager sends when the user closes the window.
    void requestClose(xcb_window_t window) const
    {
        // The braces zero the whole event, so the data words not set below go out as 0.
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        // WM_PROTOCOLS with WM_DELETE_WINDOW asks the program to close its window itself. It then
        // runs its normal shutdown and returns an exit code, which destroying the window from here
        // would not test.
        event.type = atom("WM_PROTOCOLS");
        event.data.data32[0] = atom("WM_DELETE_WINDOW");
        event.data.data32[1] = XCB_CURRENT_TIME;
        // With an empty event mask the server delivers the event to the client that created the
        // window, whichever events that client selected.
        xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&event));
        // xcb only queues requests. Without the flush the event could stay in the buffer while the
        // test waits for the program to exit.
        xcb_flush(connection);
    }
};

// Reads the program's trace lines until `line` arrives.
bool waitForLine(QProcess &process, QStringList &seen, const QString &line, int timeoutMs)
{
    // Lines are added to `seen`, which the caller keeps across calls, so several waits build one
    // transcript. A call stops at its line and leaves later ones for the next call; a line
    // consumed by an earlier call is not found again.
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        while (process.canReadLine()) {
            // Trimming removes the line end, without which the comparison would not match.
            seen << QString::fromUtf8(process.readLine()).trimmed();
            if (seen.last() == line)
                return true;
        }
        // Checked after the buffer has been drained, so lines printed just before the program
        // ended still count.
        if (process.state() == QProcess::NotRunning)
            return false;
        // This call also does the reading, as no event loop runs here. The short wait brings the
        // deadline check round again, so the timeout is overrun by about 100 ms at most.
        process.waitForReadyRead(100);
    }
    return false;
}

// The upper bound of bounded is excluded, so each byte takes a value from 0 to 255.
QByteArray randomBytes(int count)
{
    QByteArray bytes(count, '\0');
    for (char &byte : bytes)
        byte = char(QRandomGenerator::global()->bounded(256));
    return bytes;
}

// Runs statements on a database file, every '?' taking the next of `values`; returns the
// first row of the last statement, or nothing when a statement fails.
std::optional<QVariantList> runSql(const QString &file, const QStringList &statements, QVariantList values = {})
{
    // Three outcomes are kept apart: no value when the file cannot be opened or a statement fails,
    // an empty list when all went well without a row to return, and otherwise the columns of the
    // first row.
    std::optional<QVariantList> row;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("profile"));
        db.setDatabaseName(file);
        if (db.open()) {
            row = QVariantList();
            QSqlQuery query(db);
            for (const QString &statement : statements) {
                query.prepare(statement);
                // Marks are counted in the statement's text and values are taken from the front,
                // so they must come in statement order. With two inserts of three marks and six
                // values, the first insert takes values 0 to 2 and the second 3 to 5.
                for (qsizetype i = 0; i < statement.count(QLatin1Char('?')) && !values.isEmpty(); ++i)
                    query.addBindValue(values.takeFirst());
                if (!query.exec()) {
                    row.reset();
                    // Later statements are not run, but earlier ones stay applied, since no
                    // transaction is opened.
                    break;
                }
            }
            // After CREATE or INSERT isSelect is false, so the result stays an empty list, which
            // still counts as success.
            if (row && query.isSelect() && query.next())
                for (int i = 0; i < query.record().count(); ++i)
                    row->append(query.value(i));
        }
    }
    // Must come after the block above has destroyed db and query, because Qt warns when a
    // connection in use is removed. It also frees the fixed name for the next call.
    QSqlDatabase::removeDatabase(QStringLiteral("profile"));
    return row;
}

} // namespace

// Runs the real executable as a child process and judges it from outside: by trace lines on
// standard output, messages on standard error, the exit code, the files in its profile and, where
// a window is expected, what the X server reports. Exit code 0 stands for a normal end, 1 for an
// unusable data folder and 2 for a bad option.
class TestProgramWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void startsShowsSplashThenHomeAndExitsZeroOnClose()
    {
        // Declared before the process, so it is destroyed after it and the folder outlives the
        // program using it.
        QTemporaryDir profile;
        QProcess process;
        // an argument the program does not know (a shortcut may pass one) does not stop it
        process.start(program, {QStringLiteral("--trace-ui"), QStringLiteral("--profile"), profile.path(),
                                QStringLiteral("--from-shortcut")});
        QVERIFY(process.waitForStarted());
        QStringList seen;
        QVERIFY2(waitForLine(process, seen, QStringLiteral("screen SplashPage"), 30000), qPrintable(seen.join('|')));
        QVERIFY2(waitForLine(process, seen, QStringLiteral("screen AuthPage"), 60000), qPrintable(seen.join('|')));
        // the splash came first and the first frame was drawn
        QVERIFY(seen.indexOf(QStringLiteral("screen SplashPage")) < seen.indexOf(QStringLiteral("screen AuthPage")));
        // Matched by its beginning, since more text may follow. Only lines up to "screen AuthPage"
        // have been read, so the first frame must be traced before that line.
        QVERIFY(std::any_of(seen.begin(), seen.end(), [](const QString &l) { return l.startsWith("start first-frame"); }));

        XConnection x;
        QVERIFY(x.screen);
        xcb_window_t window = 0;
        // The trace may run ahead of the window, so the search is repeated for up to 10 seconds.
        // The assignment inside the condition keeps the id that was found.
        QTRY_VERIFY_WITH_TIMEOUT((window = x.find("Kestalunid")) != 0, 10000);
        QCOMPARE(x.size(window), QSize(1280, 720));
        // the program's icon (width, height, pixels) for the task bar and switcher
        const QList<quint32> icon = x.cardinals(window, "_NET_WM_ICON");
        QVERIFY(icon.size() > 2);
        QVERIFY(icon.at(0) > 0 && icon.at(1) > 0);
        // the smallest size at which every screen fits (WM_NORMAL_HINTS: flags, 4 unused, min)
        const QList<quint32> hints = x.cardinals(window, "WM_NORMAL_HINTS");
        // Index 6 is the highest one read below, hence at least seven values.
        QVERIFY(hints.size() >= 7);
        // 16 is the PMinSize bit (1 << 4), which declares the minimum width and height to be set.
        QVERIFY(hints.at(0) & 16u);
        QCOMPARE(QSize(int(hints.at(5)), int(hints.at(6))), QSize(400, 600));

        x.requestClose(window);
        QVERIFY(process.waitForFinished(20000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        // Taken after the program has ended, so it is complete, and kept in a variable because
        // reading empties the buffer and the text is needed twice.
        const QByteArray errorText = process.readAllStandardError();
        QVERIFY2(process.exitCode() == 0, errorText.right(4000).constData()); // what the program said, if it failed
        const QList<QByteArray> errors = errorText.trimmed().split('\n');
        const auto saying = [&errors](const char *start) {
            return std::count_if(errors.begin(), errors.end(), [start](const QByteArray &l) { return l.startsWith(start); });
        };
        QVERIFY(errors.contains(QByteArray("kestalunid: неизвестный параметр пропущен: --from-shortcut")));
        // A bare X session has neither a tray nor a notification service: each said once.
        QCOMPARE(saying("kestalunid: значка в области уведомлений нет"), 1);
        QCOMPARE(saying("kestalunid: системные уведомления недоступны"), 1);
        // Counts the program's own messages by their prefix: the skipped option, the missing tray
        // icon and the missing notifications make 3. An additional one fails the test, while
        // library output without the prefix is ignored.
        QCOMPARE(saying("kestalunid:"), 3);
    }

    // --help and --version print and end with 0, without a window.
    void helpAndVersion_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QByteArray>("printed");
        QTest::newRow("help") << QStringLiteral("--help") << QByteArray("--api-base URL");
        // The number is part of the expected text, so this row must change together with the
        // program's version.
        QTest::newRow("version") << QStringLiteral("--version") << QByteArray("Kestalunid 0.2.2+4\n");
    }
    void helpAndVersion()
    {
        QFETCH(QString, argument);
        QFETCH(QByteArray, printed);
        QProcess process;
        process.start(program, {argument});
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitCode(), 0);
        QVERIFY(process.readAllStandardOutput().contains(printed));
    }

    // A profile whose protected store was sealed with a key that is not at hand (no key file,
    // none in the keychain): the start stops on the splash and says so, rather than signing
    // out and writing over the stored values with a new key.
    void storeWithoutItsKeyStopsTheStart()
    {
        QTemporaryDir profile;
        const QString database = QDir(profile.path()).filePath(QStringLiteral("protected.sqlite"));
        // A check value and a row that no key at hand opens.
        QVERIFY(runSql(database,
                       {QStringLiteral("CREATE TABLE entries (key TEXT PRIMARY KEY NOT NULL, nonce BLOB NOT NULL, "
                                       "ciphertext BLOB NOT NULL, tag BLOB NOT NULL)"),
                        QStringLiteral("CREATE TABLE seal (id INTEGER PRIMARY KEY CHECK (id = 1), nonce BLOB NOT NULL, "
                                       "ciphertext BLOB NOT NULL, tag BLOB NOT NULL)"),
                        QStringLiteral("INSERT INTO seal (id, nonce, ciphertext, tag) VALUES (1, ?, ?, ?)"),
                        QStringLiteral("INSERT INTO entries (key, nonce, ciphertext, tag) VALUES ('refreshToken', ?, ?, ?)")},
                       {randomBytes(12), randomBytes(26), randomBytes(16), randomBytes(12), randomBytes(40), randomBytes(16)}));
        const QStringList selectRow{QStringLiteral("SELECT nonce, ciphertext, tag FROM entries")};
        const auto stored = runSql(database, selectRow);
        // Without this check two failed reads, both without a value, would compare as equal at the
        // end and hide a broken test.
        QVERIFY(stored && stored->size() == 3);

        QProcess process;
        process.start(program, {QStringLiteral("--trace-ui"), QStringLiteral("--profile"), profile.path()});
        QVERIFY(process.waitForStarted());
        QStringList seen;
        QVERIFY2(waitForLine(process, seen, QStringLiteral("start stopped"), 60000), qPrintable(seen.join('|')));
        QVERIFY(!seen.contains(QStringLiteral("screen AuthPage")));

        XConnection x;
        QVERIFY(x.screen);
        xcb_window_t window = 0;
        QTRY_VERIFY_WITH_TIMEOUT((window = x.find("Kestalunid")) != 0, 10000);
        x.requestClose(window);
        QVERIFY(process.waitForFinished(20000));
        QVERIFY2(process.exitCode() == 0, process.readAllStandardError().right(4000).constData());
        // Picks up what was printed between the stop and the exit, so that the next check covers
        // the whole run.
        while (process.canReadLine())
            seen << QString::fromUtf8(process.readLine()).trimmed();
        QVERIFY(!seen.contains(QStringLiteral("screen AuthPage")));
        // Compared after the exit, when the program can no longer write. A deleted row would give
        // an empty list and a resealed one other bytes, so equality shows the stored values were
        // left alone.
        QCOMPARE(runSql(database, selectRow), stored);
        // A key file here would mean that the program had made itself a new key.
        QVERIFY(!QFile::exists(QDir(profile.path()).filePath(QStringLiteral("protected.key"))));
    }

    void missingOrDamagedDataFolderExitsOne_data()
    {
        QTest::addColumn<QString>("qmldir");
        QTest::newRow("missing") << QString();
        // Names a plugin and a QML file that the folder does not contain.
        QTest::newRow("damaged") << QStringLiteral("module Kestalunid\nplugin missing_plugin\nMain 1.0 Nothing.qml\n");
    }
    void missingOrDamagedDataFolderExitsOne()
    {
        QFETCH(QString, qmldir);
        QTemporaryDir dir;
        // Running a copy from an otherwise empty folder lets the test decide what data lies beside
        // the executable, without touching the built one.
        const QString copy = QDir(dir.path()).filePath(QStringLiteral("kestalunid"));
        QVERIFY(QFile::copy(program, copy));
        QFile::setPermissions(copy, QFile::permissions(program));
        // The null string of the "missing" row means that no data folder is made at all.
        if (!qmldir.isNull()) {
            QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("data/Kestalunid")));
            QFile file(QDir(dir.path()).filePath(QStringLiteral("data/Kestalunid/qmldir")));
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The file is closed at the end of this block, so the text is on disk before the
            // program starts.
            file.write(qmldir.toUtf8());
        }
        QTemporaryDir profile;
        QProcess process;
        process.start(copy, {QStringLiteral("--profile"), profile.path()});
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitCode(), 1);
        const QList<QByteArray> lines = process.readAllStandardError().trimmed().split('\n');
        // Keeps just the program's own lines, each ended by one line break, so counting the breaks
        // counts the messages. Qt's own output may vary and is left out.
        QByteArray ours;
        for (const QByteArray &line : lines)
            if (line.startsWith("kestalunid:"))
                ours += line + '\n';
        QCOMPARE(ours.count('\n'), 1);
        QVERIFY2(ours.contains("data"), ours.constData());
    }

    // A plain http address is enough to refuse the start, and the code 2 tells a bad command line
    // from the failed start above, which gives 1.
    void badOptionExitsTwo()
    {
        QProcess process;
        process.start(program, {QStringLiteral("--api-base"), QStringLiteral("http://insecure.example/api/v1")});
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitCode(), 2);
    }
};

// The test process needs no GUI application of its own: the windows belong to the child process,
// and the X server is reached through xcb.
QTEST_GUILESS_MAIN(TestProgramWindow)
#include "test_program_window.moc"
