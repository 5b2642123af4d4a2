// calstamp [offset-days]: the UTC date, YYYYMMDD.
#include "calculators.h"
#include "commands.h"
#include "output.h"
#include "timebase.h"

// Prints a UTC day counted from today. The command line is settled first, and a status from it
// ends the run before mkymd reads the clock.
constexpr dates::tool calstamp_tool{"calstamp", "[offset-days]",
                                    "Print the UTC date offset-days from today as YYYYMMDD, with no line end."};
static constexpr const dates::tool& self = calstamp_tool;

int calstamp_command(int argc, char** argv)
{
    std::int64_t offset;
    if (const auto status = dates::offset_command_line(self, argc, argv, &offset))
        return *status;
    int year, month, day;
    if (const auto why = mkymd(offset, &year, &month, &day))
        return dates::report(self, why);
    // The year counts from 1900, so 126 prints as 2026.
    return dates::write_result(self, "%4d%02d%02d", year + 1900, month, day);
}
