#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <chrono>
#include <functional>

namespace kestalunid {

// What one read of the keychain gave. A keychain that has not answered in time counts as
// failed; so does one that answered with any error other than "not found".
struct KeychainRead {
    enum class Outcome { Found, NotFound, NoService, Failed, TimedOut };
    Outcome outcome = Outcome::Failed;
    QByteArray data; // with Found
};

// Reads the entry `name` of the keychain, giving up after `limit`.
using KeychainReader = std::function<QCoro::Task<KeychainRead>(QString name, std::chrono::milliseconds limit)>;

// Obtains the 32-byte key that seals the protected store of one profile. The operating
// system's keychain holds it; where no keychain service answers (a bare Linux session), a
// key file readable only by the user takes its place and one warning line says so.
class MasterKeySource {
public:
    // `profileId` tells profiles apart inside the one keychain; `fallbackFile` is the key file;
    // a keychain that has not answered within `keychainLimit` counts as absent.
    // `reader` reads the keychain (the system's one when empty).
    MasterKeySource(QString profileId, QString fallbackFile,
                    std::chrono::milliseconds keychainLimit = std::chrono::seconds(8), KeychainReader reader = {});
    QCoro::Task<QByteArray> obtain();

    // The system keychain's read.
    static QCoro::Task<KeychainRead> readSystemKeychain(QString name, std::chrono::milliseconds limit);

    bool usedFallbackFile() const { return m_usedFallback; }

private:
    QByteArray readOrCreateFile();
    QByteArray writeKeyFile(const QByteArray &key);
    // One warning line says why the key file is used.
    void noteKeyFileInUse(bool keychainTimedOut);

    QString m_profileId;
    QString m_fallbackFile;
    std::chrono::milliseconds m_keychainLimit;
    KeychainReader m_readKeychain;
    bool m_usedFallback = false;
};

} // namespace kestalunid
