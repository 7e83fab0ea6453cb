// Multiply-accumulates per second of every FIR kernel kind and
// implementation: filterN over 4096 outputs at 32, 128 and 512 taps.
// Items processed are taps times outputs, so items/s reads as MAC/s.

#include <sx_fir_util.h>

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

namespace {

// Registers one benchmark per kernel implementation at run time, because the list of
// implementations comes from the library's info getters. main() fills the registry through
// register_kind() before the runs start, and each run then builds its own kernel in run_filterN()
// from random taps. The draws share one fixed-seed generator, so the data a run gets depends on
// the runs before it.
const unsigned long noutputs = 4096;

std::mt19937 gen(1);
std::uniform_real_distribution<float> uniform(-1, 1);

void draw(float& v)
{
    v = uniform(gen);
}
void draw(sx_complex& v)
{
    // The compiler may evaluate the two draws in either order, so the parts can swap between
    // builds.
    v = sx_complex(uniform(gen), uniform(gen));
}
void draw(short& v)
{
    // Scaling by 32767 keeps the product within a short; the cast then drops the fraction.
    v = static_cast<short>(uniform(gen) * 32767);
}

template <class K>
void run_filterN(benchmark::State& state, typename sx_fir_info<K>::create_t create)
{
    typedef typename K::input_type X;
    typedef typename K::output_type Y;
    typedef typename K::tap_type Z;
    const unsigned int ntaps = static_cast<unsigned int>(state.range(0));
    std::vector<Z> taps(ntaps);
    // The last output needs a full window of taps: 4096 outputs at 32 taps read 4127 inputs.
    std::vector<X> input(noutputs + ntaps - 1);
    std::vector<Y> output(noutputs);
    for (Z& t : taps)
        draw(t);
    for (X& x : input)
        draw(x);
    K* kernel = create(taps);
    for (auto _ : state) {
        kernel->filterN(output.data(), input.data(), noutputs);
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * noutputs * ntaps);
    delete kernel;
}

template <class K> void register_kind(const char* kind, void (*list)(std::vector<sx_fir_info<K>>*))
{
    std::vector<sx_fir_info<K>> info;
    list(&info);
    for (const sx_fir_info<K>& impl : info) {
        const std::string name = std::string("fir_") + kind + "/" + impl.name;
        const typename sx_fir_info<K>::create_t create = impl.create;
        // create is captured by value, since info is gone when the benchmark runs.
        benchmark::RegisterBenchmark(name.c_str(),
                                     [create](benchmark::State& s) { run_filterN<K>(s, create); })
            ->Arg(32)
            ->Arg(128)
            ->Arg(512);
    }
}

} // namespace

int main(int argc, char** argv)
{
    register_kind<sx_fir_ccc>("ccc", sx_fir_util::get_sx_fir_ccc_info);
    register_kind<sx_fir_ccf>("ccf", sx_fir_util::get_sx_fir_ccf_info);
    register_kind<sx_fir_fcc>("fcc", sx_fir_util::get_sx_fir_fcc_info);
    register_kind<sx_fir_fff>("fff", sx_fir_util::get_sx_fir_fff_info);
    register_kind<sx_fir_fsf>("fsf", sx_fir_util::get_sx_fir_fsf_info);
    register_kind<sx_fir_scc>("scc", sx_fir_util::get_sx_fir_scc_info);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
