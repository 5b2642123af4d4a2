// hourstamp [offset-hours]: the UTC date and hour, YYYYMMDDHH.
#include "calculators.h"
#include "commands.h"
#include "output.h"
#include "timebase.h"

// Reads an hour offset, lets mkmondayhr work out the date and hour, and prints them as one run of
// digits. An answered option or a failure returns its status before anything is calculated or
// printed as a result.
constexpr dates::tool hourstamp_tool{
    "hourstamp", "[offset-hours]",
    "Print the UTC date and hour offset-hours from this hour as YYYYMMDDHH, with no line end."};
static constexpr const dates::tool& self = hourstamp_tool;

int hourstamp_command(int argc, char** argv)
{
    std::int64_t offset;
    if (const auto status = dates::offset_command_line(self, argc, argv, &offset))
        return *status;
    int year, month, day, hour;
    if (const auto why = mkmondayhr(offset, &year, &month, &day, &hour))
        return dates::report(self, why);
    // mkmondayhr counts years from 1900, so 124 prints as 2024.
    return dates::write_result(self, "%4d%02d%02d%02d", year + 1900, month, day, hour);
}
