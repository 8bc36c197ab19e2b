// The program's command line: defaults, each option, and the values that must stop the start.

#include "program_options.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "devserver/tls/local_certificates.h"

using namespace kestalunid;

class TestProgramOptions : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QString caFile;

    ProgramOptions defaults() const
    {
        return ProgramOptions{QStringLiteral("https://127.0.0.1:8443/api/v1"), {}, dir.filePath(QStringLiteral("default"))};
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        const auto certificates = LocalCertificates::ensure(dir.filePath(QStringLiteral("tls")));
        QVERIFY(certificates);
        caFile = certificates->caFile;
        QFile notPem(dir.filePath(QStringLiteral("not.pem")));
        QVERIFY(notPem.open(QIODevice::WriteOnly));
        notPem.write("hello");
    }

    void accepted()
    {
        const QString profile = dir.filePath(QStringLiteral("p/alice"));
        const auto result = parseProgramOptions({QStringLiteral("kestalunid"), QStringLiteral("--api-base"),
                                                 QStringLiteral("https://example.org:9443/api/v1"),
                                                 QStringLiteral("--ca-file=") + caFile, QStringLiteral("--profile"), profile},
                                                defaults());
        QVERIFY2(result.options, qPrintable(result.error));
        QCOMPARE(result.options->apiBaseUrl, QStringLiteral("https://example.org:9443/api/v1"));
        QCOMPARE(result.options->caFile, caFile);
        QCOMPARE(result.options->profileDir, profile);
        QVERIFY(QFileInfo(profile).isDir());

        const auto none = parseProgramOptions({QStringLiteral("kestalunid")}, defaults());
        QVERIFY(none.options);
        QCOMPARE(none.options->apiBaseUrl, defaults().apiBaseUrl);
        QVERIFY(none.options->caFile.isEmpty());
    }

    void refused_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("http base") << QStringList{QStringLiteral("--api-base"), QStringLiteral("http://127.0.0.1:8443/api/v1")};
        QTest::newRow("ws base") << QStringList{QStringLiteral("--api-base=ws://localhost/api/v1")};
        QTest::newRow("not a url") << QStringList{QStringLiteral("--api-base"), QStringLiteral("https://")};
        QTest::newRow("missing value") << QStringList{QStringLiteral("--profile")};
        QTest::newRow("missing ca file") << QStringList{QStringLiteral("--ca-file"), QStringLiteral("/nonexistent/ca.pem")};
        QTest::newRow("ca file without certificate") << QStringList{QStringLiteral("--ca-file"), QStringLiteral("NOTPEM")};
        QTest::newRow("unknown option") << QStringList{QStringLiteral("--verbose")};
        QTest::newRow("profile under a file") << QStringList{QStringLiteral("--profile"), QStringLiteral("NOTPEM/sub")};
    }
    void refused()
    {
        QFETCH(QStringList, arguments);
        arguments.replaceInStrings(QStringLiteral("NOTPEM"), dir.filePath(QStringLiteral("not.pem")));
        arguments.prepend(QStringLiteral("kestalunid"));
        const auto result = parseProgramOptions(arguments, defaults());
        QVERIFY(!result.options);
        QVERIFY(!result.error.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestProgramOptions)
#include "test_program_options.moc"
