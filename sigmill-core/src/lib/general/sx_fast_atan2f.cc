/*
 * Wraps the inline arctangent in an ordinary function that callers can link against.
 */
#include <fast_atan2f_inline.h>
#include <sx_fast_atan2f.h>

float sx_fast_atan2f(float y, float x)
{
    return sx_fast_atan2f_inline(y, x);
}
