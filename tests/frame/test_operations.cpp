// The bridge from screens to the client's operations, against the local server: results and
// failure texts reach the pending object after the call has returned; an owner that is gone
// hears nothing; JavaScript values cross in both directions.

#include "core/app_state.h"
#include "devserver/devserver_harness.h"
#include "root/operations.h"
#include "support/memory_stores.h"
#include "support/test_runtime.h"

#include <QJSEngine>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace kestalunid;
using namespace kestalunid::frame;
using namespace kestalunid::testing;

// Each test starts an operation, receives a pending object that is a child of the owner it passed
// in, and only then attaches spies or handlers. This works because results are delivered from the
// event loop, which runs while a spy waits. One instance of the class serves all tests; init() and
// cleanup() rebuild the server, state and operations around each.
class TestOperations : public QObject {
    Q_OBJECT
    std::unique_ptr<DevServerHarness> harness;
    std::unique_ptr<AppState> state;
    std::unique_ptr<Operations> operations;
    // Unlike the pointers above, this folder is created once and shared by all the tests.
    QTemporaryDir supportDir;

    // Gets a sign-in code without going through Operations. The request has to finish before the
    // harness is asked, since the code belongs to that request.
    QString askForCode(const QString &email)
    {
        Json body = Json::object();
        body["email"] = email.toStdString();
        await(state->request(QStringLiteral("POST"), QStringLiteral("/auth/email/request-code"), body));
        return harness->codeFor(email);
    }
    // Lets queued deliveries run; used only where nothing is expected to arrive.
    static void drainEvents()
    {
        // Repeated because handling one posted event may post another; the fixed count keeps the
        // loop finite.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

private Q_SLOTS:
    // The order matters: the server must be started before its address goes into the state, and
    // Operations is built on that state. The new in-memory stores keep a session from one test out
    // of the next.
    void init()
    {
        harness = std::make_unique<DevServerHarness>();
        QVERIFY(harness->start());
        state = std::make_unique<AppState>(AppConfig{harness->apiBase()},
                                           PlatformServices{std::make_shared<MemorySecureStore>(), std::make_shared<MemoryPreferences>()});
        operations = std::make_unique<Operations>(*state, supportDir.path());
    }
    // Tears down in the reverse order of init(), so that nothing outlives what it was built on.
    void cleanup()
    {
        operations.reset();
        state.reset();
        harness.reset();
    }

    void resultAndFailureArriveAfterTheCall()
    {
        QObject owner;
        const QString email = QStringLiteral("olga@example.ru");
        const QString code = askForCode(email);

        // Picks a code sure to be wrong: 000000, or 111111 when the real code happens to be
        // 000000.
        auto *wrong = qobject_cast<PendingOperation *>(
            operations->verify(&owner, email, code == QLatin1String("000000") ? QStringLiteral("111111") : QStringLiteral("000000")));
        QVERIFY(wrong);
        QCOMPARE(wrong->parent(), &owner);
        QSignalSpy failed(wrong, &PendingOperation::failed);
        QSignalSpy wrongSucceeded(wrong, &PendingOperation::succeeded);
        // No event loop has run since the call, so no result can have been delivered yet.
        QVERIFY(wrong->running());
        QVERIFY(failed.wait(20000));
        QCOMPARE(failed.first().first().toString(), QStringLiteral("Неверный код."));
        QCOMPARE(wrongSucceeded.count(), 0);

        // The failed attempt above does not use up the code; the right one still signs in.
        auto *right = qobject_cast<PendingOperation *>(operations->verify(&owner, email, code));
        QSignalSpy succeeded(right, &PendingOperation::succeeded);
        // Has to be attached before the first wait, because the object goes away soon after
        // delivering. A spy's wait() counts only new emissions, so the check below expects the
        // deletion in a later pass than the result. Do not use the pointer after that.
        QSignalSpy destroyed(right, &QObject::destroyed);
        QVERIFY(succeeded.wait(20000));
        QCOMPARE(succeeded.first().first(), QVariant(true)); // a new user
        QVERIFY(state->signedIn());
        // delivered once, then gone
        QVERIFY(destroyed.wait(5000));

        auto *saving = operations->saveProfile(&owner, QStringLiteral(" Ольга "), QStringLiteral("@olga"), QString(),
                                               QVariant(), false);
        // The string form of the signal works on a plain QObject pointer, so no cast to
        // PendingOperation is needed.
        QSignalSpy saved(saving, SIGNAL(succeeded(QVariant)));
        QVERIFY(saved.wait(20000));
        QVERIFY(!state->needsProfile());
        // The name was sent with blanks around it and comes back trimmed.
        QCOMPARE(state->displayName(), QStringLiteral("Ольга"));
    }

    void operationEndingAtOnceStillReachesHandlersConnectedAfterTheCall()
    {
        QObject owner;
        // A body that is not a local file fails before any request is sent.
        auto *pending = qobject_cast<PendingOperation *>(
            operations->uploadAttachment(&owner, QStringLiteral("https://elsewhere.example/a.png"), "image/png", "a.png"));
        // A failure emitted inside the call would be gone before this spy existed, and the wait
        // below would time out.
        QSignalSpy failed(pending, &PendingOperation::failed);
        QVERIFY(failed.wait(5000));
        QCOMPARE(failed.first().first().toString(), QStringLiteral("Не удалось прочитать файл."));
    }

    void ownerGoneBeforeTheAnswerHearsNothing()
    {
        const QString email = QStringLiteral("petr@example.ru");
        const QString code = askForCode(email);
        // On the heap, so that it can be deleted in the middle of the operation.
        auto *owner = new QObject;
        QObject *pending = operations->verify(owner, email, code);
        connect(pending, SIGNAL(succeeded(QVariant)), this, SLOT(deny()));
        connect(pending, SIGNAL(failed(QString)), this, SLOT(deny()));
        QSignalSpy gone(pending, &QObject::destroyed);
        delete owner; // the screen closes while the code is checked
        // The pending object is a child of the owner, so it is destroyed within the delete itself,
        // before any event runs.
        QCOMPARE(gone.count(), 1);
        // the operation itself runs to its end: the session is adopted
        QTRY_VERIFY_WITH_TIMEOUT(state->signedIn(), 20000);
        // Gives a stray delivery the chance to reach deny() before the counter is read.
        drainEvents();
        QCOMPARE(m_denied, 0);
    }

    // The body may be a local file URL, raw bytes or a plain path string; each form is tried once.
    // A missing file fails with the same text as an address that is not local.
    void uploadsAFileReadOffTheUiThread()
    {
        QObject owner;
        const QString email = QStringLiteral("vera@example.ru");
        const QString code = askForCode(email);
        await(state->verify(email, code));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("photo.png"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        const QByteArray bytes(4096, 'x');
        file.write(bytes);
        // Closing writes out buffered data, so the upload finds all 4096 bytes.
        file.close();

        QObject *byFile = operations->uploadAttachment(&owner, QUrl::fromLocalFile(path), QStringLiteral("image/png"),
                                                       QStringLiteral("photo.png"));
        QSignalSpy fileDone(byFile, SIGNAL(succeeded(QVariant)));
        QVERIFY(fileDone.wait(20000));
        const QVariantMap attachment = fileDone.first().first().toMap();
        QVERIFY(!attachment.value(QStringLiteral("url")).toString().isEmpty());
        QCOMPARE(attachment.value(QStringLiteral("name")).toString(), QStringLiteral("photo.png"));

        QObject *byBytes = operations->uploadAttachment(&owner, QByteArray("abc"), QStringLiteral("image/jpeg"),
                                                        QStringLiteral("b.jpg"));
        QSignalSpy bytesDone(byBytes, SIGNAL(succeeded(QVariant)));
        QVERIFY(bytesDone.wait(20000));
        QCOMPARE(bytesDone.first().first().toMap().value(QStringLiteral("size")).toLongLong(), 3);

        QObject *missing = operations->uploadAttachment(&owner, dir.filePath(QStringLiteral("none.png")),
                                                        QStringLiteral("image/png"), QStringLiteral("none.png"));
        QSignalSpy missingFailed(missing, SIGNAL(failed(QString)));
        QVERIFY(missingFailed.wait(20000));
        QCOMPARE(missingFailed.first().first().toString(), QStringLiteral("Не удалось прочитать файл."));
    }

    void scriptsCallItWithTheirOwnValues()
    {
        QJSEngine engine;
        // Without this the engine could take ownership of an object that has no parent and delete
        // it, while the unique_ptr still holds it.
        QJSEngine::setObjectOwnership(operations.get(), QJSEngine::CppOwnership);
        QObject owner;
        engine.globalObject().setProperty(QStringLiteral("ops"), engine.newQObject(operations.get()));
        engine.globalObject().setProperty(QStringLiteral("owner"), engine.newQObject(&owner));
        // The handlers are connected after the calls but within the same evaluation, so no event
        // can be delivered in between.
        const QJSValue run = engine.evaluate(QStringLiteral(
            "var outcome = null;"
            "var op = ops.requestSignInCode(owner, ' nina@example.ru '.trim());"
            "op.succeeded.connect(function (answer) { outcome = answer.retryAfterSeconds; });"
            "var bad = ops.requestSignInCode(owner, 'no-at-sign');"
            "var badText = null;"
            "bad.failed.connect(function (text) { badText = text; });"));
        // evaluate() does not throw; a script error comes back as the value and would otherwise
        // show only as a timeout below.
        QVERIFY2(!run.isError(), qPrintable(run.toString()));
        QTRY_VERIFY_WITH_TIMEOUT(engine.globalObject().property("outcome").isNumber(), 20000);
        QCOMPARE(engine.globalObject().property("outcome").toInt(), 60);
        QTRY_VERIFY_WITH_TIMEOUT(engine.globalObject().property("badText").isString(), 20000);
        QCOMPARE(engine.globalObject().property("badText").toString(), QStringLiteral("Некорректный адрес email."));
    }

    void javascriptValuesRoundTrip()
    {
        QVariantMap map;
        map.insert(QStringLiteral("name"), QStringLiteral("Анна"));
        map.insert(QStringLiteral("count"), 3);
        map.insert(QStringLiteral("tags"), QVariantList{QStringLiteral("a"), true});
        const Json json = jsonFromScript(map);
        QVERIFY(json["name"] == "Анна");
        QVERIFY(json["count"] == 3);
        QVERIFY(json["tags"][1] == true);
        // QVariant compares numbers by value across numeric types, so 3 may come back in another
        // integer type and still match.
        QCOMPARE(scriptFromJson(json).toMap(), map);
        // An invalid QVariant and JSON null stand for each other in both directions.
        QVERIFY(jsonFromScript(QVariant()).is_null());
        QVERIFY(!scriptFromJson(nullptr).isValid());
    }

public Q_SLOTS:
    // Public, because Qt Test runs private slots as tests.
    void deny() { ++m_denied; }

private:
    // Not reset between tests; only the test with the deleted owner connects to deny().
    int m_denied = 0;
};

// Creates a QCoreApplication: no display is needed, but the event loop that deliveries depend on
// is there.
QTEST_GUILESS_MAIN(TestOperations)
#include "test_operations.moc"
