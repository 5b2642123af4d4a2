// fullstamp [offset-days]: the UTC date and time of day, YYYYMMDDHHMMSS.
#include "calculators.h"
#include "output.h"
#include "timebase.h"

static constexpr dates::tool self{
    "fullstamp", "[offset-days]",
    "Print the UTC date and time offset-days from now as YYYYMMDDHHMMSS, with no line end."};

int main(int argc, char** argv)
{
    dates::set_utc_zone();
    std::int64_t offset;
    if (const auto status = dates::offset_command_line(self, argc, argv, &offset))
        return *status;
    char stamp[20];
    if (const auto why = mkdatime(offset, stamp, sizeof stamp))
        return dates::report(self, why);
    return dates::write_result(self, "%.19s", stamp);
}
