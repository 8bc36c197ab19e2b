#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <chrono>

namespace kestalunid {

// Obtains the 32-byte key that seals the protected store of one profile. The operating
// system's keychain holds it; where no keychain service answers (a bare Linux session), a
// key file readable only by the user takes its place and one warning line says so.
class MasterKeySource {
public:
    // `profileId` tells profiles apart inside the one keychain; `fallbackFile` is the key file;
    // a keychain that has not answered within `keychainLimit` counts as absent.
    MasterKeySource(QString profileId, QString fallbackFile,
                    std::chrono::milliseconds keychainLimit = std::chrono::seconds(8));
    QCoro::Task<QByteArray> obtain();

    bool usedFallbackFile() const { return m_usedFallback; }

private:
    QByteArray readOrCreateFile();
    QByteArray writeKeyFile(const QByteArray &key);
    // One warning line says why the key file is used.
    void noteKeyFileInUse(bool keychainTimedOut);

    QString m_profileId;
    QString m_fallbackFile;
    std::chrono::milliseconds m_keychainLimit;
    bool m_usedFallback = false;
};

} // namespace kestalunid
