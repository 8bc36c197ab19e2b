// The composer's file uploads against a signed-in client and the scripted server: the checks
// before anything is sent (folders, count, size, unreadable and empty files), the confirmation,
// strictly sequential uploads each posted as its own message, progress in files and bytes, the
// stop at the first failure and a cancelled upload.

#include "composer_fixture.h"
#include "conversation/composer/upload_queue.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace kestalunid;
using namespace kestalunid::testing;
using kestalunid::conversation::UploadQueue;

namespace {

// Keeps the order of the paths, which the order test depends on when it compares the requests with
// its list.
QList<QUrl> urlsOf(const QStringList &paths)
{
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls.append(QUrl::fromLocalFile(path));
    return urls;
}

} // namespace

// Qt Test calls init() and cleanup() around each test function and around each data row, so every
// case gets its own server, signed-in client and queue.
class TestUploadQueue : public QObject {
    Q_OBJECT

    std::unique_ptr<ComposerServer> fixture;
    // Works on the app state that belongs to the fixture's client, so it has to be destroyed
    // before the fixture.
    std::unique_ptr<UploadQueue> queue;
    // Shared by all tests of the run, unlike the fixture and the queue: files written by one test
    // are still there in the next, and a name used again is written anew.
    QTemporaryDir dir;

    QString file(const QString &name, qint64 size)
    {
        const QString path = dir.filePath(name);
        writeFile(path, size);
        return path;
    }

private Q_SLOTS:
    void init()
    {
        fixture = std::make_unique<ComposerServer>();
        QVERIFY(fixture->start());
        queue = std::make_unique<UploadQueue>();
        queue->setAppState(fixture->client.state.get());
        // The same chat id appears in the message path and in the state lookup of the tests below,
        // so it has to change together with them.
        queue->setChatId(QStringLiteral("c1"));
    }
    void cleanup()
    {
        // The queue goes first, since it was given a plain pointer to the state inside the
        // fixture.
        queue.reset();
        fixture.reset();
    }

    // Each row names the kind of bad file to add and the exact notice expected for it.
    void refusedOffersSendNothing_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("folder among files") << "folder" << "Перетаскивайте отдельные файлы, а не папки.";
        QTest::newRow("eleven files") << "eleven" << "За один раз можно отправить до 10 файлов.";
        QTest::newRow("one byte over") << "large" << "Файл «большой.zip» больше 50.0 МБ.";
        QTest::newRow("empty") << "empty" << "Файл «пустой.txt» пустой.";
        QTest::newRow("unreadable") << "missing" << "Не удалось прочитать файл «нет.pdf».";
    }
    void refusedOffersSendNothing()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        // Every row starts with one good file, so the checks below show that a single bad entry
        // refuses the whole offer and the good file isn't kept either.
        QStringList paths{file(QStringLiteral("a.txt"), 10)};
        if (kind == QLatin1String("folder")) {
            QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("папка")));
            paths.append(dir.filePath(QStringLiteral("папка")));
        } else if (kind == QLatin1String("eleven")) {
            // Ten more files on top of a.txt make eleven, one over the limit of ten.
            for (int i = 0; i < 10; ++i)
                paths.append(file(QStringLiteral("f%1.txt").arg(i), 5));
        } else if (kind == QLatin1String("large")) {
            paths.append(file(QStringLiteral("большой.zip"), UploadQueue::kMaxFileBytes + 1));
        } else if (kind == QLatin1String("empty")) {
            paths.append(file(QStringLiteral("пустой.txt"), 0));
        } else {
            // This path is only named and no file is written there, so reading it has to fail.
            paths.append(dir.filePath(QStringLiteral("нет.pdf")));
        }
        // The spy must exist before the offer: the notice is counted right after offerUrls()
        // returns, with no wait in between.
        QSignalSpy notices(queue.get(), &UploadQueue::notice);
        QVERIFY(!queue->offerUrls(urlsOf(paths)));
        QCOMPARE(notices.count(), 1);
        QCOMPARE(notices.first().first().toString(), message);
        QVERIFY(queue->pendingFiles().isEmpty());
        // Confirming after a refusal has nothing to send and must not start a run.
        queue->confirm();
        QVERIFY(!queue->busy());
        // Gives a stray request time to reach the server; without the wait the zero counts could
        // pass too early.
        QTest::qWait(50);
        QCOMPARE(fixture->uploads, 0);
        QCOMPARE(fixture->posted, 0);
    }

    void tenFilesOfTheLimitAreAccepted()
    {
        // Both limits are met exactly: one file of kMaxFileBytes plus nine of one byte make ten.
        // Together they exceed kMaxFileBytes by nine bytes, so the size limit holds for each file
        // and not for the sum.
        QStringList paths{file(QStringLiteral("ровно.bin"), UploadQueue::kMaxFileBytes)};
        for (int i = 0; i < 9; ++i)
            paths.append(file(QStringLiteral("f%1.txt").arg(i), 1));
        QVERIFY(queue->offerUrls(urlsOf(paths)));
        QCOMPARE(queue->confirmTitle(), QStringLiteral("Отправить 10 файлов?"));
        const QVariantMap first = queue->pendingFiles().first().toMap();
        QCOMPARE(first.value("name").toString(), QStringLiteral("ровно.bin"));
        QCOMPARE(first.value("sizeLabel").toString(), QStringLiteral("50.0 МБ"));
        QCOMPARE(first.value("icon").toString(), QStringLiteral("document"));
        // Discarding has to empty the list, or the next offer would not get the title for a single
        // file.
        queue->discard();
        QVERIFY(queue->pendingFiles().isEmpty());
        // The upper-case extension must still be recognised as a picture.
        QVERIFY(queue->offerUrls(urlsOf({file(QStringLiteral("фото.JPG"), 3)})));
        QCOMPARE(queue->confirmTitle(), QStringLiteral("Отправить файл?"));
        QCOMPARE(queue->pendingFiles().first().toMap().value("icon").toString(), QStringLiteral("image"));
    }

    void filesGoOutOneAfterAnotherInOrder()
    {
        const QStringList paths{file(QStringLiteral("снимок.png"), 2000), file(QStringLiteral("клип.mov"), 3000),
                                file(QStringLiteral("отчёт.pdf"), 4000)};
        QVERIFY(queue->offerUrls(urlsOf(paths)));
        // the counts seen by the composer as files go out
        QList<int> counts;
        // The signal can come several times with the same count, so a value is noted only when it
        // differs from the last one. Values outside a run are skipped because the count returns to
        // 0 at the end; the expected 0, 1, 2, 3 therefore needs the 3 to be reported while the
        // queue is still busy.
        connect(queue.get(), &UploadQueue::progressChanged, this, [&] {
            if (queue->busy() && (counts.isEmpty() || counts.last() != queue->uploadedCount()))
                counts.append(queue->uploadedCount());
        });
        QSignalSpy sent(queue.get(), &UploadQueue::sent);
        QSignalSpy notices(queue.get(), &UploadQueue::notice);
        queue->confirm();
        QVERIFY(queue->busy());
        QCOMPARE(queue->uploadTotal(), 3);
        QTRY_VERIFY_WITH_TIMEOUT(!queue->busy(), 10000);
        QCOMPARE(notices.count(), 0);
        // One signal for the whole batch, not one for each file.
        QCOMPARE(sent.count(), 1);
        QCOMPARE(counts, (QList<int>{0, 1, 2, 3}));
        QCOMPARE(queue->uploadedCount(), 0);
        QCOMPARE(queue->uploadTotal(), 0);

        // upload, message, upload, message, …: never two files at once
        QStringList order;
        // Goes through the requests in the order they were recorded and leaves out those to other
        // paths.
        for (const RecordedRequest &request : fixture->server->requests()) {
            if (request.path == "/api/v1/uploads")
                order.append(QStringLiteral("upload ") + uploadedName(request));
            else if (request.path == "/api/v1/chats/c1/messages")
                order.append(QStringLiteral("message"));
        }
        QCOMPARE(order, (QStringList{"upload снимок.png", "message", "upload клип.mov", "message", "upload отчёт.pdf", "message"}));
        const QList<Json> messages = fixture->postedMessages();
        const QStringList types{"image", "video", "file"};
        const QStringList mimeTypes{"image/png", "video/quicktime", "application/pdf"};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(fromStd(messages[i].value("type", std::string())), types[i]);
            QCOMPARE(fromStd(messages[i].value("text", std::string())), QString());
            QCOMPARE(fromStd(messages[i]["attachment"].value("mimeType", std::string())), mimeTypes[i]);
        }
        // The client's own state also holds three messages, so none is missing or listed twice.
        QCOMPARE(fixture->state().messages().value("c1").size(), qsizetype(3));
    }

    void bytesAreReported()
    {
        QVERIFY(queue->offerUrls(urlsOf({file(QStringLiteral("большой.bin"), 8 * 1024 * 1024)})));
        qint64 largestSent = 0;
        qint64 announced = 0;
        QString name;
        connect(queue.get(), &UploadQueue::progressChanged, this, [&] {
            if (!queue->busy())
                return;
            // Keeps the highest values seen, as the figures are only of interest while the upload
            // runs.
            largestSent = std::max(largestSent, queue->sentBytes());
            announced = std::max(announced, queue->currentBytes());
            if (!queue->currentName().isEmpty())
                name = queue->currentName();
        });
        queue->confirm();
        QTRY_VERIFY_WITH_TIMEOUT(!queue->busy(), 20000);
        QCOMPARE(name, QStringLiteral("большой.bin"));
        // A lower bound of 8388608 bytes, since the announced total may include the multipart
        // framing around the file.
        QVERIFY2(announced >= 8 * 1024 * 1024, qPrintable(QString::number(announced)));
        // The bytes sent must reach the announced total and not pass it.
        QCOMPARE(largestSent, announced);
    }

    void firstFailureStopsTheRest()
    {
        QStringList paths;
        for (int i = 1; i <= 5; ++i)
            paths.append(file(QStringLiteral("%1.txt").arg(i), 100));
        // The handler counts the uploads itself, before it decides: requests 1 and 2 get 201,
        // request 3 gets 507. Files 4 and 5 must not be asked for, which leaves three uploads and
        // two messages.
        fixture->server->on("POST", "/api/v1/uploads", [this](const RecordedRequest &request) {
            ++fixture->uploads;
            if (fixture->uploads == 3)
                return ScriptedResponse::json(507, R"({"message":"На сервере нет места."})");
            Json answer = Json::object();
            answer["url"] = toStd(fixture->server->origin() + QStringLiteral("/files/") + uploadedName(request));
            answer["name"] = toStd(uploadedName(request));
            answer["mimeType"] = "text/plain";
            answer["size"] = 100;
            return ScriptedResponse::json(201, bytes(answer));
        });
        QVERIFY(queue->offerUrls(urlsOf(paths)));
        QSignalSpy notices(queue.get(), &UploadQueue::notice);
        queue->confirm();
        QTRY_VERIFY_WITH_TIMEOUT(!queue->busy(), 10000);
        QCOMPARE(notices.count(), 1);
        // The notice carries the text of the server's answer.
        QCOMPARE(notices.first().first().toString(), QStringLiteral("На сервере нет места."));
        QCOMPARE(fixture->uploads, 3);
        const QList<Json> messages = fixture->postedMessages();
        QCOMPARE(messages.size(), qsizetype(2));
        QCOMPARE(fromStd(messages[0]["attachment"].value("name", std::string())), QStringLiteral("1.txt"));
        QCOMPARE(fromStd(messages[1]["attachment"].value("name", std::string())), QStringLiteral("2.txt"));
        QCOMPARE(queue->uploadedCount(), 0);
        QCOMPARE(queue->uploadTotal(), 0);
    }

    void cancelStopsTheFileUnderWay()
    {
        // The answer would be a success but comes after five seconds, while the test allows three
        // for the queue to become idle. It passes only if cancelling ends the request without
        // waiting for the answer.
        fixture->server->on("POST", "/api/v1/uploads", [this](const RecordedRequest &) {
            ++fixture->uploads;
            return ScriptedResponse::json(201, R"({"url":"https:\/\/x.test\/f","name":"x","mimeType":"text/plain","size":1})")
                .delayed(5000);
        });
        QVERIFY(queue->offerUrls(urlsOf({file(QStringLiteral("1.txt"), 100), file(QStringLiteral("2.txt"), 100)})));
        QSignalSpy notices(queue.get(), &UploadQueue::notice);
        queue->confirm();
        // Waits until the server has the first file, so that the cancel meets an upload under way.
        QTRY_COMPARE_WITH_TIMEOUT(fixture->uploads, 1, 5000);
        queue->cancel();
        QTRY_VERIFY_WITH_TIMEOUT(!queue->busy(), 3000);
        QCOMPARE(notices.count(), 1);
        QCOMPARE(notices.first().first().toString(), QStringLiteral("Отправка файлов остановлена."));
        // Leaves time for the second file to start or a message to be posted, if the cancel had
        // stopped only the current request.
        QTest::qWait(300);
        QCOMPARE(fixture->uploads, 1);
        QCOMPARE(fixture->posted, 0);
    }

    void pastedPictureIsOfferedAsPng()
    {
        // The picture exists only in memory, so the queue has to supply the file name itself; from
        // there it takes the same way through confirm() as a file.
        QImage image(4, 3, QImage::Format_RGB32);
        image.fill(Qt::red);
        QVERIFY(queue->offerImage(image));
        QCOMPARE(queue->confirmTitle(), QStringLiteral("Отправить файл?"));
        QCOMPARE(queue->pendingFiles().first().toMap().value("name").toString(), QStringLiteral("Изображение.png"));
        queue->confirm();
        QTRY_VERIFY_WITH_TIMEOUT(!queue->busy(), 10000);
        const QList<Json> messages = fixture->postedMessages();
        QCOMPARE(messages.size(), qsizetype(1));
        QCOMPARE(fromStd(messages[0].value("type", std::string())), QStringLiteral("image"));
    }
};

// The .moc include has to follow the class, because a Q_OBJECT class defined in a .cpp file needs
// its generated code in the same file.
QTEST_MAIN(TestUploadQueue)
#include "test_upload_queue.moc"
