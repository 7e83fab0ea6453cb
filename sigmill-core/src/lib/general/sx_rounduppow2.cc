/*
 * Rounds up by finding how many bits n - 1 occupies: 5 gives 8.
 */
#include <sx_rounduppow2.h>

uint32_t sx_rounduppow2(uint32_t n)
{
    // The loop starts at shift 1 and would answer 2 for n = 1.
    if (n == 1)
        return 1;
    if (n == 0)
        return 0;
    for (int i = 1; i < 32; i++)
        if (((n - 1) >> i) == 0)
            return uint32_t(1) << i;
    return 0;
}
