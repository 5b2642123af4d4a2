// nameprobe string: exit status 0 when the name of an entry of the current
// directory contains string, 1 when none does. Prints nothing when it can
// answer.
//
// The listing is read with getdents64 into a buffer on the stack: no heap, and
// nothing per entry beyond comparing its name.
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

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

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        say(STDOUT_FILENO, "Usage: nameprobe string\n");
        return 1;
    }
    const char* wanted = argv[1];

    const int dir = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        say(STDOUT_FILENO, "nameprobe: opendir returned NULL\n");
        return 1;
    }

    alignas(dirent64) char listing[32768];
    int status = 1;
    for (;;) {
        const ssize_t size = ::getdents64(dir, listing, sizeof listing);
        if (size == 0)
            break;
        if (size < 0) {
            if (errno == EINTR)
                continue;
            // A listing cut short is no answer: "not found" would be a guess.
            say(STDERR_FILENO, "nameprobe: cannot read the directory: ");
            say(STDERR_FILENO, std::strerror(errno));
            say(STDERR_FILENO, "\n");
            break;
        }
        for (ssize_t at = 0; at < size;) {
            const auto* entry = reinterpret_cast<const dirent64*>(listing + at);
            if (std::strstr(entry->d_name, wanted) != nullptr) {
                status = 0;
                break;
            }
            at += entry->d_reclen;
        }
        if (status == 0)
            break;
    }
    ::close(dir);
    return status;
}
