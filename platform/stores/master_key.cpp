#include "master_key.h"
#include "../crypto/aes_gcm.h"
#include "secure_store.h"

#include <QCoroFuture>
#include <QPromise>
#include <QTimer>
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
    bool timedOut = false;
};

// Runs one keychain job, but gives up after `limit`: a session bus that accepts the
// connection and then never answers would otherwise keep the program on its splash forever.
// The job keeps running on its own and deletes itself when it ends.
QCoro::Task<KeychainAnswer> runKeychainJob(QKeychain::Job *job, std::chrono::milliseconds limit)
{
    auto promise = std::make_shared<QPromise<KeychainAnswer>>();
    promise->start();
    auto settle = [promise](KeychainAnswer answer) {
        if (promise->future().isFinished())
            return;
        promise->addResult(std::move(answer));
        promise->finish();
    };
    job->setAutoDelete(true);
    QObject::connect(job, &QKeychain::Job::finished, job, [settle](QKeychain::Job *finished) {
        KeychainAnswer answer{finished->error(), {}};
        if (auto *read = qobject_cast<QKeychain::ReadPasswordJob *>(finished); read && answer.error == QKeychain::NoError)
            answer.data = read->binaryData();
        settle(std::move(answer));
    });
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [settle] { settle(KeychainAnswer{QKeychain::OtherError, {}, true}); });
    timer.start(limit);
    job->start();
    const QFuture<KeychainAnswer> future = promise->future();
    co_return co_await future;
}


QCoro::Task<KeychainAnswer> writeKeychain(const QString &name, const QByteArray &data, std::chrono::milliseconds limit)
{
    auto *job = new QKeychain::WritePasswordJob(kService);
    job->setKey(name);
    job->setBinaryData(data);
    co_return co_await runKeychainJob(job, limit);
}

} // namespace

MasterKeySource::MasterKeySource(QString profileId, QString fallbackFile, std::chrono::milliseconds keychainLimit,
                                 KeychainReader reader)
    : m_profileId(std::move(profileId)), m_fallbackFile(std::move(fallbackFile)), m_keychainLimit(keychainLimit),
      m_readKeychain(reader ? std::move(reader) : KeychainReader(&MasterKeySource::readSystemKeychain))
{
}

QCoro::Task<KeychainRead> MasterKeySource::readSystemKeychain(QString name, std::chrono::milliseconds limit)
{
    auto *job = new QKeychain::ReadPasswordJob(kService);
    job->setKey(name);
    const KeychainAnswer answer = co_await runKeychainJob(job, limit);
    KeychainRead read;
    if (answer.timedOut)
        read.outcome = KeychainRead::Outcome::TimedOut;
    else if (answer.error == QKeychain::NoError)
        read = KeychainRead{KeychainRead::Outcome::Found, answer.data};
    else if (answer.error == QKeychain::EntryNotFound)
        read.outcome = KeychainRead::Outcome::NotFound;
    else if (answer.error == QKeychain::NoBackendAvailable)
        read.outcome = KeychainRead::Outcome::NoService;
    co_return read;
}

QCoro::Task<QByteArray> MasterKeySource::obtain()
{
    const QString name = QStringLiteral("store-key:") + m_profileId;
    auto reading = m_readKeychain(name, m_keychainLimit);
    KeychainRead answer = co_await std::move(reading);
    if (answer.outcome == KeychainRead::Outcome::Found && answer.data.size() == crypto::kAesKeyBytes)
        co_return answer.data;

    // Values sealed earlier with a key file stay readable: keep using that file.
    if (answer.outcome == KeychainRead::Outcome::NotFound && !QFileInfo::exists(m_fallbackFile)) {
        QByteArray key = crypto::randomBytes(crypto::kAesKeyBytes);
        const KeychainAnswer written = co_await writeKeychain(name, key, m_keychainLimit);
        if (written.error == QKeychain::NoError)
            co_return key;
        if (written.timedOut) {
            // The late write may still land in the keychain; the file then holds the same key,
            // so whichever of the two a later start finds opens the same values.
            noteKeyFileInUse(true);
            co_return writeKeyFile(key);
        }
        crypto::wipe(key);
    }
    noteKeyFileInUse(answer.outcome == KeychainRead::Outcome::TimedOut);
    co_return readOrCreateFile();
}

void MasterKeySource::noteKeyFileInUse(bool keychainTimedOut)
{
    if (keychainTimedOut)
        qWarning("The keychain did not answer in time; the protected store uses a key file readable only by this user.");
    else
        qWarning("The keychain holds no store key for this profile; the protected store uses a key file readable only by this user.");
    m_usedFallback = true;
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
    return writeKeyFile(crypto::randomBytes(crypto::kAesKeyBytes));
}

QByteArray MasterKeySource::writeKeyFile(const QByteArray &key)
{
    QDir().mkpath(QFileInfo(m_fallbackFile).absolutePath());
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
