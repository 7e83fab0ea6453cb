/* A decoder that claims every block is a code word, for the self-test
 * program's failure path. */
#include "reed_solomon.h"

int decode_rs_char(void* handle, unsigned char* data, int* erasure_positions, int erasure_count)
{
    (void)handle;
    (void)data;
    (void)erasure_positions;
    (void)erasure_count;
    return 0;
}
