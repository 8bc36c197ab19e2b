#pragma once

#include <QDateTime>
#include <QString>
#include <compare>
#include <cstdint>
#include <optional>

namespace kestalunid {

// A point in time with microsecond precision. QDateTime stops at milliseconds, while stored
// documents and the server may carry microseconds, so the value is kept as microseconds
// since the Unix epoch and shown in local time.
class Timestamp {
public:
    constexpr Timestamp() = default;
    static constexpr Timestamp fromMicros(std::int64_t micros) { return Timestamp(micros); }
    static Timestamp fromDateTime(const QDateTime &dateTime);
    static Timestamp now();

    // ISO 8601 with or without a zone designator (none means local time), fractions of any
    // length (digits beyond microseconds are dropped). nullopt for anything else.
    static std::optional<Timestamp> parse(const QString &text);

    // UTC, three digits of milliseconds, three more of microseconds when not zero, "Z".
    QString toIsoString() const;
    QDateTime toLocalDateTime() const;

    constexpr std::int64_t micros() const { return m_micros; }
    constexpr auto operator<=>(const Timestamp &) const = default;

private:
    constexpr explicit Timestamp(std::int64_t micros) : m_micros(micros) {}
    std::int64_t m_micros = 0;
};

} // namespace kestalunid
