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

std::unique_ptr<SealedSqliteStore> openStore(const QTemporaryDir &dir, const QString &profileId)
{
    return std::make_unique<SealedSqliteStore>(dir.filePath(QStringLiteral("protected.sqlite")),
                                               MasterKeySource(profileId, dir.filePath(QStringLiteral("protected.key"))));
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestStores : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aesGcmRejectsEveryChange()
    {
        const QByteArray key = crypto::randomBytes(32);
        const QByteArray nonce = crypto::randomBytes(12);
        const auto sealed = crypto::sealAesGcm(key, nonce, "secret text", "label");
        QCOMPARE(crypto::openAesGcm(key, nonce, sealed.ciphertext, sealed.tag, "label"), std::optional<QByteArray>("secret text"));
        QVERIFY(!crypto::openAesGcm(key, nonce, sealed.ciphertext, sealed.tag, "other"));
        QByteArray flipped = sealed.ciphertext;
        flipped[0] = char(flipped[0] ^ 1);
        QVERIFY(!crypto::openAesGcm(key, nonce, flipped, sealed.tag, "label"));
        QVERIFY(!crypto::openAesGcm(crypto::randomBytes(32), nonce, sealed.ciphertext, sealed.tag, "label"));
    }

    // Runs inside the test command's D-Bus session with an unlocked gnome-keyring.
    void roundTripSealedAtRestAndAcrossRestart()
    {
        QTemporaryDir dir;
        const QString profile = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QString secret = QStringLiteral("refresh-token-Ωmega-1234567890");
        {
            auto store = openStore(dir, profile);
            await(store->write(QStringLiteral("refreshToken"), secret));
            await(store->write(QStringLiteral("messenger.draft.u1.c1"), QStringLiteral("черновик")));
            await(store->write(QStringLiteral("messenger.draft.u1.c1"), QStringLiteral("черновик 2")));
            await(store->write(QStringLiteral("empty"), QString()));
            QCOMPARE(await(store->read(QStringLiteral("refreshToken"))), std::optional<QString>(secret));
            QCOMPARE(await(store->read(QStringLiteral("missing"))), std::optional<QString>());
            QCOMPARE(await(store->read(QStringLiteral("empty"))), std::optional<QString>(QString()));
            await(store->remove(QStringLiteral("empty")));
            await(store->remove(QStringLiteral("never-there")));
            QCOMPARE(await(store->readAll()).keys(),
                     (QList<QString>{QStringLiteral("messenger.draft.u1.c1"), QStringLiteral("refreshToken")}));
        }
        for (const QString &file : QDir(dir.path()).entryList(QDir::Files)) {
            const QByteArray bytes = fileBytes(dir.filePath(file));
            QVERIFY2(!bytes.contains(secret.toUtf8()), qPrintable(file));
            QVERIFY2(!bytes.contains(QStringLiteral("черновик").toUtf8()), qPrintable(file));
        }
        auto reopened = openStore(dir, profile);
        QCOMPARE(await(reopened->read(QStringLiteral("messenger.draft.u1.c1"))), std::optional<QString>(QStringLiteral("черновик 2")));
        QCOMPARE(await(reopened->read(QStringLiteral("refreshToken"))), std::optional<QString>(secret));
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
            QVERIFY(query.exec(QStringLiteral("INSERT INTO entries SELECT 'b', nonce, ciphertext, tag FROM entries WHERE key = 'a'")));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("tamper"));
        auto store = openStore(dir, profile);
        QCOMPARE(await(store->read(QStringLiteral("b"))), std::optional<QString>());
        QCOMPARE(await(store->readAll()).keys(), QList<QString>{QStringLiteral("a")});

        auto otherProfile = openStore(dir, QUuid::createUuid().toString(QUuid::WithoutBraces));
        QCOMPARE(await(otherProfile->read(QStringLiteral("a"))), std::optional<QString>());
    }

    void preferencesKeepTextsAndFlags()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("preferences.ini"));
        const QString appearance = QStringLiteral(R"({"themeMode":"dark","accent":4280953838,"list":[1,2]})");
        {
            SettingsPreferences prefs(file);
            prefs.setText(QStringLiteral("appearance"), appearance);
            prefs.setFlag(QStringLiteral("kilm.enabled"), true);
            prefs.setText(QStringLiteral("messenger.draft.u1.c1"), QStringLiteral("текст, с запятой"));
        }
        SettingsPreferences prefs(file);
        QCOMPARE(prefs.text(QStringLiteral("appearance")), std::optional<QString>(appearance));
        QCOMPARE(prefs.flag(QStringLiteral("kilm.enabled")), std::optional<bool>(true));
        QCOMPARE(prefs.text(QStringLiteral("messenger.draft.u1.c1")), std::optional<QString>(QStringLiteral("текст, с запятой")));
        QCOMPARE(prefs.flag(QStringLiteral("appearance")), std::optional<bool>());
        QVERIFY(prefs.keys().contains(QStringLiteral("kilm.enabled")));
        prefs.remove(QStringLiteral("kilm.enabled"));
        QCOMPARE(prefs.flag(QStringLiteral("kilm.enabled")), std::optional<bool>());
    }
};

QTEST_GUILESS_MAIN(TestStores)
#include "test_stores.moc"
