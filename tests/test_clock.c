/* A stand-in for the C library's clock, preloaded into a program under test:
 * UTCSTAMP_TEST_CLOCK=SECONDS pins the clock to the middle of that second;
 * any other value, or none, makes every reading fail with EPERM, as a clock
 * that a sandbox denies would.
 *
 * Preloaded into bash, it pins the builtins loaded into it too, and bash's own
 * EPOCHSECONDS and printf '%(...)T'. Every reading gives the same instant, so
 * a pinned run is exact however late it starts or however long it takes.
 *
 * UTCSTAMP_TEST_WRITE=short makes every write to standard output take at
 * most three bytes, as a pipe or a file system may; UTCSTAMP_TEST_WRITE=none
 * makes it take none and return 0, as a broken file system's may.
 *
 * UTCSTAMP_TEST_NAME_MAX=NUMBER makes fstatfs and fpathconf(_PC_NAME_MAX)
 * give NUMBER as the longest name, as a file system that counts its limit in
 * characters, not bytes, gives a limit below its longest names in bytes.
 *
 * UTCSTAMP_TEST_SIGNAL=NUMBER@READING raises signal NUMBER in the middle of
 * the READING-th reading, counted from 1 in each process, where a reading is
 * one of the clock by clock_gettime(CLOCK_REALTIME) or, with glibc, one of a
 * directory's listing by getdents64 or readdir64 (after it has filled its
 * buffer); UTCSTAMP_TEST_SIGNAL=NUMBER raises it at every reading. The
 * programs and builtins read the clock so, and the shells through time and
 * gettimeofday: a signal arrives in the middle of a builtin, at a point that
 * no timing decides.
 *
 * Built with _TIME_BITS=64, glibc's headers give these definitions the names
 * of the 64-bit entry points on a 32-bit target (__clock_gettime64, __time64,
 * __gettimeofday64); on a 64-bit target they are the only entry points. */
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <sys/time.h>
#include <time.h>

static int pinned(long long* seconds)
{
    const char* value = getenv("UTCSTAMP_TEST_CLOCK");
    char* end;
    if (value == NULL || *value == '\0')
        goto refuse;
    errno = 0;
    *seconds = strtoll(value, &end, 10);
    if (*end != '\0' || errno != 0)
        goto refuse;
    return 0;
refuse:
    errno = EPERM;
    return -1;
}

static void raise_chosen_signal(void)
{
    static long long readings;
    const char* value = getenv("UTCSTAMP_TEST_SIGNAL");
    char* end;
    long number;
    if (value == NULL || *value == '\0')
        return;
    ++readings;
    number = strtol(value, &end, 10);
    if (*end == '@' && strtoll(end + 1, NULL, 10) != readings)
        return;
    raise((int)number);
}

int clock_gettime(clockid_t clock, struct timespec* ts)
{
    long long seconds;
    if (clock == CLOCK_REALTIME)
        raise_chosen_signal();
    if (pinned(&seconds) != 0)
        return -1;
    ts->tv_sec = (time_t)seconds;
    ts->tv_nsec = 500000000;
    return 0;
}

time_t time(time_t* out)
{
    long long seconds;
    if (pinned(&seconds) != 0)
        return (time_t)-1;
    if (out != NULL)
        *out = (time_t)seconds;
    return (time_t)seconds;
}

int gettimeofday(struct timeval* restrict tv, void* restrict tz)
{
    long long seconds;
    (void)tz;
    if (pinned(&seconds) != 0)
        return -1;
    tv->tv_sec = (time_t)seconds;
    tv->tv_usec = 500000;
    return 0;
}

#if defined(__GLIBC__) && !defined(__USE_TIME_BITS64) && !defined(__LP64__) && !defined(__x86_64__)
/* Built against a glibc older than 2.34 for a 32-bit machine, as the
 * packages' builtins are, so that it loads into that glibc's shells: glibc
 * 2.34 and later have the 64-bit clock too, which their shells and the
 * builtins read where it is, so it is pinned as well. Each nanosecond field
 * is a 64-bit integer here: with its padding, either way round. */
struct clock64 {
    long long seconds;
    long long fraction;
};

int __clock_gettime64(clockid_t clock, struct clock64* ts)
{
    long long seconds;
    if (clock == CLOCK_REALTIME)
        raise_chosen_signal();
    if (pinned(&seconds) != 0)
        return -1;
    ts->seconds = seconds;
    ts->fraction = 500000000;
    return 0;
}

long long __time64(long long* out)
{
    long long seconds;
    if (pinned(&seconds) != 0)
        return -1;
    if (out != NULL)
        *out = seconds;
    return seconds;
}

int __gettimeofday64(struct clock64* tv, void* tz)
{
    long long seconds;
    (void)tz;
    if (pinned(&seconds) != 0)
        return -1;
    tv->seconds = seconds;
    tv->fraction = 500000;
    return 0;
}
#endif

ssize_t write(int fd, const void* buffer, size_t size)
{
    const char* mode = getenv("UTCSTAMP_TEST_WRITE");
    if (fd == STDOUT_FILENO && mode != NULL) {
        if (strcmp(mode, "none") == 0)
            return 0;
        if (strcmp(mode, "short") == 0 && size > 3)
            size = 3;
    }
    return syscall(SYS_write, fd, buffer, size);
}

/* The name limit chosen, or 0 for the file system's own. */
static long chosen_name_max(void)
{
    const char* value = getenv("UTCSTAMP_TEST_NAME_MAX");
    return value == NULL ? 0 : strtol(value, NULL, 10);
}

/* Built with 64-bit offsets, glibc's headers give this definition the name
 * fstatfs64, which the programs call. */
int fstatfs(int fd, struct statfs* fs)
{
    int (*next)(int, struct statfs*);
#if defined(__GLIBC__) && defined(__USE_FILE_OFFSET64)
    *(void**)&next = dlsym(RTLD_NEXT, "fstatfs64");
#else
    *(void**)&next = dlsym(RTLD_NEXT, "fstatfs");
#endif
    if (next(fd, fs) != 0)
        return -1;
    if (chosen_name_max() > 0)
        fs->f_namelen = chosen_name_max();
    return 0;
}

long fpathconf(int fd, int name)
{
    long (*next)(int, int);
    if (name == _PC_NAME_MAX && chosen_name_max() > 0)
        return chosen_name_max();
    *(void**)&next = dlsym(RTLD_NEXT, "fpathconf");
    return next(fd, name);
}

#ifdef __GLIBC__
ssize_t getdents64(int fd, void* buffer, size_t size)
{
    const ssize_t n = syscall(SYS_getdents64, fd, buffer, size);
    raise_chosen_signal();
    return n;
}

/* The programs are built with 64-bit offsets, where glibc's headers give
 * readdir the name readdir64. */
struct dirent64* readdir64(DIR* dir)
{
    struct dirent64* (*next)(DIR*);
    struct dirent64* entry;
    /* POSIX's way to take a function from dlsym, which ISO C does not allow. */
    *(void**)&next = dlsym(RTLD_NEXT, "readdir64");
    entry = next(dir);
    raise_chosen_signal();
    return entry;
}
#endif
