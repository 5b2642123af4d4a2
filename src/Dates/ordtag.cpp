// ordtag [offset-hours]: the two-digit UTC year, day of year and hour, YYJJJ.HHw.
#include "calculators.h"
#include "commands.h"
#include "output.h"
#include "timebase.h"

// Reads an hour offset, has mkjdayhr work out the year, day of year and hour, and prints them with
// a point before the hour and a closing w. An answered option or a failure returns its status
// first.
constexpr dates::tool ordtag_tool{
    "ordtag", "[offset-hours]",
    "Print the UTC year, day of year and hour offset-hours from this hour as YYJJJ.HHw (YY: the year minus 2000), with no line end."};
static constexpr const dates::tool& self = ordtag_tool;

int ordtag_command(int argc, char** argv)
{
    std::int64_t offset;
    if (const auto status = dates::offset_command_line(self, argc, argv, &offset))
        return *status;
    int year, jday, hour;
    if (const auto why = mkjdayhr(offset, &year, &jday, &hour))
        return dates::report(self, why);
    // Year 124, day 65 and hour 7 print as 24065.07w.
    return dates::write_result(self, "%02d%03d.%02dw", year + 1900 - 2000, jday, hour);
}
