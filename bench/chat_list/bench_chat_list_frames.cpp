// Frames of the chat list in a real window: the messenger's ChatsSection (the real QML module
// from <build>/host/data) at 420×800, fed 50 and 5,000 chats as the server sends them.
// For each count it prints
//  - the time from handing the chats over to the first drawn frame with rows, and to the frame
//    in which the entrance of the rows has ended;
//  - resident memory with the section empty, with the chats shown, and after the scroll;
//  - the frames of a scroll from top to bottom in steady steps (contentY moved once a frame):
//    frame cost (from the start of the frame on the UI thread to its swap), the UI thread's
//    CPU time in the frame (polish, the scroll step with the rows it builds), the render part
//    (sync, render, swap), and the interval between swaps, each as median, 95th, 99th, max and
//    the count over 16 ms;
//  - one incoming message that moves the bottom chat to the top while the list is shown at
//    the top: the re-feed call, the same call on a model without a view (reading the chats
//    and the diff), how long the view took to hear of the move, and the next frame, as medians.
//    The re-feed reads the chats from script values (as gallery scenes hand them over), which
//    the program does not: its model takes the state's records, a cost bench_chat_list prints.
// Prints figures; asserts nothing.
//
// Run in an X session (QT_QPA_PLATFORM=xcb, e.g. xvfb-run -a) or offscreen, with the default or
// the software scene graph (QT_QUICK_BACKEND=software):
//   build/bench/chat_list/bench_chat_list_frames [--runs N] [--step PX] [--counts 50,5000] [--frames FILE]

#include <QCommandLineParser>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSGRendererInterface>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <malloc.h>
#include <memory>
#include <mutex>
#include <random>
#include <time.h>
#include <vector>

namespace {

QElapsedTimer g_clock; // one clock for every thread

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

struct Summary {
    double median = 0, p95 = 0, p99 = 0, max = 0;
    int over16 = 0;
    int count = 0;
};

Summary summarize(std::vector<double> values)
{
    Summary s;
    if (values.empty())
        return s;
    std::sort(values.begin(), values.end());
    const auto at = [&](double share) {
        return values[std::min(values.size() - 1, std::size_t(double(values.size()) * share))];
    };
    s.median = values[values.size() / 2];
    s.p95 = at(0.95);
    s.p99 = at(0.99);
    s.max = values.back();
    s.over16 = int(std::count_if(values.begin(), values.end(), [](double v) { return v > 16.0; }));
    s.count = int(values.size());
    return s;
}

void printSummary(const char *what, const std::vector<double> &values)
{
    const Summary s = summarize(values);
    std::printf("  %-34s median %6.2f  p95 %6.2f  p99 %6.2f  max %7.2f ms   over 16 ms: %d of %d\n", what, s.median, s.p95,
                s.p99, s.max, s.over16, s.count);
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// ---- chats as the server sends them ----

QString isoTime(qint64 secondsAgo)
{
    static const QDateTime base = QDateTime::currentDateTimeUtc();
    return base.addSecs(-secondsAgo).toString(Qt::ISODateWithMs);
}

QVariantMap makeChat(int i, std::mt19937 &random)
{
    static const QStringList firstNames{QStringLiteral("Анна"), QStringLiteral("Борис"), QStringLiteral("Виктория"),
                                        QStringLiteral("Григорий"), QStringLiteral("Дарья"), QStringLiteral("Евгений"),
                                        QStringLiteral("Жанна"), QStringLiteral("Зиновий"), QStringLiteral("Ирина"),
                                        QStringLiteral("Константин")};
    static const QStringList lastNames{QStringLiteral("Петрова"), QStringLiteral("Смирнов"), QStringLiteral("Кузнецова"),
                                       QStringLiteral("Александровский-Щербаков"), QStringLiteral("Ли"), QStringLiteral("Орлов")};
    static const QStringList groups{QStringLiteral("Команда дизайна"), QStringLiteral("Семья"),
                                    QStringLiteral("Выпускники 2009 года, физико-математический класс"),
                                    QStringLiteral("Бег по утрам"), QStringLiteral("Проект «Северный ветер» — обсуждение")};
    static const QStringList texts{QStringLiteral("Привет!"), QStringLiteral("Созвонимся после обеда?"),
                                   QStringLiteral("Главное за день: очень длинный заголовок, который не помещается в строку и "
                                                  "обрезается многоточием в конце"),
                                   QStringLiteral("Ок 👍"), QStringLiteral("Смотри, что нашёл: https://example.org/a/b/c?d=e"),
                                   QStringLiteral("Завтра в 10:00 у входа, не опаздывай, пожалуйста")};
    static const QStringList types{QStringLiteral("text"), QStringLiteral("text"), QStringLiteral("text"),
                                   QStringLiteral("text"), QStringLiteral("image"), QStringLiteral("voice"),
                                   QStringLiteral("file")};
    const auto pick = [&](const QStringList &from) { return from.at(int(random() % from.size())); };

    QVariantMap chat;
    const QString id = QStringLiteral("chat-%1").arg(i, 5, 10, QLatin1Char('0'));
    const bool group = random() % 5 == 0;
    chat[QStringLiteral("id")] = id;
    chat[QStringLiteral("type")] = group ? QStringLiteral("group") : QStringLiteral("direct");
    chat[QStringLiteral("createdAt")] = isoTime(400 * 86400);
    chat[QStringLiteral("updatedAt")] = isoTime(qint64(i) * 600);
    const int unreadKind = int(random() % 10);
    chat[QStringLiteral("unreadCount")] = unreadKind < 6 ? 0 : unreadKind < 9 ? int(1 + random() % 20) : int(100 + random() % 900);
    if (i < 3)
        chat[QStringLiteral("pinnedAt")] = isoTime(86400);
    if (random() % 40 == 0)
        chat[QStringLiteral("favorite")] = true;
    if (group) {
        chat[QStringLiteral("title")] = pick(groups);
        chat[QStringLiteral("memberCount")] = int(3 + random() % 200);
    } else {
        const bool bot = random() % 12 == 0;
        const QString name = bot ? QStringLiteral("Новости %1").arg(i) : pick(firstNames) + QLatin1Char(' ') + pick(lastNames);
        chat[QStringLiteral("title")] = name;
        chat[QStringLiteral("peer")] = QVariantMap{
            {QStringLiteral("id"), QStringLiteral("user-%1").arg(i)},
            {QStringLiteral("username"), bot ? QStringLiteral("news_%1_bot").arg(i) : QStringLiteral("user%1").arg(i)},
            {QStringLiteral("displayName"), name},
            {QStringLiteral("online"), random() % 5 == 0},
            {QStringLiteral("isBot"), bot},
        };
    }
    const QString type = pick(types);
    chat[QStringLiteral("lastMessage")] = QVariantMap{
        {QStringLiteral("id"), QStringLiteral("msg-%1").arg(i)},
        {QStringLiteral("senderId"), QStringLiteral("user-%1").arg(i)},
        {QStringLiteral("type"), type},
        {QStringLiteral("text"), type == QLatin1String("text") ? pick(texts) : QString()},
        {QStringLiteral("createdAt"), isoTime(qint64(i) * 600 + 30)},
    };
    return chat;
}

QVariantList makeChats(int count)
{
    std::mt19937 random(20240501u + unsigned(count));
    QVariantList chats;
    chats.reserve(count);
    for (int i = 0; i < count; ++i)
        chats.append(makeChat(i, random));
    return chats;
}

// The list after one incoming message: the bottom chat comes to the top with a new text, a
// new time and one more unread message.
void messageArrives(QVariantList &chats, int run)
{
    QVariantMap chat = chats.takeLast().toMap();
    QVariantMap last = chat.value(QStringLiteral("lastMessage")).toMap();
    last[QStringLiteral("id")] = QStringLiteral("incoming-%1").arg(run);
    last[QStringLiteral("type")] = QStringLiteral("text");
    last[QStringLiteral("text")] = QStringLiteral("Новое сообщение %1").arg(run);
    last[QStringLiteral("createdAt")] = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    chat[QStringLiteral("lastMessage")] = last;
    chat[QStringLiteral("updatedAt")] = last.value(QStringLiteral("createdAt"));
    chat[QStringLiteral("unreadCount")] = chat.value(QStringLiteral("unreadCount")).toInt() + 1;
    chats.prepend(chat);
}

// ---- the frames of a window ----

struct Frame {
    qint64 start = -1; // the UI thread began the frame (update request), ns
    qint64 sync = 0;   // the scene graph began to synchronise
    qint64 swap = 0;   // the frame was swapped (shown)
    qint64 uiCpu = 0;  // CPU time of the UI thread from the start of the frame to the end of its animation step
    qint64 renderCpu = 0; // CPU time of the rendering thread from the sync to the swap
    bool hasRows = false;
    bool rowsSettled = false;
};

// Records every frame of a window on whichever thread renders it. The UI thread notes the
// start of a frame (its update request) and its state before the sync; the sync (the UI
// thread waits meanwhile) takes them over; the swap completes the frame.
class FrameRecorder : public QObject {
public:
    FrameRecorder(QQuickWindow *window, QQuickItem *list)
        : m_window(window)
        , m_list(list)
    {
        m_window->installEventFilter(this);
        connect(m_window, &QQuickWindow::afterAnimating, this, [this] { afterAnimating(); }, Qt::DirectConnection);
        connect(m_window, &QQuickWindow::beforeSynchronizing, this, [this] { beforeSync(); }, Qt::DirectConnection);
        connect(m_window, &QQuickWindow::frameSwapped, this, [this] { swapped(); }, Qt::DirectConnection);
    }

    // Called on the UI thread once a frame, after its polish and before its sync.
    std::function<void()> step;
    // Whether the UI thread records the state of the rows each frame (costs a walk over them).
    bool watchRows = false;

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
    int framesWithoutRequest() const { return m_withoutRequest.load(); }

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
            m_withoutRequest.fetch_add(1);
            start = nowNs();
            m_uiStartCpu = threadCpuNs();
        }
        Frame frame;
        frame.start = start;
        frame.uiCpu = threadCpuNs() - m_uiStartCpu;
        if (watchRows)
            readRows(frame);
        std::lock_guard lock(m_mutex);
        m_next = frame;
    }

    void readRows(Frame &frame) const
    {
        const QQuickItem *content = qvariant_cast<QQuickItem *>(m_list->property("contentItem"));
        int rows = 0;
        bool settled = true;
        for (const QQuickItem *child : content->childItems()) {
            if (!child->objectName().startsWith(QLatin1String("chat_")) || !child->isVisible())
                continue;
            ++rows;
            settled = settled && child->opacity() >= 1.0;
        }
        frame.hasRows = rows > 0;
        frame.rowsSettled = rows > 0 && settled;
    }

    void beforeSync()
    {
        std::lock_guard lock(m_mutex);
        m_current = m_next;
        m_current.sync = nowNs();
        m_syncCpu = threadCpuNs();
        m_renderThread.store(QThread::currentThread() != m_window->thread());
    }

    void swapped()
    {
        const qint64 at = nowNs();
        std::lock_guard lock(m_mutex);
        if (m_current.start < 0)
            return;
        m_current.swap = at;
        m_current.renderCpu = threadCpuNs() - m_syncCpu;
        m_frames.push_back(m_current);
        m_current = Frame{};
        m_swaps.fetch_add(1);
    }

    QQuickWindow *m_window;
    QQuickItem *m_list;
    std::atomic<qint64> m_uiStart{-1};
    qint64 m_uiStartCpu = 0;
    qint64 m_syncCpu = 0; // on the rendering thread
    std::mutex m_mutex;
    Frame m_next, m_current;
    std::vector<Frame> m_frames;
    std::atomic<int> m_swaps{0};
    std::atomic<bool> m_renderThread{false};
    std::atomic<int> m_withoutRequest{0};
};

QQuickItem *findItem(QQuickItem *root, const QString &name)
{
    if (root->objectName() == name)
        return root;
    for (QQuickItem *child : root->childItems())
        if (QQuickItem *found = findItem(child, name))
            return found;
    return nullptr;
}

// Waits until `done` holds or the time is up, running the event loop.
bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    return QTest::qWaitFor(done, timeoutMs);
}

// Waits until no frame has been swapped for `quietMs` (entrance and displaced transitions
// have ended), at most `timeoutMs`.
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

const char *graphicsApiName(QSGRendererInterface::GraphicsApi api)
{
    switch (api) {
    case QSGRendererInterface::Software:
        return "software";
    case QSGRendererInterface::OpenGL:
        return "OpenGL (RHI)";
    case QSGRendererInterface::Vulkan:
        return "Vulkan";
    case QSGRendererInterface::Null:
        return "null";
    default:
        return "other";
    }
}

void printFrames(const std::vector<Frame> &frames, bool intervals = true)
{
    std::vector<double> cost, ui, render, renderCpu, cpu, interval;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const Frame &f = frames[i];
        cost.push_back(ms(f.swap - f.start));
        ui.push_back(ms(f.uiCpu));
        render.push_back(ms(f.swap - f.sync));
        renderCpu.push_back(ms(f.renderCpu));
        cpu.push_back(ms(f.uiCpu + f.renderCpu));
        if (i > 0)
            interval.push_back(ms(f.swap - frames[i - 1].swap));
    }
    printSummary("frame cost (start to swap)", cost);
    printSummary("  UI thread CPU (polish, step)", ui);
    printSummary("  sync+render+swap", render);
    printSummary("  rendering thread CPU in it", renderCpu);
    printSummary("frame CPU (UI + rendering thread)", cpu);
    if (intervals)
        printSummary("interval between swaps", interval);
}

// Frames of the window in which nothing moves, each asking for the next: what drawing the
// window costs by itself.
void measureStill(QQuickWindow &view, FrameRecorder &recorder, const char *title)
{
    int still = 0;
    recorder.step = [&] {
        if (++still < 120)
            view.update();
    };
    recorder.clear();
    view.update();
    waitUntil([&] { return still >= 120; }, 60000);
    recorder.step = nullptr;
    waitForQuiet(recorder, 200, 3000);
    std::printf("%s\n", title);
    printFrames(recorder.frames());
}

// Resident memory once the heap has handed back what it can (the figures then differ less
// from run to run).
long trimmedResidentKiB()
{
    malloc_trim(0);
    return residentKiB();
}

// ---- one count of chats in a fresh window ----

struct Options {
    int runs = 200;
    double step = 96; // px a frame: about 5,800 px/s at 60 frames a second, a brisk flick
    bool report = true;
    QString framesFile; // the scroll's frames, one a line, for a closer look
};

void measureCount(QQmlEngine &engine, int count, const Options &options)
{
    QQuickView view(&engine, nullptr);
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(420, 800);
    QQmlComponent component(&engine);
    component.setData("import QtQuick\n"
                      "import Kestalunid\n"
                      "Rectangle {\n"
                      "    color: Kilm.theme.background\n"
                      "    ChatsSection {\n"
                      "        objectName: \"benchSection\"\n"
                      "        anchors.fill: parent\n"
                      "        operations: QtObject {}\n"
                      "    }\n"
                      "}\n",
                      QUrl::fromLocalFile(QDir(QStringLiteral(KESTALUNID_DATA_DIR)).filePath(QStringLiteral("bench-chat-list-frames.qml"))));
    QObject *root = component.create();
    if (!root) {
        std::fprintf(stderr, "bench_chat_list_frames: %s\n", qPrintable(component.errorString()));
        std::exit(1);
    }
    view.setContent(component.url(), &component, root);
    auto *rootItem = qobject_cast<QQuickItem *>(root);
    QQuickItem *section = findItem(rootItem, QStringLiteral("benchSection"));
    QQuickItem *list = findItem(rootItem, QStringLiteral("chatList"));
    if (!section || !list) {
        std::fprintf(stderr, "bench_chat_list_frames: no chats section or list\n");
        std::exit(1);
    }
    auto *model = qobject_cast<QAbstractItemModel *>(qvariant_cast<QObject *>(list->property("model")));
    if (!model) {
        std::fprintf(stderr, "bench_chat_list_frames: the list has no item model\n");
        std::exit(1);
    }
    // When the model tells its changes: the first announcement of a change, and the end of the
    // last one (connected after the view, so the view has handled it by then).
    qint64 modelFirst = -1, modelDone = -1;
    const auto announced = [&] {
        if (modelFirst < 0)
            modelFirst = nowNs();
    };
    QObject::connect(model, &QAbstractItemModel::rowsAboutToBeInserted, announced);
    QObject::connect(model, &QAbstractItemModel::rowsAboutToBeMoved, announced);
    QObject::connect(model, &QAbstractItemModel::modelAboutToBeReset, announced);
    QObject::connect(model, &QAbstractItemModel::rowsInserted, [&] { modelDone = nowNs(); });
    QObject::connect(model, &QAbstractItemModel::rowsMoved, [&] { modelDone = nowNs(); });
    QObject::connect(model, &QAbstractItemModel::modelReset, [&] { modelDone = nowNs(); });
    FrameRecorder recorder(&view, list);
    view.show();
    if (!QTest::qWaitForWindowExposed(&view, 10000)) {
        std::fprintf(stderr, "bench_chat_list_frames: the window was not shown\n");
        std::exit(1);
    }
    waitUntil([&] { return recorder.swapCount() > 0; }, 10000);
    waitForQuiet(recorder, 300, 3000);

    if (options.report) {
        std::printf("\n== %d chats ==\n", count);
        std::printf("window %dx%d, scene graph: %s, render thread: %s\n", view.width(), view.height(),
                    graphicsApiName(view.rendererInterface()->graphicsApi()), recorder.renderThread() ? "yes" : "no");
    }
    if (options.report)
        measureStill(view, recorder, "frames in which nothing moves, the section empty:");
    const long rssEmpty = trimmedResidentKiB();

    // Handing the chats over: first frame with rows, and the frame in which their entrance ended.
    QVariantList chats = makeChats(count);
    const long rssOwnList = trimmedResidentKiB() - rssEmpty; // the benchmark's own copy of the server's list
    recorder.clear();
    recorder.watchRows = true;
    modelFirst = -1;
    const qint64 handedOver = nowNs();
    section->setProperty("preview", QVariantMap{{QStringLiteral("chats"), chats},
                                                {QStringLiteral("archived"), QVariantList()},
                                                {QStringLiteral("filter"), QStringLiteral("all")}});
    const auto firstWith = [&](bool Frame::*flag) -> qint64 {
        for (const Frame &f : recorder.frames())
            if (f.*flag)
                return f.swap;
        return -1;
    };
    waitUntil([&] { return firstWith(&Frame::rowsSettled) >= 0; }, 20000);
    const qint64 firstRows = firstWith(&Frame::hasRows);
    const qint64 settled = firstWith(&Frame::rowsSettled);
    recorder.watchRows = false;
    waitForQuiet(recorder, 300, 5000);
    // The section lets go of the preview (the models keep their rows), as a section showing
    // the client's state holds none.
    section->setProperty("preview", QVariant());
    engine.collectGarbage();
    QTest::qWait(50);
    const long rssShown = trimmedResidentKiB();
    if (options.report) {
        std::printf("first frame with the rows: %.1f ms after the chats were handed over (%.1f ms after the model took them; "
                    "before that the preview's chats were read); entrance ended in the frame at %.1f ms\n",
                    firstRows < 0 ? -1.0 : ms(firstRows - handedOver), firstRows < 0 ? -1.0 : ms(firstRows - modelFirst),
                    settled < 0 ? -1.0 : ms(settled - handedOver));
        std::printf("list: %d rows, content height %.0f px\n", list->property("count").toInt(),
                    list->property("contentHeight").toDouble());
    }

    if (options.report)
        measureStill(view, recorder, "frames in which nothing moves, the rows shown:");

    // Scroll from top to bottom in steady steps, one a frame.
    bool scrolling = true;
    int steps = 0;
    const auto bottom = [&] {
        return list->property("originY").toDouble() + list->property("contentHeight").toDouble() - list->height();
    };
    recorder.step = [&] {
        if (!scrolling)
            return;
        const double y = std::min(list->property("contentY").toDouble() + options.step, bottom());
        list->setProperty("contentY", y);
        ++steps;
        if (y >= bottom())
            scrolling = false;
    };
    recorder.clear();
    const qint64 scrollStart = nowNs();
    list->setProperty("contentY", list->property("contentY").toDouble() + 1); // asks for the first frame
    waitUntil([&] { return !scrolling; }, 600000);
    recorder.step = nullptr;
    waitForQuiet(recorder, 200, 3000);
    const qint64 scrollEnd = nowNs();
    std::vector<Frame> frames = recorder.frames();
    const long rssScrolled = trimmedResidentKiB();
    if (options.report && !options.framesFile.isEmpty()) {
        QFile out(options.framesFile.arg(count));
        if (out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            out.write("frame,start_ms,cost_ms,ui_cpu_ms,render_ms,render_cpu_ms\n");
            for (std::size_t i = 0; i < frames.size(); ++i)
                out.write(QStringLiteral("%1,%2,%3,%4,%5,%6\n")
                              .arg(i)
                              .arg(ms(frames[i].start - scrollStart), 0, 'f', 3)
                              .arg(ms(frames[i].swap - frames[i].start), 0, 'f', 3)
                              .arg(ms(frames[i].uiCpu), 0, 'f', 3)
                              .arg(ms(frames[i].swap - frames[i].sync), 0, 'f', 3)
                              .arg(ms(frames[i].renderCpu), 0, 'f', 3)
                              .toUtf8());
        }
    }
    if (options.report) {
        std::printf("scroll top to bottom, %.0f px a frame: %d steps, %zu frames in %.1f s (%.1f frames/s)\n", options.step,
                    steps, frames.size(), ms(scrollEnd - scrollStart) / 1000, double(frames.size()) / (ms(scrollEnd - scrollStart) / 1000));
        printFrames(frames);
    }

    // One incoming message while the list is shown at its top.
    list->setProperty("contentY", list->property("originY"));
    QMetaObject::invokeMethod(list, "positionViewAtBeginning");
    waitForQuiet(recorder, 300, 5000);
    QQmlComponent detachedComponent(&engine);
    detachedComponent.setData("import Kestalunid\nChatListModel {}\n", QUrl::fromLocalFile(QDir(QStringLiteral(KESTALUNID_DATA_DIR)).filePath(QStringLiteral("bench-detached-model.qml"))));
    std::unique_ptr<QObject> detached(detachedComponent.create());
    QMetaObject::invokeMethod(detached.get(), "showPreview", Q_ARG(QVariantList, chats), Q_ARG(QString, QStringLiteral("all")));
    QVariantList detachedChats = chats;
    std::vector<Frame> framesAfter;
    std::vector<double> call, callCpu, callAndFrame, detachedCall, moveTold, frameUi, frameCost, afterCall;
    const int runs = options.report ? options.runs : 3;
    for (int run = 0; run < runs; ++run) {
        if (run < 30) { // the reading of the chats alone: a few runs tell it
            messageArrives(detachedChats, run);
            const qint64 d0 = nowNs();
            QMetaObject::invokeMethod(detached.get(), "showPreview", Q_ARG(QVariantList, detachedChats),
                                      Q_ARG(QString, QStringLiteral("all")));
            detachedCall.push_back(ms(nowNs() - d0));
        }

        messageArrives(chats, run);
        recorder.clear();
        modelFirst = modelDone = -1;
        const qint64 cpu0 = threadCpuNs();
        const qint64 t0 = nowNs();
        QMetaObject::invokeMethod(model, "showPreview", Q_ARG(QVariantList, chats), Q_ARG(QString, QStringLiteral("all")));
        const qint64 t1 = nowNs();
        callCpu.push_back(ms(threadCpuNs() - cpu0));
        call.push_back(ms(t1 - t0));
        waitUntil([&] { return !recorder.frames().empty(); }, 5000);
        const std::vector<Frame> after = recorder.frames();
        if (!after.empty()) {
            callAndFrame.push_back(ms(after.front().swap - t0));
            afterCall.push_back(ms(after.front().swap - t1));
            frameUi.push_back(ms(after.front().uiCpu));
            frameCost.push_back(ms(after.front().swap - after.front().start));
        }
        if (modelFirst >= 0 && modelDone >= 0)
            moveTold.push_back(ms(modelDone - modelFirst));
        waitForQuiet(recorder, 60, 2000); // the rows below slide down (displaced) before the next message
        for (const Frame &f : recorder.frames())
            framesAfter.push_back(f);
    }
    if (options.report) {
        std::printf("incoming message moves the bottom chat to the top (%d runs, medians):\n", runs);
        std::printf("  re-feed call with the list shown   %7.3f ms (UI thread CPU %.3f ms)\n", median(call), median(callCpu));
        std::printf("  the same call on a model without a view %7.3f ms (reading %d chats and the diff)\n", median(detachedCall),
                    count);
        std::printf("  of which the move told to the view %7.3f ms (from the model's announcement to the view's handling)\n",
                    median(moveTold));
        std::printf("  the next frame: cost %.3f ms, UI thread CPU %.3f ms, swapped %.3f ms after the call\n", median(frameCost),
                    median(frameUi), median(afterCall));
        std::printf("  call plus the next frame           %7.3f ms\n", median(callAndFrame));
        std::printf("  the frames while the rows slide (%zu):\n", framesAfter.size());
        printFrames(framesAfter, false);
        QString top;
        QMetaObject::invokeMethod(model, "chatIdAt", Q_RETURN_ARG(QString, top), Q_ARG(int, 0));
        std::printf("  (top row now %s, the chat that came last: %s; %d rows)\n", qPrintable(top),
                    qPrintable(chats.first().toMap().value(QStringLiteral("id")).toString()), model->property("count").toInt());
        std::printf("resident memory: section empty %.1f MiB, %d chats shown %.1f MiB (+%.1f, of which the benchmark's own "
                    "list of the chats +%.1f), after the scroll %.1f MiB\n",
                    double(rssEmpty) / 1024, count, double(rssShown) / 1024, double(rssShown - rssEmpty) / 1024,
                    double(rssOwnList) / 1024, double(rssScrolled) / 1024);
        if (recorder.framesWithoutRequest() > 0)
            std::printf("(frames begun by the render loop itself: %d)\n", recorder.framesWithoutRequest());
    }
    view.hide();
}

} // namespace

int main(int argc, char **argv)
{
    g_clock.start();
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // figures appear as they are measured
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption runsOption(QStringLiteral("runs"), QStringLiteral("Runs of the incoming message."), QStringLiteral("N"),
                                        QStringLiteral("200"));
    const QCommandLineOption stepOption(QStringLiteral("step"), QStringLiteral("Scroll step in px a frame."), QStringLiteral("PX"),
                                        QStringLiteral("96"));
    const QCommandLineOption countsOption(QStringLiteral("counts"), QStringLiteral("Chat counts, comma-separated."),
                                          QStringLiteral("LIST"), QStringLiteral("50,5000"));
    const QCommandLineOption framesOption(QStringLiteral("frames"),
                                          QStringLiteral("Writes the scroll's frames to FILE (%1 becomes the count)."),
                                          QStringLiteral("FILE"));
    parser.addOptions({runsOption, stepOption, countsOption, framesOption});
    parser.process(app);

    Options options;
    options.runs = std::max(1, parser.value(runsOption).toInt());
    options.step = std::max(1.0, parser.value(stepOption).toDouble());
    options.framesFile = parser.value(framesOption);

    QTemporaryDir profile;
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral(KESTALUNID_DATA_DIR));
    // Nothing here signs in or reaches a server; a fresh profile in case the program object starts.
    engine.setProperty("kestalunidStart", QVariantMap{{QStringLiteral("apiBaseUrl"), QStringLiteral("https://127.0.0.1:9")},
                                                      {QStringLiteral("profileDir"), profile.path()}});
    std::printf("chat list frames: platform %s, QT_QUICK_BACKEND=%s\n", qPrintable(QGuiApplication::platformName()),
                qEnvironmentVariableIsSet("QT_QUICK_BACKEND") ? qPrintable(qEnvironmentVariable("QT_QUICK_BACKEND")) : "(default)");

    // A short pass first, not reported: compiles the components and loads the fonts.
    Options warmUp = options;
    warmUp.report = false;
    measureCount(engine, 30, warmUp);

    for (const QString &count : parser.value(countsOption).split(QLatin1Char(','), Qt::SkipEmptyParts))
        measureCount(engine, std::max(1, count.toInt()), options);
    return 0;
}
