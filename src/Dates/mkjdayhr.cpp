#include "calculators.h"
#include "calendar.h"
#include "timebase.h"

using namespace std::chrono;

bool mkjdayhr(std::int64_t difhours, int* yr, int* jday, int* hr)
{
    const auto tp = dates::shifted(floor<hours>(dates::now()), difhours, hours{1});
    if (!tp)
        return false;
    *yr = tp->year - 1900;
    *jday = tp->yday;
    *hr = tp->hour;
    return true;
}
