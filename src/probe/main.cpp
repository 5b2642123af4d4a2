// nameprobe's main: it needs no zone, only its command.
#include "nameprobe.h"

int main(int argc, char** argv)
{
    return nameprobe_command(argc, argv);
}
