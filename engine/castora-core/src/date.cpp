#include "castora_core/date.h"

#include "base/async/runtime.h"
#include "base/text.h"
#include "castora_protocol/metadata.pb.h"

namespace castora_core {
namespace {

using namespace std::chrono;

constexpr int max_year = 9999;
constexpr sys_seconds earliest = sys_days(year(-max_year) / January / 1);
constexpr sys_seconds latest = sys_days(year(max_year) / December / 31) + 24h - 1s;

Result<> check_range(bool holds, std::string_view component) {
    return holds ? Result<>() : fail(Error::out_of_range(fmt::format("{} was not in range", component)));
}

/// Reads the parts of an ISO 8601 date-time in their order. The date decides whether separators are used.
class Iso8601Reader {
public:
    explicit Iso8601Reader(std::string_view text) : rest_(text) {}

    Result<sys_days> date() {
        const int sign = take_sign();
        const year in_year(sign == 0 ? TRY(number(4, 0, max_year)) : sign * TRY(number(6, 0, max_year)));
        extended_ = take('-');
        if (take('W')) {
            return week_date(in_year);
        }
        if (digits_ahead() == 3) {
            return sys_days(in_year / January / 1) + days(TRY(number(3, 1, in_year.is_leap() ? 366 : 365)) - 1);
        }
        const month in_month(TRY(number(2, 1, 12)));
        TRY(require(!extended_ || take('-')));
        const auto date = in_year / in_month / TRY(number(2, 1, 31));
        TRY(require(date.ok()));
        return sys_days(date);
    }

    Result<nanoseconds> time() {
        TRY(require(take('T')));
        nanoseconds unit = 1h;
        nanoseconds total = unit * TRY(number(2, 0, 23));
        while (unit > 1s && has_next_field()) {
            unit /= 60;
            const int value = TRY(number(2, 0, unit == 1s ? 60 : 59));
            leap_second_ = value == 60;
            total += unit * value;
        }
        const auto fraction = take('.') || take(',') ? TRY(fraction_of(unit)) : 0ns;
        // The clock has no leap seconds: one stands for the last moment before it.
        return leap_second_ ? total - 1ns : total + fraction;
    }

    Result<minutes> offset() {
        minutes total{};
        if (!take('Z')) {
            const int sign = take_sign();
            TRY(require(sign != 0));
            total = hours(TRY(number(2, 0, 23)));
            if (take(':') || digits_ahead() > 0) {
                total += minutes(TRY(number(2, 0, 59)));
            }
            total *= sign;
        }
        TRY(require(rest_.empty()));
        return total;
    }

    bool saw_leap_second() const { return leap_second_; }

    static Result<> require(bool holds) {
        return holds ? Result<>() : fail(Error::failed_precondition("not a valid ISO 8601 date-time"));
    }

private:
    Result<sys_days> week_date(year in_year) {
        const int week = TRY(number(2, 1, 53));
        TRY(require(!extended_ || take('-')));
        // A week belongs to the year that holds its Thursday.
        const auto thursday = sys_days(in_year / January / Thursday[1]) + weeks(week - 1);
        TRY(require(year_month_day(thursday).year() == in_year));
        return thursday + days(TRY(number(1, 1, 7)) - 4);
    }

    Result<nanoseconds> fraction_of(nanoseconds unit) {
        TRY(require(digits_ahead() > 0));
        nanoseconds total{};
        while (const auto digit = number(1, 0, 9)) {
            unit /= 10;
            total += unit * *digit;
        }
        return total;
    }

    Result<int> number(std::size_t digits, int lowest, int highest) {
        TRY(require(digits_ahead() >= digits));
        const int value = *base::parse_integer<int>(rest_.substr(0, digits));
        rest_.remove_prefix(digits);
        TRY(require(value >= lowest && value <= highest));
        return value;
    }

    bool has_next_field() { return extended_ ? take(':') : digits_ahead() > 0; }
    std::size_t digits_ahead() const { return std::min(rest_.find_first_not_of("0123456789"), rest_.size()); }
    int take_sign() { return take('-') ? -1 : take('+'); }

    bool take(char wanted) {
        const bool found = rest_.starts_with(wanted);
        rest_.remove_prefix(found);
        return found;
    }

    std::string_view rest_;
    bool extended_ = false;
    bool leap_second_ = false;
};

bool begins_a_month(sys_seconds instant) {
    const auto date = floor<days>(instant);
    return date == instant && year_month_day(date).day() == 1d;
}

} // namespace

Date::Date(sys_seconds whole, nanoseconds more)
    : seconds_(whole + floor<seconds>(more)), fraction_(more - floor<seconds>(more)) {}

Date Date::now_utc() {
    return {sys_seconds(), base::wall_now().time_since_epoch()};
}

Result<Date> Date::from_timestamp_ms(std::int64_t timestamp) {
    const Date date(sys_seconds(seconds(timestamp / 1000)), milliseconds(timestamp % 1000));
    TRY(check_range(date.seconds_ >= earliest && date.seconds_ <= latest, "timestamp"));
    return date;
}

Result<Date> Date::from_iso8601(std::string_view text) {
    Iso8601Reader reader(text);
    const auto midnight = TRY(reader.date());
    const auto time = TRY(reader.time());
    const auto offset = TRY(reader.offset());
    Date date(midnight, time - offset);
    date.offset_ = offset;
    TRY(Iso8601Reader::require(!reader.saw_leap_second() || begins_a_month(date.seconds_ + 1s)));
    return date;
}

Result<Date> Date::try_from(const castora_protocol::metadata::Date& message) {
    const auto low_byte = [](std::int32_t value) { return static_cast<std::uint8_t>(value); };
    const month in_month(message.has_month() ? low_byte(message.month()) : 1);
    TRY(check_range(in_month.ok(), "month"));
    TRY(check_range(message.year() >= -max_year && message.year() <= max_year, "year"));
    const auto date = year(message.year()) / in_month / day(message.has_day() ? low_byte(message.day()) : 1);
    TRY(check_range(date.ok(), "day"));
    const hours hour(low_byte(message.hour()));
    TRY(check_range(hour < 24h, "hour"));
    const minutes minute(low_byte(message.minute()));
    TRY(check_range(minute < 60min, "minute"));
    return Date(sys_days(date), hour + minute);
}

std::int64_t Date::as_timestamp_ms() const {
    return (seconds_.time_since_epoch() + floor<milliseconds>(fraction_)).count();
}

} // namespace castora_core
