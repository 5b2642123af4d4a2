// The time programs as commands: each program's main (main.cpp) puts its zone
// to UTC and runs its command; a shell builtin runs the same command in the
// shell's own process, without touching its zone. A command writes through output.h and
// returns the exit status.
#pragma once

#include "output.h"

// X(name) for every time program.
// clang-format off
#define UTCSTAMP_TIME_COMMANDS(X)                                                        \
    X(ordstamp) X(calstamp) X(isostamp) X(fullstamp) X(hourstamp) X(hourtag) X(dottag)  \
    X(minutetag) X(secondtag) X(ordhourstamp) X(ordtag) X(epochfloor) X(epochof)        \
    X(rangeoffset)
// clang-format on

// How many commands the programs and each shell's builtins have: the time
// programs and nameprobe. Each table of builtins checks its size against it.
#define UTCSTAMP_COUNT_COMMAND(name) +1
inline constexpr unsigned utcstamp_command_count = 1 UTCSTAMP_TIME_COMMANDS(UTCSTAMP_COUNT_COMMAND);
#undef UTCSTAMP_COUNT_COMMAND

// clang-format off
#define UTCSTAMP_DECLARE_COMMAND(name)                                                   \
    extern const dates::tool name##_tool;                                                \
    int name##_command(int argc, char** argv);
// clang-format on
UTCSTAMP_TIME_COMMANDS(UTCSTAMP_DECLARE_COMMAND)
#undef UTCSTAMP_DECLARE_COMMAND
