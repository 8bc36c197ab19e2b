// Renders interface scenes to PNG files without a screen: each scene is a QML file whose
// root item shows components or screens in a fixed state; the picture is named after it.
//
//   kestalunid_gallery OUTDIR SCENE.qml...

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTimer>
#include <cstdio>

namespace {

// Lets animations (notices, dialogs, panels) finish before the picture is taken.
constexpr int settleMs = 700;

bool renderScene(const QString &scenePath, const QString &outDir)
{
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral(KESTALUNID_DATA_DIR));
    QQuickView view(&engine, nullptr);
    view.setColor(QColor(0x09, 0x09, 0x0B));
    view.setResizeMode(QQuickView::SizeViewToRootObject);
    view.setSource(QUrl::fromLocalFile(QFileInfo(scenePath).absoluteFilePath()));
    if (view.status() != QQuickView::Ready) {
        for (const QQmlError &error : view.errors())
            std::fprintf(stderr, "%s\n", qPrintable(error.toString()));
        return false;
    }
    view.show();
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < settleMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    const QImage image = view.grabWindow();
    const QString out = QDir(outDir).filePath(QFileInfo(scenePath).completeBaseName() + QStringLiteral(".png"));
    if (image.isNull() || !image.save(out)) {
        std::fprintf(stderr, "gallery: cannot write %s\n", qPrintable(out));
        return false;
    }
    std::printf("%s\n", qPrintable(out));
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: kestalunid_gallery OUTDIR SCENE.qml...\n");
        return 2;
    }
    QDir().mkpath(args.at(1));
    int failures = 0;
    for (qsizetype i = 2; i < args.size(); ++i)
        if (!renderScene(args.at(i), args.at(1)))
            ++failures;
    return failures == 0 ? 0 : 1;
}
