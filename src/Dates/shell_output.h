// What the shells' builtins share besides run_for_shell: their standard
// output, which both shells write through the C library's stdout.
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "output.h"

namespace dates {

// Writes text to the shell's stdout and flushes it, so that it stays in order
// with the shell's own output and a failed write is a status, not a silence.
// Calls nothing of the shell's, so the shell cannot run code or jump from
// here. Returns the exit status: 0, or 1 after reporting the failure.
// The names are in parentheses because bash's headers (since 5.3) make the C
// library's stdio calls macros for their unlocked forms, which are not in std.
inline int write_to_shell_stdout(const tool& self, const char* text, std::size_t size)
{
    (std::fwrite)(text, 1, size, stdout);
    if ((std::fflush)(stdout) == 0 && !(std::ferror)(stdout))
        return 0;
    const int error = errno;
    (std::clearerr)(stdout);
    return fail(self, "write error: %s", std::strerror(error));
}

} // namespace dates
