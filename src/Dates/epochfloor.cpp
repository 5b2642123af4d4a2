// epochfloor [modulus]: the epoch seconds floored to a multiple of modulus.
#include "calculators.h"
#include "commands.h"
#include "output.h"
#include "timebase.h"

// Prints the clock's epoch seconds rounded down to a step given on the command line.
constexpr dates::tool epochfloor_tool{
    "epochfloor", "[modulus]",
    "Print the current epoch seconds floored to a multiple of modulus seconds, with no line end."};
static constexpr const dates::tool& self = epochfloor_tool;

int epochfloor_command(int argc, char** argv)
{
    std::int64_t modulus;
    if (const auto status = dates::offset_command_line(self, argc, argv, &modulus, "modulus"))
        return *status;
    std::int64_t seconds;
    // At 1000 seconds a modulus of 300 gives 900; a modulus of 0 or less leaves the seconds as
    // they are.
    if (const auto why = mkmodsecs(modulus, &seconds))
        return dates::report(self, why);
    return dates::write_result(self, "%d", seconds);
}
