// The offset reader against strtoll, which reads the same syntax.
#include "readers.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>

// Aborts unless a number too large for long long gives an empty result and any other input gives
// strtoll's value, which is 0 where no digits lead.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string arg(reinterpret_cast<const char*>(data), size);
    const auto got = dates::read_offset(arg.c_str());
    errno = 0;
    const long long want = std::strtoll(arg.c_str(), nullptr, 10);
    if (errno == ERANGE) {
        if (got)
            std::abort();
    } else if (!got || *got != want) {
        std::abort();
    }
    return 0;
}
