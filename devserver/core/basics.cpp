/*
 * Reads and checks request data, makes random ids and codes, and converts times. The readers
 * report bad input by throwing HttpError through fail, so handlers use their results without
 * testing for errors; parseJson and parseIsoTime instead return a discarded or empty value for the
 * caller to judge. Ids, tokens and codes draw on one OpenSSL-backed source, secureRandom. Times
 * are 64-bit microseconds throughout, and turn into text or back at the edges.
 */
#include "basics.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTimeZone>

#include <openssl/rand.h>

namespace kestalunid::devserver {

void fail(int status, const QString &message)
{
    throw HttpError(status, message);
}

void notFound(const QString &what)
{
    throw HttpError(404, what.isEmpty() ? QStringLiteral("Не найдено.") : what);
}

void forbidden(const QString &message)
{
    throw HttpError(403, message);
}

namespace {
// True when no array or object in `text` nests deeper than `limit`; strings are skipped.
bool nestsAtMost(const QByteArray &text, int limit)
{
    int depth = 0;
    bool inString = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // Skips the character after a backslash, so an escaped quote doesn't end the string.
            // In "a\"[" the bracket is still text and isn't counted.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // With a limit of 1, "[[1]]" stops at the second bracket, where depth reaches 2.
            // Brackets needn't match here; the parser rejects unbalanced text later.
            if (++depth > limit)
                return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}
} // namespace

// The depth scan is a flat loop and must come first, as it bounds the nesting the parser gets to
// see. The final false turns off parse exceptions, so both kinds of failure give a discarded value
// that callers have to test.
Json parseJson(const QByteArray &text)
{
    if (!nestsAtMost(text, kMaxJsonDepth))
        return Json(Json::value_t::discarded);
    return Json::parse(text.constData(), text.constData() + text.size(), nullptr, false);
}

// A blank body passes as {} so that requests without one work; required fields are then reported
// by their own readers.
Json parseObject(const QByteArray &body)
{
    if (body.trimmed().isEmpty())
        return Json::object();
    Json value = parseJson(body);
    if (value.is_discarded())
        fail(400, QStringLiteral("Некорректный JSON в теле запроса."));
    if (!value.is_object())
        fail(400, QStringLiteral("Тело запроса должно быть JSON-объектом."));
    return value;
}

namespace {
QString fieldName(const char *key)
{
    return QStringLiteral("«%1»").arg(QLatin1String(key));
}
} // namespace

// Checks presence and type, not content: an empty string passes, so callers that need text must
// test for it.
QString requireText(const Json &object, const char *key)
{
    auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        fail(400, QStringLiteral("Поле %1 обязательно и должно быть строкой.").arg(fieldName(key)));
    return qstr(it->get<std::string>());
}

std::optional<QString> optionalText(const Json &object, const char *key)
{
    auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        fail(400, QStringLiteral("Поле %1 должно быть строкой.").arg(fieldName(key)));
    return qstr(it->get<std::string>());
}

// An explicit null counts as missing and gives the fallback; numbers and strings such as 1 or
// "true" are refused.
bool optionalBool(const Json &object, const char *key, bool fallback)
{
    auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return fallback;
    if (!it->is_boolean())
        fail(400, QStringLiteral("Поле %1 должно быть логическим значением.").arg(fieldName(key)));
    return it->get<bool>();
}

// Tests the JSON type, not the value, so 3.0 is refused although it is whole.
std::optional<std::int64_t> optionalInteger(const Json &object, const char *key)
{
    auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    if (!it->is_number_integer())
        fail(400, QStringLiteral("Поле %1 должно быть целым числом.").arg(fieldName(key)));
    return it->get<std::int64_t>();
}

// Returns a reference into the object, which must outlive its use.
const Json &requireArray(const Json &object, const char *key)
{
    auto it = object.find(key);
    if (it == object.end() || !it->is_array())
        fail(400, QStringLiteral("Поле %1 обязательно и должно быть списком.").arg(fieldName(key)));
    return *it;
}

QByteArray requireBase64(const Json &object, const char *key, int bytes)
{
    const QString text = requireText(object, key);
    // Decoding stops with an error at a foreign character instead of skipping it. Characters
    // outside Latin-1 become '?' first, which isn't in the alphabet either, so they are refused as
    // well.
    auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || text.isEmpty() || (bytes > 0 && decoded.decoded.size() != bytes))
        fail(400, QStringLiteral("Поле %1 должно быть строкой Base64 правильной длины.").arg(fieldName(key)));
    return decoded.decoded;
}

namespace {
QByteArray secureRandom(int bytes)
{
    QByteArray out(bytes, Qt::Uninitialized);
    // The buffer starts uninitialized, so any result but 1 must throw; returning would hand out
    // bytes that aren't random.
    if (RAND_bytes(reinterpret_cast<unsigned char *>(out.data()), bytes) != 1)
        throw std::runtime_error("random source failed");
    return out;
}
} // namespace

// Twelve bytes become 24 hex digits, so newId("c_") is 26 characters long.
QString newId(const char *prefix)
{
    return QLatin1String(prefix) + QString::fromLatin1(secureRandom(12).toHex());
}

// Uses the URL alphabet without padding, so the text fits into a path or query unescaped. The
// default 32 bytes give 43 characters.
QString randomToken(int bytes)
{
    return QString::fromLatin1(secureRandom(bytes).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString sixDigitCode()
{
    const QByteArray raw = secureRandom(4);
    quint32 value = 0;
    // Joins the four bytes into one number, high byte first. The cast to quint8 keeps a negative
    // char from setting the upper bits.
    for (char c : raw)
        value = (value << 8) | static_cast<quint8>(c);
    // Padding keeps six digits for small values: bytes 00 00 00 2A make 42, which becomes
    // "000042".
    return QStringLiteral("%1").arg(value % 1000000, 6, 10, QLatin1Char('0'));
}

QByteArray sha256Hex(const QByteArray &data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
}

std::int64_t nowMicros()
{
    static std::int64_t last = 0;
    std::int64_t now = std::chrono::duration_cast<std::chrono::microseconds>(
                           std::chrono::system_clock::now().time_since_epoch()).count();
    // Covers two calls within one microsecond and a clock set back: with last at 1000 and the
    // clock at 990, the answer is 1001. The memory lasts as long as the process, so the order
    // isn't guaranteed across a restart.
    if (now <= last)
        now = last + 1;
    last = now;
    return now;
}

QString isoTime(std::int64_t micros)
{
    std::int64_t millis = micros / 1000;
    std::int64_t rest = micros % 1000;
    // Division rounds toward zero, so times before 1970 leave a negative remainder. For -1 this
    // moves to millisecond -1 with 999 left over, giving 23:59:59.999999 instead of a minus sign
    // inside the fraction.
    if (rest < 0) {
        rest += 1000;
        --millis;
    }
    QString text = QDateTime::fromMSecsSinceEpoch(millis, QTimeZone::utc()).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    // 2000 ends in ".002Z", while 1500 ends in ".001500Z"; the padding to three digits keeps the
    // fraction's value right.
    if (rest != 0)
        text += QStringLiteral("%1").arg(rest, 3, 10, QLatin1Char('0'));
    return text + QLatin1Char('Z');
}

Json isoOrNull(const std::optional<std::int64_t> &micros)
{
    return micros ? Json(str(isoTime(*micros))) : Json(nullptr);
}

std::optional<std::int64_t> parseIsoTime(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral(
        R"(^(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2})(?:\.(\d+))?(Z|[+-]\d{2}:?\d{2})?$)"));
    const auto match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    QDateTime base = QDateTime::fromString(match.captured(1), QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    // The pattern checks digits alone, so a date such as month 13 gets this far and is refused
    // here.
    if (!base.isValid())
        return std::nullopt;
    // Keeps the clock reading and declares it UTC; otherwise it would be read in the server's
    // local zone. The offset is applied below.
    base.setTimeZone(QTimeZone::utc());
    std::int64_t micros = base.toMSecsSinceEpoch() * 1000;
    // Pads or cuts the fraction to six digits: "5" becomes 500000 microseconds, a missing one
    // becomes 0, and digits past the sixth are dropped without rounding.
    const QString fraction = (match.captured(2) + QStringLiteral("000000")).left(6);
    micros += fraction.toLongLong();
    const QString zone = match.captured(3);
    if (!zone.isEmpty() && zone != QLatin1String("Z")) {
        QString digits = zone.mid(1);
        digits.remove(QLatin1Char(':'));
        const int minutes = digits.left(2).toInt() * 60 + digits.mid(2, 2).toInt();
        // Local time ahead of UTC has its offset taken away: 12:00+03:00 has 180 minutes and
        // becomes 09:00 UTC, while 12:00-03:00 becomes 15:00.
        micros -= (zone.startsWith(QLatin1Char('-')) ? -1 : 1) * std::int64_t(minutes) * 60 * 1000000;
    }
    return micros;
}

} // namespace kestalunid::devserver
