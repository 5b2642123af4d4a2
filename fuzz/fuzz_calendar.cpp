// Break-down and composition against the C library's gmtime_r and timegm,
// for any instant and any fields that both can represent.
#include "calendar.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>

using namespace std::chrono;

namespace {

// Checks one instant and one set of six fields per input, and aborts on a disagreement with the C
// library. When the input runs out, the bytes still wanted stay zero, so even an empty input tests
// instant 0 and all-zero fields.
template <typename T>
T take(const std::uint8_t*& data, std::size_t& size)
{
    T value{};
    const std::size_t n = size < sizeof value ? size : sizeof value;
    std::memcpy(&value, data, n);
    data += n;
    size -= n;
    return value;
}

void check_instant(std::int64_t raw)
{
    const sys_seconds t{seconds{raw}};
    if (!dates::representable(t))
        return;
    const std::time_t when = raw;
    std::tm ref{};
    if (gmtime_r(&when, &ref) == nullptr)
        std::abort();
    const dates::utc_fields f = dates::break_down(t);
    if (f.year != ref.tm_year + 1900 || f.month != ref.tm_mon + 1 || f.day != ref.tm_mday
        || f.yday != ref.tm_yday + 1 || f.hour != ref.tm_hour || f.minute != ref.tm_min || f.second != ref.tm_sec)
        std::abort();
    const auto back = dates::compose({f.year, f.month, f.day, f.hour, f.minute, f.second});
    if (!back || *back != t)
        std::abort();
}

void check_fields(const int (&in)[6])
{
    std::tm tm{};
    tm.tm_year = in[0];
    tm.tm_mon = in[1];
    tm.tm_mday = in[2];
    tm.tm_hour = in[3];
    tm.tm_min = in[4];
    tm.tm_sec = in[5];
    // timegm returns -1 both on failure and for 1969-12-31 23:59:59, so errno, cleared first,
    // tells the two apart.
    errno = 0;
    const std::time_t want = timegm(&tm);
    const bool failed = want == -1 && errno != 0;
    // compose takes the full year and months from 1; widening before the addition keeps a field
    // near INT_MAX from overflowing.
    const auto got =
        dates::compose({std::int64_t{in[0]} + 1900, std::int64_t{in[1]} + 1, in[2], in[3], in[4], in[5]});
    // An empty result is accepted only if timegm failed too or its instant lies outside the years
    // 1 to 9999.
    if (got) {
        if (failed || got->time_since_epoch().count() != want)
            std::abort();
    } else if (!failed && dates::representable(sys_seconds{seconds{want}})) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    check_instant(take<std::int64_t>(data, size));
    int fields[6];
    for (int& field : fields)
        field = take<int>(data, size);
    check_fields(fields);
    return 0;
}
