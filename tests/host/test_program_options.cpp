// The program's command line: defaults, each option, and the values that must stop the start.

#include "program_options.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "devserver/tls/local_certificates.h"

using namespace kestalunid;

// Calls parseProgramOptions directly, without starting the program. The result holds options when
// the start may go on and an error text when it may not, while arguments that were skipped appear
// as warnings beside valid options. The tests share one temporary folder, where initTestCase first
// puts a real certificate and a file that is none.
class TestProgramOptions : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    // Set by initTestCase. The accepted test needs a file with a real certificate, since --ca-file
    // refuses one without.
    QString caFile;

    // Fields are given by position, so their order must follow the struct. The profile lies in the
    // temporary folder, which keeps the tests away from a user's real one.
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
        // Serves two refusals: as a file without a certificate, and as a path under which no
        // folder can be made.
        QFile notPem(dir.filePath(QStringLiteral("not.pem")));
        QVERIFY(notPem.open(QIODevice::WriteOnly));
        notPem.write("hello");
    }

    void accepted()
    {
        // Neither "p" nor "p/alice" exists yet, so the isDir check below shows that parsing
        // creates the folder along with its parent.
        const QString profile = dir.filePath(QStringLiteral("p/alice"));
        // The first entry is the program name, as in argv. Both spellings are used on purpose:
        // "--name value" and "--name=value".
        const auto result = parseProgramOptions({QStringLiteral("kestalunid"), QStringLiteral("--api-base"),
                                                 QStringLiteral("https://example.org:9443/api/v1"),
                                                 QStringLiteral("--ca-file=") + caFile, QStringLiteral("--profile"), profile,
                                                 QStringLiteral("--update-manifest"),
                                                 QStringLiteral("https://updates.example.org/downloads/latest.json")},
                                                defaults());
        // Checked before the fields are read, because a refused command line leaves no options to
        // dereference.
        QVERIFY2(result.options, qPrintable(result.error));
        QCOMPARE(result.options->apiBaseUrl, QStringLiteral("https://example.org:9443/api/v1"));
        QCOMPARE(result.options->caFile, caFile);
        QCOMPARE(result.options->profileDir, profile);
        QVERIFY(QFileInfo(profile).isDir());
        QCOMPARE(result.options->updateManifestUrl, QStringLiteral("https://updates.example.org/downloads/latest.json"));

        const auto none = parseProgramOptions({QStringLiteral("kestalunid")}, defaults());
        QVERIFY(none.options);
        QCOMPARE(none.options->apiBaseUrl, defaults().apiBaseUrl);
        QVERIFY(none.options->caFile.isEmpty());
        QVERIFY(none.options->updateManifestUrl.isEmpty());
    }

    void refused_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("http base") << QStringList{QStringLiteral("--api-base"), QStringLiteral("http://127.0.0.1:8443/api/v1")};
        QTest::newRow("ws base") << QStringList{QStringLiteral("--api-base=ws://localhost/api/v1")};
        // The scheme is right but there is no host, so checking for https alone would not be
        // enough.
        QTest::newRow("not a url") << QStringList{QStringLiteral("--api-base"), QStringLiteral("https://")};
        QTest::newRow("http manifest") << QStringList{QStringLiteral("--update-manifest=http://127.0.0.1:8443/downloads/latest.json")};
        // Three slashes leave the host empty and make "/latest.json" the path.
        QTest::newRow("manifest without host") << QStringList{QStringLiteral("--update-manifest"), QStringLiteral("https:///latest.json")};
        QTest::newRow("manifest without value") << QStringList{QStringLiteral("--update-manifest")};
        QTest::newRow("missing value") << QStringList{QStringLiteral("--profile")};
        QTest::newRow("missing ca file") << QStringList{QStringLiteral("--ca-file"), QStringLiteral("/nonexistent/ca.pem")};
        QTest::newRow("ca file without certificate") << QStringList{QStringLiteral("--ca-file"), QStringLiteral("NOTPEM")};
        // Its parent is a regular file, so the profile folder cannot be created.
        QTest::newRow("profile under a file") << QStringList{QStringLiteral("--profile"), QStringLiteral("NOTPEM/sub")};
        // An unknown option only earns a warning and must not end the checking: the http address
        // after it still refuses the start.
        QTest::newRow("bad value after an unknown one") << QStringList{QStringLiteral("--verbose"), QStringLiteral("--api-base=http://x/api/v1")};
    }
    void refused()
    {
        QFETCH(QStringList, arguments);
        // Replaces inside each argument, so "NOTPEM/sub" becomes a path below not.pem, while rows
        // without the word stay as they are.
        arguments.replaceInStrings(QStringLiteral("NOTPEM"), dir.filePath(QStringLiteral("not.pem")));
        arguments.prepend(QStringLiteral("kestalunid"));
        const auto result = parseProgramOptions(arguments, defaults());
        QVERIFY(!result.options);
        QVERIFY(!result.error.isEmpty());
    }

    // Arguments the program does not know are skipped with one warning each; the known ones
    // still count.
    void unknownArgumentsWarn_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("skipped");
        QTest::newRow("option") << QStringList{QStringLiteral("--verbose")} << QStringList{QStringLiteral("--verbose")};
        QTest::newRow("option with value") << QStringList{QStringLiteral("--lang=ru")} << QStringList{QStringLiteral("--lang=ru")};
        QTest::newRow("file") << QStringList{QStringLiteral("/home/anna/photo.png")} << QStringList{QStringLiteral("/home/anna/photo.png")};
        // The address belongs to --api-base and must not be reported as a stray argument, so of
        // the five entries only "-x" and "extra" are skipped.
        QTest::newRow("among known")
            << QStringList{QStringLiteral("-x"), QStringLiteral("--trace-ui"), QStringLiteral("--api-base"),
                           QStringLiteral("https://example.org/api/v1"), QStringLiteral("extra")}
            << QStringList{QStringLiteral("-x"), QStringLiteral("extra")};
    }
    void unknownArgumentsWarn()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, skipped);
        arguments.prepend(QStringLiteral("kestalunid"));
        const auto result = parseProgramOptions(arguments, defaults());
        QVERIFY2(result.options, qPrintable(result.error));
        // Equal sizes are required first, which keeps the index into the warnings in range below.
        QCOMPARE(result.warnings.size(), skipped.size());
        // Warnings come in the order of the arguments and end with the argument as it was typed,
        // value included: "--lang=ru", not "--lang". The wording before it is left open.
        for (int i = 0; i < skipped.size(); ++i)
            QVERIFY2(result.warnings.at(i).endsWith(skipped.at(i)), qPrintable(result.warnings.at(i)));
        // Only the "among known" row gets here. It shows that known options standing between
        // unknown ones still take effect.
        if (arguments.contains(QStringLiteral("--trace-ui"))) {
            QVERIFY(result.options->traceUi);
            QCOMPARE(result.options->apiBaseUrl, QStringLiteral("https://example.org/api/v1"));
        }
    }

    void helpAndVersion_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<bool>("help");
        QTest::addColumn<bool>("version");
        QTest::newRow("--help") << QStringLiteral("--help") << true << false;
        QTest::newRow("-h") << QStringLiteral("-h") << true << false;
        QTest::newRow("--version") << QStringLiteral("--version") << false << true;
    }
    void helpAndVersion()
    {
        QFETCH(QString, argument);
        QFETCH(bool, help);
        QFETCH(bool, version);
        const auto result = parseProgramOptions({QStringLiteral("kestalunid"), argument}, defaults());
        // Asking for help or the version is a valid command line: the parser only sets a flag and
        // leaves the printing to its caller.
        QVERIFY(result.options);
        QCOMPARE(result.options->help, help);
        QCOMPARE(result.options->version, version);
        // "-h" is known as a short form and gives no warning, unlike "-x" above.
        QVERIFY(result.warnings.isEmpty());
        // the help names every option
        for (const char *option : {"--api-base", "--ca-file", "--update-manifest", "--profile", "--trace-ui", "--help", "--version"})
            QVERIFY(programOptionsHelp().contains(QLatin1String(option)));
    }
};

QTEST_GUILESS_MAIN(TestProgramOptions)
#include "test_program_options.moc"
