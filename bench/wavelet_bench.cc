// The wavelet transform block (n = 1024, orders 4 and 20, both directions)
// and the squash block against the bare GSL calls on doubles, on the same
// vectors. The blocks run in a graph over many vectors; items are vectors.

#include <sx_null_sink.h>
#include <sx_top_block.h>
#include <sx_vector_source.h>
#include <wavelet_squash_ff.h>
#include <wavelet_wavelet_ff.h>

#include <benchmark/benchmark.h>
#include <gsl/gsl_spline.h>
#include <gsl/gsl_wavelet.h>

#include <random>
#include <vector>

namespace {

// The vector length has to be a power of two for the GSL wavelet transform.
const int n = 1024;
const int nvec = 2000;

// Returns count vectors of len normal random values laid end to end. The generator is seeded the
// same way on every call, so a block's benchmark and its GSL counterpart get identical input.
std::vector<float> vectors(int len, int count)
{
    std::mt19937 gen(2);
    std::normal_distribution<float> d(0, 1);
    std::vector<float> v(size_t(len) * count);
    for (float& x : v)
        x = d(gen);
    return v;
}

// ilen and olen are the vector lengths in floats on either side of the block. They are equal for
// the wavelet, but squash takes 256 and gives 200.
void run_graph(sx_block_sptr block, const std::vector<float>& in, int ilen, int olen)
{
    sx_top_block_sptr tb = sx_make_top_block("bench");
    tb->connect(sx_make_vector_source_f(in, false, ilen), 0, block, 0);
    tb->connect(block, 0, sx_make_null_sink(sizeof(float) * olen), 0);
    tb->run();
}

// The two benchmark arguments are the order and the direction: {20, 0} is order 20, inverse. The
// inverse runs on the same random vectors, not on the output of a forward transform.
void BM_wavelet_ff(benchmark::State& state)
{
    const int order = static_cast<int>(state.range(0));
    const bool forward = state.range(1) != 0;
    std::vector<float> in = vectors(n, nvec);
    for (auto _ : state)
        run_graph(wavelet_make_wavelet_ff(n, order, forward), in, n, n);
    state.SetItemsProcessed(state.iterations() * nvec);
}

void BM_gsl_wavelet(benchmark::State& state)
{
    const int order = static_cast<int>(state.range(0));
    const bool forward = state.range(1) != 0;
    std::vector<float> in = vectors(n, nvec);
    std::vector<double> d(in.begin(), in.end());
    gsl_wavelet* w = gsl_wavelet_alloc(gsl_wavelet_daubechies, order);
    // Scratch space for one vector of n, reused for all of them.
    gsl_wavelet_workspace* ws = gsl_wavelet_workspace_alloc(n);
    for (auto _ : state) {
        state.PauseTiming();
        // GSL transforms in place, so without a new copy each pass would work on the previous
        // pass's output. The copy is made with the clock paused.
        std::vector<double> x = d; // the same vectors every time
        state.ResumeTiming();
        for (int v = 0; v < nvec; v++) {
            if (forward)
                gsl_wavelet_transform_forward(w, &x[size_t(v) * n], 1, n, ws);
            else
                gsl_wavelet_transform_inverse(w, &x[size_t(v) * n], 1, n, ws);
        }
        benchmark::DoNotOptimize(x.data());
    }
    gsl_wavelet_workspace_free(ws);
    gsl_wavelet_free(w);
    state.SetItemsProcessed(state.iterations() * nvec);
}

// Lengths of the input and output grids for the squash and spline benchmarks.
const int ni = 256, no = 200;

std::vector<float> grid(int len, float step)
{
    std::vector<float> g(len);
    // Each point is computed from its index rather than by adding up steps, so rounding errors do
    // not accumulate.
    for (int i = 0; i < len; i++)
        g[i] = step * i;
    return g;
}

void BM_squash_ff(benchmark::State& state)
{
    std::vector<float> in = vectors(ni, nvec);
    std::vector<float> igrid = grid(ni, 1.0f), ogrid = grid(no, (ni - 1) / float(no - 1));
    // The step is 255 / 199, about 1.2814, and 199 float steps may not land exactly on 255.
    // Pinning the last point keeps it within the input grid.
    ogrid.back() = igrid.back();
    for (auto _ : state)
        run_graph(wavelet_make_squash_ff(igrid, ogrid), in, ni, no);
    state.SetItemsProcessed(state.iterations() * nvec);
}

void BM_gsl_spline(benchmark::State& state)
{
    std::vector<float> in = vectors(ni, nvec);
    std::vector<float> ig = grid(ni, 1.0f), og = grid(no, (ni - 1) / float(no - 1));
    // gsl_spline_eval treats a point beyond the last knot as an error, so the end point has to be
    // exact here.
    og.back() = ig.back();
    std::vector<double> igrid(ig.begin(), ig.end()), ogrid(og.begin(), og.end());
    std::vector<double> d(in.begin(), in.end()), out(size_t(no) * nvec);
    // Remembers the interval found last, which makes the lookups for the rising output grid cheap.
    // It stays valid across vectors because they all share igrid.
    gsl_interp_accel* acc = gsl_interp_accel_alloc();
    gsl_spline* sp = gsl_spline_alloc(gsl_interp_cspline, ni);
    for (auto _ : state) {
        for (int v = 0; v < nvec; v++) {
            // The spline's coefficients depend on the data, so they are solved again for each
            // vector, and that cost is part of the measurement.
            gsl_spline_init(sp, igrid.data(), &d[size_t(v) * ni], ni);
            for (int j = 0; j < no; j++)
                out[size_t(v) * no + j] = gsl_spline_eval(sp, ogrid[j], acc);
        }
        benchmark::DoNotOptimize(out.data());
    }
    gsl_spline_free(sp);
    gsl_interp_accel_free(acc);
    state.SetItemsProcessed(state.iterations() * nvec);
}

} // namespace

// Keep this argument list the same as the one for BM_gsl_wavelet, so that every block result has a
// GSL result to compare with.
BENCHMARK(BM_wavelet_ff)
    ->Args({4, 1})
    ->Args({4, 0})
    ->Args({20, 1})
    ->Args({20, 0})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_gsl_wavelet)
    ->Args({4, 1})
    ->Args({4, 0})
    ->Args({20, 1})
    ->Args({20, 0})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_squash_ff)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_gsl_spline)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
