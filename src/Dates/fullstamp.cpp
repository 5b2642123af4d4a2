// fullstamp [offset-days]: the UTC date and time of day, YYYYMMDDHHMMSS.
#include "calculators.h"
#include "commands.h"
#include "output.h"
#include "timebase.h"

// Reads a day offset from the command line, has mkdatime format the moved moment into a local
// buffer and writes that text unchanged. An answered option, a refused offset or a failed
// calculation ends the command early with its own status.
constexpr dates::tool fullstamp_tool{
    "fullstamp", "[offset-days]",
    "Print the UTC date and time offset-days from now as YYYYMMDDHHMMSS, with no line end."};
static constexpr const dates::tool& self = fullstamp_tool;

int fullstamp_command(int argc, char** argv)
{
    std::int64_t offset;
    if (const auto status = dates::offset_command_line(self, argc, argv, &offset))
        return *status;
    char stamp[20];
    if (const auto why = mkdatime(offset, stamp, sizeof stamp))
        return dates::report(self, why);
    return dates::write_result_text(self, stamp);
}
