#pragma once

#include "master_key.h"
#include "secure_store.h"

#include <QByteArray>
#include <QFuture>
#include <QThreadPool>

namespace kestalunid {

// The protected store: one SQLite database (WAL), a row per key, each value sealed with
// AES-256-GCM under the profile's master key, the key name bound as associated data so a
// row copied under another key does not open. Every write is one transaction: after a
// crash a key holds its old or its new value, never a torn one.
//
// The database also holds a check value sealed under its master key (see StoreSeal), so the
// store opens only with the key that sealed it and is never written under another. When no
// such key is at hand, every operation throws and a later one tries to open it again.
//
// Sealing and SQLite run on the store's own worker thread, one operation after the other
// in the order they were called, so a large value (the offline cache) never blocks the
// caller's thread and a later write always lands after an earlier one.
class SealedSqliteStore final : public SecureStore {
public:
    SealedSqliteStore(QString databaseFile, MasterKeySource keySource);
    ~SealedSqliteStore() override;

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;
    QCoro::Task<QMap<QString, QString>> readAll() override;
    QCoro::Task<QMap<QString, QString>> readPrefixed(QString prefix) override;

    // Opens the store now (the operations above open it on first use); throws StoreError,
    // or StoreKeyError when the store's key is not at hand.
    QCoro::Task<void> open();

private:
    QCoro::Task<void> ensureOpen();
    QCoro::Task<void> openOnce();
    StoreSeal openDatabase(); // on the worker
    void stamp(const QByteArray &key); // on the worker
    std::optional<QString> openValue(const QString &key, const QByteArray &nonce, const QByteArray &ciphertext,
                                const QByteArray &tag) const;
    QCoro::Task<QMap<QString, QString>> readWhere(QString condition, QList<QVariant> values);
    [[noreturn]] void fail(const QString &operation) const;

    QString m_databaseFile;
    QString m_connectionName;
    MasterKeySource m_keySource;
    QByteArray m_masterKey;
    QThreadPool m_worker;
    std::optional<QFuture<void>> m_opening;
    bool m_open = false;
};

} // namespace kestalunid
