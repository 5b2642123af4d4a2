// hourtag [offset-hours]: the UTC date and hour with a two-digit year, YYMMDDHH.
#include "calculators.h"
#include "commands.h"
#include "output.h"
#include "timebase.h"

// Reads an hour offset, lets mkmondayhr work out the date and hour, and prints them in fields of
// two digits. An answered option or a failure returns its status before a result is written.
constexpr dates::tool hourtag_tool{
    "hourtag", "[offset-hours]",
    "Print the UTC date and hour offset-hours from this hour as YYMMDDHH (YY: the year minus 2000), with no line end."};
static constexpr const dates::tool& self = hourtag_tool;

int hourtag_command(int argc, char** argv)
{
    std::int64_t offset;
    if (const auto status = dates::offset_command_line(self, argc, argv, &offset))
        return *status;
    int year, month, day, hour;
    if (const auto why = mkmondayhr(offset, &year, &month, &day, &hour))
        return dates::report(self, why);
    // The year counts from 1900, so 124 less 100 prints as 24 for 2024.
    return dates::write_result(self, "%02d%02d%02d%02d", year - 100, month, day, hour);
}
