// nameprobe as a command, for its main and for the shell builtin of the same
// name. Uses no time code.
#pragma once

#include <cstddef>

#include "output.h"

// Where the C library offers the kernel's own directory reading, nameprobe
// reads a listing into a buffer on the stack of as many of the kernel's
// directory records as fit in this many bytes.
inline constexpr std::size_t nameprobe_listing_bytes = 8192;

extern const dates::tool nameprobe_tool;
int nameprobe_command(int argc, char** argv);
