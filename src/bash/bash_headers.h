// bash's headers as a loadable builtin includes them; configure compiles
// this alone to tell whether the builtins can be built here.
#ifndef UTCSTAMP_BASH_HEADERS_H
#define UTCSTAMP_BASH_HEADERS_H

extern "C" {
#include "config.h"
#include "builtins.h"
#include "shell.h"
#include "common.h"
#include "xmalloc.h"
#include "arrayfunc.h"
}

#endif
