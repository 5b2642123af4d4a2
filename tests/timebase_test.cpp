#include "timebase.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

using namespace std::chrono;

TEST(SetUtcZone, LeavesOneTzEntryAndKeepsTheRest)
{
    // Entries besides TZ: none, around the 254 that the static copy holds
    // with TZ and its end, and far more than it holds.
    for (const int kept : {1, 253, 254, 255, 256, 400}) {
        SCOPED_TRACE(kept);
        clearenv();
        for (int i = 1; i < kept; ++i)
            setenv(("UTCSTAMP_FILLER_" + std::to_string(i)).c_str(), "x", 1);
        setenv("TZ", "America/New_York", 1);
        setenv("UTCSTAMP_KEPT", "yes", 1);
        dates::set_utc_zone();
        EXPECT_STREQ(std::getenv("TZ"), "GMT0");
        EXPECT_STREQ(std::getenv("UTCSTAMP_KEPT"), "yes");
        int zones = 0, entries = 0;
        for (char** e = environ; *e != nullptr; ++e, ++entries)
            zones += std::string(*e).rfind("TZ=", 0) == 0 ? 1 : 0;
        EXPECT_EQ(zones, 1);
        EXPECT_EQ(entries, kept + 1);
        // The C library's own local time is now UTC.
        std::tm summer{};
        summer.tm_year = 126;
        summer.tm_mon = 6;
        summer.tm_mday = 1;
        summer.tm_isdst = -1;
        tzset();
        EXPECT_EQ(std::mktime(&summer), sys_seconds{sys_days{2026y / July / 1}}.time_since_epoch().count());
    }
}
