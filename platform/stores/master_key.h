#pragma once

#include "secure_store.h"
#include "store_seal.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

namespace kestalunid {

// What one read of the keychain gave. A keychain that has not answered in time counts as
// timed out; one that answered with any error other than "not found" as failed.
struct KeychainRead {
    enum class Outcome { Found, NotFound, NoService, Failed, TimedOut };
    Outcome outcome = Outcome::Failed;
    QByteArray data; // with Found
};

// Reads the entry `name` of the keychain, giving up after `limit`.
using KeychainReader = std::function<QCoro::Task<KeychainRead>(QString name, std::chrono::milliseconds limit)>;

// No key at hand may open the protected store: the keychain did not give the key that sealed
// it, or gave one that does not open it. Nothing was written; a later attempt may succeed.
class StoreKeyError : public StoreError {
public:
    using StoreError::StoreError;
};

// Obtains the 32-byte key that seals the protected store of one profile. The operating
// system's keychain holds it. A key file readable only by the user takes its place for a
// store that was made with that file, and for a new store when the keychain gives no key
// (no keychain service, a keychain that fails or does not answer); one warning line says so.
//
// The store's key never changes: a key is handed out only when it opens the store's check
// value (or, for a store written before check values existed, its rows), or when the store
// is new. A keychain read that fails is repeated; the keychain's entry is written only where
// it had none.
class MasterKeySource {
public:
    // `profileId` tells profiles apart inside the one keychain; `fallbackFile` is the key file;
    // a keychain that has not answered within `keychainLimit` counts as failed; `reader`
    // reads the keychain (the system's one when empty).
    MasterKeySource(QString profileId, QString fallbackFile,
                    std::chrono::milliseconds keychainLimit = std::chrono::seconds(8), KeychainReader reader = {});

    // The key for the store that `seal` describes: one that opens it, or, for a new store,
    // the key it is to be sealed with. Throws StoreKeyError (with a text for the user) when
    // no such key is at hand, StoreError when the key file cannot be written.
    QCoro::Task<QByteArray> obtain(StoreSeal seal);

    bool usedFallbackFile() const { return m_usedFallback; }

    // The system keychain's read.
    static QCoro::Task<KeychainRead> readSystemKeychain(QString name, std::chrono::milliseconds limit);

private:
    enum class KeyFileReason { StoreMadeWithIt, NoService, KeychainFailed, KeychainTimedOut, KeychainRefusedKey };

    QString keychainName() const;
    // Reads the keychain, repeating a failed read a few times within the time limit.
    QCoro::Task<KeychainRead> readKeychain();
    QCoro::Task<QByteArray> keyForNewStore(KeychainRead::Outcome keychain, std::optional<QByteArray> fileKey);
    // The key file's key; none when there is no file or it holds no key.
    std::optional<QByteArray> readKeyFile() const;
    QByteArray writeKeyFile(const QByteArray &key);
    // One warning line says why the key file is used.
    void noteKeyFileInUse(KeyFileReason reason);

    QString m_profileId;
    QString m_fallbackFile;
    std::chrono::milliseconds m_keychainLimit;
    KeychainReader m_readKeychain;
    bool m_usedFallback = false;
};

} // namespace kestalunid
