#include "calculators.h"
#include "calendar.h"
#include "timebase.h"

using namespace std::chrono;

bool mkjday(std::int64_t difdays, int* yr, int* jday)
{
    const auto tp = dates::shifted(floor<days>(dates::now()), difdays, days{1});
    if (!tp)
        return false;
    *yr = tp->year - 1900;
    *jday = tp->yday;
    return true;
}
