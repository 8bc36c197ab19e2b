// The protected store when the session bus accepts connections but never answers: the
// keychain counts as failed after its time limit, so a new store is made with an owner-only
// key file, and later starts keep using that file.

#include "platform/stores/sealed_sqlite_store.h"
#include "support/test_runtime.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace kestalunid;
using namespace kestalunid::testing;
using namespace std::chrono_literals;

class TestStoreSilentKeychain : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QLocalServer m_silentBus;
    QList<QLocalSocket *> m_held;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Accepts every connection and keeps it open without a word.
        connect(&m_silentBus, &QLocalServer::newConnection, this, [this] {
            while (QLocalSocket *socket = m_silentBus.nextPendingConnection())
                m_held.append(socket);
        });
        QVERIFY(m_silentBus.listen(m_dir.filePath(QStringLiteral("bus"))));
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + m_dir.filePath(QStringLiteral("bus")).toUtf8());
    }

    void silentKeychainFallsBackToKeyFile()
    {
        const QString keyFile = m_dir.filePath(QStringLiteral("protected.key"));
        const auto open = [&] {
            return std::make_unique<SealedSqliteStore>(m_dir.filePath(QStringLiteral("protected.sqlite")),
                                                       MasterKeySource(QStringLiteral("silent"), keyFile, 400ms));
        };
        {
            auto store = open();
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("did not answer in time")));
            await(store->write(QStringLiteral("draft"), QStringLiteral("привет")));
        }
        QCOMPARE(QFileInfo(keyFile).size(), 32);
        QVERIFY(!m_held.isEmpty()); // the keychain really went to the silent bus

        // The next start opens the values with the same file, which sealed the store: it need
        // not wait for the silent bus.
        auto reopened = open();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("sealed with a key file readable only by this user")));
        QCOMPARE(await(reopened->read(QStringLiteral("draft"))), std::optional<QString>(QStringLiteral("привет")));
    }
};

QTEST_GUILESS_MAIN(TestStoreSilentKeychain)
#include "test_store_silent_keychain.moc"
