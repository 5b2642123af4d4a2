#include "calculators.h"
#include "calendar.h"
#include "timebase.h"

using namespace std::chrono;

bool mkmondayhr(std::int64_t difhours, int* yr, int* mon, int* day, int* hr)
{
    const auto tp = dates::shifted(floor<hours>(dates::now()), difhours, hours{1});
    if (!tp)
        return false;
    *yr = tp->year - 1900;
    *mon = tp->month;
    *day = tp->day;
    *hr = tp->hour;
    return true;
}
