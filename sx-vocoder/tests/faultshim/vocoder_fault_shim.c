/* Preloaded into the fault helper: the codec libraries cannot create
 * their state. */
#include <stddef.h>

struct CODEC2;

void* gsm_create(void)
{
    return NULL;
}

struct CODEC2* codec2_create(int mode)
{
    (void)mode;
    return NULL;
}
