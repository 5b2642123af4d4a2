// The calculators behind the stamp programs. Each reads the clock itself and
// hands back the raw year, the year minus 1900, as the C library's tm_year
// holds it. Those that return bool return false when the result lies outside
// the years 1 to 9999.
#pragma once

#include <cstddef>
#include <cstdint>

// Counted from today 00:00:00 UTC: the year and the day of the year (1 to 366).
bool mkjday(std::int64_t difdays, int* yr, int* jday);

// Counted from today 00:00:00 UTC: year, month (1 to 12) and day.
bool mkymd(std::int64_t difdays, int* yr, int* mon, int* day);

// Counted from the current moment: YYYYMMDDHHMMSS written into buf.
bool mkdatime(std::int64_t difdays, char* buf, std::size_t size);

// Counted from the start of the current UTC hour.
bool mkmondayhr(std::int64_t difhours, int* yr, int* mon, int* day, int* hr);

// Counted from the current moment, keeping its minute and second.
bool mkmondayhrmn(std::int64_t difhours, int* yr, int* mon, int* day, int* hr,
                  int* mn, int* sec);

// Counted from the start of the current UTC hour: year, day of year, hour.
bool mkjdayhr(std::int64_t difhours, int* yr, int* jday, int* hr);

// The current epoch seconds, floored to a multiple of modulus when it is
// greater than 0.
void mkmodsecs(std::int64_t modulus, std::int64_t* seconds);
