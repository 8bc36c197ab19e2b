// Starts the program N times (fresh profile each time) and prints, as medians:
//  - wall time from spawning the process to its first drawn frame (seen from outside),
//  - the program's own marks since process start: application object, engine, interface
//    created (QML loaded and compiled), first frame,
//  - resident memory 5 s after the first frame, on the start screen.
// Run it inside an X session: bench/start/run [RUNS]

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>

namespace {

double median(QList<double> values)
{
    if (values.isEmpty())
        return -1;
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double residentMiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    QList<double> outside;
    QList<double> memory;
    QMap<QString, QList<double>> marks;

    for (int run = 0; run <= runs; ++run) { // run 0 warms the caches and is not counted
        QTemporaryDir profile;
        QProcess process;
        QElapsedTimer timer;
        timer.start();
        process.start(QStringLiteral(KESTALUNID_PROGRAM),
                      {QStringLiteral("--trace-ui"), QStringLiteral("--profile"), profile.path()});
        if (!process.waitForStarted()) {
            std::fprintf(stderr, "bench_start: cannot start the program\n");
            return 1;
        }
        double firstFrame = -1;
        QMap<QString, double> runMarks;
        while (firstFrame < 0 && timer.elapsed() < 30000 && process.state() == QProcess::Running) {
            process.waitForReadyRead(50);
            while (process.canReadLine()) {
                const QList<QByteArray> words = process.readLine().trimmed().split(' ');
                if (words.size() == 3 && words[0] == "start") {
                    runMarks.insert(QString::fromLatin1(words[1]), words[2].toDouble());
                    if (words[1] == "first-frame")
                        firstFrame = static_cast<double>(timer.nsecsElapsed()) / 1e6;
                }
            }
        }
        if (firstFrame < 0) {
            std::fprintf(stderr, "bench_start: no first frame\n%s\n", process.readAllStandardError().constData());
            return 1;
        }
        QThread::msleep(5000);
        const double rss = residentMiB(process.processId());
        process.terminate();
        process.waitForFinished(10000);
        if (run == 0)
            continue;
        outside << firstFrame;
        memory << rss;
        for (auto it = runMarks.cbegin(); it != runMarks.cend(); ++it)
            marks[it.key()] << it.value();
        std::printf("run %d: first frame %.1f ms (outside), rss %.1f MiB\n", run, firstFrame, rss);
    }
    std::printf("median of %d runs:\n", runs);
    std::printf("  spawn to first frame (outside)   %8.1f ms\n", median(outside));
    for (const char *step : {"application", "engine", "interface", "first-frame"})
        std::printf("  process start to %-15s %8.1f ms\n", step, median(marks.value(QString::fromLatin1(step))));
    std::printf("  resident memory 5 s later         %8.1f MiB\n", median(memory));
    return 0;
}
