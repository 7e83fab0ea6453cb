#pragma once
// Element conversions between float and the integer sample types.
//
// Each is a plain loop that writes n outputs; n of 0 or less writes nothing.
// Rounding uses the current floating-point rounding mode (round to nearest,
// ties to even, as the kernel library sets it). A NaN input gives 0.

// in * scale in single precision, rounded to an integer and clipped to
// [-2147483647, 2147483647].
void sxi_float_to_int(const float* in, int* out, float scale, int n);

// Rounded, clipped to [-32768, 32767].
void sxi_float_to_short(const float* in, short* out, int n);

// Rounded, clipped to [-128, 127], stored as the two's-complement byte.
void sxi_float_to_char(const float* in, char* out, int n);

// Rounded, clipped to [0, 255].
void sxi_float_to_uchar(const float* in, unsigned char* out, int n);

// Exact conversions of the signed integer values (a byte is read as signed).
void sxi_char_to_float(const char* in, float* out, int n);
void sxi_short_to_float(const short* in, float* out, int n);

// The nearest float to each value.
void sxi_int_to_float(const int* in, float* out, int n);
