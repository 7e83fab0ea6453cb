// The Reed-Solomon codec against libfec's on the ATSC code RS(207,187):
// 187 data bytes behind 48 zeros in 255-byte blocks of RS(255,235), the
// same blocks for both. libfec exports functions of the same names, so it
// is loaded on its own (RTLD_LOCAL | RTLD_DEEPBIND) and called through
// dlsym; ours are linked. Items are packets.

#include <reed_solomon.h>

#include <benchmark/benchmark.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <set>
#include <vector>

namespace {

// A block is laid out as 48 zeros, 187 data bytes and 20 parity bytes, 255 in all; parity starts
// at NN - NROOTS = 235.
constexpr int NN = 255;
constexpr int NROOTS = 20;
constexpr int SHORTENING = 48;
constexpr int NBLOCKS = 256;

// The signatures must match libfec's C functions exactly, because the casts from dlsym are
// unchecked. Note that its init takes six ints where ours takes five.
struct codec_api {
    void* (*init)(int, int, int, int, int, int) = nullptr;
    void (*encode)(void*, unsigned char*, unsigned char*) = nullptr;
    int (*decode)(void*, unsigned char*, int*, int) = nullptr;
    void* handle = nullptr;
};

struct ours {
    // These parameters must equal the ones given to libfec below, or the two would work on
    // different codes.
    void* rs = init_rs_char(8, 0x11d, 0, 1, NROOTS);
    void encode(unsigned char* data, unsigned char* parity) { encode_rs_char(rs, data, parity); }
    int decode(unsigned char* block) { return decode_rs_char(rs, block, nullptr, 0); }
};

struct libfec {
    codec_api api;
    libfec()
    {
        // RTLD_LOCAL keeps libfec's symbols out of the global scope, and RTLD_DEEPBIND makes its
        // internal calls prefer its own functions to ours of the same name. RTLD_NOW makes
        // unresolved functions fail here and not in a timed loop.
        void* lib = dlopen("libfec.so.0", RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND);
        if (!lib) {
            std::fprintf(stderr, "cannot load libfec: %s\n", dlerror());
            std::exit(1);
        }
        api.init =
            reinterpret_cast<void* (*)(int, int, int, int, int, int)>(dlsym(lib, "init_rs_char"));
        api.encode = reinterpret_cast<void (*)(void*, unsigned char*, unsigned char*)>(
            dlsym(lib, "encode_rs_char"));
        api.decode = reinterpret_cast<int (*)(void*, unsigned char*, int*, int)>(
            dlsym(lib, "decode_rs_char"));
        // The last test catches a lookup that ended at our linked function; the benchmark would
        // then compare our codec with itself.
        if (!api.init || !api.encode || !api.decode ||
            reinterpret_cast<void*>(api.decode) == reinterpret_cast<void*>(&decode_rs_char)) {
            std::fprintf(stderr, "libfec's codec functions not found apart from ours\n");
            std::exit(1);
        }
        // The sixth argument, the padding, is 0 because the zeros are passed explicitly in full
        // 255-byte blocks.
        api.handle = api.init(8, 0x11d, 0, 1, NROOTS, 0);
    }
    void encode(unsigned char* data, unsigned char* parity)
    {
        api.encode(api.handle, data, parity);
    }
    int decode(unsigned char* block) { return api.decode(api.handle, block, nullptr, 0); }
};

template <typename Codec> Codec& codec()
{
    // Built on first use and shared by all benchmarks of that codec, so libfec is loaded only once
    // one of its benchmarks runs.
    static Codec c;
    return c;
}

// Code words, and copies of them with `errors` errors among the 207 bytes.
std::vector<unsigned char> blocks(int errors)
{
    // The fixed seed gives both codecs identical blocks for the same error count.
    std::mt19937 rng(207);
    std::vector<unsigned char> all(static_cast<size_t>(NN) * NBLOCKS, 0);
    for (int b = 0; b < NBLOCKS; b++) {
        unsigned char* p = &all[static_cast<size_t>(b) * NN];
        for (int i = SHORTENING; i < NN - NROOTS; i++)
            p[i] = static_cast<unsigned char>(rng());
        // Our encoder makes the parity for libfec's decoder too, so both must agree on the code.
        codec<ours>().encode(p, p + NN - NROOTS);
        std::set<int> used;
        // The set keeps positions distinct, as a second hit on a byte would leave fewer errors
        // than asked for. errors must not exceed 207, the number of positions, or the loop would
        // not end.
        while (static_cast<int>(used.size()) < errors) {
            int at = SHORTENING + static_cast<int>(rng() % (NN - SHORTENING));
            // The XOR value lies in 1 to 255, never 0, so the byte really changes.
            if (used.insert(at).second)
                p[at] ^= static_cast<unsigned char>(1 + rng() % 255);
        }
    }
    return all;
}

template <typename Codec> void BM_encode(benchmark::State& state)
{
    Codec& c = codec<Codec>();
    const auto data = blocks(0);
    unsigned char parity[NROOTS];
    int b = 0;
    for (auto _ : state) {
        c.encode(const_cast<unsigned char*>(&data[static_cast<size_t>(b) * NN]), parity);
        benchmark::DoNotOptimize(parity);
        b = (b + 1) % NBLOCKS;
    }
    state.SetItemsProcessed(state.iterations());
}

template <typename Codec> void BM_decode(benchmark::State& state)
{
    Codec& c = codec<Codec>();
    const int errors = static_cast<int>(state.range(0));
    const auto data = blocks(errors);
    unsigned char work[NN];
    int b = 0;
    for (auto _ : state) {
        // Decoding corrects the block in place, so each pass needs a fresh damaged copy. The copy
        // is timed for both codecs.
        std::memcpy(work, &data[static_cast<size_t>(b) * NN], NN);
        int r = c.decode(work);
        // A successful decode returns the number of corrected bytes, so each pass also checks the
        // result.
        if (r != errors) {
            state.SkipWithError("decoder result differs from the error count");
            break;
        }
        benchmark::DoNotOptimize(work);
        b = (b + 1) % NBLOCKS;
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK_TEMPLATE(BM_encode, ours);
BENCHMARK_TEMPLATE(BM_encode, libfec);
// Ten errors is the most that 20 parity bytes can correct (20 / 2); 0 times a clean block.
BENCHMARK_TEMPLATE(BM_decode, ours)->Arg(0)->Arg(10);
BENCHMARK_TEMPLATE(BM_decode, libfec)->Arg(0)->Arg(10);

} // namespace

BENCHMARK_MAIN();
