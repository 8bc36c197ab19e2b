// The protected store where no keychain service answers (this test runs without a session
// bus): the master key lives in a file only the user can read, and stays usable.

#include "platform/stores/sealed_sqlite_store.h"
#include "support/test_runtime.h"

#include <QRegularExpression>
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

} // namespace

class TestStoreFallback : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Without a keychain service the key lives in an owner-only file, and stays usable.
    void keyFileFallbackWithoutKeychain()
    {
        QTemporaryDir dir;
        const QString profile = QUuid::createUuid().toString(QUuid::WithoutBraces);
        {
            auto store = openStore(dir, profile);
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("key file readable only by this user")));
            await(store->write(QStringLiteral("k"), QStringLiteral("v")));
        }
        const QFileInfo keyFile(dir.filePath(QStringLiteral("protected.key")));
        QVERIFY(keyFile.exists());
        QCOMPARE(keyFile.size(), 32);
        QCOMPARE(keyFile.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup
                                          | QFileDevice::WriteOther),
                 QFileDevice::Permissions());
        auto reopened = openStore(dir, profile);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("key file readable only by this user")));
        QCOMPARE(await(reopened->read(QStringLiteral("k"))), std::optional<QString>(QStringLiteral("v")));
    }

};

QTEST_GUILESS_MAIN(TestStoreFallback)
#include "test_store_fallback.moc"
