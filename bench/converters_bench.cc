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

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int NITEMS = 8192;

// Zeroed storage on a 64-byte boundary.
class aligned_bytes {
  public:
    explicit aligned_bytes(size_t n) : d_raw(n + 64, 1)
    {
        uintptr_t a = reinterpret_cast<uintptr_t>(d_raw.data());
        d_data = reinterpret_cast<unsigned char*>((a + 63) & ~uintptr_t(63));
    }
    void* data() { return d_data; }

  private:
    std::vector<unsigned char> d_raw;
    unsigned char* d_data;
};

// One block's work on NITEMS items per call: nin inputs of in_size bytes per
// item, nout outputs of out_size bytes per item.
void run_block(benchmark::State& state, std::shared_ptr<sx_sync_block> block, int nin,
               size_t in_size, int nout, size_t out_size)
{
    std::vector<aligned_bytes> ins, outs;
    std::vector<const void*> in_ptrs;
    std::vector<void*> out_ptrs;
    for (int k = 0; k < nin; k++) {
        ins.emplace_back(NITEMS * in_size);
        in_ptrs.push_back(ins.back().data());
    }
    for (int k = 0; k < nout; k++) {
        outs.emplace_back(NITEMS * out_size);
        out_ptrs.push_back(outs.back().data());
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(block->work(NITEMS, in_ptrs, out_ptrs));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * NITEMS);
}

void BM_memcpy(benchmark::State& state)
{
    const size_t bytes = NITEMS * static_cast<size_t>(state.range(0));
    aligned_bytes a(bytes), b(bytes);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), bytes);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * NITEMS);
    state.SetBytesProcessed(state.iterations() * bytes);
}
// Item sizes of 1, 2, 4 and 8 bytes.
BENCHMARK(BM_memcpy)->Arg(1)->Arg(2)->Arg(4)->Arg(8);

#define SX_BENCH_BLOCK(name, make, nin, in_size, nout, out_size)                                   \
    void BM_##name(benchmark::State& state)                                                        \
    {                                                                                              \
        run_block(state, make, nin, in_size, nout, out_size);                                      \
    }                                                                                              \
    BENCHMARK(BM_##name);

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

BENCHMARK_MAIN();
