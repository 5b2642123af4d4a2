/*
 * Moves the start of the current hour by difhours and gives its year since 1900, day of year and
 * hour; a fault leaves the outputs unset.
 */
#include "calculators.h"
#include "timebase.h"

using namespace std::chrono;

dates::fault mkjdayhr(std::int64_t difhours, int* yr, int* jday, int* hr)
{
    dates::utc_fields tp;
    if (const auto why = dates::from_now(dates::start_point::hour, difhours, hours{1}, &tp))
        return why;
    *yr = tp.year - 1900;
    *jday = tp.yday;
    *hr = tp.hour;
    return dates::no_fault;
}
