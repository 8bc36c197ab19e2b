// The protected store on a real keyring and SQLite, its key-file fallback, and preferences.

#include "platform/crypto/aes_gcm.h"
#include "platform/stores/sealed_sqlite_store.h"
#include "platform/stores/settings_preferences.h"
#include "support/test_runtime.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

using namespace kestalunid;
using namespace kestalunid::testing;

namespace {

// Writes values through sealed stores in a temporary folder, opens the same files again as a later
// start would, and checks the values, the raw bytes and the key file. The folder decides which
// database is met and the profile id which key is looked up, so a new id on an old folder plays a
// stranger. Blocks around a store end one run before the next begins. Other helpers change the
// database from beside the store or make keychain reads fail a set number of times. The
// preferences are tested apart from this, on a file of their own.
std::unique_ptr<SealedSqliteStore> openStore(const QTemporaryDir &dir, const QString &profileId)
{
    return std::make_unique<SealedSqliteStore>(dir.filePath(QStringLiteral("protected.sqlite")),
                                               MasterKeySource(profileId, dir.filePath(QStringLiteral("protected.key"))));
}

// A file that cannot be opened gives an empty array, so a key file that does not exist compares
// equal to "no bytes".
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The real keychain, except that the next `failures` reads end with `outcome`.
struct KeychainFault {
    // Counts down with each failed read. A number far above the retries of one start, such as 100,
    // keeps the keychain failing until a test sets it back to 0.
    int failures = 0;
    KeychainRead::Outcome outcome = KeychainRead::Outcome::Failed;
    // Counts all calls, the failed ones and those passed on to the real keychain.
    int reads = 0;
};

// The name is taken by value because a coroutine keeps its value parameters across suspension,
// while a reference could outlive its string. The fault is a reference on purpose, so the test
// sees the counts; it must live until the read has ended.
QCoro::Task<KeychainRead> readWithFault(KeychainFault &fault, QString name, std::chrono::milliseconds limit)
{
    ++fault.reads;
    if (fault.failures > 0) {
        // A planned failure is used up without asking the real keychain, so it comes at once, even
        // when the outcome is a time-out.
        --fault.failures;
        co_return KeychainRead{fault.outcome, {}};
    }
    co_return co_await MasterKeySource::readSystemKeychain(std::move(name), limit);
}

// Runs one statement on the store's database beside the store; returns the first column of
// the first row.
QVariant sqlValue(const QTemporaryDir &dir, const QString &statement)
{
    // Declared outside the inner block so that it survives the connection. A statement without a
    // row, such as DROP TABLE, or one that fails leaves it invalid, and toInt then gives 0.
    QVariant value;
    {
        // A connection name of its own keeps this apart from other connections in the process.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("beside"));
        db.setDatabaseName(dir.filePath(QStringLiteral("protected.sqlite")));
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec(statement) && query.next())
                value = query.value(0);
        }
        db.close();
    }
    // The database and query objects must be gone before the connection is removed, which is why
    // they live in the block above; Qt warns about a connection still in use otherwise.
    QSqlDatabase::removeDatabase(QStringLiteral("beside"));
    return value;
}

std::unique_ptr<SealedSqliteStore> openStoreWithFault(const QTemporaryDir &dir, const QString &profileId, KeychainFault &fault)
{
    // The lambda only forwards and is no coroutine itself. A coroutine lambda would reach its
    // captures through the closure object after each suspension, and that object might be gone by
    // then. The captured fault must outlive the store.
    KeychainReader reader = [&fault](QString name, std::chrono::milliseconds limit) {
        return readWithFault(fault, std::move(name), limit);
    };
    // The limit of 8 seconds is written out because the reader is the argument after it.
    return std::make_unique<SealedSqliteStore>(
        dir.filePath(QStringLiteral("protected.sqlite")),
        MasterKeySource(profileId, dir.filePath(QStringLiteral("protected.key")), std::chrono::seconds(8), std::move(reader)));
}

} // namespace

// Each test that opens a store takes a new folder and a random profile id, so keys left in the
// keychain by one test cannot open the store of another.
class TestStores : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aesGcmRejectsEveryChange()
    {
        // 32 bytes make an AES-256 key, and 12 bytes are the usual nonce length for GCM.
        const QByteArray key = crypto::randomBytes(32);
        const QByteArray nonce = crypto::randomBytes(12);
        const auto sealed = crypto::sealAesGcm(key, nonce, "secret text", "label");
        QCOMPARE(crypto::openAesGcm(key, nonce, sealed.ciphertext, sealed.tag, "label"), std::optional<QByteArray>("secret text"));
        // The label is authenticated but is not part of the ciphertext, so a different label alone
        // must make opening fail.
        QVERIFY(!crypto::openAesGcm(key, nonce, sealed.ciphertext, sealed.tag, "other"));
        QByteArray flipped = sealed.ciphertext;
        // Flips the lowest bit of the first byte, the smallest change possible. The XOR yields an
        // int, hence the cast back to char.
        flipped[0] = char(flipped[0] ^ 1);
        QVERIFY(!crypto::openAesGcm(key, nonce, flipped, sealed.tag, "label"));
        QVERIFY(!crypto::openAesGcm(crypto::randomBytes(32), nonce, sealed.ciphertext, sealed.tag, "label"));
    }

    // Runs inside the test command's D-Bus session with an unlocked gnome-keyring.
    void roundTripSealedAtRestAndAcrossRestart()
    {
        QTemporaryDir dir;
        const QString profile = QUuid::createUuid().toString(QUuid::WithoutBraces);
        // The Ω takes two bytes in UTF-8, so a store that kept only Latin characters would not
        // give this text back.
        const QString secret = QStringLiteral("refresh-token-Ωmega-1234567890");
        {
            auto store = openStore(dir, profile);
            await(store->write(QStringLiteral("refreshToken"), secret));
            await(store->write(QStringLiteral("messenger.draft.u1.c1"), QStringLiteral("черновик")));
            // A second write to the same key replaces the value; after reopening, the newer text
            // is expected.
            await(store->write(QStringLiteral("messenger.draft.u1.c1"), QStringLiteral("черновик 2")));
            await(store->write(QStringLiteral("empty"), QString()));
            QCOMPARE(await(store->read(QStringLiteral("refreshToken"))), std::optional<QString>(secret));
            QCOMPARE(await(store->read(QStringLiteral("missing"))), std::optional<QString>());
            // An empty value is a stored value and differs from a missing key, which gives an
            // empty optional in the line before.
            QCOMPARE(await(store->read(QStringLiteral("empty"))), std::optional<QString>(QString()));
            await(store->remove(QStringLiteral("empty")));
            // Removing a key that was never written is accepted silently.
            await(store->remove(QStringLiteral("never-there")));
            // The keys of a QMap are sorted, so the expected list is in that order and not in the
            // order of writing.
            QCOMPARE(await(store->readAll()).keys(),
                     (QList<QString>{QStringLiteral("messenger.draft.u1.c1"), QStringLiteral("refreshToken")}));
        }
        // Looks at each file in the folder and not just the database, because SQLite may also
        // leave journal files that hold page contents. The shorter draft text is part of both
        // drafts, so one search covers the two.
        for (const QString &file : QDir(dir.path()).entryList(QDir::Files)) {
            const QByteArray bytes = fileBytes(dir.filePath(file));
            QVERIFY2(!bytes.contains(secret.toUtf8()), qPrintable(file));
            QVERIFY2(!bytes.contains(QStringLiteral("черновик").toUtf8()), qPrintable(file));
        }
        auto reopened = openStore(dir, profile);
        QCOMPARE(await(reopened->read(QStringLiteral("messenger.draft.u1.c1"))), std::optional<QString>(QStringLiteral("черновик 2")));
        QCOMPARE(await(reopened->read(QStringLiteral("refreshToken"))), std::optional<QString>(secret));
    }

    // A prefixed read gives exactly the keys that start with the prefix, compared as text:
    // "%" and "_" in a key or a prefix are plain characters, and a longer or shorter key that
    // only looks alike stays out.
    void prefixedReadTakesOnlyThePrefix()
    {
        QTemporaryDir dir;
        auto store = openStore(dir, QUuid::createUuid().toString(QUuid::WithoutBraces));
        // Near misses are placed beside each match. As a LIKE pattern, "pre_fix." would also take
        // "preXfix.b" and "pre%fix.a", and without its final dot "messenger.draft.u1" would also
        // take the u12 key.
        const QStringList keys{QStringLiteral("messenger.draft.u1.c1"), QStringLiteral("messenger.draft.u1.c2"),
                               QStringLiteral("messenger.draft.u12.c1"), QStringLiteral("messenger.draft.u1"),
                               QStringLiteral("messenger.draftXu1.c3"), QStringLiteral("messenger.cache.u1"),
                               QStringLiteral("pre%fix.a"), QStringLiteral("preXfix.b"), QStringLiteral("pre_fix.c"),
                               QStringLiteral("черновик.я"), QStringLiteral("черновик")};
        // The value is derived from the key, so a value returned under the wrong key shows up
        // below.
        for (const QString &key : keys)
            await(store->write(key, key + QStringLiteral("=value")));
        const struct {
            QString prefix;
            QStringList expected;
        } cases[] = {
            {QStringLiteral("messenger.draft.u1."), {QStringLiteral("messenger.draft.u1.c1"), QStringLiteral("messenger.draft.u1.c2")}},
            {QStringLiteral("pre%fix."), {QStringLiteral("pre%fix.a")}},
            {QStringLiteral("pre_fix."), {QStringLiteral("pre_fix.c")}},
            {QStringLiteral("черновик."), {QStringLiteral("черновик.я")}},
            {QStringLiteral("nothing."), {}},
        };
        for (const auto &row : cases) {
            const QMap<QString, QString> read = await(store->readPrefixed(row.prefix));
            QCOMPARE(read.keys(), row.expected);
            for (auto it = read.cbegin(); it != read.cend(); ++it)
                QCOMPARE(it.value(), it.key() + QStringLiteral("=value"));
        }
        // Every key starts with the empty prefix, so all 11 come back.
        QCOMPARE(await(store->readPrefixed(QString())).size(), keys.size());
    }

    // The keychain holds the store's key, but reads fail during one start. A read that fails
    // once is repeated; a start whose every read fails opens nothing, writes nothing and says
    // so; the next attempt, with the keychain answering again, opens the old rows. The key
    // file is never made, and one that lies there (sealing nothing) is never used.
    void failingKeychainNeverSwitchesTheKey_data()
    {
        QTest::addColumn<int>("failures");
        QTest::addColumn<KeychainRead::Outcome>("outcome");
        QTest::addColumn<bool>("strayKeyFile");
        QTest::addColumn<bool>("opensAtOnce");
        // The first read fails and the repeated one succeeds within the same start, so the caller
        // notices nothing.
        QTest::newRow("fails once") << 1 << KeychainRead::Outcome::Failed << false << true;
        QTest::newRow("fails the whole start") << 100 << KeychainRead::Outcome::Failed << false << false;
        QTest::newRow("times out") << 100 << KeychainRead::Outcome::TimedOut << false << false;
        // Here a file of the right length is at hand, and taking it would seal new rows under a
        // key that does not fit the old ones.
        QTest::newRow("fails, a stray key file lies there") << 100 << KeychainRead::Outcome::Failed << true << false;
    }
    void failingKeychainNeverSwitchesTheKey()
    {
        QFETCH(int, failures);
        QFETCH(KeychainRead::Outcome, outcome);
        QFETCH(bool, strayKeyFile);
        QFETCH(bool, opensAtOnce);
        QTemporaryDir dir;
        const QString profile = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QString keyFile = dir.filePath(QStringLiteral("protected.key"));
        {
            auto store = openStore(dir, profile);
            await(store->write(QStringLiteral("refreshToken"), QStringLiteral("token-1")));
            await(store->write(QStringLiteral("messenger.draft.u1.c1"), QStringLiteral("черновик")));
        }
        // Makes sure of the starting point: were the key in a file already, keychain failures
        // would test nothing.
        QVERIFY(!QFileInfo::exists(keyFile)); // the keychain holds the key
        // Random bytes of the proper key length, so the file cannot be turned down for its size.
        const QByteArray stray = strayKeyFile ? crypto::randomBytes(crypto::kAesKeyBytes) : QByteArray();
        if (strayKeyFile) {
            QFile file(keyFile);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(stray);
        }

        // Declared outside the block because the store's reader refers to it, and because its
        // count is checked after the store is gone.
        KeychainFault fault{failures, outcome};
        {
            auto store = openStoreWithFault(dir, profile, fault);
            if (!opensAtOnce) {
                QVERIFY_THROWS_EXCEPTION(StoreError, await(store->read(QStringLiteral("refreshToken"))));
                // "token-2" must leave no trace: the read further down still expects "token-1".
                QVERIFY_THROWS_EXCEPTION(StoreError, await(store->write(QStringLiteral("refreshToken"), QStringLiteral("token-2"))));
                QVERIFY_THROWS_EXCEPTION(StoreError, await(store->readAll()));
                // The same store object has to recover. A failed attempt may not be remembered as
                // final, or the user would have to restart.
                fault.failures = 0; // the keychain answers again
            }
            QCOMPARE(await(store->read(QStringLiteral("refreshToken"))), std::optional<QString>(QStringLiteral("token-1")));
            QCOMPARE(await(store->readAll()).keys(),
                     (QList<QString>{QStringLiteral("messenger.draft.u1.c1"), QStringLiteral("refreshToken")}));
            // Written after the recovery and read back by an ordinary start below, which shows
            // that this row was sealed with the old key.
            await(store->write(QStringLiteral("refreshToken"), QStringLiteral("token-3")));
        }
        // Holds for the mildest row too: one failed read and one good one make 2.
        QVERIFY(fault.reads > 1);
        // Covers both cases at once: the stray file is unchanged, or, where stray is empty, no key
        // was written.
        QCOMPARE(fileBytes(keyFile), stray);

        // The next ordinary start reads what the run above wrote.
        auto reopened = openStore(dir, profile);
        QCOMPARE(await(reopened->read(QStringLiteral("refreshToken"))), std::optional<QString>(QStringLiteral("token-3")));
        QCOMPARE(await(reopened->read(QStringLiteral("messenger.draft.u1.c1"))), std::optional<QString>(QStringLiteral("черновик")));
    }

    // A row moved under another key, or sealed under another master key, does not open.
    void foreignRowsDoNotOpen()
    {
        QTemporaryDir dir;
        const QString profile = QUuid::createUuid().toString(QUuid::WithoutBraces);
        {
            auto store = openStore(dir, profile);
            await(store->write(QStringLiteral("a"), QStringLiteral("value of a")));
        }
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("tamper"));
            db.setDatabaseName(dir.filePath(QStringLiteral("protected.sqlite")));
            QVERIFY(db.open());
            QSqlQuery query(db);
            // Copies the sealed bytes of 'a' unchanged under the name 'b'. The nonce, ciphertext
            // and tag still fit each other, so what keeps 'b' from opening is the name it now
            // stands under.
            QVERIFY(query.exec(QStringLiteral("INSERT INTO entries SELECT 'b', nonce, ciphertext, tag FROM entries WHERE key = 'a'")));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("tamper"));
        auto store = openStore(dir, profile);
        // A row that does not open is treated as missing and raises no error, and readAll leaves
        // it out without losing 'a'.
        QCOMPARE(await(store->read(QStringLiteral("b"))), std::optional<QString>());
        QCOMPARE(await(store->readAll()).keys(), QList<QString>{QStringLiteral("a")});

        // A store opened where its key is not at hand refuses to read or write.
        auto otherProfile = openStore(dir, QUuid::createUuid().toString(QUuid::WithoutBraces));
        // A wrong key for the whole store is a different matter from one bad row: it throws.
        // Answering "missing" would invite the caller to write new values over rows it cannot
        // read.
        QVERIFY_THROWS_EXCEPTION(StoreKeyError, await(otherProfile->read(QStringLiteral("a"))));
        QVERIFY_THROWS_EXCEPTION(StoreKeyError, await(otherProfile->write(QStringLiteral("a"), QStringLiteral("x"))));
        // The first store is still open and finds its value untouched by the refused write.
        QCOMPARE(await(store->read(QStringLiteral("a"))), std::optional<QString>(QStringLiteral("value of a")));
    }

    // A store written before check values existed is taken over by the key that opens its
    // rows; a key that opens none of them is refused and the store stays as it was.
    void storeWithoutCheckValueIsTakenOverOnlyByItsKey()
    {
        QTemporaryDir dir;
        const QString profile = QUuid::createUuid().toString(QUuid::WithoutBraces);
        {
            auto store = openStore(dir, profile);
            await(store->write(QStringLiteral("refreshToken"), QStringLiteral("token-1")));
        }
        // The first write also left one check value in the seal table, which later starts can test
        // their key against.
        QCOMPARE(sqlValue(dir, QStringLiteral("SELECT count(*) FROM seal")).toInt(), 1);
        sqlValue(dir, QStringLiteral("DROP TABLE seal")); // as such a store was written

        {
            auto stranger = openStore(dir, QUuid::createUuid().toString(QUuid::WithoutBraces));
            QVERIFY_THROWS_EXCEPTION(StoreKeyError, await(stranger->read(QStringLiteral("refreshToken"))));
        }
        // Zero stands for an empty table as well as for none at all, since a failed count gives an
        // invalid value. Either way the stranger has left no check value of its own.
        QCOMPARE(sqlValue(dir, QStringLiteral("SELECT count(*) FROM seal")).toInt(), 0);
        // The refused key must not lead to a new key file either.
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("protected.key"))));

        auto store = openStore(dir, profile);
        QCOMPARE(await(store->read(QStringLiteral("refreshToken"))), std::optional<QString>(QStringLiteral("token-1")));
        // The read alone was enough to put the check value back, so the next start need not try
        // the rows.
        QCOMPARE(sqlValue(dir, QStringLiteral("SELECT count(*) FROM seal")).toInt(), 1);
    }

    void preferencesKeepTextsAndFlags()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("preferences.ini"));
        // Quotes, commas and brackets have a meaning of their own in an INI file, so this text
        // checks that they are escaped and come back as one string and not as a list.
        const QString appearance = QStringLiteral(R"({"themeMode":"dark","accent":4280953838,"list":[1,2]})");
        {
            SettingsPreferences prefs(file);
            prefs.setText(QStringLiteral("appearance"), appearance);
            prefs.setFlag(QStringLiteral("kilm.enabled"), true);
            prefs.setText(QStringLiteral("messenger.draft.u1.c1"), QStringLiteral("текст, с запятой"));
        }
        // The first object is gone by now, so these values come from the file and not from its
        // memory.
        SettingsPreferences prefs(file);
        QCOMPARE(prefs.text(QStringLiteral("appearance")), std::optional<QString>(appearance));
        QCOMPARE(prefs.flag(QStringLiteral("kilm.enabled")), std::optional<bool>(true));
        QCOMPARE(prefs.text(QStringLiteral("messenger.draft.u1.c1")), std::optional<QString>(QStringLiteral("текст, с запятой")));
        // A text that is no flag gives no value, not false, so a caller can still apply its own
        // default.
        QCOMPARE(prefs.flag(QStringLiteral("appearance")), std::optional<bool>());
        QVERIFY(prefs.keys().contains(QStringLiteral("kilm.enabled")));
        prefs.remove(QStringLiteral("kilm.enabled"));
        // After removal the flag is absent again, which is not the same as being switched off.
        QCOMPARE(prefs.flag(QStringLiteral("kilm.enabled")), std::optional<bool>());
    }
};

QTEST_GUILESS_MAIN(TestStores)
#include "test_stores.moc"
