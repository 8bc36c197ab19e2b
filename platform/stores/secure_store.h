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
};

class StoreError : public std::runtime_error {
public:
    explicit StoreError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

} // namespace kestalunid
