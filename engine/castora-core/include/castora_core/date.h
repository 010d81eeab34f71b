#pragma once

#include "castora_core/error.h"

#include <chrono>
#include <tuple>

namespace castora_protocol::metadata {
class Date;
}

namespace castora_core {

/// An instant in the years -9999 to 9999, to the nanosecond. The default is the start of 1970.
class Date {
public:
    Date() = default;

    static Date now_utc();
    static Result<Date> from_timestamp_ms(std::int64_t milliseconds);
    /// A calendar, week or ordinal date, a time and an offset, in the basic or the extended form.
    static Result<Date> from_iso8601(std::string_view text);
    static Result<Date> try_from(const castora_protocol::metadata::Date& message);

    /// Rounded down.
    std::int64_t as_timestamp_ms() const;
    /// The one that the text named; otherwise zero.
    std::chrono::minutes offset() const { return offset_; }

    /// By the instant alone.
    auto operator<=>(const Date& other) const {
        return std::tie(seconds_, fraction_) <=> std::tie(other.seconds_, other.fraction_);
    }
    bool operator==(const Date& other) const { return (*this <=> other) == 0; }

private:
    Date(std::chrono::sys_seconds seconds, std::chrono::nanoseconds more);

    std::chrono::sys_seconds seconds_;
    std::chrono::nanoseconds fraction_{};
    std::chrono::minutes offset_{};
};

} // namespace castora_core
