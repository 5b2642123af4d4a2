/*
 * Formats the current moment, moved by difdays whole days, as fourteen characters, keeping the
 * time of day; a fault leaves buf untouched.
 */
#include "calculators.h"
#include "output.h"
#include "timebase.h"

using namespace std::chrono;

dates::fault mkdatime(std::int64_t difdays, char* buf, std::size_t size)
{
    dates::utc_fields tp;
    if (const auto why = dates::from_now(dates::start_point::moment, difdays, days{1}, &tp))
        return why;
    dates::format(buf, size, "%4d%02d%02d%02d%02d%02d", tp.year, tp.month, tp.day, tp.hour, tp.minute, tp.second);
    return dates::no_fault;
}
