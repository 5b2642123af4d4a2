// fullstamp [offset-days]: the UTC date and time of day, YYYYMMDDHHMMSS.
#include "calculators.h"
#include "timebase.h"

static constexpr dates::tool self{
    "fullstamp", "[offset-days]",
    "Print the UTC date and time offset-days from now as YYYYMMDDHHMMSS, with no line end."};

int main(int argc, char** argv)
{
    dates::set_utc_zone();
    if (const auto status = dates::answer_option(self, argc, argv))
        return *status;
    std::int64_t offset;
    if (!dates::offset_argument(self, argc, argv, &offset))
        return 1;
    char stamp[20];
    if (!mkdatime(offset, stamp, sizeof stamp))
        return dates::out_of_range(self);
    return dates::write_result(self, "%.19s", stamp);
}
