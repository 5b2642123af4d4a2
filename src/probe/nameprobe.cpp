// nameprobe string: exit status 0 when the name of an entry of the current
// directory contains string, 1 when none does. Prints nothing when it can
// answer.
//
// Where the C library offers the kernel's own directory reading (the call
// getdents64 through glibc's syscall, musl's getdents), the listing is read
// with it into a buffer on the stack: no heap, and nothing per entry beyond
// comparing its name, and the longest name comes from the kernel's fstatfs.
// Elsewhere, or built with UTCSTAMP_POSIX, it goes through opendir, readdir
// and fpathconf.
#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include "nameprobe.h"
#include "output.h"

#if UTCSTAMP_LISTING_getdents64 || UTCSTAMP_LISTING_getdents
#define LIST_WITH_GETDENTS 1
#include <sys/statfs.h>
#include <sys/syscall.h>
#else
#define LIST_WITH_GETDENTS 0
#endif

constexpr dates::tool nameprobe_tool{
    "nameprobe", "string", "Exit 0 when the name of an entry of the current directory contains string, else 1."};

namespace {

constexpr const dates::tool& self = nameprobe_tool;

// Whether no name in the directory can be as long as wanted: then no name
// contains it, and listing would only compare it with every entry. Names of
// up to the least limit that POSIX allows any file system need no question.
// Some file systems give their limit in characters (ntfs3 and vfat in UTF-16
// units, CIFS the server's), each of which the kernel's character sets write
// in up to 6 bytes (NLS_MAX_CHARSET_SIZE): only a string longer than that
// many bytes is too long for any name.
bool longer_than_any_name(int dir, const char* wanted)
{
    constexpr std::size_t most_bytes_a_character = 6;
    const std::size_t length = std::strlen(wanted);
    if (length <= _POSIX_NAME_MAX)
        return false;
#if LIST_WITH_GETDENTS
    // What glibc's fpathconf asks too; fpathconf itself, linked statically,
    // brings along the reading of the mount table and scanf, whose unwind
    // tables a static program's start-up reads in every run.
    struct statfs fs;
    const long longest = ::fstatfs(dir, &fs) == 0 ? static_cast<long>(fs.f_namelen) : -1;
#else
    const long longest = ::fpathconf(dir, _PC_NAME_MAX);
#endif
    return longest > 0 && length > static_cast<std::size_t>(longest) * most_bytes_a_character;
}

// A listing cut short is no answer: "not found" would be a guess.
void cannot_read(int error)
{
    dates::fail(self, "cannot read the directory: %s", std::strerror(error));
}

#if LIST_WITH_GETDENTS

// The kernel's 64-bit directory record, by the C library's name for it.
#if UTCSTAMP_LISTING_getdents64
using record = dirent64;
ssize_t read_records(int dir, record* records, std::size_t size)
{
    // The kernel's call itself: glibc's getdents64 is from 2.30 alone, and
    // the builtins and the dynamic build load on older ones.
    return ::syscall(SYS_getdents64, dir, records, size);
}
#else
using record = dirent;
ssize_t read_records(int dir, record* records, std::size_t size)
{
    return ::getdents(dir, records, size);
}
#endif

// 0 when an entry's name contains wanted, else 1.
int search(const char* wanted)
{
    const int dir = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        dates::write_message(self, "nameprobe: opendir returned NULL\n");
        return 1;
    }
    int status = 1;
    if (longer_than_any_name(dir, wanted)) {
        ::close(dir);
        return status;
    }
    // The call's own buffer, never a static one: as a shell builtin, a
    // nameprobe in a trap may run while another is part way through its
    // listing. Small, as the builtin runs on the shell's stack and the
    // program on whatever stack it was given.
    record listing[nameprobe_listing_bytes / sizeof(record)];
    while (status != 0) {
        const ssize_t size = read_records(dir, listing, sizeof listing);
        if (size == 0)
            break;
        if (size < 0) {
            if (errno == EINTR)
                continue;
            cannot_read(errno);
            break;
        }
        for (ssize_t at = 0; at < size && status != 0;) {
            const auto* entry = reinterpret_cast<const record*>(reinterpret_cast<const char*>(listing) + at);
            if (std::strstr(entry->d_name, wanted) != nullptr)
                status = 0;
            at += entry->d_reclen;
        }
    }
    ::close(dir);
    return status;
}

#else

int search(const char* wanted)
{
    DIR* dir = ::opendir(".");
    if (dir == nullptr) {
        dates::write_message(self, "nameprobe: opendir returned NULL\n");
        return 1;
    }
    int status = 1;
    // dirfd may be a macro (on several BSDs), which a qualified name cannot call.
    if (longer_than_any_name(dirfd(dir), wanted)) {
        ::closedir(dir);
        return status;
    }
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (entry == nullptr) {
            if (errno != 0)
                cannot_read(errno);
            break;
        }
        if (std::strstr(entry->d_name, wanted) != nullptr) {
            status = 0;
            break;
        }
    }
    ::closedir(dir);
    return status;
}

#endif

} // namespace

int nameprobe_command(int argc, char** argv)
{
    if (argc < 2) {
        dates::write_message(self, "Usage: nameprobe string\n");
        return 1;
    }
    return search(argv[1]);
}
