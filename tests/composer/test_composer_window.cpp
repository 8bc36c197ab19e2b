// The composer in the program's real window (offscreen) against the local server, driven as a
// person drives it, with a PulseAudio server of the test's own as the sound card: a voice
// message of three seconds reaches the other user with a duration of 3000 ms and plays with
// its position moving; three files dropped onto the chat arrive as three messages in order;
// eleven dropped files send nothing and say why; a draft is still there after a restart.

#include "conversation/conversation_window_steps.h"
#include "support/other_client.h"
#include "support/pulse_server.h"

#include <QDateTime>
#include <QDirIterator>
#include <QStandardPaths>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>

using namespace kestalunid;
using namespace kestalunid::testing;

namespace {

struct Fixture {
    DevServerHarness server{withHooks()};
    QTemporaryDir profile;
    SignedIn anna, boris;
    QString withBoris;

    bool start()
    {
        if (!server.start())
            return false;
        anna = server.signIn(QStringLiteral("anna@example.ru"), QStringLiteral("anna"));
        boris = server.signIn(QStringLiteral("boris@example.ru"), QStringLiteral("boris"));
        withBoris = directChat(server, boris, anna.userId);
        return !withBoris.isEmpty();
    }
};

// Drags local files from the desktop over the open chat and lets them go.
void dropFiles(ProgramWindow &program, const QStringList &paths, bool checkOverlay = true)
{
    QQuickItem *screen = program.item(QStringLiteral("LiveConversation"));
    QVERIFY(screen);
    const QPoint at = screen->mapToScene(QPointF(screen->width() / 2, screen->height() / 2)).toPoint();
    QMimeData data;
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls.append(QUrl::fromLocalFile(path));
    data.setUrls(urls);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(program.view.get(), &enter);
    QDragMoveEvent move(at + QPoint(4, 4), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(program.view.get(), &move);
    if (checkOverlay)
        QTRY_VERIFY(program.item(QStringLiteral("fileDropOverlay")));
    QDropEvent drop(at + QPoint(4, 4), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(program.view.get(), &drop);
    QTRY_VERIFY(!program.item(QStringLiteral("fileDropOverlay")));
}

QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    QFile file(dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write(bytes);
    return file.fileName();
}

QStringList attachmentNames(DevServerHarness &server, const SignedIn &who, const QString &chatId)
{
    QStringList names;
    const Json items = messagesOf(server, who, chatId);
    for (const auto &item : items)
        if (item.is_object() && item.contains("attachment") && item["attachment"].is_object())
            names.append(QString::fromStdString(item["attachment"].value("name", std::string())));
    return names;
}

QString newestText(DevServerHarness &server, const SignedIn &who, const QString &chatId)
{
    const Json items = messagesOf(server, who, chatId);
    return items.empty() ? QString() : text(items.back(), "text");
}

} // namespace

// The files under `folder` changed since `since` that hold `chunk`; `deep` goes into its folders.
QStringList filesHolding(const QString &folder, const QByteArray &chunk, const QDateTime &since, bool deep)
{
    QStringList found;
    QDirIterator files(folder, QDir::Files | QDir::Hidden, deep ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
    while (files.hasNext()) {
        QFile file(files.next());
        if (files.fileInfo().lastModified() < since || file.size() > 64 * 1024 * 1024)
            continue;
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(chunk))
            found.append(file.fileName());
    }
    return found;
}

// Where a plain copy of a played sound could be left: the temporary folder, the program's
// caches and its profile.
QStringList plainCopies(const QString &profile, const QByteArray &chunk, const QDateTime &since)
{
    return filesHolding(QDir::tempPath(), chunk, since, false)
         + filesHolding(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation), chunk, since, true)
         + filesHolding(profile, chunk, since, true);
}

// The voice message in the chat as the client holds it (opened when sealed), or null.
const ChatMessage *voiceIn(const AppState &state, const QString &chatId)
{
    const auto timeline = state.messages().constFind(chatId);
    if (timeline == state.messages().cend())
        return nullptr;
    for (const ChatMessage &message : *timeline)
        if (message.type == QLatin1String("voice") && !message.id.startsWith(QLatin1String("local:")))
            return &message;
    return nullptr;
}

class TestComposerWindow : public QObject {
    Q_OBJECT

    PulseServer pulse;

private Q_SLOTS:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
            qputenv("QT_MEDIA_BACKEND", "ffmpeg");
        QVERIFY2(pulse.start(), qPrintable(pulse.log()));
    }

    // The chat is sealed (both sessions published their keys): the recording goes out sealed,
    // Boris's client opens it as a voice message of 3000 ms, and Anna's bubble plays it from the
    // opened bytes with no plain copy of the sound on disk.
    void voiceMessageArrivesAndPlays()
    {
        DevServerHarness server{withHooks()};
        QVERIFY(server.start());
        QTemporaryDir profile;
        const SignedIn anna = registeredWithoutSession(server, QStringLiteral("anna@example.ru"), QStringLiteral("anna"));
        OtherClient boris;
        QVERIFY(boris.signIn(server, QStringLiteral("boris@example.ru"), QStringLiteral("boris"), QStringLiteral("Борис")));
        ProgramWindow program(server.apiBase(), profile.path());
        QVERIFY(signInThroughTheWindow(program, server, QStringLiteral("anna@example.ru")));
        const QString chatId = await(boris.state->createDirectChat(anna.userId)).id;
        QTRY_VERIFY_WITH_TIMEOUT(server.call("GET", QStringLiteral("/e2ee/chats/%1/devices").arg(chatId), nullptr, boris.token())
                                     .body.value("eligible", false), 20000);
        QVERIFY(openChat(program, chatId));
        const QDateTime started = QDateTime::currentDateTime().addSecs(-1);

        // the empty composer's main button is the microphone: press it, wait three ticks
        QQuickItem *main = program.item(QStringLiteral("sendButton"));
        QVERIFY(main);
        QCOMPARE(main->property("iconName").toString(), QStringLiteral("mic"));
        program.click(main);
        QTRY_VERIFY_WITH_TIMEOUT(program.item(QStringLiteral("recordingStrip")), 5000);
        QVERIFY(!program.item(QStringLiteral("attachButton")));
        QVERIFY(program.item(QStringLiteral("recordingDot")));
        QTRY_COMPARE_WITH_TIMEOUT(program.item(QStringLiteral("recordingTime"))->property("text").toString(),
                                  QStringLiteral("Запись  00:03"), 6000);
        QCOMPARE(program.item(QStringLiteral("sendButton"))->property("label").toString(), QStringLiteral("Отправить голосовое"));
        program.click(program.item(QStringLiteral("sendButton")));
        QTRY_VERIFY(!program.item(QStringLiteral("recordingStrip")));

        // Boris's client has it, opened: a voice message of 3000 ms in AAC/MP4
        const ChatMessage *received = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((received = voiceIn(*boris.state, chatId)) && received->attachment, 20000);
        const MessageAttachment attachment = *received->attachment;
        const QString id = received->id;
        QVERIFY2(std::abs(attachment.durationMs.value_or(0) - 3000) <= 50,
                 qPrintable(QString::number(attachment.durationMs.value_or(0))));
        QCOMPARE(attachment.mimeType, QStringLiteral("audio/mp4"));
        const QByteArray sound = await(boris.state->downloadAttachmentBytes(attachment.url, attachment, chatId));
        QCOMPARE(sound.mid(4, 4), QByteArray("ftyp"));
        // the server holds it sealed: the file with its name, type and duration
        Json stored;
        for (const auto &item : messagesOf(server, boris.asSignedIn(), chatId))
            if (item.is_object() && text(item, "id") == id)
                stored = item;
        const Json &onServer = stored["attachment"];
        QVERIFY2(onServer.contains("encryption") && onServer["encryption"].is_object(), stored.dump().c_str());
        QCOMPARE(text(onServer, "mimeType"), QStringLiteral("application/octet-stream"));
        QVERIFY(!onServer.contains("durationMs") || onServer["durationMs"].is_null());
        QVERIFY(text(onServer, "name").startsWith(QLatin1String("encrypted-")));
        const QByteArray chunk = sound.mid(sound.size() / 2, 64);
        QCOMPARE(chunk.size(), qsizetype(64));

        // the bubble plays it: the position moves, then comes back to the start
        QTRY_VERIFY_WITH_TIMEOUT(bubble(program, id), 10000);
        QQuickItem *player = findVisibleItem(bubble(program, id), QStringLiteral("voicePlayer"));
        QVERIFY(player);
        QCOMPARE(findVisibleItem(player, QStringLiteral("voiceTime"))->property("text").toString(), QStringLiteral("00:03"));
        QObject *control = qvariant_cast<QObject *>(player->property("player"));
        QVERIFY(control);
        program.click(findVisibleItem(player, QStringLiteral("voicePlayButton")));
        QTRY_COMPARE_WITH_TIMEOUT(control->property("playerState").toString(), QStringLiteral("playing"), 10000);
        QTRY_COMPARE(findVisibleItem(player, QStringLiteral("voicePlayButton"))->property("label").toString(), QStringLiteral("Пауза"));
        QTRY_VERIFY_WITH_TIMEOUT(control->property("progress").toDouble() > 0.3, 10000);
        // while it plays, the sound is nowhere on disk in the clear
        QCOMPARE(plainCopies(profile.path(), chunk, started), QStringList());
        QTRY_COMPARE_WITH_TIMEOUT(control->property("playerState").toString(), QStringLiteral("completed"), 10000);
        QCOMPARE(control->property("progress").toDouble(), 0.0);
        QCOMPARE(control->property("error").toString(), QString());
        QVERIFY(program.messengerSettled());
        // nor once the chat and its player are closed
        QTest::keyClick(program.view.get(), Qt::Key_Escape);
        QCOMPARE(plainCopies(profile.path(), chunk, started), QStringList());
    }

    void droppedFilesArriveInOrder()
    {
        Fixture f;
        QVERIFY(f.start());
        QTemporaryDir files;
        const QStringList three{writeFile(files, QStringLiteral("первый.txt"), "один"),
                                writeFile(files, QStringLiteral("второй.pdf"), "%PDF-1.4 два"),
                                writeFile(files, QStringLiteral("третий.png"), QByteArray(300, 'p'))};
        QStringList eleven;
        for (int i = 0; i < 11; ++i)
            eleven.append(writeFile(files, QStringLiteral("лишний-%1.txt").arg(i), "x"));

        ProgramWindow program(f.server.apiBase(), f.profile.path());
        QVERIFY(signInThroughTheWindow(program, f.server, QStringLiteral("anna@example.ru")));
        QVERIFY(openChat(program, f.withBoris));

        // eleven files: the limit is said and nothing goes out
        dropFiles(program, eleven);
        QTRY_VERIFY(program.item(QStringLiteral("kilmNotice")));
        QCOMPARE(program.item(QStringLiteral("kilmNotice"))->property("text").toString(),
                 QStringLiteral("За один раз можно отправить до 10 файлов."));
        QVERIFY(!program.item(QStringLiteral("uploadConfirmSheet")));

        // three files: confirmed, then they arrive one message each, in order
        dropFiles(program, three);
        QTRY_VERIFY(program.item(QStringLiteral("uploadConfirmSheet")));
        QTest::qWait(250); // the sheet has come in
        QVERIFY(program.itemByAccessibleName(QStringLiteral("Отправить 3 файлов?")));
        program.click(program.item(QStringLiteral("uploadSend")));
        QTRY_COMPARE_WITH_TIMEOUT(attachmentNames(f.server, f.boris, f.withBoris),
                                  (QStringList{"первый.txt", "второй.pdf", "третий.png"}), 20000);
        QTRY_VERIFY(!program.item(QStringLiteral("uploadProgress")));
        QTest::qWait(500);
        QCOMPARE(attachmentNames(f.server, f.boris, f.withBoris).size(), qsizetype(3));
        const Json items = messagesOf(f.server, f.boris, f.withBoris);
        QStringList types;
        for (const auto &item : items)
            types.append(QString::fromStdString(item.value("type", std::string())));
        QCOMPARE(types, (QStringList{"file", "file", "image"}));
        QVERIFY(program.messengerSettled());
    }

    // Ctrl+V in the composer offers what the clipboard holds like a drop: a picture goes out
    // as a PNG image message, copied files as file messages; plain text is pasted as text.
    void pastedPictureAndFilesAreOffered()
    {
        Fixture f;
        QVERIFY(f.start());
        QTemporaryDir files;
        const QString report = writeFile(files, QStringLiteral("отчёт.pdf"), "%PDF-1.4 отчёт");
        ProgramWindow program(f.server.apiBase(), f.profile.path());
        QVERIFY(signInThroughTheWindow(program, f.server, QStringLiteral("anna@example.ru")));
        QVERIFY(openChat(program, f.withBoris));
        QQuickItem *input = program.item(QStringLiteral("composerInput"));
        program.click(input);
        QTRY_VERIFY(input->hasActiveFocus());

        // plain text stays text
        QGuiApplication::clipboard()->setText(QStringLiteral("просто текст"));
        QTest::keyClick(program.view.get(), Qt::Key_V, Qt::ControlModifier);
        QTRY_COMPARE(input->property("text").toString(), QStringLiteral("просто текст"));
        QVERIFY(!program.item(QStringLiteral("uploadConfirmSheet")));
        QTest::keyClick(program.view.get(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(program.view.get(), Qt::Key_Backspace);
        QTRY_COMPARE(input->property("text").toString(), QString());

        // a picture: confirmed, it arrives as an image
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(QColor(QStringLiteral("#2AABEE")));
        QGuiApplication::clipboard()->setImage(picture);
        QTest::keyClick(program.view.get(), Qt::Key_V, Qt::ControlModifier);
        QTRY_VERIFY(program.item(QStringLiteral("uploadConfirmSheet")));
        QTest::qWait(250); // the sheet has come in
        program.click(program.item(QStringLiteral("uploadSend")));
        QTRY_COMPARE_WITH_TIMEOUT(attachmentNames(f.server, f.boris, f.withBoris), QStringList{"Изображение.png"}, 20000);
        QTRY_VERIFY(!program.item(QStringLiteral("uploadConfirmSheet")));
        QCOMPARE(input->property("text").toString(), QString());

        // copied files from a file manager
        auto *copied = new QMimeData;
        copied->setUrls({QUrl::fromLocalFile(report)});
        QGuiApplication::clipboard()->setMimeData(copied);
        program.click(input);
        QTest::keyClick(program.view.get(), Qt::Key_V, Qt::ControlModifier);
        QTRY_VERIFY(program.item(QStringLiteral("uploadConfirmSheet")));
        QTest::qWait(250);
        program.click(program.item(QStringLiteral("uploadSend")));
        QTRY_COMPARE_WITH_TIMEOUT(attachmentNames(f.server, f.boris, f.withBoris),
                                  (QStringList{"Изображение.png", "отчёт.pdf"}), 20000);
        const Json items = messagesOf(f.server, f.boris, f.withBoris);
        QStringList types;
        for (const auto &item : items)
            types.append(QString::fromStdString(item.value("type", std::string())));
        QCOMPARE(types, (QStringList{"image", "file"}));
        QCOMPARE(input->property("text").toString(), QString());
        QVERIFY(program.messengerSettled());
    }

    void draftSurvivesARestart()
    {
        Fixture f;
        QVERIFY(f.start());
        {
            ProgramWindow program(f.server.apiBase(), f.profile.path());
            QVERIFY(signInThroughTheWindow(program, f.server, QStringLiteral("anna@example.ru")));
            QVERIFY(openChat(program, f.withBoris));
            QQuickItem *input = program.item(QStringLiteral("composerInput"));
            program.click(input);
            QTRY_VERIFY(input->hasActiveFocus());
            program.typeText(QStringLiteral("недописанное"));
            QCOMPARE(input->property("text").toString(), QStringLiteral("недописанное"));
            QTest::qWait(500); // the protected store has taken the last keystroke
            QVERIFY(program.messengerSettled());
        }
        {
            ProgramWindow again(f.server.apiBase(), f.profile.path());
            QTRY_VERIFY_WITH_TIMEOUT(again.item(QStringLiteral("LiveMessenger")), 30000);
            QTRY_VERIFY_WITH_TIMEOUT(again.messengerSettled(), 30000);
            QVERIFY(openChat(again, f.withBoris));
            QTRY_COMPARE(again.item(QStringLiteral("composerInput"))->property("text").toString(), QStringLiteral("недописанное"));
            // sending it clears the draft for good
            again.click(again.item(QStringLiteral("composerInput")));
            again.key(Qt::Key_Return);
            QTRY_COMPARE_WITH_TIMEOUT(newestText(f.server, f.boris, f.withBoris), QStringLiteral("недописанное"), 10000);
            QCOMPARE(again.item(QStringLiteral("composerInput"))->property("text").toString(), QString());
            QTRY_VERIFY(again.messengerSettled());
        }
    }
};

QTEST_MAIN(TestComposerWindow)
#include "test_composer_window.moc"
