#include "calculators.h"
#include "calendar.h"
#include "output.h"
#include "timebase.h"

using namespace std::chrono;

bool mkdatime(std::int64_t difdays, char* buf, std::size_t size)
{
    const auto tp = dates::shifted(dates::now(), difdays, days{1});
    if (!tp)
        return false;
    dates::format(buf, size, "%4d%02d%02d%02d%02d%02d", tp->year, tp->month, tp->day,
                  tp->hour, tp->minute, tp->second);
    return true;
}
