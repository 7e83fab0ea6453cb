#pragma once
// Conversion of unsigned bytes to float.

// out[i] = in[i] as a float, 0.0 to 255.0 (the converse of
// sxi_float_to_uchar); n of 0 or less writes nothing.
void sxi_uchar_to_float(const unsigned char* in, float* out, int n);
