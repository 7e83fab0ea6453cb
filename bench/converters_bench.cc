// Items per second of the sample-type converters and complex splitters on
// calls of 8192 items with aligned buffers, beside memcpy of the input's
// bytes as the yardstick.

#include <sx_complex_to_arg.h>
#include <sx_complex_to_float.h>
#include <sx_complex_to_imag.h>
#include <sx_complex_to_interleaved_short.h>
#include <sx_complex_to_mag.h>
#include <sx_complex_to_mag_squared.h>
#include <sx_complex_to_real.h>
#include <sx_conjugate_cc.h>
#include <sx_float_to_complex.h>
#include <sx_interleaved_short_to_complex.h>
#include <sx_multiply_conjugate_cc.h>
#include <sx_scalar_converter.h>
#include <sx_types.h>

#include "block_bench.h"

namespace {

// Each line defines one benchmark function and registers it; the numbers are input count, bytes
// per input item, output count and bytes per output item. The block is made inside that function
// but before its timed loop, and must be a synchronous block, since run_block calls work directly.
// The sizes must match what the block really reads and writes, because the buffers are allocated
// from them: two outputs of 4 bytes for complex_to_float_2, for example. Every input byte holds 1,
// so all items of a call are equal and the rates don't reflect varied data.
SX_BENCH_BLOCK(float_to_short, sx_make_float_to_short(1, 32767), 1, 4, 1, 2)
SX_BENCH_BLOCK(float_to_char, sx_make_float_to_char(1, 127), 1, 4, 1, 1)
SX_BENCH_BLOCK(float_to_int, sx_make_float_to_int(1, 1e6f), 1, 4, 1, 4)
SX_BENCH_BLOCK(float_to_uchar, sx_make_float_to_uchar(), 1, 4, 1, 1)
SX_BENCH_BLOCK(short_to_float, sx_make_short_to_float(1, 32767), 1, 2, 1, 4)
SX_BENCH_BLOCK(int_to_float, sx_make_int_to_float(1, 1e6f), 1, 4, 1, 4)
SX_BENCH_BLOCK(char_to_float, sx_make_char_to_float(1, 127), 1, 1, 1, 4)
SX_BENCH_BLOCK(uchar_to_float, sx_make_uchar_to_float(), 1, 1, 1, 4)
SX_BENCH_BLOCK(char_to_short, sx_make_char_to_short(1), 1, 1, 1, 2)
SX_BENCH_BLOCK(short_to_char, sx_make_short_to_char(1), 1, 2, 1, 1)
SX_BENCH_BLOCK(complex_to_float_1, sx_make_complex_to_float(1), 1, 8, 1, 4)
SX_BENCH_BLOCK(complex_to_float_2, sx_make_complex_to_float(1), 1, 8, 2, 4)
SX_BENCH_BLOCK(complex_to_real, sx_make_complex_to_real(1), 1, 8, 1, 4)
SX_BENCH_BLOCK(complex_to_imag, sx_make_complex_to_imag(1), 1, 8, 1, 4)
SX_BENCH_BLOCK(complex_to_mag, sx_make_complex_to_mag(1), 1, 8, 1, 4)
SX_BENCH_BLOCK(complex_to_mag_squared, sx_make_complex_to_mag_squared(1), 1, 8, 1, 4)
SX_BENCH_BLOCK(complex_to_arg, sx_make_complex_to_arg(1), 1, 8, 1, 4)
SX_BENCH_BLOCK(float_to_complex_1, sx_make_float_to_complex(1), 1, 4, 1, 8)
SX_BENCH_BLOCK(float_to_complex_2, sx_make_float_to_complex(1), 2, 4, 1, 8)
SX_BENCH_BLOCK(conjugate_cc, sx_make_conjugate_cc(), 1, 8, 1, 8)
SX_BENCH_BLOCK(multiply_conjugate_cc, sx_make_multiply_conjugate_cc(1), 2, 8, 1, 8)
// Items are shorts here: 8192 shorts are 4096 complex values.
SX_BENCH_BLOCK(complex_to_interleaved_short, sx_make_complex_to_interleaved_short(), 1, 4, 1, 2)
SX_BENCH_BLOCK(interleaved_short_to_complex, sx_make_interleaved_short_to_complex(), 1, 4, 1, 8)

} // namespace

// Also runs the memcpy yardstick, which block_bench.h registers in any program that includes it.
BENCHMARK_MAIN();
