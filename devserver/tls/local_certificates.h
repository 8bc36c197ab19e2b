#pragma once

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QString>
#include <optional>

namespace kestalunid {

// A private certificate authority and a server certificate for "localhost" and 127.0.0.1,
// made once per data folder, so the local server speaks real TLS that the client verifies.
struct LocalCertificates {
    QString caFile;          // PEM of the CA: what a client adds to its trust
    QSslCertificate leaf;
    QSslCertificate ca;
    QSslKey leafKey;

    // Loads the files in `folder`, creating them first when they are missing.
    // nullopt (with `error` set) when they can be neither read nor made.
    static std::optional<LocalCertificates> ensure(const QString &folder, QString *error = nullptr);

    QSslConfiguration serverConfiguration() const;
};

} // namespace kestalunid
