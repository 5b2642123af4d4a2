/*
 * Gives the date difdays from today, the year counted from 1900; a fault leaves the three outputs
 * unset.
 */
#include "calculators.h"
#include "timebase.h"

using namespace std::chrono;

dates::fault mkymd(std::int64_t difdays, int* yr, int* mon, int* day)
{
    dates::utc_fields tp;
    if (const auto why = dates::from_now(dates::start_point::day, difdays, days{1}, &tp))
        return why;
    *yr = tp.year - 1900;
    *mon = tp.month;
    *day = tp.day;
    return dates::no_fault;
}
