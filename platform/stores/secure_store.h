#pragma once

#include <QCoroTask>
#include <QMap>
#include <QString>
#include <optional>
#include <stdexcept>

namespace kestalunid {

// The protected key-value store of the operating system: text entries, sealed at rest.
// Every operation either completes or throws StoreError; a failed write leaves the old value.
class SecureStore {
public:
    virtual ~SecureStore() = default;
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<void> write(QString key, QString value) = 0;
    virtual QCoro::Task<void> remove(QString key) = 0;
    virtual QCoro::Task<QMap<QString, QString>> readAll() = 0;

    // The entries whose key starts with `prefix` (the drafts of one user), without opening the
    // others: the offline copy is the store's largest value and is read once, on its own.
    virtual QCoro::Task<QMap<QString, QString>> readPrefixed(QString prefix)
    {
        QMap<QString, QString> entries = co_await readAll();
        entries.removeIf([&prefix](const auto &entry) { return !entry.key().startsWith(prefix); });
        co_return QMap<QString, QString>(entries); // a copy: QCoro moves from any lvalue handed to co_return
    }
};

class StoreError : public std::runtime_error {
public:
    explicit StoreError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

} // namespace kestalunid
