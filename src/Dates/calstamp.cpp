// calstamp [offset-days]: the UTC date, YYYYMMDD.
#include "calculators.h"
#include "timebase.h"

static constexpr dates::tool self{
    "calstamp", "[offset-days]",
    "Print the UTC date offset-days from today as YYYYMMDD, with no line end."};

int main(int argc, char** argv)
{
    dates::set_utc_zone();
    if (const auto status = dates::answer_option(self, argc, argv))
        return *status;
    std::int64_t offset;
    if (!dates::offset_argument(self, argc, argv, &offset))
        return 1;
    int year, month, day;
    if (!mkymd(offset, &year, &month, &day))
        return dates::out_of_range(self);
    return dates::write_result(self, "%4d%02d%02d", year + 1900, month, day);
}
