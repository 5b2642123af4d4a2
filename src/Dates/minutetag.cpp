// minutetag [offset-hours]: the UTC date, hour and minute, YYMMDDHHMM.
#include "calculators.h"
#include "commands.h"
#include "output.h"
#include "timebase.h"

// Takes an hour offset from the command line and lays out a date and time to the minute, leaving
// out the seconds that mkmondayhrmn also fills in.
constexpr dates::tool minutetag_tool{
    "minutetag", "[offset-hours]",
    "Print the UTC date and time to the minute offset-hours from now as YYMMDDHHMM (YY: the year minus 2000), with no line end."};
static constexpr const dates::tool& self = minutetag_tool;

int minutetag_command(int argc, char** argv)
{
    std::int64_t offset;
    if (const auto status = dates::offset_command_line(self, argc, argv, &offset))
        return *status;
    int year, month, day, hour, minute, second;
    if (const auto why = mkmondayhrmn(offset, &year, &month, &day, &hour, &minute, &second))
        return dates::report(self, why);
    // mkmondayhrmn counts years from 1900, so 124 less 100 gives 24 for 2024.
    return dates::write_result(self, "%02d%02d%02d%02d%02d", year - 100, month, day, hour, minute);
}
