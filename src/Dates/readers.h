// Readers for the numbers that the programs take from their command lines.
#pragma once

#include <cstdint>
#include <optional>

namespace dates {

enum class read_status { ok, incomplete, too_large };

// atoi's syntax: blanks, one optional sign, then decimal digits up to the
// first other character; no digits read as 0, and so does a null argument.
// Empty when the number does not fit in 64 bits.
std::optional<std::int64_t> read_offset(const char* arg);

// Three numbers in scanf's "%d<sep>%d<sep>%d": each may have blanks and a
// sign before it; the separators must match exactly; the rest is ignored.
read_status read_fields(const char* arg, char separator, int (&fields)[3]);

// A date in scanf's "%4d%2d%2d": year, month and day, each at most that many
// characters wide, a sign counting as one; blanks before a number are skipped
// and not counted.
read_status read_compact_date(const char* arg, int (&fields)[3]);

} // namespace dates
