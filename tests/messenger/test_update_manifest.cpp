// The update manifest read against the installed build, one row per rule: the status, the
// kinds of body, the build comparison (truncated numbers), the links per platform (https
// only), and the fallbacks of version, notes and the required flag.

#include "messenger/update/app_update_info.h"
#include "base/api/api_failure.h"

#include <QTest>

using namespace kestalunid;
using namespace kestalunid::messenger;

// Feeds hand-written manifests to readUpdateManifest and checks whether an update comes back and
// with which fields. Each table has a _data slot that Qt Test runs first and a slot of the same
// name that it then runs once per row. A refused update and a broken body are told apart: the
// first gives an empty optional, the second throws ApiFailure. The remaining slots check the
// values such a call starts from: the platform key, the installed build number and the manifest
// address derived from the API address. The slots share no state, so their order does not matter.
class TestUpdateManifest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void rules_data()
    {
        // Rows fill the columns in this order. Where offered is false the four columns after it
        // hold blanks that are not compared, because rules() returns before it reaches them.
        QTest::addColumn<qint64>("installed");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("platform");
        QTest::addColumn<bool>("offered");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("notes");
        QTest::addColumn<bool>("required");

        const QString win = QStringLiteral("https://kestalunid.example/download/setup.exe");
        const QString lin = QStringLiteral("https://kestalunid.example/download/kestalunid.tar.gz");
        // The \/ in the raw string is a JSON escape for a plain slash, so the link that comes out
        // must equal win or lin, which are written without it.
        const QByteArray links = R"("downloads":{"windows":"https:\/\/kestalunid.example/download/setup.exe","linux":"https:\/\/kestalunid.example/download/kestalunid.tar.gz"})";
        const QString fallbackNotes = QStringLiteral("Исправления и улучшения.");
        // Joins the given fields and the links with a comma, so fields must hold at least one
        // member and no trailing comma, or the body stops being valid JSON.
        const auto manifest = [&](const QByteArray &fields) { return "{" + fields + "," + links + "}"; };

        QTest::newRow("newer build, every field") << qint64(41) << 200
            << manifest(R"("buildNumber":42,"version":"1.4.0","notes":"Новые реакции.","required":false)")
            << "windows" << true << "1.4.0" << win << "Новые реакции." << false;
        QTest::newRow("same build") << qint64(41) << 200 << manifest(R"("buildNumber":41,"version":"1.3.9")")
            << "windows" << false << "" << "" << "" << false;
        QTest::newRow("older build") << qint64(41) << 200 << manifest(R"("buildNumber":40)")
            << "windows" << false << "" << "" << "" << false;
        // Truncated, 42.9 becomes 42, and 42 is not above the installed 42. Rounding to 43, or
        // comparing the fraction itself, would offer the same build again.
        QTest::newRow("42.9 counts as 42: not newer than 42") << qint64(42) << 200 << manifest(R"("buildNumber":42.9)")
            << "windows" << false << "" << "" << "" << false;
        QTest::newRow("42.9 counts as 42: newer than 41, shown as 42") << qint64(41) << 200 << manifest(R"("buildNumber":42.9)")
            << "windows" << true << "42" << win << fallbackNotes << false;
        QTest::newRow("no version: the build number") << qint64(41) << 200 << manifest(R"("buildNumber":42)")
            << "windows" << true << "42" << win << fallbackNotes << false;
        // The version here is a JSON number, so it is not turned into "1.4" but replaced by the
        // build number, as if it were missing.
        QTest::newRow("version not a text") << qint64(41) << 200 << manifest(R"("buildNumber":42,"version":1.4)")
            << "windows" << true << "42" << win << fallbackNotes << false;
        QTest::newRow("notes not a text") << qint64(41) << 200 << manifest(R"("buildNumber":42,"notes":["a"])")
            << "windows" << true << "42" << win << fallbackNotes << false;
        // Installed build 0 makes this row tell the two readings apart: if the text were parsed as
        // 42 it would be newer than 0, while read as 0 it is not.
        QTest::newRow("build number as text counts as 0") << qint64(0) << 200 << manifest(R"("buildNumber":"42")")
            << "windows" << false << "" << "" << "" << false;
        // A missing number does not refuse the manifest by itself. It reads as 0, which is newer
        // than -1, so the update is offered.
        QTest::newRow("no build number counts as 0, installed -1") << qint64(-1) << 200 << manifest(R"("version":"x")")
            << "windows" << true << "x" << win << fallbackNotes << false;
        QTest::newRow("required true") << qint64(41) << 200 << manifest(R"("buildNumber":42,"required":true)")
            << "windows" << true << "42" << win << fallbackNotes << true;
        // Only the JSON value true makes an update required. Neither this text nor the 1 of the
        // next row is converted.
        QTest::newRow("required as the text true") << qint64(41) << 200 << manifest(R"("buildNumber":42,"required":"true")")
            << "windows" << true << "42" << win << fallbackNotes << false;
        QTest::newRow("required as 1") << qint64(41) << 200 << manifest(R"("buildNumber":42,"required":1)")
            << "windows" << true << "42" << win << fallbackNotes << false;
        QTest::newRow("the linux link on linux") << qint64(41) << 200 << manifest(R"("buildNumber":42)")
            << "linux" << true << "42" << lin << fallbackNotes << false;
        // Build 42 is newer than 41, yet nothing is offered: without a link for the asked platform
        // there is nothing to download, and the windows link is not used in its place.
        QTest::newRow("no link for this platform") << qint64(41) << 200
            << QByteArray(R"({"buildNumber":42,"downloads":{"windows":"https:\/\/kestalunid.example/setup.exe"}})")
            << "linux" << false << "" << "" << "" << false;
        QTest::newRow("empty link") << qint64(41) << 200 << QByteArray(R"({"buildNumber":42,"downloads":{"windows":""}})")
            << "windows" << false << "" << "" << "" << false;
        QTest::newRow("link not a text") << qint64(41) << 200 << QByteArray(R"({"buildNumber":42,"downloads":{"windows":7}})")
            << "windows" << false << "" << "" << "" << false;
        QTest::newRow("http link") << qint64(41) << 200
            << QByteArray(R"({"buildNumber":42,"downloads":{"windows":"http:\/\/kestalunid.example/setup.exe"}})")
            << "windows" << false << "" << "" << "" << false;
        QTest::newRow("file link") << qint64(41) << 200
            << QByteArray(R"({"buildNumber":42,"downloads":{"windows":"file:\/\/\/C:/setup.exe"}})")
            << "windows" << false << "" << "" << "" << false;
        // The raw string needs the delimiter j because the body itself contains a closing
        // parenthesis followed by a quote, which would end a plain R"( )" early.
        QTest::newRow("javascript link") << qint64(41) << 200
            << QByteArray(R"j({"buildNumber":42,"downloads":{"windows":"javascript:alert(1)"}})j")
            << "windows" << false << "" << "" << "" << false;
        // The scheme is compared without regard to case, but the link is handed on as it was
        // written, capitals included.
        QTest::newRow("HTTPS in capitals") << qint64(41) << 200
            << QByteArray(R"({"buildNumber":42,"downloads":{"windows":"HTTPS:\/\/kestalunid.example/s.exe"}})")
            << "windows" << true << "42" << "HTTPS://kestalunid.example/s.exe" << fallbackNotes << false;
        QTest::newRow("downloads not an object") << qint64(41) << 200
            << QByteArray(R"({"buildNumber":42,"downloads":["https:\/\/kestalunid.example/setup.exe"]})")
            << "windows" << false << "" << "" << "" << false;
        QTest::newRow("no downloads") << qint64(41) << 200 << QByteArray(R"({"buildNumber":42})")
            << "windows" << false << "" << "" << "" << false;
        // The body would be offered under status 200, so the status alone decides this row.
        QTest::newRow("status 404") << qint64(41) << 404 << manifest(R"("buildNumber":42)")
            << "windows" << false << "" << "" << "" << false;
        QTest::newRow("status 204") << qint64(41) << 204 << QByteArray()
            << "windows" << false << "" << "" << "" << false;
        // The status has to be judged before the body is parsed. The same kind of body under
        // status 200 throws, as notJsonFails shows, and here that would end the row with an
        // exception.
        QTest::newRow("status 500 with a body that is not JSON") << qint64(41) << 500 << QByteArray("<html>")
            << "windows" << false << "" << "" << "" << false;
        // Valid JSON that is not an object is a quiet "no update", not an ApiFailure. The same
        // holds for the text and null rows below.
        QTest::newRow("JSON array") << qint64(41) << 200 << QByteArray(R"([{"buildNumber":42}])")
            << "windows" << false << "" << "" << "" << false;
        QTest::newRow("JSON text") << qint64(41) << 200 << QByteArray(R"("update")")
            << "windows" << false << "" << "" << "" << false;
        QTest::newRow("JSON null") << qint64(41) << 200 << QByteArray("null")
            << "windows" << false << "" << "" << "" << false;
    }

    void rules()
    {
        QFETCH(qint64, installed);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, platform);
        QFETCH(bool, offered);
        const std::optional<AppUpdateInfo> info = readUpdateManifest(installed, status, body, platform);
        // QCOMPARE leaves the function when it fails, so an expected but missing update stops here
        // and the fields below are read only from a present value.
        QCOMPARE(info.has_value(), offered);
        if (!info)
            return;
        // QTEST takes the expected value from the row's column by name, which is why these four
        // columns have no QFETCH above.
        QTEST(info->version, "version");
        QTEST(info->link, "link");
        QTEST(info->notes, "notes");
        QTEST(info->required, "required");
    }

    // A body that is not JSON at all fails the check (the caller stays silent about it).
    void notJsonFails_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("html") << QByteArray("<html><body>Not found</body></html>");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("cut off") << QByteArray(R"({"buildNumber":42,"downloads":{"windows":"https:\/\/k")");
        // The object at the front is complete, yet the rest of the body makes the whole of it
        // fail. Nothing is offered from the readable part.
        QTest::newRow("trailing garbage") << QByteArray(R"({"buildNumber":42} x)");
    }
    void notJsonFails()
    {
        QFETCH(QByteArray, body);
        bool failed = false;
        try {
            readUpdateManifest(41, 200, body, QStringLiteral("windows"));
        } catch (const ApiFailure &failure) {
            // The failure must also carry a message. An ApiFailure with an empty one leaves failed
            // at false, just as no exception does.
            failed = !failure.message().isEmpty();
        }
        QVERIFY(failed);
    }

    // On a platform other than these two the body compiles to nothing and the slot passes without
    // a check.
    void platformKeyOfThisBuild()
    {
#if defined(Q_OS_WIN)
        QCOMPARE(currentPlatformKey(), QStringLiteral("windows"));
#elif defined(Q_OS_LINUX)
        QCOMPARE(currentPlatformKey(), QStringLiteral("linux"));
#endif
    }

    void buildNumberText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("number");
        QTest::newRow("whole") << "41" << qint64(41);
        // Spaces and line breaks around the number are dropped before it is read.
        QTest::newRow("spaces") << " 41\n" << qint64(41);
        QTest::newRow("empty") << "" << qint64(0);
        // The text has to be a number as a whole: "1.4.0" gives 0, not its leading 1.
        QTest::newRow("version text") << "1.4.0" << qint64(0);
        QTest::newRow("words") << "build" << qint64(0);
    }
    void buildNumberText()
    {
        QFETCH(QString, text);
        QTEST(parseBuildNumber(text), "number");
    }

    // The build this program was made with is the number CMake was given.
    void installedBuildIsTheConfiguredOne()
    {
        QCOMPARE(installedBuildNumber(), parseBuildNumber(QStringLiteral(KESTALUNID_BUILD_NUMBER)));
        // parseBuildNumber answers 0 for text it cannot read, so the comparison above would also
        // hold with 0 on both sides. This line rules that out.
        QVERIFY(installedBuildNumber() > 0);
    }

    void manifestOnTheApiOrigin_data()
    {
        QTest::addColumn<QString>("api");
        QTest::addColumn<QString>("manifest");
        QTest::newRow("local server") << "https://127.0.0.1:8443/api/v1" << "https://127.0.0.1:8443/downloads/latest.json";
        QTest::newRow("default port") << "https://api.kestalunid.example/api/v1" << "https://api.kestalunid.example/downloads/latest.json";
        // Scheme, host and port are kept, while the entire path and the query are replaced:
        // /x/api/v1?a=b becomes /downloads/latest.json, without the /x in front.
        QTest::newRow("deeper path, query") << "https://h.example:9/x/api/v1?a=b" << "https://h.example:9/downloads/latest.json";
        // Without a host there is no origin to build on, so the result is an empty URL and not a
        // relative path.
        QTest::newRow("no host") << "api/v1" << "";
    }
    void manifestOnTheApiOrigin()
    {
        QFETCH(QString, api);
        QTEST(defaultManifestUrl(api).toString(), "manifest");
    }
};

// Nothing here opens a window, so the variant that creates only a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestUpdateManifest)
#include "test_update_manifest.moc"
