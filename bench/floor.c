/* The floor for start-up cost: a static program that only writes eight bytes. */
#include <unistd.h>

int main(void)
{
    return write(1, "20261216", 8) == 8 ? 0 : 1;
}
