#include "sealed_sqlite_store.h"
#include "../crypto/aes_gcm.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace kestalunid {

namespace {
QByteArray associatedData(const QString &key)
{
    return QByteArrayLiteral("kestalunid:store:v1:") + key.toUtf8();
}
} // namespace

SealedSqliteStore::SealedSqliteStore(QString databaseFile, MasterKeySource keySource)
    : m_databaseFile(std::move(databaseFile)),
      m_connectionName(QStringLiteral("secure-store-") + QUuid::createUuid().toString(QUuid::WithoutBraces)),
      m_keySource(std::move(keySource))
{
}

SealedSqliteStore::~SealedSqliteStore()
{
    crypto::wipe(m_masterKey);
    if (QSqlDatabase::contains(m_connectionName)) {
        QSqlDatabase::database(m_connectionName, false).close();
        QSqlDatabase::removeDatabase(m_connectionName);
    }
}

void SealedSqliteStore::fail(const QString &operation) const
{
    throw StoreError(QStringLiteral("Защищённое хранилище недоступно (%1).").arg(operation));
}

QCoro::Task<void> SealedSqliteStore::ensureOpen()
{
    if (m_open)
        co_return;
    QByteArray key = co_await m_keySource.obtain();
    if (m_open) { // another caller finished opening while this one waited for the key
        crypto::wipe(key);
        co_return;
    }
    QDir().mkpath(QFileInfo(m_databaseFile).absolutePath());
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    db.setDatabaseName(m_databaseFile);
    if (!db.open())
        fail(QStringLiteral("открытие"));
    QFile::setPermissions(m_databaseFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QSqlQuery query(db);
    const bool ready = query.exec(QStringLiteral("PRAGMA journal_mode=WAL"))
        && query.exec(QStringLiteral("PRAGMA synchronous=FULL"))
        && query.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS entries (key TEXT PRIMARY KEY NOT NULL, "
                                     "nonce BLOB NOT NULL, ciphertext BLOB NOT NULL, tag BLOB NOT NULL)"));
    if (!ready)
        fail(QStringLiteral("подготовка"));
    m_masterKey = key;
    crypto::wipe(key);
    m_open = true;
}

std::optional<QString> SealedSqliteStore::open(const QString &key, const QByteArray &nonce,
                                               const QByteArray &ciphertext, const QByteArray &tag) const
{
    if (nonce.size() != crypto::kGcmNonceBytes)
        return std::nullopt;
    auto plain = crypto::openAesGcm(m_masterKey, nonce, ciphertext, tag, associatedData(key));
    if (!plain)
        return std::nullopt; // sealed under a lost key or damaged: unreadable, like absent
    QString value = QString::fromUtf8(*plain);
    crypto::wipe(*plain);
    return value;
}

QCoro::Task<std::optional<QString>> SealedSqliteStore::read(QString key)
{
    co_await ensureOpen();
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    query.prepare(QStringLiteral("SELECT nonce, ciphertext, tag FROM entries WHERE key = ?"));
    query.addBindValue(key);
    if (!query.exec())
        fail(QStringLiteral("чтение"));
    if (!query.next())
        co_return std::nullopt;
    co_return open(key, query.value(0).toByteArray(), query.value(1).toByteArray(), query.value(2).toByteArray());
}

QCoro::Task<void> SealedSqliteStore::write(QString key, QString value)
{
    co_await ensureOpen();
    const QByteArray nonce = crypto::randomBytes(crypto::kGcmNonceBytes);
    QByteArray plain = value.toUtf8();
    const crypto::Sealed sealed = crypto::sealAesGcm(m_masterKey, nonce, plain, associatedData(key));
    crypto::wipe(plain);
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    query.prepare(QStringLiteral("INSERT OR REPLACE INTO entries (key, nonce, ciphertext, tag) VALUES (?, ?, ?, ?)"));
    query.addBindValue(key);
    query.addBindValue(nonce);
    query.addBindValue(sealed.ciphertext);
    query.addBindValue(sealed.tag);
    if (!query.exec())
        fail(QStringLiteral("запись"));
}

QCoro::Task<void> SealedSqliteStore::remove(QString key)
{
    co_await ensureOpen();
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    query.prepare(QStringLiteral("DELETE FROM entries WHERE key = ?"));
    query.addBindValue(key);
    if (!query.exec())
        fail(QStringLiteral("удаление"));
}

QCoro::Task<QMap<QString, QString>> SealedSqliteStore::readAll()
{
    co_await ensureOpen();
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    if (!query.exec(QStringLiteral("SELECT key, nonce, ciphertext, tag FROM entries")))
        fail(QStringLiteral("чтение"));
    QMap<QString, QString> entries;
    while (query.next()) {
        const QString key = query.value(0).toString();
        if (auto value = open(key, query.value(1).toByteArray(), query.value(2).toByteArray(), query.value(3).toByteArray()))
            entries.insert(key, *value);
    }
    co_return entries;
}

} // namespace kestalunid
