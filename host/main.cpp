// The kestalunid program: reads its options, builds the stores and the client state,
// starts restoring the session without waiting and runs the window.

#include "program_options.h"

#include "core/app_state.h"
#include "platform/stores/sealed_sqlite_store.h"
#include "platform/stores/settings_preferences.h"

#include <QCryptographicHash>
#include <QDir>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlContext>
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

PlatformServices openStores(const QString &profileDir)
{
    const QString profileId = QString::fromLatin1(
        QCryptographicHash::hash(profileDir.toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
    auto secure = std::make_shared<SealedSqliteStore>(
        QDir(profileDir).filePath(QStringLiteral("protected.sqlite")),
        MasterKeySource(profileId, QDir(profileDir).filePath(QStringLiteral("protected.key"))));
    auto prefs = std::make_shared<SettingsPreferences>(QDir(profileDir).filePath(QStringLiteral("preferences.ini")));
    return PlatformServices{secure, prefs};
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Kestalunid"));
    QGuiApplication::setOrganizationName(QStringLiteral("Kestalunid"));

    ProgramOptions defaults;
    defaults.apiBaseUrl = QStringLiteral(KESTALUNID_API_BASE_URL);
    defaults.profileDir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    const ProgramOptionsResult parsed = parseProgramOptions(QGuiApplication::arguments(), defaults);
    if (!parsed.options) {
        std::fprintf(stderr, "kestalunid: %s\n", qPrintable(parsed.error));
        return 2;
    }
    const ProgramOptions &options = *parsed.options;
    QDir().mkpath(options.profileDir);
    trustExtraCa(options.caFile);

    AppState state(AppConfig{options.apiBaseUrl}, openStores(options.profileDir));
    state.initialize();

    QQmlApplicationEngine engine;
    engine.rootContext()->setContextProperty(QStringLiteral("appState"), &state);
    engine.load(QUrl(QStringLiteral("qrc:/kestalunid/host/qml/Main.qml")));
    if (engine.rootObjects().isEmpty()) {
        std::fprintf(stderr, "kestalunid: the user interface could not be created\n");
        return 1;
    }
    return QGuiApplication::exec();
}
