// The calculators behind the stamp programs. Each reads the clock itself and
// hands back the raw year, the year minus 1900, as the C library's tm_year
// holds it, and returns no_fault, or why there is no result: the clock could
// not be read, or the result lies outside the years 1 to 9999.
#pragma once

#include <cstddef>
#include <cstdint>

#include "output.h"

// Counted from today 00:00:00 UTC: the year and the day of the year (1 to 366).
dates::fault mkjday(std::int64_t difdays, int* yr, int* jday);

// Counted from today 00:00:00 UTC: year, month (1 to 12) and day.
dates::fault mkymd(std::int64_t difdays, int* yr, int* mon, int* day);

// Counted from the current moment: YYYYMMDDHHMMSS written into buf.
dates::fault mkdatime(std::int64_t difdays, char* buf, std::size_t size);

// Counted from the start of the current UTC hour.
dates::fault mkmondayhr(std::int64_t difhours, int* yr, int* mon, int* day, int* hr);

// Counted from the current moment, keeping its minute and second.
dates::fault mkmondayhrmn(std::int64_t difhours, int* yr, int* mon, int* day, int* hr, int* mn, int* sec);

// Counted from the start of the current UTC hour: year, day of year, hour.
dates::fault mkjdayhr(std::int64_t difhours, int* yr, int* jday, int* hr);

// The current epoch seconds, floored to a multiple of modulus when it is
// greater than 0.
dates::fault mkmodsecs(std::int64_t modulus, std::int64_t* seconds);
