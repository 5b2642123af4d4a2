// rangeoffset begYYYYMMDD endYYYYMMDD: the days from today to each date.
#include "commands.h"
#include "readers.h"
#include "output.h"
#include "timebase.h"

using namespace std::chrono;

// Reads two compact dates, takes each at midnight UTC and divides its distance from today's
// midnight by one day. Both arguments are checked before the clock is read, but not their order:
// begin may be later than end, and a date before today gives a negative number.
constexpr dates::tool rangeoffset_tool{
    "rangeoffset", "begYYYYMMDD endYYYYMMDD",
    "Print the days from today's UTC date to each of two dates, begin first, with no line end."};
static constexpr const dates::tool& self = rangeoffset_tool;

int rangeoffset_command(int argc, char** argv)
{
    if (const auto status = dates::answer_option(self, argc, argv))
        return *status;
    if (argc < 3) {
        dates::write_message(self, "Usage: rangeoffset begYYYYMMDD endYYYYMMDD\n");
        return 1;
    }

    int begin[3], end[3];
    if (const auto status = dates::refused_argument(self, dates::read_compact_date(argv[1], begin), "begin date",
                                                    "YYYYMMDD", argv[1]))
        return *status;
    if (const auto status =
            dates::refused_argument(self, dates::read_compact_date(argv[2], end), "end date", "YYYYMMDD", argv[2]))
        return *status;

    const auto first = dates::compose({begin[0], begin[1], begin[2], 0, 0, 0});
    const auto last = dates::compose({end[0], end[1], end[2], 0, 0, 0});
    if (!first || !last)
        return dates::out_of_range(self, "date");
    sys_seconds today;
    if (const auto why = dates::clock_start(dates::start_point::day, &today))
        return dates::report(self, why);
    // All three instants are midnights, so the division leaves no rest: on 2024-03-01, the
    // arguments 20240228 and 20240305 print "-2 4".
    return dates::write_result(self, "%d %d", (*first - today) / days{1}, (*last - today) / days{1});
}
