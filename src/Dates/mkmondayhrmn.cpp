/*
 * Counts from the current moment, not the start of the hour, so minute and second stay the
 * clock's; the year is counted from 1900.
 */
#include "calculators.h"
#include "calendar.h"
#include "timebase.h"

using namespace std::chrono;

bool mkmondayhrmn(std::int64_t difhours, int* yr, int* mon, int* day, int* hr, int* mn, int* sec)
{
    const auto tp = dates::shifted(dates::now(), difhours, hours{1});
    if (!tp)
        return false;
    *yr = tp->year - 1900;
    *mon = tp->month;
    *day = tp->day;
    *hr = tp->hour;
    *mn = tp->minute;
    *sec = tp->second;
    return true;
}
