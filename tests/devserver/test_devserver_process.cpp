// The kestalunid-devserver program itself: its command line, its first start on an empty
// folder, a second start on the same folder keeping the CA and the data, a graceful stop on
// SIGTERM and SIGINT, and service under a low open-file limit.

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

namespace {

// A started server and what it printed. An empty apiBase means it did not report itself in time,
// so callers check that before using the rest.
struct Running {
    // Held by pointer because a QProcess cannot be copied or moved, while this struct is returned
    // by value. Destroying the QProcess kills a program that still runs, so a test that fails
    // early leaves no server behind.
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
    QString apiBase;
    QString caFile;
};

// Starts the program and reads its standard output until both the address and the CA path have
// appeared. It returns the same struct on failure, with both strings empty.
Running launch(const QStringList &arguments, int openFileLimit = 0)
{
    Running running;
    if (openFileLimit > 0) {
        // Runs in the child just before the program is executed, so the test's own limit stays as
        // it was. It has to be set before start().
        running.process->setChildProcessModifier([openFileLimit] {
            // The soft and the hard limit are both lowered, so an ordinary process cannot raise
            // its limit again.
            const rlimit limit{rlim_t(openFileLimit), rlim_t(openFileLimit)};
            setrlimit(RLIMIT_NOFILE, &limit);
        });
    }
    running.process->start(QStringLiteral(KESTALUNID_DEVSERVER_BINARY), arguments);
    QByteArray output;
    QDeadlineTimer deadline(20000);
    // Also stops when the program exits, so a server that fails at startup does not cost the full
    // 20 seconds.
    while (!deadline.hasExpired() && running.process->state() != QProcess::NotRunning) {
        running.process->waitForReadyRead(100);
        // Output may arrive in pieces, so it is collected and the whole of it is searched each
        // time.
        output += running.process->readAllStandardOutput();
        const auto base = QRegularExpression(QStringLiteral("(https://127\\.0\\.0\\.1:\\d+/api/v1)")).match(QString::fromUtf8(output));
        const auto ca = QRegularExpression(QStringLiteral("CA-сертификат: (\\S+)")).match(QString::fromUtf8(output));
        if (base.hasMatch() && ca.hasMatch()) {
            running.apiBase = base.captured(1);
            running.caFile = ca.captured(1);
            break;
        }
    }
    return running;
}

// Waits for one GET in a local event loop for at most 60 seconds. Without an HTTP answer, for
// example when the certificate is not trusted, the status attribute is missing and the result is
// 0. The request uses the default TLS configuration, so a test must add the server's CA there
// first.
QPair<int, QByteArray> get(const QString &url)
{
    QNetworkAccessManager http;
    QNetworkReply *reply = http.get(QNetworkRequest(QUrl(url)));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray body = reply->readAll();
    delete reply;
    return {status, body};
}

} // namespace

// Each test has its own temporary folder. The default TLS configuration, however, belongs to the
// whole process, so a CA added by one test stays trusted in those that follow.
class TestDevServerProcess : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void badCommandLineExitsWithUsage_data()
    {
        QTest::addColumn<QStringList>("arguments");
        // Port 0 is itself acceptable, so the missing folder is what gets refused.
        QTest::newRow("no data folder") << QStringList{QStringLiteral("--port"), QStringLiteral("0")};
        QTest::newRow("port not a number") << QStringList{QStringLiteral("--data"), QStringLiteral("/tmp/x"), QStringLiteral("--port"), QStringLiteral("http")};
        // The highest TCP port is 65535.
        QTest::newRow("port too large") << QStringList{QStringLiteral("--data"), QStringLiteral("/tmp/x"), QStringLiteral("--port"), QStringLiteral("70000")};
    }
    void badCommandLineExitsWithUsage()
    {
        QFETCH(QStringList, arguments);
        QProcess process;
        process.start(QStringLiteral(KESTALUNID_DEVSERVER_BINARY), arguments);
        QVERIFY(process.waitForFinished(20000));
        QCOMPARE(process.exitCode(), 2);
        QVERIFY(process.readAllStandardError().contains("--data DIR"));
    }

    void startsOnEmptyFolderAndKeepsItsCertificate()
    {
        QTemporaryDir data;
        // Port 0 lets the system choose a free port, so tests do not collide on a fixed one and
        // the real address has to be read from the output.
        Running first = launch({QStringLiteral("--data"), data.path(), QStringLiteral("--port"), QStringLiteral("0")});
        QVERIFY2(!first.apiBase.isEmpty(), "the server should print its address");
        QCOMPARE(first.caFile, data.path() + QStringLiteral("/tls/ca.pem"));
        QFile ca(first.caFile);
        QVERIFY(ca.open(QIODevice::ReadOnly));
        const QByteArray caPem = ca.readAll();
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(first.caFile, QSsl::Pem);
        // Must come before the first get(): until this CA is trusted, the handshake fails and no
        // status arrives.
        QSslConfiguration::setDefaultConfiguration(tls);
        const auto answer = get(first.apiBase + QStringLiteral("/users/me"));
        QCOMPARE(answer.first, 401);
        QVERIFY(QString::fromUtf8(answer.second).contains(QStringLiteral("вход")));
        first.process->terminate();
        // The first server has to be gone before the second one opens the same folder.
        QVERIFY(first.process->waitForFinished(20000));

        Running second = launch({QStringLiteral("--data"), data.path(), QStringLiteral("--port"), QStringLiteral("0")});
        QVERIFY(!second.apiBase.isEmpty());
        QFile again(second.caFile);
        QVERIFY(again.open(QIODevice::ReadOnly));
        QVERIFY(again.readAll() == caPem);
        // Only the CA from the first start was added to the trusted ones, so getting a status at
        // all shows that the second server's certificate is accepted under it.
        QCOMPARE(get(second.apiBase + QStringLiteral("/calls")).first, 401);
        second.process->terminate();
        QVERIFY(second.process->waitForFinished(20000));
    }

    void stopSignalsFinishTheRequestInFlight_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
    }
    void stopSignalsFinishTheRequestInFlight()
    {
        QFETCH(int, signal);
        QTemporaryDir data;
        Running server = launch({QStringLiteral("--data"), data.path(), QStringLiteral("--port"), QStringLiteral("0")});
        QVERIFY(!server.apiBase.isEmpty());
        QSslSocket socket;
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(server.caFile, QSsl::Pem);
        socket.setSslConfiguration(tls);
        socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), quint16(QUrl(server.apiBase).port()));
        QVERIFY(socket.waitForEncrypted(20000));
        const QByteArray body = "{\"email\":\"stop@example.ru\"}";
        // The announced length covers the whole body but only its first 5 bytes, {"ema, are sent,
        // so the request stays open while the signal arrives.
        socket.write("POST /api/v1/auth/email/request-code HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                     "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body.left(5));
        QVERIFY(socket.waitForBytesWritten(20000));
        QTest::qWait(300); // the head has arrived: the request is in flight
        // Sent with kill() because QProcess::terminate() can send only SIGTERM, and the rows need
        // SIGINT as well.
        QCOMPARE(::kill(pid_t(server.process->processId()), signal), 0);
        // Gives the server time to act on the signal before the rest arrives. Without the pause,
        // the request might be complete before the stop begins.
        QTest::qWait(300);
        socket.write(body.mid(5));
        QByteArray answer;
        QDeadlineTimer deadline(20000);
        while (!answer.contains("\"ok\":true") && !deadline.hasExpired() && socket.state() == QAbstractSocket::ConnectedState) {
            socket.waitForReadyRead(100);
            answer += socket.readAll();
        }
        // The loop also ends when the server closes the connection, and bytes received just before
        // that may still be in the socket's buffer.
        answer += socket.readAll();
        QVERIFY2(answer.startsWith("HTTP/1.1 200 "), answer.constData());
        QVERIFY(server.process->waitForFinished(20000));
        // A process killed by the signal itself would count as a crash exit, so this shows that
        // the server handled the signal and left by itself.
        QCOMPARE(server.process->exitStatus(), QProcess::NormalExit);
        QCOMPARE(server.process->exitCode(), 0);
    }

    void silentConnectionsDoNotExhaustALowFileLimit()
    {
        QTemporaryDir data;
        // 128 open files for the server, fewer than the 150 connections opened below, each of
        // which needs a descriptor there.
        Running server = launch({QStringLiteral("--data"), data.path(), QStringLiteral("--port"), QStringLiteral("0")}, 128);
        QVERIFY(!server.apiBase.isEmpty());
        const quint16 port = quint16(QUrl(server.apiBase).port());
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(server.caFile, QSsl::Pem);
        QSslConfiguration::setDefaultConfiguration(tls);
        // Connections that finish their handshake and never send a request, more than fit.
        std::vector<std::unique_ptr<QSslSocket>> silent;
        for (int i = 0; i < 150; ++i) {
            auto socket = std::make_unique<QSslSocket>();
            socket->connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
            // The result is not checked, because some of the 150 may find no room. The 3 seconds
            // bound how long each one can hold up the test.
            socket->waitForEncrypted(3000);
            silent.push_back(std::move(socket));
        }
        // The silent sockets are still held by the vector at this point, so the server must find
        // room for this request while they are there.
        QCOMPARE(get(server.apiBase + QStringLiteral("/users/me")).first, 401);
        server.process->terminate();
        QVERIFY(server.process->waitForFinished(20000));
    }
};

QTEST_GUILESS_MAIN(TestDevServerProcess)
#include "test_devserver_process.moc"
