#include "calendar.h"

#include <cstdint>
#include <optional>

namespace dates {

using namespace std::chrono;

namespace {

// Sums a + b * scale in 64 bits, remembering whether any step overflowed.
class checked_sum {
public:
    void add(std::int64_t value, std::int64_t scale)
    {
        std::int64_t term;
        overflow_ = overflow_ || __builtin_mul_overflow(value, scale, &term)
                    || __builtin_add_overflow(total_, term, &total_);
    }
    std::optional<std::int64_t> total() const
    {
        if (overflow_)
            return std::nullopt;
        return total_;
    }

private:
    std::int64_t total_ = 0;
    bool overflow_ = false;
};

std::int64_t floor_div(std::int64_t a, std::int64_t b)
{
    std::int64_t q = a / b;
    if (a % b != 0 && (a < 0) != (b < 0))
        --q;
    return q;
}

} // namespace

utc_fields break_down(sys_seconds t)
{
    const sys_days day = floor<days>(t);
    const year_month_day date{day};
    const hh_mm_ss time{t - day};
    const sys_days new_year{date.year() / January / 1};
    return {
        static_cast<int>(date.year()),
        static_cast<int>(static_cast<unsigned>(date.month())),
        static_cast<int>(static_cast<unsigned>(date.day())),
        static_cast<int>((day - new_year).count()) + 1,
        static_cast<int>(time.hours().count()),
        static_cast<int>(time.minutes().count()),
        static_cast<int>(time.seconds().count()),
    };
}

std::optional<sys_seconds> compose(const civil_fields& f)
{
    // Months beyond the year's twelve carry into the year, as in mktime.
    checked_sum months;
    months.add(f.year, 12);
    months.add(f.month, 1);
    months.add(-1, 1);
    if (!months.total())
        return std::nullopt;
    const std::int64_t y = floor_div(*months.total(), 12);
    const auto m = static_cast<unsigned>(*months.total() - y * 12) + 1;

    // The Gregorian calendar repeats every 400 years, 146097 days, so the
    // year is moved into the range of std::chrono::year and moved back as
    // whole cycles of days: a day or hour field of any size may still bring
    // the sum back into range.
    const std::int64_t cycles = floor_div(y, 400);
    const year_month_day first{year{static_cast<int>(y - cycles * 400)}, month{m}, day{1}};

    checked_sum total;
    total.add(sys_days{first}.time_since_epoch().count(), 86400);
    total.add(cycles, std::int64_t{146097} * 86400);
    total.add(f.day, 86400);
    total.add(-1, 86400);
    total.add(f.hour, 3600);
    total.add(f.minute, 60);
    total.add(f.second, 1);
    if (!total.total())
        return std::nullopt;
    const sys_seconds t{seconds{*total.total()}};
    if (!representable(t))
        return std::nullopt;
    return t;
}

std::optional<utc_fields> shifted(sys_seconds start, std::int64_t count, seconds unit)
{
    checked_sum sum;
    sum.add(start.time_since_epoch().count(), 1);
    sum.add(count, unit.count());
    if (!sum.total())
        return std::nullopt;
    const sys_seconds t{seconds{*sum.total()}};
    if (!representable(t))
        return std::nullopt;
    return break_down(t);
}

} // namespace dates
