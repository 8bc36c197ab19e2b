#include "master_key.h"
#include "../crypto/aes_gcm.h"
#include "secure_store.h"

#include <QCoroFuture>
#include <QCoroTimer>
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

QString MasterKeySource::keychainName() const
{
    return QStringLiteral("store-key:") + m_profileId;
}

QCoro::Task<KeychainRead> MasterKeySource::readKeychain()
{
    // A failed read is repeated after a short pause, as long as the time limit lasts; a read
    // that ran out of time has spent it.
    constexpr int attempts = 3;
    constexpr std::chrono::milliseconds pause(250);
    const auto deadline = std::chrono::steady_clock::now() + m_keychainLimit;
    for (int attempt = 1;; ++attempt) {
        auto reading = m_readKeychain(keychainName(), m_keychainLimit);
        KeychainRead answer = co_await std::move(reading);
        if (answer.outcome == KeychainRead::Outcome::Found && answer.data.size() != crypto::kAesKeyBytes) {
            crypto::wipe(answer.data);
            answer = KeychainRead{}; // an entry that holds no key: failed, and never overwritten
        }
        if (answer.outcome != KeychainRead::Outcome::Failed || attempt == attempts
            || std::chrono::steady_clock::now() + pause * attempt >= deadline)
            co_return answer;
        const std::chrono::milliseconds wait = pause * attempt;
        co_await QCoro::sleepFor(wait);
    }
}

QCoro::Task<QByteArray> MasterKeySource::obtain(StoreSeal seal)
{
    std::optional<QByteArray> fileKey = readKeyFile();
    // A store made with the key file keeps it; the keychain is not asked.
    if (fileKey && seal.hasCheck() && seal.fit(*fileKey) == StoreSeal::Fit::All) {
        noteKeyFileInUse(KeyFileReason::StoreMadeWithIt);
        co_return *fileKey;
    }

    KeychainRead answer = co_await readKeychain();
    using Outcome = KeychainRead::Outcome;
    if (answer.outcome == Outcome::Found) {
        // A store written before check values existed takes the keychain's key when that
        // opens any of its rows.
        if (seal.isNew() || seal.fit(answer.data) != StoreSeal::Fit::None) {
            if (fileKey)
                crypto::wipe(*fileKey);
            co_return answer.data;
        }
        crypto::wipe(answer.data);
    }
    if (seal.isNew())
        co_return co_await keyForNewStore(answer.outcome, std::move(fileKey));

    // Such a store may also have been written with the key file. Where the keychain could not
    // be asked, the file must open every row: rows it leaves shut were sealed under another
    // key, most likely the keychain's.
    if (fileKey && !seal.hasCheck()) {
        const StoreSeal::Fit fit = seal.fit(*fileKey);
        const bool keychainAnswered = answer.outcome != Outcome::Failed && answer.outcome != Outcome::TimedOut;
        if (fit == StoreSeal::Fit::All || (fit == StoreSeal::Fit::Some && keychainAnswered)) {
            noteKeyFileInUse(KeyFileReason::StoreMadeWithIt);
            co_return *fileKey;
        }
    }

    if (fileKey)
        crypto::wipe(*fileKey);
    switch (answer.outcome) {
    case Outcome::Found:
        qWarning("The keychain's store key does not open the protected store; the store stays closed.");
        throw StoreKeyError(QStringLiteral("Ключ из связки ключей не подходит к защищённому хранилищу. "
                                           "Сохранённые данные не тронуты."));
    case Outcome::NotFound:
    case Outcome::NoService:
        qWarning("Neither the keychain nor the key file holds the key of the protected store; the store stays closed.");
        throw StoreKeyError(QStringLiteral("Не найден ключ защищённого хранилища. Сохранённые данные не тронуты."));
    case Outcome::Failed:
    case Outcome::TimedOut:
        break;
    }
    qWarning("The keychain did not give the key of the protected store; the store stays closed.");
    throw StoreKeyError(QStringLiteral("Связка ключей не выдала ключ защищённого хранилища. "
                                       "Сохранённые данные не тронуты."));
}

QCoro::Task<QByteArray> MasterKeySource::keyForNewStore(KeychainRead::Outcome keychain, std::optional<QByteArray> fileKey)
{
    using Outcome = KeychainRead::Outcome;
    KeyFileReason reason = keychain == Outcome::NoService ? KeyFileReason::NoService
        : keychain == Outcome::TimedOut                   ? KeyFileReason::KeychainTimedOut
                                                          : KeyFileReason::KeychainFailed;
    if (keychain == Outcome::NotFound) {
        // The keychain's entry is written only here, where it had none.
        QByteArray key = crypto::randomBytes(crypto::kAesKeyBytes);
        const KeychainAnswer written = co_await writeKeychain(keychainName(), key, m_keychainLimit);
        if (written.error == QKeychain::NoError)
            co_return key;
        if (written.timedOut) {
            // The late write may still land in the keychain; the file then holds the same key,
            // so whichever of the two a later start finds opens the store.
            noteKeyFileInUse(KeyFileReason::KeychainTimedOut);
            co_return writeKeyFile(key);
        }
        crypto::wipe(key);
        reason = KeyFileReason::KeychainRefusedKey;
    }
    noteKeyFileInUse(reason);
    if (fileKey)
        co_return *fileKey;
    co_return writeKeyFile(crypto::randomBytes(crypto::kAesKeyBytes));
}

void MasterKeySource::noteKeyFileInUse(KeyFileReason reason)
{
    // In the order of KeyFileReason.
    static constexpr const char *why[] = {
        "The protected store was sealed with a key file readable only by this user and keeps using it.",
        "No keychain service is available; the new protected store uses a key file readable only by this user.",
        "The keychain failed; the new protected store uses a key file readable only by this user.",
        "The keychain did not answer in time; the new protected store uses a key file readable only by this user.",
        "The keychain did not take the store key; the new protected store uses a key file readable only by this user.",
    };
    qWarning("%s", why[static_cast<int>(reason)]);
    m_usedFallback = true;
}

std::optional<QByteArray> MasterKeySource::readKeyFile() const
{
    QFile file(m_fallbackFile);
    if (!file.exists())
        return std::nullopt;
    QByteArray key;
    if (file.open(QIODevice::ReadOnly))
        key = file.readAll();
    if (key.size() != crypto::kAesKeyBytes) {
        crypto::wipe(key);
        qWarning("The key file of the protected store is unreadable or damaged; it is not used.");
        return std::nullopt;
    }
    return key;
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
