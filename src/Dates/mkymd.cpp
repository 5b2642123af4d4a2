#include "calculators.h"
#include "calendar.h"
#include "timebase.h"

using namespace std::chrono;

bool mkymd(std::int64_t difdays, int* yr, int* mon, int* day)
{
    const auto tp = dates::shifted(floor<days>(dates::now()), difdays, days{1});
    if (!tp)
        return false;
    *yr = tp->year - 1900;
    *mon = tp->month;
    *day = tp->day;
    return true;
}
