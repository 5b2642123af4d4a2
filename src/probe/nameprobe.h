// nameprobe as a command, for its main and for the shell builtin of the same
// name. Uses no time code.
#pragma once

#include "output.h"

extern const dates::tool nameprobe_tool;
int nameprobe_command(int argc, char** argv);
