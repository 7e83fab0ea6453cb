#pragma once
// Conversion of interleaved 16-bit pairs to complex values.

#include <sx_types.h>

// out[i] = (in[2i], in[2i + 1]) as floats, exactly and without scaling, for
// i < count / 2; an odd last integer is left unread.
void sxi_interleaved_short_to_complex(const short* in, sx_complex* out, int count);
