/*
 * Moves the start of the current hour by difhours and splits it into date and hour, the year
 * counted from 1900; a fault leaves the outputs unset.
 */
#include "calculators.h"
#include "timebase.h"

using namespace std::chrono;

dates::fault mkmondayhr(std::int64_t difhours, int* yr, int* mon, int* day, int* hr)
{
    dates::utc_fields tp;
    if (const auto why = dates::from_now(dates::start_point::hour, difhours, hours{1}, &tp))
        return why;
    *yr = tp.year - 1900;
    *mon = tp.month;
    *day = tp.day;
    *hr = tp.hour;
    return dates::no_fault;
}
