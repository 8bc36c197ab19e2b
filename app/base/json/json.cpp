/*
 * Parses and writes JSON text and reads typed fields out of JSON objects. Most readers look the
 * key up through one helper, and numbers pass through a second one that brings them into qint64. A
 * wrong shape ends in a FormatError with a Russian message, except in trueOnly and objectOrNull,
 * which answer false or nullptr instead.
 */
#include "json.h"

#include <QStringList>
#include <cmath>

namespace kestalunid {

std::optional<Json> parseJson(const QByteArray &bytes)
{
    // The last argument turns exceptions off: bad text gives a discarded value, which must not
    // leave this function as if it were a document.
    Json value = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (value.is_discarded())
        return std::nullopt;
    return value;
}

QByteArray dumpJson(const Json &value)
{
    // Invalid UTF-8 in a text is replaced rather than thrown at the writer.
    return QByteArray::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

namespace json {
namespace {

// Both texts go through one arg() call, so a "%2" inside the key is not replaced again. The key is
// read as Latin-1, the expected form as UTF-8, since it holds Cyrillic text.
[[noreturn]] void fail(const char *key, const char *expected)
{
    throw FormatError(QStringLiteral("Неверный формат ответа: поле «%1» должно быть %2.")
                          .arg(QString::fromLatin1(key), QString::fromUtf8(expected)));
}

// nullptr means that the key is missing; a key holding null gives a pointer to that null, so
// callers test for both. The pointer leads into `object` and is good only while that stays alive
// and unchanged.
const Json *member(const Json &object, const char *key)
{
    if (!object.is_object())
        throw FormatError(QStringLiteral("Неверный формат ответа: ожидался объект."));
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

qint64 truncated(const Json &value, const char *key)
{
    // is_number_integer() is true for unsigned values too. One above INT64_MAX is capped instead
    // of wrapping to a negative: 18446744073709551615 becomes 9223372036854775807.
    if (value.is_number_integer())
        return value.is_number_unsigned() ? static_cast<qint64>(std::min<std::uint64_t>(value.get<std::uint64_t>(), INT64_MAX))
                                          : value.get<std::int64_t>();
    // 2.9 gives 2 and -2.9 gives -2. The limit of 9.0e18 lies below 2^63 (about 9.22e18), so the
    // cast stays in range; a larger or infinite value throws.
    const double real = std::trunc(value.get<double>());
    if (!std::isfinite(real) || std::fabs(real) > 9.0e18)
        fail(key, "числом");
    return static_cast<qint64>(real);
}

} // namespace

const Json &requireObject(const Json &value, const char *what)
{
    if (!value.is_object())
        throw FormatError(QStringLiteral("Неверный формат ответа: %1 должен быть объектом.").arg(QString::fromUtf8(what)));
    return value;
}

QString requireText(const Json &object, const char *key)
{
    const Json *value = member(object, key);
    if (!value || !value->is_string())
        fail(key, "текстом");
    return fromStd(value->get<std::string>());
}

std::optional<QString> optionalText(const Json &object, const char *key)
{
    const Json *value = member(object, key);
    if (!value || value->is_null())
        return std::nullopt;
    if (!value->is_string())
        fail(key, "текстом");
    return fromStd(value->get<std::string>());
}

QString textOr(const Json &object, const char *key, const QString &fallback)
{
    return optionalText(object, key).value_or(fallback);
}

qint64 requireNumber(const Json &object, const char *key)
{
    const Json *value = member(object, key);
    if (!value || !value->is_number())
        fail(key, "числом");
    return truncated(*value, key);
}

std::optional<qint64> optionalNumber(const Json &object, const char *key)
{
    const Json *value = member(object, key);
    if (!value || value->is_null())
        return std::nullopt;
    if (!value->is_number())
        fail(key, "числом");
    return truncated(*value, key);
}

qint64 numberOr(const Json &object, const char *key, qint64 fallback)
{
    return optionalNumber(object, key).value_or(fallback);
}

qint64 requireInteger(const Json &object, const char *key)
{
    const Json *value = member(object, key);
    // 1.0 is held as a floating-point number and fails here, so truncated() has only the cap on
    // large unsigned values left to do.
    if (!value || !value->is_number_integer())
        fail(key, "целым числом");
    return truncated(*value, key);
}

qint64 integerOr(const Json &object, const char *key, qint64 fallback)
{
    const Json *value = member(object, key);
    if (!value || value->is_null())
        return fallback;
    if (!value->is_number_integer())
        fail(key, "целым числом");
    return truncated(*value, key);
}

bool trueOnly(const Json &object, const char *key)
{
    if (!object.is_object())
        return false;
    const auto it = object.find(key);
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

Timestamp requireTime(const Json &object, const char *key)
{
    const auto parsed = Timestamp::parse(requireText(object, key));
    if (!parsed)
        fail(key, "временем ISO 8601");
    return *parsed;
}

std::optional<Timestamp> optionalTime(const Json &object, const char *key)
{
    const auto text = optionalText(object, key);
    if (!text)
        return std::nullopt;
    const auto parsed = Timestamp::parse(*text);
    if (!parsed)
        fail(key, "временем ISO 8601");
    return parsed;
}

const Json *objectOrNull(const Json &object, const char *key)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    return it != object.end() && it->is_object() ? &*it : nullptr;
}

QStringList textListOr(const Json &object, const char *key)
{
    const Json *value = member(object, key);
    QStringList result;
    if (!value || value->is_null())
        return result;
    if (!value->is_array())
        fail(key, "списком");
    // One element that is not a text rejects the whole list; order and duplicates are kept.
    for (const Json &element : *value) {
        if (!element.is_string())
            fail(key, "списком текстов");
        result.append(fromStd(element.get<std::string>()));
    }
    return result;
}

Json text(const std::optional<QString> &value)
{
    // An absent value is written as null, not left out, and the optional readers turn it back into
    // nullopt.
    return value ? Json(toStd(*value)) : Json(nullptr);
}

Json time(const std::optional<Timestamp> &value)
{
    return value ? Json(toStd(value->toIsoString())) : Json(nullptr);
}

} // namespace json
} // namespace kestalunid
