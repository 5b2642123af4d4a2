// ordstamp [offset-days]: the UTC year and day of year, YYYYJJJ.
#include "calculators.h"
#include "commands.h"
#include "output.h"
#include "timebase.h"

// Reads a day offset, has mkjday work out the year and day of year, and prints them together. An
// answered option or a failure returns its status first.
constexpr dates::tool ordstamp_tool{
    "ordstamp", "[offset-days]",
    "Print the UTC year and day of year offset-days from today as YYYYJJJ, with no line end."};
static constexpr const dates::tool& self = ordstamp_tool;

int ordstamp_command(int argc, char** argv)
{
    std::int64_t deltaDay;
    if (const auto status = dates::offset_command_line(self, argc, argv, &deltaDay))
        return *status;
    int yr, jday;
    if (const auto why = mkjday(deltaDay, &yr, &jday))
        return dates::report(self, why);
    // The year counts from 1900: 124 and day 65 print as 2024065.
    return dates::write_result(self, "%4d%03d", yr + 1900, jday);
}
