// The date and time readers of epochof against sscanf: what either reads
// completely, both read to the same numbers.
#include "readers.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string arg(reinterpret_cast<const char*>(data), size);
    for (const char separator : {'-', ':'}) {
        int got[3], want[3];
        const dates::read_status status = dates::read_fields(arg.c_str(), separator, got);
        if (status == dates::read_status::too_large)
            continue; // scanf's own overflow is undefined
        const char format[] = {'%', 'd', separator, '%', 'd', separator, '%', 'd', '\0'};
        const int read = std::sscanf(arg.c_str(), format, &want[0], &want[1], &want[2]);
        if ((status == dates::read_status::ok) != (read == 3))
            std::abort();
        if (read == 3 && (got[0] != want[0] || got[1] != want[1] || got[2] != want[2]))
            std::abort();
    }
    return 0;
}
