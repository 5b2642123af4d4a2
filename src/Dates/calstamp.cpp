// calstamp [offset-days]: the UTC date, YYYYMMDD.
#include "calculators.h"
#include "output.h"
#include "timebase.h"

static constexpr dates::tool self{
    "calstamp", "[offset-days]",
    "Print the UTC date offset-days from today as YYYYMMDD, with no line end."};

int main(int argc, char** argv)
{
    dates::set_utc_zone();
    std::int64_t offset;
    if (const auto status = dates::offset_command_line(self, argc, argv, &offset))
        return *status;
    int year, month, day;
    if (const auto why = mkymd(offset, &year, &month, &day))
        return dates::report(self, why);
    return dates::write_result(self, "%4d%02d%02d", year + 1900, month, day);
}
