// The date reader of rangeoffset against sscanf's "%4d%2d%2d".
#include "readers.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

// Aborts unless the reader accepts just the inputs from which sscanf converts all three fields,
// with equal numbers. A partial match compares no numbers: "202612" gives sscanf two fields, so
// the status must not be ok.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string arg(reinterpret_cast<const char*>(data), size);
    int got[3], want[3];
    const dates::read_status status = dates::read_compact_date(arg.c_str(), got);
    if (status == dates::read_status::too_large)
        std::abort(); // four characters never overflow an int
    const int read = std::sscanf(arg.c_str(), "%4d%2d%2d", &want[0], &want[1], &want[2]);
    if ((status == dates::read_status::ok) != (read == 3))
        std::abort();
    if (read == 3 && (got[0] != want[0] || got[1] != want[1] || got[2] != want[2]))
        std::abort();
    return 0;
}
