#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

namespace kestalunid {

// Obtains the 32-byte key that seals the protected store of one profile. The operating
// system's keychain holds it; where no keychain service answers (a bare Linux session), a
// key file readable only by the user takes its place and one warning line says so.
class MasterKeySource {
public:
    // `profileId` tells profiles apart inside the one keychain; `fallbackFile` is the key file.
    MasterKeySource(QString profileId, QString fallbackFile);
    QCoro::Task<QByteArray> obtain();

    bool usedFallbackFile() const { return m_usedFallback; }

private:
    QByteArray readOrCreateFile();

    QString m_profileId;
    QString m_fallbackFile;
    bool m_usedFallback = false;
};

} // namespace kestalunid
