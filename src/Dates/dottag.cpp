// dottag [offset-hours]: the UTC month, day, two-digit year and hour, MM.DD.YY.HH..
#include "calculators.h"
#include "commands.h"
#include "output.h"
#include "timebase.h"

// Prints the UTC hour that lies a number of hours from the current one. mkmondayhr is reached only
// once the command line yields an offset, and its fault becomes the exit status through report.
constexpr dates::tool dottag_tool{
    "dottag", "[offset-hours]",
    "Print the UTC month, day, year and hour offset-hours from this hour as MM.DD.YY.HH. (YY: the year minus 2000), with no line end."};
static constexpr const dates::tool& self = dottag_tool;

int dottag_command(int argc, char** argv)
{
    std::int64_t offset;
    if (const auto status = dates::offset_command_line(self, argc, argv, &offset))
        return *status;
    int year, month, day, hour;
    if (const auto why = mkmondayhr(offset, &year, &month, &day, &hour))
        return dates::report(self, why);
    // From a year counted from 1900, 126 gives 26.
    return dates::write_result(self, "%02d.%02d.%02d.%02d.", month, day, year - 100, hour);
}
