// How fast running graphs move items, each figure as a ratio to a yardstick
// measured in the same process: float items through null source -> head ->
// null sink and through ten copies, under both schedulers, against memcpy of
// the same bytes on one core; sx_fft_vcc with 1024-point vectors against a
// bare fftwf_execute loop of the same size; work calls per second with one
// item per call; and the CPU a graph uses while its source is blocked.
// Runs are interleaved (--benchmark_repetitions, random interleaving); the
// summary at the end gives the median ratio and its spread.
//
// The memcpy yardsticks are the best over several offsets of the
// destination from the source modulo 4 KiB: on some processors glibc's
// memcpy runs many times slower for a few of them (on AMD Zen 3, a
// destination 1 to 31 bytes past the source modulo 4 KiB, where two
// vectors that the allocator places one after the other can land), which
// would make the yardstick, not the graph, the thing measured.

#include <sx_copy.h>
#include <sx_fft_vcc.h>
#include <sx_head.h>
#include <sx_null_sink.h>
#include <sx_null_source.h>
#include <sx_throttle.h>
#include <sx_top_block.h>

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace {

const char* g_scheduler = "TPB";

// The chunk a block moves per call in a default float graph: half of a
// 16384-item buffer.
constexpr size_t chunk_floats = 8192;

// Offsets in bytes of the destination from the source modulo 4 KiB.
const int copy_offsets[] = {0, 16, 64, 512, 2048};

// A source of `src_bytes` and a destination of `dst_bytes` in one
// page-aligned block, the destination `offset` bytes past a page boundary
// when the source starts on one.
class offset_pair {
  public:
    offset_pair(size_t src_bytes, size_t dst_bytes, int offset)
        : d_block(static_cast<char*>(
                      std::aligned_alloc(4096, round_up(src_bytes) + round_up(dst_bytes + offset))),
                  &std::free)
    {
        std::memset(d_block.get(), 0, round_up(src_bytes) + round_up(dst_bytes + offset));
        d_src = d_block.get();
        d_dst = d_block.get() + round_up(src_bytes) + offset;
    }
    float* src() const { return reinterpret_cast<float*>(d_src); }
    float* dst() const { return reinterpret_cast<float*>(d_dst); }

  private:
    static size_t round_up(size_t n) { return (n + 4095) / 4096 * 4096; }
    std::unique_ptr<char, decltype(&std::free)> d_block;
    char* d_src;
    char* d_dst;
};

void BM_yardstick_memcpy(benchmark::State& state)
{
    const size_t bytes = chunk_floats * sizeof(float);
    offset_pair p(bytes, bytes, static_cast<int>(state.range(0)));
    std::fill(p.src(), p.src() + chunk_floats, 1.0f);
    for (auto _ : state) {
        std::memcpy(p.dst(), p.src(), bytes);
        benchmark::DoNotOptimize(p.dst());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * chunk_floats));
}

// The same chunk zeroed, as the null source does with its output.
void BM_yardstick_memset(benchmark::State& state)
{
    std::vector<float> b(chunk_floats);
    for (auto _ : state) {
        std::memset(b.data(), 0, chunk_floats * sizeof(float));
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * chunk_floats));
}

inline void pause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// memcpy of chunks that another thread has just written, through a ring of
// two chunks handed over by two atomic counters: what one hand-off between
// two cores costs at best, without any scheduler.
void BM_yardstick_memcpy_cross_core(benchmark::State& state)
{
    const long nchunks = 20000;
    const size_t bytes = chunk_floats * sizeof(float);
    offset_pair p(2 * bytes, 2 * bytes, static_cast<int>(state.range(0)));
    float* ring = p.src();
    float* out = p.dst();
    for (auto _ : state) {
        std::atomic<long> written{0}, copied{0};
        std::thread writer([&] {
            for (long i = 0; i < nchunks; i++) {
                while (i - copied.load(std::memory_order_acquire) >= 2)
                    pause();
                std::memset(ring + (i % 2) * chunk_floats, 0, bytes);
                written.store(i + 1, std::memory_order_release);
            }
        });
        for (long i = 0; i < nchunks; i++) {
            while (written.load(std::memory_order_acquire) <= i)
                pause();
            std::memcpy(out + (i % 2) * chunk_floats, ring + (i % 2) * chunk_floats, bytes);
            benchmark::ClobberMemory();
            copied.store(i + 1, std::memory_order_release);
        }
        writer.join();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * nchunks * chunk_floats));
}

void BM_yardstick_fftw_1024(benchmark::State& state)
{
    const int n = 1024;
    fftwf_complex* in = fftwf_alloc_complex(n);
    fftwf_complex* out = fftwf_alloc_complex(n);
    fftwf_plan p = fftwf_plan_dft_1d(n, in, out, FFTW_FORWARD, FFTW_MEASURE);
    std::memset(in, 0, sizeof(fftwf_complex) * n);
    for (auto _ : state) {
        fftwf_execute(p);
        benchmark::DoNotOptimize(out);
    }
    fftwf_destroy_plan(p);
    fftwf_free(in);
    fftwf_free(out);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

// null source -> ncopies x copy -> head(n) -> null sink.
void run_chain(int ncopies, uint64_t n, int max_noutput_items)
{
    auto tb = sx_make_top_block("throughput");
    sx_basic_block_sptr prev = sx_make_null_source(sizeof(float));
    for (int i = 0; i < ncopies; i++) {
        auto c = sx_make_copy(sizeof(float));
        tb->connect(prev, 0, c, 0);
        prev = c;
    }
    auto head = sx_make_head(sizeof(float), n);
    tb->connect(prev, 0, head, 0);
    tb->connect(head, 0, sx_make_null_sink(sizeof(float)), 0);
    tb->run(max_noutput_items);
}

void BM_head(benchmark::State& state)
{
    const uint64_t n = static_cast<uint64_t>(state.range(0));
    for (auto _ : state)
        run_chain(0, n, 100000);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
}

void BM_ten_copies(benchmark::State& state)
{
    const uint64_t n = static_cast<uint64_t>(state.range(0));
    for (auto _ : state)
        run_chain(10, n, 100000);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
}

// One item per call through one copy: items/s is work calls/s per block.
void BM_one_item_per_call(benchmark::State& state)
{
    const uint64_t n = static_cast<uint64_t>(state.range(0));
    for (auto _ : state)
        run_chain(1, n, 1);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * n));
}

// null source -> fft_vcc(1024) -> null sink for a fixed time; the vectors
// the FFT block wrote in that time, per second of the run.
void BM_fft_vcc_1024(benchmark::State& state)
{
    const int n = 1024;
    uint64_t vectors = 0;
    for (auto _ : state) {
        auto tb = sx_make_top_block("fft");
        auto src = sx_make_null_source(sizeof(sx_complex) * n);
        auto fft = sx_make_fft_vcc(n, true, std::vector<float>(), false, 1);
        tb->connect(src, 0, fft, 0);
        tb->connect(fft, 0, sx_make_null_sink(sizeof(sx_complex) * n), 0);
        tb->start();
        std::this_thread::sleep_for(std::chrono::milliseconds(state.range(0)));
        tb->stop();
        tb->wait();
        vectors += fft->nitems_written(0);
    }
    state.SetItemsProcessed(static_cast<int64_t>(vectors));
}

double cpu_seconds()
{
    rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_utime.tv_sec + ru.ru_stime.tv_sec +
           1e-6 * (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec);
}

// A graph whose source is held back by a throttle at 1 item/s: the share of
// one core the whole process uses meanwhile, as the "idle_cpu_share" counter.
void BM_idle_graph(benchmark::State& state)
{
    for (auto _ : state) {
        auto tb = sx_make_top_block("idle");
        auto src = sx_make_null_source(sizeof(float));
        auto thr = sx_make_throttle(sizeof(float), 1.0);
        auto c = sx_make_copy(sizeof(float));
        tb->connect(src, 0, thr, 0);
        tb->connect(thr, 0, c, 0);
        tb->connect(c, 0, sx_make_null_sink(sizeof(float)), 0);
        tb->start();
        std::this_thread::sleep_for(std::chrono::milliseconds(200)); // past the start-up
        const double c0 = cpu_seconds();
        const auto t0 = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const double used = cpu_seconds() - c0;
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        tb->stop();
        tb->wait();
        state.counters["idle_cpu_share"] = used / wall;
    }
}

// Collects items/s per run so that the summary can form ratios.
class ratio_reporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Iteration || r.error_occurred)
                continue;
            auto it = r.counters.find("items_per_second");
            if (it != r.counters.end()) {
                d_rates[r.run_name.function_name].push_back(it->second.value);
                d_by_arg[r.run_name.function_name][r.run_name.args].push_back(it->second.value);
            }
            auto idle = r.counters.find("idle_cpu_share");
            if (idle != r.counters.end())
                d_idle.push_back(idle->second.value);
        }
    }

    void summary() const
    {
        const double mem = best_offset("BM_yardstick_memcpy");
        const double fftw = median(rates("BM_yardstick_fftw_1024"));
        std::printf("\nscheduler %s; yardsticks: memcpy %.3g floats/s, fftwf_execute(1024) "
                    "%.3g vectors/s\n",
                    g_scheduler, mem, fftw);
        print_offsets("memcpy", "BM_yardstick_memcpy");
        print_offsets("cross-core memcpy", "BM_yardstick_memcpy_cross_core");
        const double mset = median(rates("BM_yardstick_memset"));
        const double cross = best_offset("BM_yardstick_memcpy_cross_core");
        if (mset > 0 && cross > 0)
            std::printf("  other yardsticks: memset %.3g floats/s, memcpy of another core's "
                        "chunks %.3g floats/s (%.2f x memcpy)\n",
                        mset, cross, mem > 0 ? cross / mem : 0.0);
        ratio("null -> head -> null / memcpy", rates("BM_head"), mem);
        if (mset > 0 && cross > 0) {
            // One thread that zeroes and copies every item (the single-threaded
            // chain) and a chain whose stages hand chunks between cores.
            const double one_thread = 1.0 / (1.0 / mset + 1.0 / mem);
            std::printf("  %-34s %.3f of memcpy (one thread: memset + memcpy per item)\n",
                        "head chain ceiling", one_thread / mem);
            ratio("null -> head -> null / cross-core", rates("BM_head"), cross);
        }
        ratio("ten copies / memcpy", rates("BM_ten_copies"), mem);
        ratio("fft_vcc(1024) / fftwf_execute", rates("BM_fft_vcc_1024"), fftw);
        const std::vector<double> calls = rates("BM_one_item_per_call");
        if (!calls.empty())
            std::printf("  %-34s median %.3g calls/s per block\n", "one item per call",
                        median(calls));
        if (!d_idle.empty())
            std::printf("  %-34s median %.4f of one core (max %.4f)\n", "blocked graph",
                        median(d_idle), *std::max_element(d_idle.begin(), d_idle.end()));
    }

  private:
    // The median rate of each offset's runs, the best of them: the
    // yardstick that no unlucky placement of source and destination slows.
    double best_offset(const std::string& name) const
    {
        double best = 0;
        auto it = d_by_arg.find(name);
        if (it != d_by_arg.end())
            for (const auto& [offset, v] : it->second)
                best = std::max(best, median(v));
        return best;
    }
    void print_offsets(const char* what, const std::string& name) const
    {
        auto it = d_by_arg.find(name);
        if (it == d_by_arg.end())
            return;
        std::printf("  %s floats/s by destination offset mod 4 KiB:", what);
        const char* sep = " ";
        for (int offset : copy_offsets) {
            auto v = it->second.find(std::to_string(offset));
            if (v != it->second.end()) {
                std::printf("%s%d B %.3g", sep, offset, median(v->second));
                sep = ", ";
            }
        }
        std::printf("\n");
    }
    std::vector<double> rates(const std::string& name) const
    {
        auto it = d_rates.find(name);
        return it == d_rates.end() ? std::vector<double>() : it->second;
    }
    static double median(std::vector<double> v)
    {
        if (v.empty())
            return 0;
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }
    static void ratio(const char* what, std::vector<double> v, double yard)
    {
        if (v.empty() || yard <= 0)
            return;
        std::sort(v.begin(), v.end());
        std::printf("  %-34s median %.3f (%.3f .. %.3f over %zu runs)\n", what, median(v) / yard,
                    v.front() / yard, v.back() / yard, v.size());
    }

    std::map<std::string, std::vector<double>> d_rates;
    std::map<std::string, std::map<std::string, std::vector<double>>> d_by_arg;
    std::vector<double> d_idle;
};

// One run per offset of copy_offsets.
void copy_offset_args(benchmark::internal::Benchmark* b)
{
    for (int offset : copy_offsets)
        b->Arg(offset);
}

} // namespace

BENCHMARK(BM_yardstick_memcpy)->Apply(copy_offset_args)->MinTime(0.3);
BENCHMARK(BM_yardstick_memset)->MinTime(0.3);
BENCHMARK(BM_yardstick_memcpy_cross_core)
    ->Apply(copy_offset_args)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_yardstick_fftw_1024)->MinTime(0.3);
BENCHMARK(BM_head)->Arg(1 << 26)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ten_copies)->Arg(1 << 24)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_one_item_per_call)->Arg(1 << 16)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_fft_vcc_1024)->Arg(300)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_idle_graph)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// The scheduler is chosen once per process by SX_SCHEDULER (default TPB);
// run the program once with each. Five interleaved repetitions by default.
int main(int argc, char** argv)
{
    if (const char* s = std::getenv("SX_SCHEDULER"))
        g_scheduler = s;
    std::vector<char*> args(argv, argv + argc);
    std::string reps = "--benchmark_repetitions=5";
    std::string shuffle = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, &shuffle[0]);
    args.insert(args.begin() + 1, &reps[0]);
    int n = static_cast<int>(args.size());
    benchmark::Initialize(&n, args.data());
    // Planning once here leaves FFTW's wisdom for 1024 points in the process,
    // so that the yardstick and every FFT block get the same plan, and no
    // run of the FFT block pays for measuring plans.
    sx_make_fft_vcc(1024, true, std::vector<float>(), false, 1);
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.summary();
    benchmark::Shutdown();
    return 0;
}
