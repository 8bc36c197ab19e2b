#pragma once

// Small shared pieces of the local server: the JSON type, the error that becomes a 4xx
// answer, readers of request members, ids, tokens and times.

#include <QByteArray>
#include <QString>
#include <nlohmann/json.hpp>
#include <cstdint>
#include <optional>
#include <stdexcept>

namespace kestalunid::devserver {

using Json = nlohmann::ordered_json;

// Raised by handlers; the front turns it into {"message": ...} with the status. `extra`
// members are added to the answer (e.g. "retryAfterSeconds").
class HttpError : public std::runtime_error {
public:
    HttpError(int status, QString message, Json extra = Json::object())
        : std::runtime_error("http error"), m_status(status), m_message(std::move(message)), m_extra(std::move(extra)) {}
    int status() const { return m_status; }
    const QString &message() const { return m_message; }
    const Json &extra() const { return m_extra; }

private:
    int m_status;
    QString m_message;
    Json m_extra;
};

[[noreturn]] void fail(int status, const QString &message);
[[noreturn]] void notFound(const QString &what = QString());
[[noreturn]] void forbidden(const QString &message);

inline std::string str(const QString &text) { return text.toStdString(); }
inline QString qstr(const std::string &text) { return QString::fromStdString(text); }

// Nesting allowed in JSON the server reads from clients; deeper documents are refused
// before they are parsed (their recursive handling would exhaust the stack).
constexpr int kMaxJsonDepth = 64;
// The JSON value of `text`; discarded when it is not JSON or nests deeper than kMaxJsonDepth.
Json parseJson(const QByteArray &text);
// A request body that must be a JSON object (an empty body reads as {}).
Json parseObject(const QByteArray &body);
QString requireText(const Json &object, const char *key);
std::optional<QString> optionalText(const Json &object, const char *key);
bool optionalBool(const Json &object, const char *key, bool fallback);
std::optional<std::int64_t> optionalInteger(const Json &object, const char *key);
const Json &requireArray(const Json &object, const char *key);
// Standard Base64 of exactly `bytes` bytes (0: any length); the decoded bytes.
QByteArray requireBase64(const Json &object, const char *key, int bytes);

// Random, unguessable texts.
QString newId(const char *prefix);
QString randomToken(int bytes = 32);
QString sixDigitCode();
QByteArray sha256Hex(const QByteArray &data);

// Microseconds since the epoch; every call answers a larger value than the last one, so
// creation times order messages uniquely.
std::int64_t nowMicros();
// UTC, milliseconds, three more digits of microseconds when not zero, "Z".
QString isoTime(std::int64_t micros);
Json isoOrNull(const std::optional<std::int64_t> &micros);
// ISO 8601 with or without a zone (none: UTC), fractions of any length.
std::optional<std::int64_t> parseIsoTime(const QString &text);

} // namespace kestalunid::devserver
