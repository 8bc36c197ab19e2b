#include "master_key.h"
#include "../crypto/aes_gcm.h"
#include "secure_store.h"

#include <QCoroSignal>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <qt6keychain/keychain.h>

#include <sys/stat.h>

namespace kestalunid {

namespace {

const QString kService = QStringLiteral("Kestalunid");

struct KeychainAnswer {
    QKeychain::Error error = QKeychain::NoError;
    QByteArray data;
};

QCoro::Task<KeychainAnswer> readKeychain(const QString &name)
{
    QKeychain::ReadPasswordJob job(kService);
    job.setAutoDelete(false);
    job.setKey(name);
    job.start();
    co_await qCoro(&job, &QKeychain::Job::finished);
    co_return KeychainAnswer{job.error(), job.error() == QKeychain::NoError ? job.binaryData() : QByteArray()};
}

QCoro::Task<QKeychain::Error> writeKeychain(const QString &name, const QByteArray &data)
{
    QKeychain::WritePasswordJob job(kService);
    job.setAutoDelete(false);
    job.setKey(name);
    job.setBinaryData(data);
    job.start();
    co_await qCoro(&job, &QKeychain::Job::finished);
    co_return job.error();
}

} // namespace

MasterKeySource::MasterKeySource(QString profileId, QString fallbackFile)
    : m_profileId(std::move(profileId)), m_fallbackFile(std::move(fallbackFile))
{
}

QCoro::Task<QByteArray> MasterKeySource::obtain()
{
    const QString name = QStringLiteral("store-key:") + m_profileId;
    KeychainAnswer answer = co_await readKeychain(name);
    if (answer.error == QKeychain::NoError && answer.data.size() == crypto::kAesKeyBytes)
        co_return answer.data;

    // Values sealed earlier with a key file stay readable: keep using that file.
    if (answer.error == QKeychain::EntryNotFound && !QFileInfo::exists(m_fallbackFile)) {
        QByteArray key = crypto::randomBytes(crypto::kAesKeyBytes);
        if (co_await writeKeychain(name, key) == QKeychain::NoError)
            co_return key;
        crypto::wipe(key);
    }
    qWarning("The keychain holds no store key for this profile; the protected store uses a key file readable only by this user.");
    m_usedFallback = true;
    co_return readOrCreateFile();
}

QByteArray MasterKeySource::readOrCreateFile()
{
    QFile file(m_fallbackFile);
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly))
            throw StoreError(QStringLiteral("Не удалось открыть ключ защищённого хранилища."));
        QByteArray key = file.readAll();
        if (key.size() != crypto::kAesKeyBytes)
            throw StoreError(QStringLiteral("Ключ защищённого хранилища повреждён."));
        return key;
    }
    QDir().mkpath(QFileInfo(m_fallbackFile).absolutePath());
    QByteArray key = crypto::randomBytes(crypto::kAesKeyBytes);
    const QString temporary = m_fallbackFile + QStringLiteral(".new");
    QFile out(temporary);
    // Created with owner-only rights before any byte of the key is written.
    const mode_t previous = ::umask(077);
    const bool opened = out.open(QIODevice::WriteOnly | QIODevice::Truncate);
    ::umask(previous);
    if (!opened || !out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || out.write(key) != key.size() || !out.flush()) {
        out.remove();
        throw StoreError(QStringLiteral("Не удалось сохранить ключ защищённого хранилища."));
    }
    out.close();
    if (!QFile::rename(temporary, m_fallbackFile)) {
        QFile::remove(temporary);
        throw StoreError(QStringLiteral("Не удалось сохранить ключ защищённого хранилища."));
    }
    return key;
}

} // namespace kestalunid
