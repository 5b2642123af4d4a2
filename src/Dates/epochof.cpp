// epochof [YYYY-MM-DD HH:MM:SS]: the epoch seconds of a UTC date and time.
#include "commands.h"
#include "readers.h"
#include "output.h"
#include "timebase.h"

// Turns a UTC date and time into epoch seconds, or prints the current ones when there are not
// exactly two arguments. The date is read before the time and the first refusal ends the run, so
// of two malformed arguments only the date is reported.
constexpr dates::tool epochof_tool{
    "epochof", "[YYYY-MM-DD HH:MM:SS]",
    "Print the epoch seconds of a UTC date and time, or of now without them, with no line end."};
static constexpr const dates::tool& self = epochof_tool;

int epochof_command(int argc, char** argv)
{
    if (const auto status = dates::answer_option(self, argc, argv))
        return *status;
    if (argc != 3) {
        const auto now = dates::now();
        if (!now)
            return dates::report(self, dates::clock_unreadable);
        return dates::write_result(self, "%d", now->time_since_epoch().count());
    }

    int date[3], time[3];
    if (const auto status =
            dates::refused_argument(self, dates::read_fields(argv[1], '-', date), "date", "YYYY-MM-DD", argv[1]))
        return *status;
    if (const auto status =
            dates::refused_argument(self, dates::read_fields(argv[2], ':', time), "time", "HH:MM:SS", argv[2]))
        return *status;

    // A year up to 1900 counts from 1900: 70 and 1970 are the same year.
    const std::int64_t year = date[0] > 1900 ? date[0] : std::int64_t{date[0]} + 1900;
    // The readers leave ranges unchecked and compose carries what exceeds them: 2026-02-30 becomes
    // 2026-03-02. The result is empty only when the instant falls outside the years 1 to 9999.
    const auto seconds = dates::compose({year, date[1], date[2], time[0], time[1], time[2]});
    if (!seconds)
        return dates::out_of_range(self, "date");
    return dates::write_result(self, "%d", seconds->time_since_epoch().count());
}
