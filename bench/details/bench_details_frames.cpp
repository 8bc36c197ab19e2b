// Frames of a group's details page in a real window: the ChatDetailsSheet (the real QML module
// from <build>/host/data) at 720×900, fed a group of 1,000 members as the server lists them,
// scrolled from the top to the bottom and back in steady steps (the list moved once a frame).
// It prints the time until the first frame with the members, then for the scroll the frame
// cost (from the step on the UI thread to the frame's swap), the UI thread's CPU time in that
// frame (the step with the rows it builds, polish, sync and, with the software scene graph,
// the drawing itself: the part a busy machine does not add to) and the interval between
// swaps, each as median, 95th, 99th percentile, max and the count over 16 ms. Prints figures;
// asserts nothing.
//
//   build/bench/details/bench_details_frames [members] [step-px]     (default 1000 and 24)
// Run offscreen (QT_QPA_PLATFORM=offscreen) or in an X session.

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

QElapsedTimer g_clock;

// CPU time of the calling thread, in ns.
qint64 threadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

double ms(qint64 ns)
{
    return double(ns) / 1e6;
}

void printSummary(const char *what, std::vector<double> values)
{
    if (values.empty())
        return;
    std::sort(values.begin(), values.end());
    const auto at = [&](double share) { return values[std::min(values.size() - 1, std::size_t(double(values.size()) * share))]; };
    const long over = std::count_if(values.begin(), values.end(), [](double v) { return v > 16.0; });
    std::printf("  %-26s median %6.2f  p95 %6.2f  p99 %6.2f  max %7.2f ms   over 16 ms: %ld of %zu\n", what,
                values[values.size() / 2], at(0.95), at(0.99), values.back(), over, values.size());
}

QVariantList makeMembers(int count)
{
    static const QStringList first{QStringLiteral("Анна"), QStringLiteral("Борис"), QStringLiteral("Виктория"),
                                   QStringLiteral("Григорий"), QStringLiteral("Дарья"), QStringLiteral("Евгений")};
    static const QStringList last{QStringLiteral("Петрова"), QStringLiteral("Смирнов"), QStringLiteral("Кузнецова"),
                                  QStringLiteral("Александровский-Щербаков"), QStringLiteral("Ли")};
    QVariantList members;
    for (int i = 0; i < count; ++i) {
        const QString role = i == 0 ? QStringLiteral("owner") : i < 6 ? QStringLiteral("admin") : QStringLiteral("member");
        members << QVariantMap{{QStringLiteral("id"), QStringLiteral("u%1").arg(i)},
                               {QStringLiteral("username"), QStringLiteral("user%1").arg(i)},
                               {QStringLiteral("displayName"), first.at(i % first.size()) + QLatin1Char(' ') + last.at(i % last.size())},
                               {QStringLiteral("role"), role},
                               {QStringLiteral("online"), i % 7 == 0},
                               {QStringLiteral("isBot"), i % 97 == 5}};
    }
    return members;
}

// Waits for the window's next swapped frame; returns when it was swapped (ns on g_clock).
qint64 nextSwap(QQuickView &view)
{
    QEventLoop loop;
    qint64 at = 0;
    const auto connection = QObject::connect(&view, &QQuickWindow::frameSwapped, &loop, [&] {
        at = g_clock.nsecsElapsed();
        loop.quit();
    }, Qt::DirectConnection);
    QTimer::singleShot(2000, &loop, &QEventLoop::quit);
    view.update();
    loop.exec();
    QObject::disconnect(connection);
    return at;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 1000;
    const double step = argc > 2 ? std::max(1, atoi(argv[2])) : 24;
    g_clock.start();

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral(KESTALUNID_DATA_DIR));
    QQuickView view(&engine, nullptr);
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(720, 900);
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Kestalunid\nChatDetailsSheet {\n"
                      "  chat: ({ id: 'g1', type: 'group', title: 'Большая группа', role: 'owner', memberCount: 1000,"
                      "           description: 'Все сразу' })\n}\n",
                      QUrl::fromLocalFile(QDir(QStringLiteral(KESTALUNID_DATA_DIR)).filePath(QStringLiteral("bench.qml"))));
    QObject *root = component.create();
    if (!root) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    view.setContent(QUrl(), &component, root);
    view.show();
    nextSwap(view);

    auto *list = qvariant_cast<QQuickItem *>(root->property("memberList"));
    QObject *controller = qvariant_cast<QObject *>(root->property("controller"));
    if (!list || !controller)
        return 1;

    const qint64 handed = g_clock.nsecsElapsed();
    QMetaObject::invokeMethod(controller, "showPreview", Q_ARG(QVariantList, makeMembers(count)), Q_ARG(QString, QStringLiteral("u0")));
    const qint64 shown = nextSwap(view);
    const QString backend = QQuickWindow::sceneGraphBackend();
    std::printf("details page, %d members, scene graph \"%s\", step %.0f px\n", count,
                qPrintable(backend.isEmpty() ? QStringLiteral("default") : backend), step);
    std::printf("  first frame with members: %.2f ms\n", ms(shown - handed));

    std::vector<double> costs;
    std::vector<double> cpu;
    std::vector<double> intervals;
    qint64 lastSwap = shown;
    int frames = 0;
    for (int pass = 0; pass < 2; ++pass) {
        const bool down = pass == 0;
        for (;;) {
            const double y = list->property("contentY").toDouble();
            const double end = list->property("contentHeight").toDouble() - list->height()
                + list->property("originY").toDouble();
            const double next = down ? std::min(end, y + step) : std::max(list->property("originY").toDouble(), y - step);
            if (next == y)
                break;
            const qint64 stepAt = g_clock.nsecsElapsed();
            const qint64 cpuAt = threadCpuNs();
            list->setProperty("contentY", next);
            const qint64 swap = nextSwap(view);
            cpu.push_back(ms(threadCpuNs() - cpuAt));
            costs.push_back(ms(swap - stepAt));
            intervals.push_back(ms(swap - lastSwap));
            lastSwap = swap;
            ++frames;
        }
    }
    std::printf("  scroll down and up: %d frames\n", frames);
    printSummary("frame cost", costs);
    printSummary("UI thread CPU in the frame", cpu);
    printSummary("interval between swaps", intervals);
    return 0;
}
