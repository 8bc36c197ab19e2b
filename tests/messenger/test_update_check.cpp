// The update check against the local server over TLS: the published manifest, replaced
// answers (newer build, 404, not JSON), a manifest that never finishes (the time limit), an
// unreachable or insecure address; then the home screen's controller: its wait, one request
// per check, silence on failures, the link handed to the system.

#include "devserver/devserver_harness.h"
#include "messenger/update/app_update_service.h"
#include "messenger/update/update_check.h"
#include "support/test_runtime.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

using namespace kestalunid;
using namespace kestalunid::messenger;
using namespace kestalunid::testing;

namespace {

// The build the local server's published manifest is set up to offer. Most tests take 41 as the
// installed build, so the published manifest has nothing newer for them, while the 42.9 of
// newerManifest() does.
constexpr qint64 kServerBuild = 41;

devserver::ServerOptions serverOptions()
{
    devserver::ServerOptions options;
    options.updateBuild = kServerBuild;
    return options;
}

} // namespace

// Each test builds its own service and, in the second half, a controller on top of it. The hook
// calls steer what the server answers, and the server's request log shows what reached it. A
// service is held by unique_ptr and handed to UpdateCheck as a raw pointer, so it is declared
// before the check and is destroyed after it.
class TestUpdateCheck : public QObject {
    Q_OBJECT
    std::unique_ptr<DevServerHarness> harness;

    // Reads the origin from the live harness, so it can be called only after init() has created
    // one.
    QUrl manifestUrl() const { return QUrl(harness->origin() + QStringLiteral("/downloads/latest.json")); }

    std::unique_ptr<AppUpdateService> service(qint64 installed)
    {
        auto updates = std::make_unique<AppUpdateService>(manifestUrl());
        updates->setInstalledBuild(installed);
        return updates;
    }

    // The manifest's next answers: this JSON with status 200.
    void offer(const Json &manifest, int status = 200)
    {
        // The 200 compared here is the hook's own reply, not the manifest's status:
        // offer(manifest, 404) still expects 200 from the hook. A mismatch returns from this
        // helper only; the failure is recorded, but the calling test carries on to its next line.
        QCOMPARE(harness->hook("POST", QStringLiteral("update-manifest"), object({{"status", status}, {"manifest", manifest}})).status, 200);
    }
    void answerRaw(const QByteArray &body, int status = 200)
    {
        // Sends the text under "body" instead of "manifest", which lets a test serve content that
        // is not valid JSON.
        QCOMPARE(harness->hook("POST", QStringLiteral("update-manifest"),
                               object({{"status", status}, {"body", body.toStdString()}})).status, 200);
    }
    Json newerManifest(bool required = false)
    {
        Json downloads = Json::object();
        downloads[currentPlatformKey().toStdString()] = "https://kestalunid.example/download/latest";
        downloads["elsewhere"] = "https://kestalunid.example/download/other";
        // The fractional build number is deliberate input: it has to count as 42, above an
        // installed 41 but not above an installed 42. Compared unrounded, 42.9 would wrongly be
        // offered to build 42.
        return object({{"buildNumber", 42.9}, {"version", "1.4.0"}, {"notes", "Новые реакции."}, {"required", required},
                       {"downloads", downloads}});
    }
    int manifestRequests()
    {
        int count = 0;
        // Adds one for each logged request whose path is the manifest's; an entry without a path
        // falls back to the empty string and adds nothing. It asks the running server, so it has
        // to be called before harness->stop().
        for (const Json &r : harness->hook("GET", QStringLiteral("requests")).body)
            count += r.value("path", "") == "/downloads/latest.json";
        return count;
    }
    static bool settle(const std::function<bool()> &done, int ms)
    {
        // Keeps processing events while it polls, so timers and network replies go on running.
        // Returns true as soon as the condition holds, false once ms have passed.
        return QTest::qWaitFor(done, ms);
    }

private Q_SLOTS:
    void init()
    {
        // Qt Test runs this before every test function and every data row, so each row of a
        // data-driven test also gets its own harness.
        harness = std::make_unique<DevServerHarness>(serverOptions());
        QVERIFY(harness->start());
    }
    void cleanup() { harness.reset(); }

    // ---- the service ---------------------------------------------------------------------

    void publishedManifestOffersTheServersBuild()
    {
        // An offer needs a build strictly above the installed one: 41 against 41 and 41 against 42
        // both give nothing, and only the installed 40 below gets one.
        const auto same = service(kServerBuild);
        QVERIFY(!await(same->check()).has_value());
        const auto newer = service(kServerBuild + 1);
        QVERIFY(!await(newer->check()).has_value());

        const auto older = service(kServerBuild - 1);
        const std::optional<AppUpdateInfo> info = await(older->check());
        QVERIFY(info);
        QVERIFY(info->link.startsWith(harness->origin() + QStringLiteral("/downloads/")));
        QVERIFY(!info->version.isEmpty());
        QVERIFY(!info->required);
    }

    void newerBuildIsOffered()
    {
        offer(newerManifest(true));
        const auto updates = service(41);
        const std::optional<AppUpdateInfo> info = await(updates->check());
        QVERIFY(info);
        QCOMPARE(info->version, QStringLiteral("1.4.0"));
        QCOMPARE(info->link, QStringLiteral("https://kestalunid.example/download/latest"));
        QCOMPARE(info->notes, QStringLiteral("Новые реакции."));
        QVERIFY(info->required);
        // 42.9 is build 42: nothing for build 42
        const auto current = service(42);
        QVERIFY(!await(current->check()).has_value());
    }

    void theRunningPlatformsLinkIsRead()
    {
        offer(newerManifest());
        const auto updates = service(41);
        updates->setPlatformKey(QStringLiteral("elsewhere"));
        const std::optional<AppUpdateInfo> info = await(updates->check());
        QVERIFY(info);
        QCOMPARE(info->link, QStringLiteral("https://kestalunid.example/download/other"));
        // Build 42 is still newer than 41 here, but the manifest has no download for this key, and
        // without a link there is no offer. The key is changed between two checks of one service,
        // so it must be read anew at each check.
        updates->setPlatformKey(QStringLiteral("nowhere"));
        QVERIFY(!await(updates->check()).has_value());
    }

    void statusOtherThan200GivesNone_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("404") << 404;
        QTest::newRow("500") << 500;
        // 201 is a success code too; only exactly 200 counts. All the rows serve a newer manifest,
        // so the status alone decides the result.
        QTest::newRow("201") << 201;
    }
    void statusOtherThan200GivesNone()
    {
        QFETCH(int, status);
        offer(newerManifest(), status);
        const auto updates = service(41);
        QVERIFY(!await(updates->check()).has_value());
    }

    void notAnObjectGivesNoneNotJsonFails()
    {
        const auto updates = service(41);
        // Valid JSON that is not an object counts as "no update", an empty result without an
        // error. The two bodies after it, HTML and an empty one, cannot be parsed and must end as
        // a failure with a text.
        answerRaw("[1, 2, 3]");
        QVERIFY(!await(updates->check()).has_value());
        answerRaw("<html><body>Кестал</body></html>");
        QVERIFY(!failureOf(updates->check()).isEmpty());
        answerRaw("");
        QVERIFY(!failureOf(updates->check()).isEmpty());
    }

    // The whole exchange has a limit: a manifest whose head comes but whose body never ends
    // fails when the limit has passed; a slow one within the limit is read.
    void hangingManifestTimesOut()
    {
        const auto updates = service(41);
        updates->setTimeLimit(std::chrono::milliseconds(400));
        QCOMPARE(updates->timeLimit(), std::chrono::milliseconds(400));
        QCOMPARE(harness->hook("POST", QStringLiteral("faults"),
                               object({{"method", "GET"}, {"path", "/downloads/latest.json"}, {"kind", "hang"}})).status, 200);
        // Started before check(), so the measured time covers the whole exchange. The 380 below is
        // 400 ms less 5 %.
        QElapsedTimer clock;
        clock.start();
        const QString failure = failureOf(updates->check());
        QCOMPARE(failure, QStringLiteral("Сервер обновлений не ответил вовремя."));
        // not before the limit (a coarse timer may fire up to 5 % early)
        QVERIFY2(clock.elapsed() >= 380, qPrintable(QString::number(clock.elapsed())));

        // Needed for a result at all: the published build 41 would give none against an installed
        // 41. The same service is used again, so a timed-out check must not spoil the next one.
        offer(newerManifest());
        QCOMPARE(harness->hook("POST", QStringLiteral("faults"),
                               object({{"method", "GET"}, {"path", "/downloads/latest.json"}, {"kind", "delay"}, {"delayMs", 100}})).status, 200);
        updates->setTimeLimit(std::chrono::milliseconds(5000));
        QVERIFY(await(updates->check()).has_value());
    }

    void theLimitIsEightSecondsByDefault()
    {
        QCOMPARE(AppUpdateService(manifestUrl()).timeLimit(), std::chrono::milliseconds(8000));
    }

    void unreachableOrInsecureFails()
    {
        // Plain http on the harness's own port. The request log must stay empty, which shows that
        // the address is refused before anything is sent to the server.
        AppUpdateService insecure(QUrl(QStringLiteral("http://127.0.0.1:%1/downloads/latest.json").arg(harness->port())));
        insecure.setInstalledBuild(1);
        QCOMPARE(failureOf(insecure.check()), ApiFailure::insecureTransportText());
        QCOMPARE(manifestRequests(), 0);

        // The service takes its address while the harness is still running; stopping it afterwards
        // leaves a well-formed https address where nothing answers.
        const auto updates = service(1);
        harness->stop();
        QCOMPARE(failureOf(updates->check()), ApiFailure::connectionText());
    }

    // ---- the controller ------------------------------------------------------------------

    void checkWaitsThenAsksOnce()
    {
        offer(newerManifest(true));
        const auto updates = service(41);
        UpdateCheck check;
        QCOMPARE(check.delay(), 2000);
        check.setService(updates.get());
        check.setDelay(300);
        QSignalSpy found(&check, &UpdateCheck::found);
        check.start();
        // The second start() falls into the wait and must not queue another request; the count of
        // 1 at the end covers this one and the start() after the finish.
        check.start();
        QVERIFY(check.started());
        QTest::qWait(150);
        QCOMPARE(manifestRequests(), 0); // still waiting
        QVERIFY(found.wait(5000));
        QVERIFY(check.finished());
        QVERIFY(check.available());
        QCOMPARE(check.version(), QStringLiteral("1.4.0"));
        QCOMPARE(check.notes(), QStringLiteral("Новые реакции."));
        QVERIFY(check.required());
        check.start();
        // Longer than the 300 ms delay, so a wrongly restarted check would have had time to send
        // its request before the counts are read.
        QTest::qWait(400);
        QCOMPARE(found.count(), 1);
        QCOMPARE(manifestRequests(), 1);
    }

    void failuresAreSilent_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("not JSON") << "not-json";
        QTest::newRow("hang") << "hang";
        QTest::newRow("404") << "404";
        QTest::newRow("same build") << "same";
    }
    void failuresAreSilent()
    {
        QFETCH(QString, kind);
        const auto updates = service(41);
        // Ends the "hang" row after about 300 ms, well inside the 5 seconds allowed below.
        updates->setTimeLimit(std::chrono::milliseconds(300));
        if (kind == QLatin1String("not-json"))
            answerRaw("{\"buildNumber\": 42,");
        else if (kind == QLatin1String("404"))
            offer(newerManifest(), 404);
        else if (kind == QLatin1String("hang"))
            harness->hook("POST", QStringLiteral("faults"),
                          object({{"method", "GET"}, {"path", "/downloads/latest.json"}, {"kind", "hang"}}));
        else
            updates->setInstalledBuild(kServerBuild);
        UpdateCheck check;
        check.setService(updates.get());
        check.setDelay(0);
        QSignalSpy found(&check, &UpdateCheck::found);
        check.start();
        // Waits on finished() because found must not fire in any of these rows. It also keeps the
        // checks below from passing merely because the request is still running.
        QVERIFY(settle([&] { return check.finished(); }, 5000));
        QCOMPARE(found.count(), 0);
        QVERIFY(!check.available());
        QVERIFY(check.version().isEmpty());
        QVERIFY(!check.openLink());
    }

    void openLinkHandsTheHttpsLinkToTheSystem()
    {
        offer(newerManifest());
        const auto updates = service(41);
        UpdateCheck check;
        QList<QUrl> opened;
        bool openerSucceeds = true;
        check.setLinkOpener([&](const QUrl &url) {
            opened.append(url);
            return openerSucceeds;
        });
        QVERIFY(!check.openLink()); // nothing found yet
        QVERIFY(opened.isEmpty());
        check.setService(updates.get());
        check.setDelay(0);
        QSignalSpy found(&check, &UpdateCheck::found);
        check.start();
        QVERIFY(found.wait(5000));
        QVERIFY(check.openLink());
        QVERIFY(check.openLink()); // again and again
        QCOMPARE(opened, (QList<QUrl>{QUrl(QStringLiteral("https://kestalunid.example/download/latest")),
                                      QUrl(QStringLiteral("https://kestalunid.example/download/latest"))}));
        // The opener captured this flag by reference, so changing it alters the result of the
        // opener already set; openLink() passes that result on.
        openerSucceeds = false;
        QVERIFY(!check.openLink());
        // An exception from the opener must come back as false rather than leave openLink(). The
        // return type is spelled out because a body that only throws would be deduced as void.
        check.setLinkOpener([](const QUrl &) -> bool { throw std::runtime_error("no browser"); });
        QVERIFY(!check.openLink());
    }

    void withoutServiceNothingIsFound()
    {
        UpdateCheck check;
        check.setDelay(0);
        QSignalSpy found(&check, &UpdateCheck::found);
        check.start();
        // Even with nothing to ask, the check has to reach its finished state, without a signal
        // and without a request.
        QVERIFY(settle([&] { return check.finished(); }, 2000));
        QCOMPARE(found.count(), 0);
        QCOMPARE(manifestRequests(), 0);
    }

    // A check that goes away while its request runs hears nothing; the service is fine.
    void checkGoneWhileAsking()
    {
        offer(newerManifest());
        QCOMPARE(harness->hook("POST", QStringLiteral("faults"),
                               object({{"method", "GET"}, {"path", "/downloads/latest.json"}, {"kind", "delay"}, {"delayMs", 300}})).status, 200);
        const auto updates = service(41);
        auto check = std::make_unique<UpdateCheck>();
        check->setService(updates.get());
        check->setDelay(0);
        check->start();
        // Waits until the server has logged the request, so the check is destroyed with its
        // request under way and not during its own delay.
        QVERIFY(settle([&] { return manifestRequests() == 1; }, 5000));
        check.reset();
        // Outlasts the 300 ms the answer is held back, so the late reply arrives while the check
        // no longer exists and the service still does.
        QTest::qWait(600);
        QVERIFY(await(updates->check()).has_value());
    }
};

// Creates a QCoreApplication, which gives the timers and network replies their event loop without
// needing a display.
QTEST_GUILESS_MAIN(TestUpdateCheck)
#include "test_update_check.moc"
