// ordstamp [offset-days]: the UTC year and day of year, YYYYJJJ.
#include "calculators.h"
#include "output.h"
#include "timebase.h"

static constexpr dates::tool self{
    "ordstamp", "[offset-days]",
    "Print the UTC year and day of year offset-days from today as YYYYJJJ, with no line end."};

int main(int argc, char** argv)
{
    dates::set_utc_zone();
    std::int64_t deltaDay;
    if (const auto status = dates::offset_command_line(self, argc, argv, &deltaDay))
        return *status;
    int yr, jday;
    if (const auto why = mkjday(deltaDay, &yr, &jday))
        return dates::report(self, why);
    return dates::write_result(self, "%4d%03d", yr + 1900, jday);
}
