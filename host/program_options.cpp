/*
 * Turns the argument list into a filled-in options structure, starting from the caller's defaults
 * and overwriting one field per recognised option. The scan runs left to right, so a repeated
 * option keeps its last value. A bad or absent value ends the scan with an error and no options,
 * while an unknown argument only adds a warning. Values are checked here, before the program acts
 * on them, and checking the profile option also creates its folder.
 */
#include "program_options.h"

#include <QDir>
#include <QFileInfo>
#include <QSslCertificate>
#include <QUrl>

namespace kestalunid {

namespace {

ProgramOptionsResult failure(const QString &error)
{
    return ProgramOptionsResult{std::nullopt, error};
}

} // namespace

QString programOptionsHelp()
{
    return QStringLiteral(
        "Использование: kestalunid [параметры]\n"
        "\n"
        "  --api-base URL    адрес API сервера (https), например https://127.0.0.1:8443/api/v1\n"
        "  --ca-file PEM     дополнительный доверенный сертификат (для своего сервера)\n"
        "  --update-manifest URL\n"
        "                    адрес сведений об обновлении (https), по умолчанию\n"
        "                    /downloads/latest.json на сервере API\n"
        "  --profile DIR     папка профиля: все хранилища этого запуска\n"
        "  --trace-ui        печатать отметки запуска и смену экранов\n"
        "  --help            показать эту справку\n"
        "  --version         показать версию\n");
}

ProgramOptionsResult parseProgramOptions(const QStringList &arguments, const ProgramOptions &defaults)
{
    ProgramOptions options = defaults;
    QStringList warnings;
    // Index 0 is the program itself, so the caller must pass a list that begins with it.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        QString name = arguments.at(i);
        QString value;
        bool hasValue = false;
        if (const qsizetype eq = name.indexOf(QLatin1Char('=')); name.startsWith(QLatin1String("--")) && eq > 0) {
            value = name.mid(eq + 1);
            name = name.left(eq);
            hasValue = true;
        }
        // A switch written with a value, such as "--trace-ui=1", does not match here and ends up
        // as an unknown argument.
        if (name == QLatin1String("--trace-ui") && !hasValue) {
            options.traceUi = true;
            continue;
        }
        if ((name == QLatin1String("--help") || name == QLatin1String("-h")) && !hasValue) {
            // The scan goes on after this, so a bad option further along still turns the result
            // into an error.
            options.help = true;
            continue;
        }
        if (name == QLatin1String("--version") && !hasValue) {
            options.version = true;
            continue;
        }
        const bool known = name == QLatin1String("--api-base") || name == QLatin1String("--ca-file")
            || name == QLatin1String("--update-manifest") || name == QLatin1String("--profile");
        if (!known) {
            warnings << QStringLiteral("неизвестный параметр пропущен: %1").arg(arguments.at(i));
            continue;
        }
        if (!hasValue) {
            if (i + 1 >= arguments.size())
                return failure(QStringLiteral("Параметру %1 нужно значение.").arg(name));
            // The next argument is taken as it stands, even when it begins with "--", and the
            // index moves past it so that it is not read again as an option.
            value = arguments.at(++i);
        }

        if (name == QLatin1String("--api-base")) {
            const QUrl url(value, QUrl::StrictMode);
            // Strict parsing alone would accept a relative address, so the scheme and the host are
            // tested too.
            if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
                return failure(QStringLiteral("--api-base: нужен адрес https, например https://127.0.0.1:8443/api/v1"));
            options.apiBaseUrl = value;
        } else if (name == QLatin1String("--update-manifest")) {
            const QUrl url(value, QUrl::StrictMode);
            if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
                return failure(QStringLiteral("--update-manifest: нужен адрес https, например https://127.0.0.1:8443/downloads/latest.json"));
            options.updateManifestUrl = value;
        } else if (name == QLatin1String("--ca-file")) {
            const QFileInfo info(value);
            if (!info.isFile() || !info.isReadable())
                return failure(QStringLiteral("--ca-file: файл не найден или недоступен: %1").arg(value));
            // A readable file is not enough: at least one certificate must parse, so a wrong file
            // is reported here instead of surfacing later as failed connections.
            if (QSslCertificate::fromPath(value, QSsl::Pem).isEmpty())
                return failure(QStringLiteral("--ca-file: в файле нет сертификата PEM: %1").arg(value));
            options.caFile = info.absoluteFilePath();
        } else {
            if (value.isEmpty() || !QDir().mkpath(value))
                return failure(QStringLiteral("--profile: не удалось создать папку профиля: %1").arg(value));
            // Stored as an absolute path, so a later change of the working directory cannot move
            // the profile.
            options.profileDir = QDir(value).absolutePath();
        }
    }
    return ProgramOptionsResult{options, {}, warnings};
}

} // namespace kestalunid
