#pragma once

// The local server in its own process for a benchmark: a fresh data folder, a free port,
// its certificate authority trusted by this process and its console kept drained (it prints
// every sign-in code). Stopped when the object goes.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <cstdio>

namespace kestalunid::bench {

class DevServerProcess {
public:
    ~DevServerProcess()
    {
        m_process.terminate();
        m_process.waitForFinished(5000);
    }

    // False, with a line on standard error, when the server has not told its address in 15 s.
    bool start(const QString &binary)
    {
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start(binary, {QStringLiteral("--data"), m_data.path(), QStringLiteral("--port"), QStringLiteral("0"),
                                 QStringLiteral("--test-hooks")});
        const QRegularExpression address(QStringLiteral("(https://127\\.0\\.0\\.1:(\\d+))/api/v1"));
        QByteArray output;
        QRegularExpressionMatch match;
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 15000) {
            output += m_process.readAllStandardOutput();
            match = address.match(QString::fromUtf8(output));
            if (match.hasMatch() || m_process.state() == QProcess::NotRunning)
                break;
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        if (!match.hasMatch()) {
            std::fprintf(stderr, "server did not start\n");
            return false;
        }
        m_origin = match.captured(1);
        m_port = match.captured(2).toInt();
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(m_data.path() + QStringLiteral("/tls/ca.pem"), QSsl::Pem);
        QSslConfiguration::setDefaultConfiguration(tls);
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, &m_process,
                         [this] { m_process.readAllStandardOutput(); });
        return true;
    }

    QString origin() const { return m_origin; }
    QString apiBase() const { return m_origin + QStringLiteral("/api/v1"); }
    int port() const { return m_port; }
    // The server's data folder (its certificate authority is tls/ca.pem there).
    QString dataDir() const { return m_data.path(); }

private:
    QTemporaryDir m_data;
    QProcess m_process;
    QString m_origin;
    int m_port = 0;
};

} // namespace kestalunid::bench
