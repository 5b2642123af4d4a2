// ordhourstamp [offset-hours]: the UTC year, day of year and hour, YYYYJJJHH.
#include "calculators.h"
#include "commands.h"
#include "output.h"
#include "timebase.h"

// Reads an hour offset, has mkjdayhr work out the year, day of year and hour, and prints them
// without separators. An answered option or a failure returns its status first.
constexpr dates::tool ordhourstamp_tool{
    "ordhourstamp", "[offset-hours]",
    "Print the UTC year, day of year and hour offset-hours from this hour as YYYYJJJHH, with no line end."};
static constexpr const dates::tool& self = ordhourstamp_tool;

int ordhourstamp_command(int argc, char** argv)
{
    std::int64_t offset;
    if (const auto status = dates::offset_command_line(self, argc, argv, &offset))
        return *status;
    int year, jday, hour;
    if (const auto why = mkjdayhr(offset, &year, &jday, &hour))
        return dates::report(self, why);
    // Padding keeps the fields apart: year 124, day 65 and hour 7 print as 202406507.
    return dates::write_result(self, "%4d%03d%02d", year + 1900, jday, hour);
}
