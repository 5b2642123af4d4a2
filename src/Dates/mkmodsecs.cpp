#include "calculators.h"
#include "timebase.h"

dates::fault mkmodsecs(std::int64_t modulus, std::int64_t* seconds)
{
    const auto clock = dates::now();
    if (!clock)
        return dates::clock_unreadable;
    const std::int64_t now = clock->time_since_epoch().count();
    *seconds = now;
    if (modulus > 0) {
        // Floor, not truncation, so that a clock before 1970 still rounds down.
        std::int64_t rest = now % modulus;
        if (rest < 0)
            rest += modulus;
        // Below the least 64-bit count of seconds, the floor has no value.
        if (__builtin_sub_overflow(now, rest, seconds))
            return dates::beyond_range;
    }
    return dates::no_fault;
}
