// nameprobe string: exit status 0 when the name of an entry of the current
// directory contains string, 1 when none does. Prints nothing when it can
// answer.
//
// On Linux the listing is read with getdents64 into a buffer on the stack: no
// heap, and nothing per entry beyond comparing its name. Elsewhere, or built
// with UTCSTAMP_POSIX, it goes through opendir and readdir.
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#if defined(__linux__) && !UTCSTAMP_POSIX
#define LIST_WITH_GETDENTS 1
#else
#define LIST_WITH_GETDENTS 0
#endif

namespace {

void say(int fd, const char* text)
{
    std::size_t size = std::strlen(text);
    while (size > 0) {
        const ssize_t n = ::write(fd, text, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        text += n;
        size -= static_cast<std::size_t>(n);
    }
}

// A listing cut short is no answer: "not found" would be a guess.
void cannot_read(int error)
{
    say(STDERR_FILENO, "nameprobe: cannot read the directory: ");
    say(STDERR_FILENO, std::strerror(error));
    say(STDERR_FILENO, "\n");
}

const char* const cannot_open = "nameprobe: opendir returned NULL\n";

#if LIST_WITH_GETDENTS

// 0 when an entry's name contains wanted, else 1.
int search(const char* wanted)
{
    const int dir = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        say(STDOUT_FILENO, cannot_open);
        return 1;
    }
    alignas(dirent64) char listing[32768];
    int status = 1;
    while (status != 0) {
        const ssize_t size = ::getdents64(dir, listing, sizeof listing);
        if (size == 0)
            break;
        if (size < 0) {
            if (errno == EINTR)
                continue;
            cannot_read(errno);
            break;
        }
        for (ssize_t at = 0; at < size && status != 0;) {
            const auto* entry = reinterpret_cast<const dirent64*>(listing + at);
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
        say(STDOUT_FILENO, cannot_open);
        return 1;
    }
    int status = 1;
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

int main(int argc, char** argv)
{
    if (argc < 2) {
        say(STDOUT_FILENO, "Usage: nameprobe string\n");
        return 1;
    }
    return search(argv[1]);
}
