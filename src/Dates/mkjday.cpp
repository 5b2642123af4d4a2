/*
 * Gives the date difdays from today as years since 1900 and day of year; a fault leaves both
 * outputs unset.
 */
#include "calculators.h"
#include "timebase.h"

using namespace std::chrono;

dates::fault mkjday(std::int64_t difdays, int* yr, int* jday)
{
    dates::utc_fields tp;
    if (const auto why = dates::from_now(dates::start_point::day, difdays, days{1}, &tp))
        return why;
    *yr = tp.year - 1900;
    *jday = tp.yday;
    return dates::no_fault;
}
