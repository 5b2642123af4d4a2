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
 * directory's listing by getdents64 (the function or the kernel's call
 * through syscall) or readdir64 (after it has filled its buffer);
 * UTCSTAMP_TEST_SIGNAL=NUMBER raises it at every reading. The programs and
 * builtins read the clock so, and the shells through time and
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
#include <stdarg.h>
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

/* A 32-bit time_t cannot hold the time past January 2038: there glibc's
 * entry points of that width (2.34 and later) fail with EOVERFLOW, and the
 * programs read the 64-bit clock instead. */
static int fits_time_t(long long seconds)
{
    if ((long long)(time_t)seconds == seconds)
        return 1;
    errno = EOVERFLOW;
    return 0;
}

int clock_gettime(clockid_t clock, struct timespec* ts)
{
    long long seconds;
    if (clock == CLOCK_REALTIME)
        raise_chosen_signal();
    if (pinned(&seconds) != 0 || !fits_time_t(seconds))
        return -1;
    ts->tv_sec = (time_t)seconds;
    ts->tv_nsec = 500000000;
    return 0;
}

time_t time(time_t* out)
{
    long long seconds;
    if (pinned(&seconds) != 0 || !fits_time_t(seconds))
        return (time_t)-1;
    if (out != NULL)
        *out = (time_t)seconds;
    return (time_t)seconds;
}

int gettimeofday(struct timeval* restrict tv, void* restrict tz)
{
    long long seconds;
    (void)tz;
    if (pinned(&seconds) != 0 || !fits_time_t(seconds))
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

/* The C library's syscall, which this file's own replaces with glibc. */
typedef long system_call(long, ...);
static system_call* real_syscall(void)
{
#ifdef __GLIBC__
    static system_call* next;
    /* POSIX's way to take a function from dlsym, which ISO C does not allow. */
    if (next == NULL)
        *(void**)&next = dlsym(RTLD_NEXT, "syscall");
    return next;
#else
    return syscall;
#endif
}

ssize_t write(int fd, const void* buffer, size_t size)
{
    const char* mode = getenv("UTCSTAMP_TEST_WRITE");
    if (fd == STDOUT_FILENO && mode != NULL) {
        if (strcmp(mode, "none") == 0)
            return 0;
        if (strcmp(mode, "short") == 0 && size > 3)
            size = 3;
    }
    return real_syscall()(SYS_write, fd, buffer, size);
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
    const ssize_t n = real_syscall()(SYS_getdents64, fd, buffer, size);
    raise_chosen_signal();
    return n;
}

/* The programs and builtins read a listing through the kernel's getdents64
 * itself, which glibc's syscall makes. */
long syscall(long number, ...)
{
    long arguments[6];
    long result;
    int i;
    va_list list;
    va_start(list, number);
    for (i = 0; i < 6; ++i)
        arguments[i] = va_arg(list, long);
    va_end(list);
    result =
        real_syscall()(number, arguments[0], arguments[1], arguments[2], arguments[3], arguments[4], arguments[5]);
    if (number == SYS_getdents64)
        raise_chosen_signal();
    return result;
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
