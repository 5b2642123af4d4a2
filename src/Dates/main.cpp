// The main of every time program, built once for each with UTCSTAMP_COMMAND
// naming its command: put the zone to UTC before anything else, then run it.
#include "commands.h"
#include "timebase.h"

int main(int argc, char** argv)
{
    dates::set_utc_zone();
    return UTCSTAMP_COMMAND(argc, argv);
}
