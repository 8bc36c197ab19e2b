// kestalunid-devserver --data DIR [--port N] [--test-hooks] [--admin EMAIL]... [--access-ttl SECONDS] [--update-build N]

#include "server/dev_server.h"
#include "server/stop_signals.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

using namespace kestalunid::devserver;

// Checks the command line, starts the server and runs the event loop until a stop signal. The exit
// code is 2 for wrong arguments, 1 when the server cannot start, and otherwise what the event loop
// returns.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kestalunid-devserver"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Локальный сервер Kestalunid для разработки и тестов"));
    parser.addHelpOption();
    const QCommandLineOption data(QStringLiteral("data"), QStringLiteral("Папка данных сервера."), QStringLiteral("DIR"));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Порт на 127.0.0.1 (0: любой свободный)."),
                                  QStringLiteral("N"), QStringLiteral("8443"));
    const QCommandLineOption hooks(QStringLiteral("test-hooks"), QStringLiteral("Включить тестовые ручки /__test/."));
    const QCommandLineOption admin(QStringLiteral("admin"), QStringLiteral("Адрес email администратора (можно повторять)."),
                                   QStringLiteral("EMAIL"));
    const QCommandLineOption accessTtl(QStringLiteral("access-ttl"), QStringLiteral("Срок жизни токена доступа, секунд."),
                                       QStringLiteral("SECONDS"), QStringLiteral("900"));
    // The default is the build number compiled into the program. The macro has to be a string
    // literal, because QStringLiteral accepts nothing else.
    const QCommandLineOption updateBuild(QStringLiteral("update-build"),
                                         QStringLiteral("Номер сборки в /downloads/latest.json (по умолчанию номер этой сборки)."),
                                         QStringLiteral("N"), QStringLiteral(KESTALUNID_BUILD_NUMBER));
    parser.addOptions({data, port, hooks, admin, accessTtl, updateBuild});
    // On --help or an unknown option, process prints its text and ends the program itself, so the
    // checks below see only options the parser knows.
    parser.process(app);

    QTextStream err(stderr);
    bool portOk = false;
    // Each conversion reports through its own flag, because a failed one returns 0, and 0 is a
    // valid port.
    const uint portValue = parser.value(port).toUInt(&portOk);
    bool ttlOk = false;
    const int ttl = parser.value(accessTtl).toInt(&ttlOk);
    bool buildOk = false;
    const qint64 build = parser.value(updateBuild).toLongLong(&buildOk);
    // The port is limited before the cast to quint16 below, which would turn 65536 into 0 and so
    // quietly ask for any free port. An empty --data is refused like a missing one.
    if (!parser.isSet(data) || parser.value(data).isEmpty() || !portOk || portValue > 65535 || !ttlOk || ttl < 1 || !buildOk) {
        err << "Использование: kestalunid-devserver --data DIR [--port N] [--test-hooks] [--admin EMAIL] [--access-ttl SECONDS]"
               " [--update-build N]"
            << Qt::endl;
        return 2;
    }
    ServerOptions options;
    options.dataDir = parser.value(data);
    options.port = quint16(portValue);
    options.testHooks = parser.isSet(hooks);
    // values returns each --admin given, in order, where value would keep just the last.
    options.adminEmails = parser.values(admin);
    options.accessTtl = std::chrono::seconds(ttl);
    options.updateBuild = build;

    // Declared after app, the server is destroyed before it, while the application object still
    // exists.
    DevServer server(options);
    QString error;
    if (!server.start(&error)) {
        err << "Не удалось запустить сервер: " << error << Qt::endl;
        return 1;
    }
    QTextStream out(stdout);
    out << "Kestalunid devserver: " << server.apiBase() << Qt::endl;
    out << "CA-сертификат: " << server.caFile() << " (передайте программе: --ca-file " << server.caFile() << ")" << Qt::endl;
    if (options.testHooks)
        out << "Тестовые ручки включены: /__test/" << Qt::endl;
    out << "Коды входа по email выводятся здесь, в консоли (это сервер для разработки). Токены не выводятся." << Qt::endl;
    // SIGTERM and SIGINT: the requests in flight are answered, the database is closed, exit 0.
    onStopSignals(&app, [&server, &app] { server.stop([&app] { app.exit(0); }); });
    // The stop handler captures server and app by reference, which holds because both live in main
    // until exec returns. Exit is requested from the callback given to stop, so the loop keeps
    // running while the server finishes its work.
    return app.exec();
}
