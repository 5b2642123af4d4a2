// zsh's headers as a C++ module includes them; configure compiles this
// alone to tell whether the module can be built here. zsh's headers define
// macros that the C++ library's would trip over: this comes after every
// other include.
#ifndef UTCSTAMP_ZSH_HEADERS_H
#define UTCSTAMP_ZSH_HEADERS_H

extern "C" {
#define MODULE
// zsh's prototypes name parameters "new", which C++ reserves.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wkeyword-macro"
#endif
#define new new_
#include <zsh/zsh.mdh>
#undef new
#if defined(__clang__)
#pragma clang diagnostic pop
#endif
}

#endif
