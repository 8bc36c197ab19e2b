/*
 * Keeps string entries in an SQLite table where each value is sealed with AES-GCM and the entry
 * names stay readable. Each operation first awaits ensureOpen, which opens the database, obtains
 * the key and only then lets work through. SQL and cipher work run on one worker pool, which owns
 * the connection, while the coroutines wait for the result. Rows that do not open are treated as
 * absent, whereas SQL errors are thrown as StoreError.
 */
#include "sealed_sqlite_store.h"
#include "../crypto/aes_gcm.h"
#include "worker_pool.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace kestalunid {

namespace {

// Sealing and opening must both use this label: a ciphertext copied to a row with a different
// label no longer authenticates.
QByteArray associatedData(const QString &key)
{
    return StoreSeal::rowLabel(key);
}

// Rows a key must open to be taken for the key of a store without a check value: the
// smallest ones are enough.
constexpr int kSampleRows = 16;

} // namespace

// Qt keeps connection names in one table for the whole process, so the random part stops two
// stores from replacing each other's connection.
SealedSqliteStore::SealedSqliteStore(QString databaseFile, MasterKeySource keySource)
    : m_databaseFile(std::move(databaseFile)),
      m_connectionName(QStringLiteral("secure-store-") + QUuid::createUuid().toString(QUuid::WithoutBraces)),
      m_keySource(std::move(keySource))
{
    makeSerialPool(m_worker);
}

SealedSqliteStore::~SealedSqliteStore()
{
    // The connection belongs to the worker thread: it is closed there, after the work
    // already given.
    const QString name = m_connectionName;
    submitTo(m_worker, [name] {
        if (QSqlDatabase::contains(name)) {
            // The temporary handle is gone by the end of this statement; Qt wants no handle left
            // when the connection is removed.
            QSqlDatabase::database(name, false).close();
            QSqlDatabase::removeDatabase(name);
        }
    });
    // Queued work holds `this` and reads the key, so both must outlast it; the key is wiped only
    // afterwards.
    m_worker.waitForDone();
    crypto::wipe(m_masterKey);
}

void SealedSqliteStore::fail(const QString &operation) const
{
    throw StoreError(QStringLiteral("Защищённое хранилище недоступно (%1).").arg(operation));
}

QCoro::Task<void> SealedSqliteStore::ensureOpen()
{
    if (m_open)
        co_return;
    // One opening for all callers; they resume in the order they came.
    if (!m_opening) {
        auto promise = std::make_shared<QPromise<void>>();
        // Set before the opening starts, so a call that arrives while it is suspended joins it
        // instead of starting a second one.
        m_opening = promise->future();
        promise->start();
        // The lambda captures nothing: its closure dies at the end of this statement, while its
        // parameters live on in the coroutine's frame until the opening ends.
        [](SealedSqliteStore *self, std::shared_ptr<QPromise<void>> done) -> QCoro::Task<void> {
            try {
                co_await self->openOnce();
            } catch (...) {
                // Nobody awaits this coroutine, so the error travels through the promise to all
                // who wait for the opening.
                done->setException(std::current_exception());
            }
            done->finish();
        }(this, promise);
    }
    // A copy, since another waiter that resumes first after a failure may reset m_opening.
    const QFuture<void> opening = *m_opening;
    try {
        co_await opening;
    } catch (...) {
        m_opening.reset(); // the next call tries again
        throw;
    }
}

QCoro::Task<void> SealedSqliteStore::open()
{
    co_await ensureOpen();
}

// Control alternates between worker and caller: the worker opens the file and reads what is known
// of its key, the key source picks a key to match, and the worker stamps a store that has no check
// value yet. A throw at any step leaves m_open false, so no entry is read or written with an
// unconfirmed key.
QCoro::Task<void> SealedSqliteStore::openOnce()
{
    auto opening = runOnPool(m_worker, [this] { return openDatabase(); });
    const StoreSeal seal = co_await std::move(opening);
    QByteArray key = co_await m_keySource.obtain(seal);
    if (!seal.hasCheck()) {
        auto stamping = runOnPool(m_worker, [this, key] { stamp(key); });
        try {
            co_await std::move(stamping);
        } catch (...) {
            crypto::wipe(key);
            throw;
        }
    }
    m_masterKey = key;
    crypto::wipe(key);
    // Set last: from here on ensureOpen returns at once and work may use m_masterKey.
    m_open = true;
}

// Runs on the worker, because a Qt SQL connection may be used only in the thread that created it.
// Returns the stored check value if there is one, otherwise a sample of rows against which a key
// can be tried.
StoreSeal SealedSqliteStore::openDatabase()
{
    // A connection left from an attempt whose key was refused is used again.
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    if (!db.isOpen()) {
        QDir().mkpath(QFileInfo(m_databaseFile).absolutePath());
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
        db.setDatabaseName(m_databaseFile);
        if (!db.open()) {
            // Drops this handle first, for the same reason as in the destructor.
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(m_connectionName);
            fail(QStringLiteral("открытие"));
        }
        QFile::setPermissions(m_databaseFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    QSqlQuery query(db);
    // Repeating these statements on an existing store changes no entries. The CHECK on `id` limits
    // the seal table to one row, so a store can have only one check value.
    const bool ready = query.exec(QStringLiteral("PRAGMA journal_mode=WAL"))
        && query.exec(QStringLiteral("PRAGMA synchronous=FULL"))
        && query.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS entries (key TEXT PRIMARY KEY NOT NULL, "
                                     "nonce BLOB NOT NULL, ciphertext BLOB NOT NULL, tag BLOB NOT NULL)"))
        && query.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS seal (id INTEGER PRIMARY KEY CHECK (id = 1), "
                                     "nonce BLOB NOT NULL, ciphertext BLOB NOT NULL, tag BLOB NOT NULL)"));
    if (!ready)
        fail(QStringLiteral("подготовка"));

    if (!query.exec(QStringLiteral("SELECT nonce, ciphertext, tag FROM seal WHERE id = 1")))
        fail(QStringLiteral("чтение"));
    if (query.next())
        return StoreSeal::withCheck({query.value(0).toByteArray(), query.value(1).toByteArray(), query.value(2).toByteArray()});
    // At most 16 rows are taken, shortest ciphertext first, which keeps the trial decryption cheap
    // however large the other values are. A table without entries gives an empty list.
    if (!query.exec(QStringLiteral("SELECT key, nonce, ciphertext, tag FROM entries ORDER BY length(ciphertext) LIMIT %1")
                        .arg(kSampleRows)))
        fail(QStringLiteral("чтение"));
    QList<StoreSeal::Row> rows;
    while (query.next())
        rows.append({query.value(0).toString(),
                     {query.value(1).toByteArray(), query.value(2).toByteArray(), query.value(3).toByteArray()}});
    return StoreSeal::withoutCheck(std::move(rows));
}

void SealedSqliteStore::stamp(const QByteArray &key)
{
    // Another program on the same profile may have stamped the store since it was read: the
    // check value that stays must open with this key.
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    const StoreSeal::Sealed check = StoreSeal::makeCheck(key);
    QSqlQuery query(db);
    // Suppose two programs hold keys A and B and both found no check value. If A inserts first,
    // B's insert is ignored, B reads back A's row, cannot open it and throws before sealing any
    // entry under B.
    query.prepare(QStringLiteral("INSERT OR IGNORE INTO seal (id, nonce, ciphertext, tag) VALUES (1, ?, ?, ?)"));
    query.addBindValue(check.nonce);
    query.addBindValue(check.ciphertext);
    query.addBindValue(check.tag);
    if (!query.exec() || !query.exec(QStringLiteral("SELECT nonce, ciphertext, tag FROM seal WHERE id = 1")) || !query.next())
        fail(QStringLiteral("запись"));
    if (!StoreSeal::opens(key, {query.value(0).toByteArray(), query.value(1).toByteArray(), query.value(2).toByteArray()}))
        throw StoreKeyError(QStringLiteral("Защищённое хранилище закрыто другим ключом. Сохранённые данные не тронуты."));
}

std::optional<QString> SealedSqliteStore::openValue(const QString &key, const QByteArray &nonce,
                                               const QByteArray &ciphertext, const QByteArray &tag) const
{
    // A row with a nonce of another length was not written by this store and counts as unreadable
    // without trying the cipher.
    if (nonce.size() != crypto::kGcmNonceBytes)
        return std::nullopt;
    auto plain = crypto::openAesGcm(m_masterKey, nonce, ciphertext, tag, associatedData(key));
    if (!plain)
        return std::nullopt; // sealed under a lost key or damaged: unreadable, like absent
    QString value = QString::fromUtf8(*plain);
    crypto::wipe(*plain);
    return value;
}

// An empty result means either that no row has this key or that its row could not be opened;
// callers cannot tell the two apart.
QCoro::Task<std::optional<QString>> SealedSqliteStore::read(QString key)
{
    co_await ensureOpen();
    // The work is named before it is awaited: GCC 12 destroys a capturing lambda written
    // inside a co_await expression twice.
    auto work = [this, key]() -> std::optional<QString> {
        // Built inside the work so that the connection is touched only on the worker; `false`
        // keeps Qt from opening a closed connection by itself.
        QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
        query.prepare(QStringLiteral("SELECT nonce, ciphertext, tag FROM entries WHERE key = ?"));
        query.addBindValue(key);
        if (!query.exec())
            fail(QStringLiteral("чтение"));
        if (!query.next())
            return std::nullopt;
        return openValue(key, query.value(0).toByteArray(), query.value(1).toByteArray(), query.value(2).toByteArray());
    };
    auto reading = runOnPool(m_worker, std::move(work));
    co_return co_await std::move(reading);
}

QCoro::Task<void> SealedSqliteStore::write(QString key, QString value)
{
    co_await ensureOpen();
    // The value goes with the work: a large one (the offline cache) is freed on the worker.
    auto work = [this, key, value = std::move(value)]() {
        // Drawn anew for each write, even of an unchanged value: GCM loses its protection when a
        // nonce repeats under the same key.
        const QByteArray nonce = crypto::randomBytes(crypto::kGcmNonceBytes);
        QByteArray plain = value.toUtf8();
        const crypto::Sealed sealed = crypto::sealAesGcm(m_masterKey, nonce, plain, associatedData(key));
        crypto::wipe(plain);
        QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
        // The key column is the primary key, so an existing entry is replaced as a whole and its
        // nonce, ciphertext and tag always belong together.
        query.prepare(QStringLiteral("INSERT OR REPLACE INTO entries (key, nonce, ciphertext, tag) VALUES (?, ?, ?, ?)"));
        query.addBindValue(key);
        query.addBindValue(nonce);
        query.addBindValue(sealed.ciphertext);
        query.addBindValue(sealed.tag);
        if (!query.exec())
            fail(QStringLiteral("запись"));
    };
    auto writing = runOnPool(m_worker, std::move(work));
    co_await std::move(writing);
}

// Removing a key that has no row deletes nothing and is no error.
QCoro::Task<void> SealedSqliteStore::remove(QString key)
{
    co_await ensureOpen();
    auto work = [this, key]() {
        QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
        query.prepare(QStringLiteral("DELETE FROM entries WHERE key = ?"));
        query.addBindValue(key);
        if (!query.exec())
            fail(QStringLiteral("удаление"));
    };
    auto removing = runOnPool(m_worker, std::move(work));
    co_await std::move(removing);
}

QCoro::Task<QMap<QString, QString>> SealedSqliteStore::readAll()
{
    return readWhere(QString(), {});
}

// The prefix is bound twice, once for its length and once for the comparison: "a_b" picks "a_bc"
// but not "axbc", which LIKE would also match.
QCoro::Task<QMap<QString, QString>> SealedSqliteStore::readPrefixed(QString prefix)
{
    if (prefix.isEmpty())
        return readAll(); // an empty prefix binds as NULL, which no key would match
    // Compared as text, not with LIKE: a key may hold "%" or "_".
    return readWhere(QStringLiteral(" WHERE substr(key, 1, length(?)) = ?"), {prefix, prefix});
}

// Only the rows the condition picks are opened; `condition` is one of the texts above, the
// values are bound.
QCoro::Task<QMap<QString, QString>> SealedSqliteStore::readWhere(QString condition, QList<QVariant> values)
{
    co_await ensureOpen();
    auto work = [this, condition, values]() {
        QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
        query.prepare(QStringLiteral("SELECT key, nonce, ciphertext, tag FROM entries") + condition);
        for (const QVariant &value : values)
            query.addBindValue(value);
        if (!query.exec())
            fail(QStringLiteral("чтение"));
        QMap<QString, QString> entries;
        while (query.next()) {
            const QString key = query.value(0).toString();
            // A row that does not open is left out, so one damaged entry does not keep the others
            // from being read.
            if (auto value = openValue(key, query.value(1).toByteArray(), query.value(2).toByteArray(), query.value(3).toByteArray()))
                entries.insert(key, *value);
        }
        return entries;
    };
    auto reading = runOnPool(m_worker, std::move(work));
    co_return co_await std::move(reading);
}

} // namespace kestalunid
