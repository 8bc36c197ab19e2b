// The open chat in a real window: the messenger's LiveConversation (the real QML module from
// <build>/host/data) at 420×800, bound to a signed-in client state that already holds a chat of
// 1,000, 10,000 and 100,000 messages (as after a long history has been loaded), against a local
// scripted server that holds back its answer to the screen's first page (which would start
// the timeline afresh with the newest 50).
// For each count it prints
//  - "opens in": the time from creating the screen to the first drawn frame that shows the
//    newest message;
//  - the frames of a scroll from the bottom towards the top in steady steps (contentY moved
//    once a frame) and back down: frame cost (from the start of the frame on the UI thread to
//    its swap), the UI thread's CPU time in the frame before the sync (events, polish, the
//    scroll step with the rows it builds), the render part (sync, render, swap) and the
//    interval between swaps, each as median, 95th, 99th, max and the count over 16 ms;
//  - one incoming message while the newest messages are shown: the UI thread's time in the
//    state's change (up to the view's handling of the new row), and its CPU time in the
//    frames that follow until the screen is still (the new row built, the view kept at the
//    bottom), as medians.
// Then the resident memory that a chat of 1,000 messages adds: the state's records, the screen
// showing them, and after a scroll through the whole chat and back.
// With --other-chats N the state also holds N chats (one answer of the chat list, the open chat
// among them) and the window shows the chat list beside the open chat, as the messenger does:
// each count then also prints the resident memory at each stage, so the figures of the two
// screens are checked together.
// Prints figures; asserts nothing.
//
// Run in an X session (QT_QPA_PLATFORM=xcb, e.g. xvfb-run -a) or offscreen, with the default or
// the software scene graph (QT_QUICK_BACKEND=software):
//   xvfb-run -a env QT_QPA_PLATFORM=xcb build/bench/conversation/bench_conversation_frames
//       [--runs N] [--step PX] [--counts 1000,10000,100000] [--max-frames N] [--no-memory]
//       [--other-chats N]
//
// The benchmark's own client state is the one the screen uses: the program exports the core's
// symbols (ENABLE_EXPORTS), so the plugin's copy of the core binds to them.

#include "core/app_state.h"
#include "support/memory_stores.h"
#include "support/script_server.h"
#include "support/test_runtime.h"

#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSGRendererInterface>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimeZone>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <malloc.h>
#include <memory>
#include <mutex>
#include <time.h>
#include <vector>

using namespace kestalunid;
using namespace kestalunid::testing;

namespace {

QElapsedTimer g_clock;

qint64 nowNs()
{
    return g_clock.nsecsElapsed();
}

qint64 threadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

double ms(qint64 ns)
{
    return double(ns) / 1e6;
}

long residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

long trimmedResidentKiB()
{
    malloc_trim(0);
    return residentKiB();
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void printSummary(const char *what, std::vector<double> values)
{
    if (values.empty()) {
        std::printf("  %-30s (no frames)\n", what);
        return;
    }
    std::sort(values.begin(), values.end());
    const auto at = [&](double share) { return values[std::min(values.size() - 1, std::size_t(double(values.size()) * share))]; };
    const auto over = std::count_if(values.begin(), values.end(), [](double v) { return v > 16.0; });
    std::printf("  %-30s median %6.2f  p95 %6.2f  p99 %6.2f  max %7.2f ms   over 16 ms: %d of %d\n", what,
                values[values.size() / 2], at(0.95), at(0.99), values.back(), int(over), int(values.size()));
}

// ---- the chat ----

const QString kChat = QStringLiteral("c1");
const QString kMe = QStringLiteral("u1");
const QString kPeer = QStringLiteral("u2");
const qint64 kStartMicros = QDateTime(QDate(2024, 3, 1), QTime(8, 0), QTimeZone::utc()).toMSecsSinceEpoch() * 1000;

// Texts of every usual length: a word, a line, a few lines, a long paragraph with a link.
ChatMessage message(int i)
{
    static const QStringList texts{
        QStringLiteral("Ок"),
        QStringLiteral("Созвонимся после обеда?"),
        QStringLiteral("Смотри, что нашёл: https://example.org/articles/%1 — там про то же самое"),
        QStringLiteral("Завтра в 10:00 у входа, не опаздывай, пожалуйста.\nИ возьми с собой документы."),
        QStringLiteral("Главное за день: очень длинное сообщение, которое занимает несколько строк в пузыре и переносится по "
                       "словам, потому что люди иногда пишут подробно и обстоятельно, с деталями, номерами (№%1) и ссылками "
                       "вроде https://example.org/long/path?q=%1, а ещё с эмодзи 👍🎉"),
        QStringLiteral("Привет! Как дела? 🙂"),
        QStringLiteral("Да"),
    };
    ChatMessage m;
    m.id = QStringLiteral("m%1").arg(i, 6, 10, QLatin1Char('0'));
    m.clientId = QStringLiteral("k%1").arg(i);
    m.chatId = kChat;
    m.senderId = i % 3 ? kPeer : kMe;
    m.sender.id = m.senderId;
    m.sender.displayName = i % 3 ? QStringLiteral("Пётр") : QStringLiteral("Анна");
    QString text = texts.at((i * 7 + i / 5) % texts.size());
    if (text.contains(QLatin1String("%1")))
        text = text.arg(i);
    m.text = text;
    // about 40 messages a day
    m.createdAt = Timestamp::fromMicros(kStartMicros + qint64(i) * 2160 * 1000000);
    m.delivery = DeliveryState::Sent;
    return m;
}

QVariantMap chatMap();

// A client state signed in as u1 through the scripted server, holding `count` messages.
struct Client {
    std::shared_ptr<MemorySecureStore> store = std::make_shared<MemorySecureStore>();
    std::shared_ptr<MemoryPreferences> prefs = std::make_shared<MemoryPreferences>();
    std::unique_ptr<AppState> state;

    void start(ScriptServer &server, int count, int otherChats = 0)
    {
        state = std::make_unique<AppState>(AppConfig{server.apiBase()}, PlatformServices{store, prefs});
        await(state->initialize());
        server.enqueue("GET", "/api/v1/users/me", ScriptedResponse::json(200, R"({"id":"u1","displayName":"Анна"})"));
        Json tokens = Json::object();
        tokens["accessToken"] = "A1";
        tokens["refreshToken"] = "R1";
        await(state->completeQrLogin(tokens));
        if (otherChats > 0) {
            const QByteArray chats = chatListJson(otherChats);
            server.on("GET", "/api/v1/chats", [chats](const RecordedRequest &) { return ScriptedResponse::json(200, chats); });
            await(state->loadChats());
        }
        for (int i = 0; i < count; ++i)
            state->_upsertMessage(message(i));
    }

    // The open chat first, then `others` chats like a long-used account's: direct chats and
    // groups, unread counts, last messages of every kind.
    static QByteArray chatListJson(int others)
    {
        static const QStringList names{QStringLiteral("Анна Петрова"), QStringLiteral("Борис Смирнов"),
                                       QStringLiteral("Виктория Кузнецова"), QStringLiteral("Григорий Александровский-Щербаков"),
                                       QStringLiteral("Дарья Ли"), QStringLiteral("Евгений Орлов")};
        static const QStringList texts{QStringLiteral("Привет!"), QStringLiteral("Созвонимся после обеда?"),
                                       QStringLiteral("Главное за день: очень длинный заголовок, который не помещается в строку"),
                                       QStringLiteral("Ок 👍")};
        static const QStringList types{QStringLiteral("text"), QStringLiteral("text"), QStringLiteral("image"),
                                       QStringLiteral("voice"), QStringLiteral("file")};
        const QDateTime now = QDateTime::currentDateTimeUtc();
        QVariantList chats;
        QVariantMap open = chatMap();
        open[QStringLiteral("createdAt")] = now.addDays(-400).toString(Qt::ISODateWithMs);
        open[QStringLiteral("updatedAt")] = now.toString(Qt::ISODateWithMs);
        chats.append(open);
        for (int i = 0; i < others; ++i) {
            const bool group = i % 5 == 0;
            const QString name = group ? QStringLiteral("Группа %1").arg(i) : names.at(i % names.size());
            QVariantMap chat{{QStringLiteral("id"), QStringLiteral("chat-%1").arg(i)},
                             {QStringLiteral("type"), group ? QStringLiteral("group") : QStringLiteral("direct")},
                             {QStringLiteral("title"), name},
                             {QStringLiteral("createdAt"), now.addDays(-400).toString(Qt::ISODateWithMs)},
                             {QStringLiteral("updatedAt"), now.addSecs(-600 * (i + 1)).toString(Qt::ISODateWithMs)},
                             {QStringLiteral("unreadCount"), i % 10 < 6 ? 0 : i % 17}};
            if (group)
                chat[QStringLiteral("memberCount")] = 3 + i % 200;
            else
                chat[QStringLiteral("peer")] = QVariantMap{{QStringLiteral("id"), QStringLiteral("user-%1").arg(i)},
                                                           {QStringLiteral("username"), QStringLiteral("user%1").arg(i)},
                                                           {QStringLiteral("displayName"), name}};
            const QString type = types.at(i % types.size());
            chat[QStringLiteral("lastMessage")] = QVariantMap{
                {QStringLiteral("id"), QStringLiteral("last-%1").arg(i)},
                {QStringLiteral("senderId"), QStringLiteral("user-%1").arg(i)},
                {QStringLiteral("type"), type},
                {QStringLiteral("text"), type == QLatin1String("text") ? texts.at(i % texts.size()) : QString()},
                {QStringLiteral("createdAt"), now.addSecs(-600 * (i + 1)).toString(Qt::ISODateWithMs)}};
            chats.append(chat);
        }
        return QJsonDocument::fromVariant(chats).toJson(QJsonDocument::Compact);
    }
};

QVariantMap chatMap()
{
    return QVariantMap{{QStringLiteral("id"), kChat},
                       {QStringLiteral("type"), QStringLiteral("direct")},
                       {QStringLiteral("title"), QStringLiteral("Пётр")},
                       {QStringLiteral("peer"), QVariantMap{{QStringLiteral("id"), kPeer},
                                                            {QStringLiteral("username"), QStringLiteral("petr")},
                                                            {QStringLiteral("displayName"), QStringLiteral("Пётр")}}}};
}

// ---- the frames of a window ----

struct Frame {
    qint64 start = -1;    // the UI thread began the frame (update request), ns
    qint64 sync = 0;      // the scene graph began to synchronise
    qint64 swap = 0;      // the frame was shown
    qint64 uiCpu = 0;     // UI thread CPU from the start of the frame to the end of its polish
    bool newestShown = false;
};

// Records every frame of a window on whichever thread renders it (as the chat list's window
// benchmark does): the UI thread notes the start of a frame and its state before the sync;
// the swap completes the frame.
class FrameRecorder : public QObject {
public:
    explicit FrameRecorder(QQuickWindow *window)
        : m_window(window)
    {
        m_window->installEventFilter(this);
        connect(m_window, &QQuickWindow::afterAnimating, this, [this] { afterAnimating(); }, Qt::DirectConnection);
        connect(m_window, &QQuickWindow::beforeSynchronizing, this, [this] { beforeSync(); }, Qt::DirectConnection);
        connect(m_window, &QQuickWindow::frameSwapped, this, [this] { swapped(); }, Qt::DirectConnection);
    }

    // Called on the UI thread once a frame, after its polish and before its sync.
    std::function<void()> step;
    // Tells, on the UI thread before the sync, whether the frame shows the newest message.
    std::function<bool()> newestShown;

    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_frames.clear();
    }
    std::vector<Frame> frames()
    {
        std::lock_guard lock(m_mutex);
        return m_frames;
    }
    int swapCount() const { return m_swaps.load(); }
    bool renderThread() const { return m_renderThread.load(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window && event->type() == QEvent::UpdateRequest) {
            m_uiStart.store(nowNs());
            m_uiStartCpu = threadCpuNs();
        }
        return false;
    }

private:
    void afterAnimating()
    {
        if (step)
            step();
        qint64 start = m_uiStart.exchange(-1);
        if (start < 0) { // a frame the render loop began by itself (an expose)
            start = nowNs();
            m_uiStartCpu = threadCpuNs();
        }
        Frame frame;
        frame.start = start;
        frame.uiCpu = threadCpuNs() - m_uiStartCpu;
        frame.newestShown = newestShown && newestShown();
        std::lock_guard lock(m_mutex);
        m_next = frame;
    }

    void beforeSync()
    {
        std::lock_guard lock(m_mutex);
        m_current = m_next;
        m_current.sync = nowNs();
        m_renderThread.store(QThread::currentThread() != m_window->thread());
    }

    void swapped()
    {
        const qint64 at = nowNs();
        std::lock_guard lock(m_mutex);
        if (m_current.start < 0)
            return;
        m_current.swap = at;
        m_frames.push_back(m_current);
        m_current = Frame{};
        m_swaps.fetch_add(1);
    }

    QQuickWindow *m_window;
    std::atomic<qint64> m_uiStart{-1};
    qint64 m_uiStartCpu = 0;
    std::mutex m_mutex;
    Frame m_next, m_current;
    std::vector<Frame> m_frames;
    std::atomic<int> m_swaps{0};
    std::atomic<bool> m_renderThread{false};
};

void printFrames(const std::vector<Frame> &frames)
{
    std::vector<double> cost, ui, render, interval;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        cost.push_back(ms(frames[i].swap - frames[i].start));
        ui.push_back(ms(frames[i].uiCpu));
        render.push_back(ms(frames[i].swap - frames[i].sync));
        if (i > 0)
            interval.push_back(ms(frames[i].swap - frames[i - 1].swap));
    }
    printSummary("frame cost", cost);
    printSummary("UI thread CPU before sync", ui);
    printSummary("render (sync to swap)", render);
    printSummary("interval between swaps", interval);
}

// Waits until no frame has been swapped for `quietMs`, at most `timeoutMs`.
void waitForQuiet(FrameRecorder &recorder, int quietMs, int timeoutMs)
{
    QElapsedTimer total;
    total.start();
    int seen = recorder.swapCount();
    QElapsedTimer quiet;
    quiet.start();
    while (quiet.elapsed() < quietMs && total.elapsed() < timeoutMs) {
        QTest::qWait(5);
        if (recorder.swapCount() != seen) {
            seen = recorder.swapCount();
            quiet.restart();
        }
    }
}

// Runs the event loop until `done` holds; says so when the time ran out.
void waitFor(const std::function<bool()> &done, int timeoutMs)
{
    if (!QTest::qWaitFor(done, timeoutMs))
        std::fprintf(stderr, "bench_conversation_frames: waited %d ms in vain\n", timeoutMs);
}

QQuickItem *findItem(QQuickItem *root, const QString &name)
{
    if (root->objectName() == name)
        return root;
    for (QQuickItem *child : root->childItems())
        if (QQuickItem *found = findItem(child, name))
            return found;
    return nullptr;
}

const char *graphicsApiName(QSGRendererInterface::GraphicsApi api)
{
    switch (api) {
    case QSGRendererInterface::Software:
        return "software";
    case QSGRendererInterface::OpenGL:
        return "OpenGL (RHI)";
    case QSGRendererInterface::Vulkan:
        return "Vulkan";
    default:
        return "other";
    }
}

struct Options {
    int runs = 100;
    double step = 24;     // px a frame: 1,440 px/s at 60 frames a second, a steady reading pace
    int maxFrames = 1500; // scroll frames each way at most (the whole chat when it is shorter)
    bool report = true;
    int otherChats = 0; // chats beside the open one, shown in a chat list left of it
};

constexpr int kChatListWidth = 380;

// The screen in a fresh window, for one client state.
struct Screen {
    QQuickView view;
    std::unique_ptr<FrameRecorder> recorder;
    QQuickItem *root = nullptr;
    QQuickItem *conversation = nullptr;
    QQuickItem *list = nullptr;
    QObject *model = nullptr;

    int conversationLeft = 0;

    Screen(QQmlEngine &engine, bool withChatList = false)
        : view(&engine, nullptr)
        , conversationLeft(withChatList ? kChatListWidth : 0)
    {
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(conversationLeft + 420, 800);
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Kestalunid\nRectangle { color: Kilm.theme.background }\n",
                          QUrl::fromLocalFile(QDir(QStringLiteral(KESTALUNID_DATA_DIR)).filePath(QStringLiteral("bench-conversation-frames.qml"))));
        QObject *created = component.create();
        if (!created) {
            std::fprintf(stderr, "bench_conversation_frames: %s\n", qPrintable(component.errorString()));
            std::exit(1);
        }
        view.setContent(component.url(), &component, created);
        root = qobject_cast<QQuickItem *>(created);
        recorder = std::make_unique<FrameRecorder>(&view);
        view.show();
        if (!QTest::qWaitForWindowExposed(&view, 10000)) {
            std::fprintf(stderr, "bench_conversation_frames: the window was not shown\n");
            std::exit(1);
        }
        waitFor([&] { return recorder->swapCount() > 0; }, 10000);
        waitForQuiet(*recorder, 200, 3000);
    }

    // The chat list of the state, left of where the conversation opens.
    void showChatList(QQmlEngine &engine, AppState *state)
    {
        QQmlComponent component(&engine);
        component.setData(QByteArray("import QtQuick\nimport Kestalunid\nChatsSection { width: ") + QByteArray::number(kChatListWidth)
                              + " ; height: parent ? parent.height : 800 }\n",
                          QUrl::fromLocalFile(QDir(QStringLiteral(KESTALUNID_DATA_DIR)).filePath(QStringLiteral("bench-conversation-chats.qml"))));
        QObject *created = component.createWithInitialProperties(
            {{QStringLiteral("appState"), QVariant::fromValue<QObject *>(state)}, {QStringLiteral("selectedChatId"), kChat}},
            engine.rootContext());
        auto *item = qobject_cast<QQuickItem *>(created);
        if (!item) {
            std::fprintf(stderr, "bench_conversation_frames: %s\n", qPrintable(component.errorString()));
            std::exit(1);
        }
        item->setParentItem(root);
        item->setParent(root);
        chatList = findItem(item, QStringLiteral("chatList"));
    }
    QQuickItem *chatList = nullptr;

    // Creates LiveConversation on the state; returns the time the creation took.
    qint64 open(QQmlEngine &engine, AppState *state)
    {
        QQmlComponent component(&engine);
        component.setData(QByteArray("import QtQuick\nimport Kestalunid\nLiveConversation { anchors.fill: parent; anchors.leftMargin: ")
                              + QByteArray::number(conversationLeft) + " }\n",
                          QUrl::fromLocalFile(QDir(QStringLiteral(KESTALUNID_DATA_DIR)).filePath(QStringLiteral("bench-conversation-screen.qml"))));
        const qint64 t0 = nowNs();
        QObject *created = component.createWithInitialProperties(
            {{QStringLiteral("appState"), QVariant::fromValue<QObject *>(state)}, {QStringLiteral("chat"), chatMap()}},
            engine.rootContext());
        conversation = qobject_cast<QQuickItem *>(created);
        if (!conversation) {
            std::fprintf(stderr, "bench_conversation_frames: %s\n", qPrintable(component.errorString()));
            std::exit(1);
        }
        conversation->setParentItem(root);
        conversation->setParent(root);
        list = findItem(conversation, QStringLiteral("timeline"));
        model = qvariant_cast<QObject *>(conversation->property("timeline"));
        if (!list || !model) {
            std::fprintf(stderr, "bench_conversation_frames: no timeline\n");
            std::exit(1);
        }
        return t0;
    }

    int count() const { return model->property("count").toInt(); }
    double top() const { return list->property("originY").toDouble() - list->property("topMargin").toDouble(); }
    double bottom() const
    {
        return std::max(top(), list->property("originY").toDouble() + list->property("contentHeight").toDouble()
                                   + list->property("bottomMargin").toDouble() - list->height());
    }
    // The newest message's row is built and lies within the view.
    bool newestInView() const
    {
        const int rows = count();
        if (rows == 0)
            return false;
        QQuickItem *item = nullptr;
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, item), Q_ARG(int, rows - 1));
        if (!item || !item->isVisible())
            return false;
        const double contentY = list->property("contentY").toDouble();
        return item->y() + item->height() > contentY && item->y() < contentY + list->height()
            && item->y() + item->height() <= contentY + list->height() + 1;
    }
};

void measureCount(QQmlEngine &engine, ScriptServer &server, int count, const Options &options)
{
    engine.collectGarbage();
    const long baseKiB = trimmedResidentKiB();
    Client client;
    client.start(server, count, options.otherChats);
    const long stateKiB = trimmedResidentKiB();
    // The screen's fresh first page would take the place of the loaded history (the newest page
    // starts the timeline afresh), so the server holds that answer back: the screen shows the
    // state's messages throughout, as it does while a slow first page is on its way.
    server.on("GET", "/api/v1/chats/c1/messages?limit=50", [](const RecordedRequest &) {
        return ScriptedResponse::hangAfterHead();
    });
    server.on("POST", "/api/v1/chats/c1/read", [](const RecordedRequest &) { return ScriptedResponse::json(200, "{}"); });

    Screen screen(engine, options.otherChats > 0);
    FrameRecorder &recorder = *screen.recorder;
    if (options.otherChats > 0) {
        screen.showChatList(engine, client.state.get());
        waitForQuiet(recorder, 300, 10000);
    }
    const long listKiB = trimmedResidentKiB();
    if (options.report) {
        std::printf("\n== %d messages%s ==\n", count,
                    options.otherChats > 0 ? qPrintable(QStringLiteral(", and %1 more chats in the list beside").arg(options.otherChats)) : "");
        std::printf("window %dx%d, scene graph: %s, render thread: %s\n", screen.view.width(), screen.view.height(),
                    graphicsApiName(screen.view.rendererInterface()->graphicsApi()), recorder.renderThread() ? "yes" : "no");
        if (screen.chatList)
            std::printf("chat list beside: %d rows\n", screen.chatList->property("count").toInt());
    }

    // Opening: from creating the screen to the first frame with the newest message in view.
    recorder.clear();
    recorder.newestShown = [&] { return screen.list && screen.newestInView(); };
    const qint64 created = screen.open(engine, client.state.get());
    const qint64 createdEnd = nowNs();
    const auto firstNewest = [&]() -> qint64 {
        for (const Frame &f : recorder.frames())
            if (f.newestShown)
                return f.swap;
        return -1;
    };
    waitFor([&] { return firstNewest() >= 0; }, 60000);
    waitForQuiet(recorder, 300, 5000);
    const qint64 shown = firstNewest();
    int framesBefore = 0;
    for (const Frame &f : recorder.frames())
        if (f.swap < shown)
            ++framesBefore;
    recorder.newestShown = nullptr;
    const bool stillNewest = screen.newestInView();
    const long openKiB = trimmedResidentKiB();
    if (options.report) {
        std::printf("opens in %.1f ms (creating the screen %.1f ms; %d frames drawn before it; newest still in view "
                    "once still: %s)\n",
                    shown < 0 ? -1.0 : ms(shown - created), ms(createdEnd - created), framesBefore, stillNewest ? "yes" : "no");
        std::printf("list: %d rows, content height %.0f px\n", screen.count(), screen.list->property("contentHeight").toDouble());
    }

    // Scroll up in steady steps, one a frame, then back down the same way.
    QQuickItem *list = screen.list;
    int direction = -1;
    int steps = 0;
    int upSteps = 0;
    recorder.step = [&] {
        if (direction == 0)
            return;
        const double y = list->property("contentY").toDouble();
        if (direction < 0) {
            const double next = std::max(screen.top(), y - options.step);
            list->setProperty("contentY", next);
            ++steps;
            if (next <= screen.top() || steps >= options.maxFrames) {
                direction = 1;
                upSteps = steps;
            }
        } else {
            const double next = std::min(screen.bottom(), y + options.step);
            list->setProperty("contentY", next);
            ++steps;
            if (next >= screen.bottom() || steps >= 2 * upSteps + 200)
                direction = 0;
        }
        screen.view.update(); // the next step, also when this one did not move (at the top)
    };
    recorder.clear();
    const double startY = list->property("contentY").toDouble();
    const qint64 scrollStart = nowNs();
    list->setProperty("contentY", startY - 1); // asks for the first frame
    waitFor([&] { return direction == 0; }, 1800000);
    recorder.step = nullptr;
    const qint64 scrollEnd = nowNs();
    waitForQuiet(recorder, 200, 3000);
    const std::vector<Frame> frames = recorder.frames();
    if (options.report) {
        std::printf("scroll up %d frames (%.0f px, %s) and back down, %.0f px a frame: %zu frames in %.1f s (%.1f frames/s)\n",
                    upSteps, double(upSteps) * options.step, upSteps < options.maxFrames ? "to the top" : "not to the top",
                    options.step, frames.size(), ms(scrollEnd - scrollStart) / 1000,
                    double(frames.size()) / (ms(scrollEnd - scrollStart) / 1000));
        printFrames(frames);
    }
    const long scrolledKiB = trimmedResidentKiB();

    // One incoming message while the newest messages are shown.
    QMetaObject::invokeMethod(screen.conversation, "toEnd");
    waitForQuiet(recorder, 300, 5000);
    std::vector<double> call, frameCpu, total, frameCount;
    int next = count;
    int kept = 0;
    const int runs = options.report ? options.runs : 3;
    for (int run = 0; run < runs; ++run) {
        ChatMessage incoming = message(next++);
        incoming.senderId = kPeer;
        incoming.sender.id = kPeer;
        incoming.sender.displayName = QStringLiteral("Пётр");
        incoming.createdAt = Timestamp::fromMicros(kStartMicros + qint64(next) * 2160 * 1000000);
        recorder.clear();
        const qint64 cpu0 = threadCpuNs();
        client.state->_applyArrivedMessage(incoming);
        const qint64 cpu1 = threadCpuNs();
        call.push_back(ms(cpu1 - cpu0));
        waitForQuiet(recorder, 60, 3000);
        const std::vector<Frame> after = recorder.frames();
        double ui = 0;
        for (const Frame &f : after)
            ui += ms(f.uiCpu);
        frameCpu.push_back(ui);
        total.push_back(ms(cpu1 - cpu0) + ui);
        frameCount.push_back(double(after.size()));
        kept += screen.newestInView() ? 1 : 0;
    }
    if (options.report) {
        std::printf("incoming message with the newest shown (%d runs, medians):\n", runs);
        std::printf("  the state's change up to the view's row handling  %7.3f ms UI thread CPU\n", median(call));
        std::printf("  the frames that follow (%.0f), UI thread before the sync %7.3f ms CPU\n", median(frameCount),
                    median(frameCpu));
        std::printf("  together                                         %7.3f ms (max %.3f)\n", median(total),
                    *std::max_element(total.begin(), total.end()));
        std::printf("  the newest message in view afterwards: %d of %d runs\n", kept, runs);
        std::printf("resident memory: %.1f MiB before; the state's chats and messages %+.1f MiB; the chat list shown "
                    "%+.1f MiB; the chat opened %+.1f MiB; after the scroll %+.1f MiB; in all %.1f MiB\n",
                    double(baseKiB) / 1024, double(stateKiB - baseKiB) / 1024, double(listKiB - stateKiB) / 1024,
                    double(openKiB - listKiB) / 1024, double(scrolledKiB - openKiB) / 1024, double(scrolledKiB) / 1024);
    }
    delete screen.conversation;
    screen.view.hide();
}

// The resident memory a chat of 1,000 messages adds: the state, the screen, a full scroll.
void measureMemory(QQmlEngine &engine, ScriptServer &server, const Options &options)
{
    Screen screen(engine);
    FrameRecorder &recorder = *screen.recorder;
    engine.collectGarbage();
    const long base = trimmedResidentKiB();
    Client client;
    client.start(server, 1000);
    const long withState = trimmedResidentKiB();
    screen.open(engine, client.state.get());
    waitFor([&] { return screen.newestInView(); }, 10000);
    waitForQuiet(recorder, 300, 5000);
    const long shown = trimmedResidentKiB();
    QQuickItem *list = screen.list;
    bool up = true;
    recorder.step = [&] {
        const double y = list->property("contentY").toDouble();
        if (up) {
            list->setProperty("contentY", std::max(screen.top(), y - options.step * 4));
            up = y > screen.top();
        } else if (y < screen.bottom()) {
            list->setProperty("contentY", std::min(screen.bottom(), y + options.step * 4));
        }
        screen.view.update();
    };
    list->setProperty("contentY", list->property("contentY").toDouble() - 1);
    waitFor([&] { return !up && list->property("contentY").toDouble() >= screen.bottom(); }, 120000);
    recorder.step = nullptr;
    waitForQuiet(recorder, 300, 5000);
    engine.collectGarbage();
    QTest::qWait(50);
    const long scrolled = trimmedResidentKiB();
    std::printf("\nresident memory, a chat of 1,000 messages: %.1f MiB before; the state's records %+.1f MiB; "
                "the screen showing them %+.1f MiB; after a scroll to the top and back %+.1f MiB; growth in all %+.1f MiB\n",
                double(base) / 1024, double(withState - base) / 1024, double(shown - withState) / 1024,
                double(scrolled - shown) / 1024, double(scrolled - base) / 1024);
    delete screen.conversation;
}

} // namespace

int main(int argc, char **argv)
{
    g_clock.start();
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption runsOption(QStringLiteral("runs"), QStringLiteral("Runs of the incoming message."),
                                        QStringLiteral("N"), QStringLiteral("100"));
    const QCommandLineOption stepOption(QStringLiteral("step"), QStringLiteral("Scroll step in px a frame."), QStringLiteral("PX"),
                                        QStringLiteral("24"));
    const QCommandLineOption maxOption(QStringLiteral("max-frames"), QStringLiteral("Scroll frames each way at most."),
                                       QStringLiteral("N"), QStringLiteral("1500"));
    const QCommandLineOption countsOption(QStringLiteral("counts"), QStringLiteral("Message counts, comma-separated."),
                                          QStringLiteral("LIST"), QStringLiteral("1000,10000,100000"));
    const QCommandLineOption noMemoryOption(QStringLiteral("no-memory"), QStringLiteral("Skip the resident memory part."));
    const QCommandLineOption otherChatsOption(QStringLiteral("other-chats"),
                                              QStringLiteral("Chats beside the open one, shown in a chat list left of it."),
                                              QStringLiteral("N"), QStringLiteral("0"));
    parser.addOptions({runsOption, stepOption, maxOption, countsOption, noMemoryOption, otherChatsOption});
    parser.process(app);
    Options options;
    options.runs = std::max(1, parser.value(runsOption).toInt());
    options.step = std::max(1.0, parser.value(stepOption).toDouble());
    options.maxFrames = std::max(1, parser.value(maxOption).toInt());
    options.otherChats = std::max(0, parser.value(otherChatsOption).toInt());

    ScriptServer server;
    if (!server.start()) {
        std::fprintf(stderr, "bench_conversation_frames: the scripted server did not start\n");
        return 1;
    }
    server.trustInThisProcess();

    QTemporaryDir profile;
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral(KESTALUNID_DATA_DIR));
    engine.setProperty("kestalunidStart", QVariantMap{{QStringLiteral("apiBaseUrl"), server.apiBase()},
                                                      {QStringLiteral("profileDir"), profile.path()}});
    std::printf("conversation frames: platform %s, QT_QUICK_BACKEND=%s\n", qPrintable(QGuiApplication::platformName()),
                qEnvironmentVariableIsSet("QT_QUICK_BACKEND") ? qPrintable(qEnvironmentVariable("QT_QUICK_BACKEND")) : "(default)");

    // A short pass first, not reported: compiles the components and loads the fonts.
    Options warmUp = options;
    warmUp.report = false;
    warmUp.maxFrames = 60;
    measureCount(engine, server, 200, warmUp);

    for (const QString &count : parser.value(countsOption).split(QLatin1Char(','), Qt::SkipEmptyParts))
        measureCount(engine, server, std::max(1, count.toInt()), options);
    if (!parser.isSet(noMemoryOption))
        measureMemory(engine, server, options);
    return 0;
}
