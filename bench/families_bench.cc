// Items per second of the generated block families on calls of 8192 items,
// beside memcpy of the same bytes in the same run (BM_memcpy/<item size>),
// of the vector sink beside its former unlocked loop, and of integrate and
// dump beside its former single-precision sum.

#include <sx_add.h>
#include <sx_add_const.h>
#include <sx_integrate.h>
#include <sx_moving_average.h>
#include <sx_multiply_const.h>
#include <sx_mute.h>
#include <sx_sample_and_hold.h>
#include <sx_sync_decimator.h>
#include <sx_vector_sink.h>

#include "block_bench.h"

#include <algorithm>

namespace {

typedef sx_complex C;

SX_BENCH_BLOCK(add_const_ff, sx_make_add_const_ff(1.5f), 1, 4, 1, 4)
SX_BENCH_BLOCK(add_const_ss, sx_make_add_const_ss(7), 1, 2, 1, 2)
SX_BENCH_BLOCK(add_const_ii, sx_make_add_const_ii(7), 1, 4, 1, 4)
SX_BENCH_BLOCK(add_const_cc, sx_make_add_const_cc(C(1, 2)), 1, 8, 1, 8)
SX_BENCH_BLOCK(multiply_const_ii, sx_make_multiply_const_ii(3), 1, 4, 1, 4)
SX_BENCH_BLOCK(multiply_const_ss, sx_make_multiply_const_ss(3), 1, 2, 1, 2)
SX_BENCH_BLOCK(mute_ff_muted, sx_make_mute_ff(true), 1, 4, 1, 4)
SX_BENCH_BLOCK(mute_ff_pass, sx_make_mute_ff(false), 1, 4, 1, 4)
SX_BENCH_BLOCK(mute_cc_pass, sx_make_mute_cc(false), 1, 8, 1, 8)
SX_BENCH_BLOCK(add_ii_2, sx_make_add_ii(1), 2, 4, 1, 4)
SX_BENCH_BLOCK(add_ss_2, sx_make_add_ss(1), 2, 2, 1, 2)
SX_BENCH_BLOCK(add_cc_2, sx_make_add_cc(1), 2, 8, 1, 8)
SX_BENCH_BLOCK(multiply_ii_2, sx_make_multiply_ii(1), 2, 4, 1, 4)
SX_BENCH_BLOCK(multiply_ss_2, sx_make_multiply_ss(1), 2, 2, 1, 2)

// Data is float, control bytes; both inputs are counted as 4-byte buffers.
SX_BENCH_BLOCK(sample_and_hold_ff, sx_make_sample_and_hold_ff(), 2, 4, 1, 4)

// The kernel-backed multipliers: arg 0 aligned buffers, arg 1 buffers one
// value off the alignment (the unaligned kernel).
void BM_multiply_const_cc(benchmark::State& state)
{
    sxbench::run_block(state, sx_make_multiply_const_cc(C(0.5f, 2), 1), 1, 8, 1, 8,
                       size_t(state.range(0)) * 8);
}
BENCHMARK(BM_multiply_const_cc)->Arg(0)->Arg(1);

void BM_multiply_const_ff(benchmark::State& state)
{
    sxbench::run_block(state, sx_make_multiply_const_ff(0.5f, 1), 1, 4, 1, 4,
                       size_t(state.range(0)) * 4);
}
BENCHMARK(BM_multiply_const_ff)->Arg(0)->Arg(1);

void BM_multiply_cc_2(benchmark::State& state)
{
    sxbench::run_block(state, sx_make_multiply_cc(1), 2, 8, 1, 8, size_t(state.range(0)) * 8);
}
BENCHMARK(BM_multiply_cc_2)->Arg(0)->Arg(1);

void BM_multiply_ff_2(benchmark::State& state)
{
    sxbench::run_block(state, sx_make_multiply_ff(1), 2, 4, 1, 4, size_t(state.range(0)) * 4);
}
BENCHMARK(BM_multiply_ff_2)->Arg(0)->Arg(1);

// The moving sum against its length (arg 0) and max_per_call (arg 1): the
// input buffer holds the history ahead of the 8192 new items, and one
// benchmark iteration produces all 8192 outputs in as many calls as the cap
// needs.
void BM_moving_average_ff(benchmark::State& state)
{
    const int length = int(state.range(0));
    const int cap = int(state.range(1));
    auto m = sx_make_moving_average_ff(length, 1.0f / float(length), cap);
    std::vector<float> in(size_t(sxbench::NITEMS + length), 0.25f), out(sxbench::NITEMS);
    for (auto _ : state) {
        for (int done = 0; done < sxbench::NITEMS;) {
            std::vector<const void*> ins{in.data() + done};
            std::vector<void*> outs{out.data() + done};
            done += m->work(sxbench::NITEMS - done, ins, outs);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * sxbench::NITEMS);
}
BENCHMARK(BM_moving_average_ff)
    ->Args({4, 8192})
    ->Args({64, 8192})
    ->Args({1024, 8192})
    ->Args({64, 512})
    ->Args({64, 64})
    ->Args({1024, 256});

// The float vector sink, which takes its lock once per call, against the
// loop it ran before data() took a lock (the peer below, measured in the
// same run): arg 0 the items per call. One iteration collects 2^18 items
// into a new sink, so the vector's growth is part of both figures.
constexpr int SINK_ITEMS = 1 << 18;

class unlocked_vector_sink_peer : public sx_sync_block {
  public:
    unlocked_vector_sink_peer()
        : sx_sync_block("vector_sink_peer", sx_make_io_signature(1, 1, sizeof(float)),
                        sx_make_io_signature(0, 0, 0))
    {
    }
    int work(int noutput_items, std::vector<const void*>& input_items, std::vector<void*>&) override
    {
        const float* in = static_cast<const float*>(input_items[0]);
        d_data.insert(d_data.end(), in, in + static_cast<size_t>(noutput_items) * d_vlen);
        return noutput_items;
    }

  private:
    std::vector<float> d_data;
    const int d_vlen = 1;
};

template <typename MAKE> void run_sink(benchmark::State& state, MAKE make)
{
    const int per_call = int(state.range(0));
    std::vector<float> in(size_t(per_call), 0.25f);
    std::vector<const void*> ins{in.data()};
    std::vector<void*> outs;
    for (auto _ : state) {
        state.PauseTiming();
        std::shared_ptr<sx_sync_block> sink = make();
        state.ResumeTiming();
        for (int done = 0; done < SINK_ITEMS;)
            done += sink->work(std::min(per_call, SINK_ITEMS - done), ins, outs);
        benchmark::ClobberMemory();
        state.PauseTiming();
        sink.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * SINK_ITEMS);
}

void BM_vector_sink_f(benchmark::State& state)
{
    run_sink(state, [] { return sx_make_vector_sink_f(1); });
}
BENCHMARK(BM_vector_sink_f)->Arg(1)->Arg(64)->Arg(8192);

void BM_vector_sink_f_unlocked_peer(benchmark::State& state)
{
    run_sink(state, [] { return std::make_shared<unlocked_vector_sink_peer>(); });
}
BENCHMARK(BM_vector_sink_f_unlocked_peer)->Arg(1)->Arg(64)->Arg(8192);

// Integrate and dump, which sums float and complex runs in double, against
// the loop it ran before, which summed them in float (the peer below,
// measured in the same run): arg 0 the decimation. Items are input items;
// one call takes 8192 of them.
template <typename T> class float_sum_integrate_peer : public sx_sync_decimator {
  public:
    explicit float_sum_integrate_peer(int decim)
        : sx_sync_decimator("integrate_peer", sx_make_io_signature(1, 1, sizeof(T)),
                            sx_make_io_signature(1, 1, sizeof(T)), unsigned(decim)),
          d_decim(decim)
    {
    }
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override
    {
        const T* in = static_cast<const T*>(input_items[0]);
        T* out = static_cast<T*>(output_items[0]);
        for (int i = 0; i < noutput_items; i++) {
            T sum = T();
            for (int j = 0; j < d_decim; j++)
                sum = sum + in[j];
            out[i] = sum;
            in += d_decim;
        }
        return noutput_items;
    }

  private:
    const int d_decim;
};

template <typename T> void run_integrate(benchmark::State& state, sx_sync_decimator& block)
{
    const int decim = int(state.range(0));
    const int nout = sxbench::NITEMS / decim;
    std::vector<T> in(size_t(nout) * size_t(decim));
    std::vector<T> out(static_cast<size_t>(nout));
    for (size_t i = 0; i < in.size(); i++)
        in[i] = T(float(i % 1000) * 1e-3f);
    std::vector<const void*> ins{in.data()};
    std::vector<void*> outs{out.data()};
    for (auto _ : state) {
        benchmark::DoNotOptimize(block.work(nout, ins, outs));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(in.size()));
}

void BM_integrate_ff(benchmark::State& state)
{
    run_integrate<float>(state, *sx_make_integrate_ff(int(state.range(0))));
}
BENCHMARK(BM_integrate_ff)->Arg(8)->Arg(1024);

void BM_integrate_ff_float_sum_peer(benchmark::State& state)
{
    float_sum_integrate_peer<float> peer(int(state.range(0)));
    run_integrate<float>(state, peer);
}
BENCHMARK(BM_integrate_ff_float_sum_peer)->Arg(8)->Arg(1024);

void BM_integrate_cc(benchmark::State& state)
{
    run_integrate<C>(state, *sx_make_integrate_cc(int(state.range(0))));
}
BENCHMARK(BM_integrate_cc)->Arg(8)->Arg(1024);

void BM_integrate_cc_float_sum_peer(benchmark::State& state)
{
    float_sum_integrate_peer<C> peer(int(state.range(0)));
    run_integrate<C>(state, peer);
}
BENCHMARK(BM_integrate_cc_float_sum_peer)->Arg(8)->Arg(1024);

} // namespace

BENCHMARK_MAIN();
