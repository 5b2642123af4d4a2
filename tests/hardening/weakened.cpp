// One small source for the hardening check's own test: a function that passes
// a local's address to the clock (which only the strong stack protector
// guards), and one with a frame of more than a page, which reads into it
// (fortified, and probed a page at a time under stack clash protection).
#include <string.h>
#include <time.h>
#include <unistd.h>

// Kept apart, as in a larger program: inlined into one frame, the clock's
// caller would hold the array and be guarded by either stack protector.
[[gnu::noinline]] long seconds_now()
{
    timespec now;
    if (clock_gettime(CLOCK_REALTIME, &now) != 0)
        return -1;
    return now.tv_sec;
}

[[gnu::noinline]] long newlines_in(int fd)
{
    // Between one page and two: a check that lets two pages at once pass
    // would pass this frame too.
    char buffer[6000];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    long lines = 0;
    for (const char* at = buffer; got > 0 && (at = static_cast<const char*>(memchr(at, '\n', buffer + got - at)));
         ++at)
        ++lines;
    return lines;
}

#ifdef HARDENING_PROGRAM
int main()
{
    return seconds_now() < 0 || newlines_in(0) < 0;
}
#endif
