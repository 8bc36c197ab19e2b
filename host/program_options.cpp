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

ProgramOptionsResult parseProgramOptions(const QStringList &arguments, const ProgramOptions &defaults)
{
    ProgramOptions options = defaults;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        QString name = arguments.at(i);
        QString value;
        bool hasValue = false;
        if (const qsizetype eq = name.indexOf(QLatin1Char('=')); name.startsWith(QLatin1String("--")) && eq > 0) {
            value = name.mid(eq + 1);
            name = name.left(eq);
            hasValue = true;
        }
        if (name == QLatin1String("--trace-ui") && !hasValue) {
            options.traceUi = true;
            continue;
        }
        const bool known = name == QLatin1String("--api-base") || name == QLatin1String("--ca-file")
            || name == QLatin1String("--profile");
        if (!known)
            return failure(QStringLiteral("Неизвестный параметр: %1").arg(name));
        if (!hasValue) {
            if (i + 1 >= arguments.size())
                return failure(QStringLiteral("Параметру %1 нужно значение.").arg(name));
            value = arguments.at(++i);
        }

        if (name == QLatin1String("--api-base")) {
            const QUrl url(value, QUrl::StrictMode);
            if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty())
                return failure(QStringLiteral("--api-base: нужен адрес https, например https://127.0.0.1:8443/api/v1"));
            options.apiBaseUrl = value;
        } else if (name == QLatin1String("--ca-file")) {
            const QFileInfo info(value);
            if (!info.isFile() || !info.isReadable())
                return failure(QStringLiteral("--ca-file: файл не найден или недоступен: %1").arg(value));
            if (QSslCertificate::fromPath(value, QSsl::Pem).isEmpty())
                return failure(QStringLiteral("--ca-file: в файле нет сертификата PEM: %1").arg(value));
            options.caFile = info.absoluteFilePath();
        } else {
            if (value.isEmpty() || !QDir().mkpath(value))
                return failure(QStringLiteral("--profile: не удалось создать папку профиля: %1").arg(value));
            options.profileDir = QDir(value).absolutePath();
        }
    }
    return ProgramOptionsResult{options, {}};
}

} // namespace kestalunid
