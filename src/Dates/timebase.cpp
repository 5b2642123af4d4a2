#include "timebase.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <time.h>
#include <unistd.h>

#ifndef UTCSTAMP_VERSION
#define UTCSTAMP_VERSION "unknown"
#endif

// POSIX leaves declaring it to the program; glibc alone declares it in unistd.h.
extern "C" char** environ;

namespace dates {

using namespace std::chrono;

void set_utc_zone()
{
    static char entry[] = "TZ=GMT0";
    // putenv would allocate a new environment array, and starting malloc costs
    // more than the rest of a run. A caller's environment almost always fits in
    // a static array; only a larger one goes through putenv.
    static char* utc_environ[256];
    std::size_t kept = 0;
    for (char** e = environ; *e != nullptr; ++e) {
        if ((*e)[0] == 'T' && (*e)[1] == 'Z' && (*e)[2] == '=')
            continue;
        if (kept == std::size(utc_environ) - 2) {
            putenv(entry);
            return;
        }
        utc_environ[kept++] = *e;
    }
    utc_environ[kept++] = entry;
    utc_environ[kept] = nullptr;
    environ = utc_environ;
}

namespace {
// What __clock_gettime64 writes, glibc's 64-bit timespec on a 32-bit machine:
// the seconds in the first 8 bytes, the nanoseconds and their padding, in
// either order, in the next 8.
struct timespec64 {
    std::int64_t tv_sec;
    std::int64_t rest;
};
static_assert(sizeof(timespec64) == 16);
static_assert(offsetof(timespec64, tv_sec) == 0 && sizeof(timespec64::tv_sec) == 8);
static_assert(offsetof(timespec64, rest) == 8 && sizeof(timespec64::rest) == 8);
} // namespace

#if defined(__GLIBC__) && !defined(__USE_TIME_BITS64) && !defined(__LP64__) && !defined(__x86_64__)
// Built against a glibc older than 2.34 for a 32-bit machine, whose time_t is
// 32 bits wide: as the packages' builtins and dynamic build are, so that they
// load on every release they serve. Past January 2038, where that time_t
// cannot hold the time, the running glibc's 64-bit clock is read, where it
// has one (2.34 and later). A weak reference, with no version from the
// library linked against, which has no such symbol: found by name where
// glibc has it.
#define UTCSTAMP_CLOCK64_BY_NAME 1
extern "C" int utcstamp_clock_gettime64(clockid_t, timespec64*) __asm__("__clock_gettime64") __attribute__((weak));
#endif

std::optional<sys_seconds> now()
{
    // clock_gettime, unlike time, tells a failure apart from the instant -1.
    // It comes first, as the entry point that every clock preload
    // (libfaketime before 0.9.11 among them) replaces.
    timespec clock{};
    if (::clock_gettime(CLOCK_REALTIME, &clock) == 0)
        return sys_seconds{seconds{std::int64_t{clock.tv_sec}}};
#ifdef UTCSTAMP_CLOCK64_BY_NAME
    if (errno == EOVERFLOW && utcstamp_clock_gettime64 != nullptr) {
        timespec64 clock64{};
        if (utcstamp_clock_gettime64(CLOCK_REALTIME, &clock64) == 0)
            return sys_seconds{seconds{clock64.tv_sec}};
    }
#endif
    return std::nullopt;
}

fault clock_start(start_point from, sys_seconds* start)
{
    const auto clock = now();
    if (!clock)
        return clock_unreadable;
    if (!within_calendar(*clock))
        return beyond_range;
    *start = *clock;
    if (from == start_point::day)
        *start = floor<days>(*clock);
    else if (from == start_point::hour)
        *start = floor<hours>(*clock);
    return no_fault;
}

fault from_now(start_point from, std::int64_t count, seconds unit, utc_fields* fields)
{
    sys_seconds start;
    if (const auto why = clock_start(from, &start))
        return why;
    const auto moved = shifted(start, count, unit);
    if (!moved)
        return beyond_range;
    *fields = *moved;
    return no_fault;
}

std::optional<int> answer_option(const tool& self, int argc, char** argv)
{
    if (argc < 2)
        return std::nullopt;
    if (std::strcmp(argv[1], "--help") == 0) {
        char purpose[512];
        wrap_text(self.purpose, 0, purpose, sizeof purpose);
        return write_message(self, "Usage: %s %s\n%s\nSee %s(1).\n", self.name, self.synopsis, purpose, self.name);
    }
    if (std::strcmp(argv[1], "--version") == 0)
        return write_message(self, "%s (utcstamp) %s\n", self.name, UTCSTAMP_VERSION);
    return std::nullopt;
}

std::optional<int> offset_command_line(const tool& self, int argc, char** argv, std::int64_t* number,
                                       const char* what)
{
    if (const auto status = answer_option(self, argc, argv))
        return status;
    const auto value = read_offset(argc > 1 ? argv[1] : nullptr);
    if (!value)
        return fail(self, "%s does not fit in 64 bits", what);
    *number = *value;
    return std::nullopt;
}

} // namespace dates
