// The kestalunid program: reads its options, creates the window and the UI engine, loads the
// application from the "data" folder beside the program, registers the platform services,
// hands the arguments over and runs the event loop until the window is closed.

#include "heap_settings.h"
#include "platform_registration.h"
#include "program_options.h"
#include "start_clock.h"
#include "window_rules.h"

#ifdef Q_OS_WIN
#include "windows/windows_shell.h"
#endif

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickView>
#include <QSslConfiguration>
#include <QStandardPaths>
#include <cstdio>

using namespace kestalunid;

namespace {

void trustExtraCa(const QString &caFile)
{
    if (caFile.isEmpty())
        return;
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificates(caFile, QSsl::Pem);
    QSslConfiguration::setDefaultConfiguration(configuration);
}

int fail(const QString &line)
{
    std::fprintf(stderr, "kestalunid: %s\n", line.toUtf8().constData());
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    settleHeapForLongRuns();
#ifdef Q_OS_WIN
    host::attachConsole();
    const host::ComApartment com;
#endif
    // Qt's GStreamer media backend crashes where GStreamer's plugin packages are missing;
    // the FFmpeg backend (cameras, players) needs nothing more.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    // The program's own controls choose their style themselves; the rest (the file dialogs)
    // take one that draws entirely in the palette the interface sets, on every system (the
    // default style on Windows draws native white controls).
    if (qEnvironmentVariableIsEmpty("QT_QUICK_CONTROLS_STYLE"))
        qputenv("QT_QUICK_CONTROLS_STYLE", "Fusion");
    // A QApplication rather than a plain QGuiApplication: the tray icon's menu is a widget.
    QApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Kestalunid"));
    QGuiApplication::setOrganizationName(QStringLiteral("Kestalunid"));
    QGuiApplication::setApplicationVersion(QStringLiteral(KESTALUNID_VERSION));
    // The installed desktop entry is "kestalunid.desktop": task bars match the window to it.
    QGuiApplication::setDesktopFileName(QStringLiteral("kestalunid"));

    ProgramOptions defaults;
    defaults.apiBaseUrl = QStringLiteral(KESTALUNID_API_BASE_URL);
    defaults.updateManifestUrl = QStringLiteral(KESTALUNID_UPDATE_MANIFEST_URL);
    defaults.profileDir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
#ifdef Q_OS_WIN
    const QStringList arguments = QStringList{QCoreApplication::applicationFilePath()} + host::processArguments();
#else
    const QStringList arguments = QGuiApplication::arguments();
#endif
    const ProgramOptionsResult parsed = parseProgramOptions(arguments, defaults);
    if (!parsed.options) {
        std::fprintf(stderr, "kestalunid: %s\n", qPrintable(parsed.error));
        return 2;
    }
    const ProgramOptions &options = *parsed.options;
    if (options.help) {
        std::fputs(programOptionsHelp().toUtf8().constData(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("Kestalunid %s\n", KESTALUNID_VERSION);
        return 0;
    }
    for (const QString &warning : parsed.warnings)
        std::fprintf(stderr, "kestalunid: %s\n", warning.toUtf8().constData());
    QDir().mkpath(options.profileDir);
    trustExtraCa(options.caFile);
    StartClock clock(options.traceUi);
    clock.mark(QStringLiteral("application"));

    const QString dataDir = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data"));
    if (!QFileInfo(QDir(dataDir).filePath(QStringLiteral("Kestalunid/qmldir"))).isFile())
        return fail(QStringLiteral("папка data рядом с программой отсутствует или неполна: %1").arg(dataDir));

    QQmlEngine engine;
    engine.addImportPath(dataDir);
    engine.setProperty("kestalunidStart", QVariantMap{
        {QStringLiteral("apiBaseUrl"), options.apiBaseUrl},
        {QStringLiteral("caFile"), options.caFile},
        {QStringLiteral("updateManifestUrl"), options.updateManifestUrl},
        {QStringLiteral("profileDir"), options.profileDir},
        {QStringLiteral("arguments"), arguments.mid(1)},
        {QStringLiteral("trace"), options.traceUi},
        {QStringLiteral("startClock"), QVariant::fromValue<QObject *>(&clock)},
    });
    QObject::connect(&engine, &QQmlEngine::quit, &app, &QGuiApplication::quit);
    registerPlatformServices(engine);
    clock.mark(QStringLiteral("engine"));

    QQuickView view(&engine, nullptr);
    view.setTitle(QStringLiteral("Kestalunid"));
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.setColor(QColor(0x09, 0x09, 0x0B)); // the splash background: no light flash before the first frame
    view.setGeometry(10, 10, 1280, 720);
    // Every screen still fits at this size (the 280 QR box, the 260 scan frame, the forms).
    view.setMinimumSize(host::minimumWindowSize());
    // The program's icon for the task bar and the task switcher (Windows takes the one of the
    // executable's resources).
    QGuiApplication::setWindowIcon(QIcon(QDir(dataDir).filePath(QStringLiteral("assets/branding/kestalunid_icon.png"))));

    // The application module is found through the import path; its types come from the
    // plugin in data/Kestalunid.
    const QUrl entryUrl = QUrl::fromLocalFile(QDir(dataDir).filePath(QStringLiteral("kestalunid-main.qml")));
    QQmlComponent component(&engine);
    component.setData("import Kestalunid\nMain {}\n", entryUrl);
    if (component.isError())
        return fail(QStringLiteral("папка data повреждена: %1").arg(component.errors().value(0).toString()));
    QObject *root = component.create();
    if (!root)
        return fail(QStringLiteral("интерфейс не создан: %1").arg(component.errors().value(0).toString()));
    clock.mark(QStringLiteral("interface"));
    view.setContent(entryUrl, &component, root);

    QObject::connect(&view, &QQuickWindow::frameSwapped, &view, [&clock, &view] {
        static bool first = true;
        if (!std::exchange(first, false))
            return;
        clock.mark(QStringLiteral("first-frame"));
        Q_UNUSED(view);
    });
#ifdef Q_OS_WIN
    host::applyTitleBarTheme(view);
#endif
    view.show();
    return QGuiApplication::exec();
}
