// bash's headers as a loadable builtin includes them; configure compiles
// this alone to tell whether the builtins can be built here.
#ifndef UTCSTAMP_BASH_HEADERS_H
#define UTCSTAMP_BASH_HEADERS_H

extern "C" {
#include "config.h"
}
// Where bash was configured without the C library's strchrnul (as Debian's
// bash 5.3 is), its headers declare bash's own, as a C function of one
// signature; glibc's <string.h> declares it for C++ as two overloads, which
// that declaration clashes with. The C library's is declared first and bash's, which nothing
// here calls, goes under another name.
#if !HAVE_STRCHRNUL
#include <string.h>
#define strchrnul utcstamp_bash_strchrnul
#endif
extern "C" {
#include "builtins.h"
#include "shell.h"
#include "common.h"
#include "xmalloc.h"
#include "arrayfunc.h"
}
#if !HAVE_STRCHRNUL
#undef strchrnul
#endif

#endif
