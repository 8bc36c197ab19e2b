#pragma once

#include "timestamp.h"

#include <QByteArray>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>

namespace kestalunid {

// Ordered: the wire and stored forms fix the order of keys.
using Json = nlohmann::ordered_json;

// A received or stored document does not have the expected shape.
class FormatError : public std::runtime_error {
public:
    explicit FormatError(const QString &message) : std::runtime_error(message.toStdString()) {}
    QString text() const { return QString::fromUtf8(what()); }
};

inline std::string toStd(const QString &text) { return text.toStdString(); }
inline QString fromStd(const std::string &text) { return QString::fromStdString(text); }

// Parses UTF-8 JSON text; nullopt when the text is not JSON (an empty text included).
std::optional<Json> parseJson(const QByteArray &bytes);
QByteArray dumpJson(const Json &value);

// Readers for record fields. "required" fails when the key is missing or of the wrong type;
// "optional" gives nullopt for a missing key or null and fails on a wrong type.
namespace json {

const Json &requireObject(const Json &value, const char *what);
QString requireText(const Json &object, const char *key);
std::optional<QString> optionalText(const Json &object, const char *key);
QString textOr(const Json &object, const char *key, const QString &fallback);
// Any JSON number, truncated toward zero.
qint64 requireNumber(const Json &object, const char *key);
std::optional<qint64> optionalNumber(const Json &object, const char *key);
qint64 numberOr(const Json &object, const char *key, qint64 fallback);
// Only a JSON integer (1.0 is not one).
qint64 requireInteger(const Json &object, const char *key);
qint64 integerOr(const Json &object, const char *key, qint64 fallback);
// True only for JSON true; anything else, absence included, is false.
bool trueOnly(const Json &object, const char *key);
Timestamp requireTime(const Json &object, const char *key);
std::optional<Timestamp> optionalTime(const Json &object, const char *key);
// The member when it is an object, else nullptr.
const Json *objectOrNull(const Json &object, const char *key);
QStringList textListOr(const Json &object, const char *key);

Json text(const std::optional<QString> &value);
Json time(const std::optional<Timestamp> &value);

} // namespace json
} // namespace kestalunid
