// The PortAudio blocks' hand-off between work and the stream callback, on
// 1024-frame stereo buffers, against memcpy of the same bytes. PortAudio is
// replaced by one fake device whose stream never calls back, so that only
// the blocks' own code is timed.

#include <audio_portaudio_sink.h>
#include <audio_portaudio_source.h>
#include <portaudio_calls.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int FRAMES = 1024;
constexpr int NCHAN = 2;

PaHostApiInfo host = {1, paALSA, "bench", 1, 0, 0};
PaDeviceInfo device = {2, "bench", 0, NCHAN, NCHAN, 0.01, 0.01, 0.1, 0.1, 48000};
int stream_token;

const sigmill::detail::portaudio_calls fake = {
    [] { return PaError(paNoError); },
    [] { return PaError(paNoError); },
    [] { return PaDeviceIndex(1); },
    [](PaDeviceIndex) { return static_cast<const PaDeviceInfo*>(&device); },
    [](PaHostApiIndex) { return static_cast<const PaHostApiInfo*>(&host); },
    [] { return PaDeviceIndex(0); },
    [] { return PaDeviceIndex(0); },
    [](PaStream** s, const PaStreamParameters*, const PaStreamParameters*, double, unsigned long,
       PaStreamFlags, PaStreamCallback*, void*) {
        *s = &stream_token;
        return PaError(paNoError);
    },
    [](PaStream*) { return PaError(paNoError); },
    [](PaStream*) { return PaError(paNoError); },
    [](PaStream*) { return PaError(paNoError); },
    [](PaStream*) { return PaError(1); },
};

// Makes the block with its construction lines out of the way.
template <typename Block> std::shared_ptr<Block> make_block(bool sink)
{
    sigmill::detail::set_portaudio_calls(&fake);
    FILE* saved = stderr;
    stderr = fopen("/dev/null", "w");
    auto b = std::make_shared<Block>(48000, "", true);
    if (sink)
        b->check_topology(NCHAN, 0);
    else
        b->check_topology(0, NCHAN);
    fclose(stderr);
    stderr = saved;
    return b;
}

// work interleaves 1024 stereo frames into the ring, the callback copies
// them out to the device buffer.
void BM_PortaudioSinkWorkAndCallback(benchmark::State& state)
{
    auto sink = make_block<audio_portaudio_sink>(true);
    std::vector<float> left(FRAMES, 0.25f), right(FRAMES, -0.25f), out(FRAMES * NCHAN);
    std::vector<const void*> in = {left.data(), right.data()};
    std::vector<void*> none;
    for (auto _ : state) {
        sink->work(FRAMES, in, none);
        audio_portaudio_sink::portaudio_sink_callback(nullptr, out.data(), FRAMES, nullptr, 0,
                                                      sink.get());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * FRAMES);
    state.SetBytesProcessed(state.iterations() * FRAMES * NCHAN * sizeof(float));
}
BENCHMARK(BM_PortaudioSinkWorkAndCallback);

// The callback copies a captured buffer into the ring, work de-interleaves it.
void BM_PortaudioSourceCallbackAndWork(benchmark::State& state)
{
    auto source = make_block<audio_portaudio_source>(false);
    std::vector<float> captured(FRAMES * NCHAN, 0.5f), left(FRAMES), right(FRAMES);
    std::vector<const void*> none;
    std::vector<void*> out = {left.data(), right.data()};
    for (auto _ : state) {
        audio_portaudio_source::portaudio_source_callback(captured.data(), nullptr, FRAMES, nullptr,
                                                          0, source.get());
        source->work(FRAMES, none, out);
        benchmark::DoNotOptimize(left.data());
    }
    state.SetItemsProcessed(state.iterations() * FRAMES);
    state.SetBytesProcessed(state.iterations() * FRAMES * NCHAN * sizeof(float));
}
BENCHMARK(BM_PortaudioSourceCallbackAndWork);

// The peer: the same bytes copied twice (into a ring and out of it).
void BM_MemcpyTwiceSameBytes(benchmark::State& state)
{
    std::vector<float> a(FRAMES * NCHAN, 0.25f), ring(FRAMES * NCHAN), b(FRAMES * NCHAN);
    for (auto _ : state) {
        std::memcpy(ring.data(), a.data(), a.size() * sizeof(float));
        benchmark::ClobberMemory();
        std::memcpy(b.data(), ring.data(), a.size() * sizeof(float));
        benchmark::DoNotOptimize(b.data());
    }
    state.SetItemsProcessed(state.iterations() * FRAMES);
    state.SetBytesProcessed(state.iterations() * FRAMES * NCHAN * sizeof(float));
}
BENCHMARK(BM_MemcpyTwiceSameBytes);

} // namespace

BENCHMARK_MAIN();
