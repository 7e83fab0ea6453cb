// Digital modulation against liquid-dsp in the same run: hard decisions
// through the constellations' virtual decision_maker against liquid's
// modem demodulators, the decoder in a running graph, and CRC-32 bytes/s
// with zlib's crc32 as a yardstick.

#include <digital_clock_recovery_mm_cc.h>
#include <digital_constellation.h>
#include <digital_constellation_decoder_cb.h>
#include <digital_costas_loop_cc.h>
#include <digital_cpmmod_bc.h>
#include <digital_crc32.h>
#include <digital_lms_dd_equalizer_cc.h>
#include <digital_ofdm_cyclic_prefixer.h>
#include <digital_ofdm_frame_acquisition.h>
#include <digital_ofdm_frame_sink.h>
#include <digital_ofdm_insert_preamble.h>
#include <digital_ofdm_mapper_bcv.h>
#include <digital_ofdm_sampler.h>

#include <sx_fft_vcc.h>
#include <sx_message.h>
#include <sx_vector_sink.h>

#include <sx_block_detail.h>
#include <sx_buffer.h>
#include <sx_buffer_reader.h>

#include <sx_null_sink.h>
#include <sx_top_block.h>
#include <sx_vector_source.h>

#include <benchmark/benchmark.h>

#include <complex>
#include <liquid/liquid.h>
#include <zlib.h>

#include <random>
#include <vector>

namespace {

// Inputs come from generators with fixed seeds, so a block and its liquid peer work on identical
// samples in every run. Small kernels are called directly in the timed loop, blocks with their own
// input and output rates go through block_runner, and whole chains run as graphs. Graphs are built
// inside the timed loop, so their inputs are made long enough to outweigh that cost. Results are
// summed, counted or passed to DoNotOptimize, which keeps the compiler from dropping the work.
const size_t nsamples = 4096;

// Gaussian in both parts and not centred on any constellation point, so the decisions fall in all
// regions of the plane.
std::vector<sx_complex> noisy_samples(size_t n)
{
    std::mt19937 gen(1);
    std::normal_distribution<float> g(0.f, 0.7f);
    std::vector<sx_complex> v(n);
    for (auto& x : v)
        x = sx_complex(g(gen), g(gen));
    return v;
}

// The levels -3, -1, 1 and 3 in both parts have a mean power of 10, and 0.3162278 is 1/sqrt(10),
// which brings it to 1. The imaginary part runs fastest: index 5 is (-1, -1) before scaling.
std::vector<sx_complex> qam16_points()
{
    std::vector<sx_complex> pts;
    for (float re : {-3.f, -1.f, 1.f, 3.f})
        for (float im : {-3.f, -1.f, 1.f, 3.f})
            pts.push_back(sx_complex(re, im) * 0.3162278f);
    return pts;
}

// The fixed seed gives the calcdist constellation and liquid's arbitrary modem the same 16 points.
std::vector<sx_complex> arbitrary16_points()
{
    std::mt19937 gen(7);
    std::normal_distribution<float> g(0.f, 1.f);
    std::vector<sx_complex> pts(16);
    for (auto& p : pts)
        p = sx_complex(g(gen), g(gen));
    return pts;
}

// The numbers are the benchmark arguments and must stay in step with the switch in
// BM_liquid_demodulate and with the ArgName strings.
digital_constellation_sptr make_kind(int kind)
{
    switch (kind) {
    case 0:
        return digital_make_constellation_qpsk();
    case 1:
        return digital_make_constellation_8psk();
    case 2:
        // 0.6324556 is twice 0.3162278, the distance between neighbouring levels of the scaled
        // grid, and it has to change along with that scale.
        return digital_make_constellation_rect(qam16_points(), {}, 4, 4, 4, 0.6324556f, 0.6324556f);
    default:
        return digital_make_constellation_calcdist(arbitrary16_points(), {}, 1, 1);
    }
}

void BM_decision_maker(benchmark::State& state)
{
    digital_constellation_sptr k = make_kind(int(state.range(0)));
    // Taken once, so that the loop pays for the virtual call but not for a shared pointer access
    // per sample.
    digital_constellation& c = *k;
    const std::vector<sx_complex> in = noisy_samples(nsamples);
    unsigned int sum = 0;
    for (auto _ : state) {
        // The sum makes every decision count for the result; being unsigned, it may wrap without
        // harm.
        for (size_t i = 0; i < nsamples; i++)
            sum += c.decision_maker(&in[i]);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(nsamples));
}
BENCHMARK(BM_decision_maker)->ArgName("qpsk0_8psk1_rect2_calcdist3")->DenseRange(0, 3);

void BM_liquid_demodulate(benchmark::State& state)
{
    modemcf q;
    std::vector<sx_complex> table = arbitrary16_points();
    switch (state.range(0)) {
    case 0:
        q = modemcf_create(LIQUID_MODEM_QPSK);
        break;
    case 1:
        q = modemcf_create(LIQUID_MODEM_PSK8);
        break;
    case 2:
        q = modemcf_create(LIQUID_MODEM_QAM16);
        break;
    default:
        // The table is the one make_kind uses for argument 3.
        q = modemcf_create_arbitrary(reinterpret_cast<liquid_float_complex*>(table.data()), 16);
        break;
    }
    const std::vector<sx_complex> in = noisy_samples(nsamples);
    unsigned int sum = 0, sym = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < nsamples; i++) {
            modemcf_demodulate(q, in[i], &sym);
            sum += sym;
        }
        benchmark::DoNotOptimize(sum);
    }
    modemcf_destroy(q);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(nsamples));
}
BENCHMARK(BM_liquid_demodulate)->ArgName("qpsk0_psk8_1_qam16_2_arb16_3")->DenseRange(0, 3);

// The decoder in a running graph: a vector source of one million samples
// through the decoder into a null sink.
void BM_decoder_graph(benchmark::State& state)
{
    const size_t n = 1 << 20;
    const std::vector<sx_complex> base = noisy_samples(nsamples);
    std::vector<sx_complex> in(n);
    // Repeats the 4096 samples 256 times, so filling the input needs few random numbers.
    for (size_t i = 0; i < n; i++)
        in[i] = base[i % nsamples];
    digital_constellation_sptr k = make_kind(int(state.range(0)));
    // The constellation is shared by all passes, but the graph and its blocks are new each time,
    // since a finished source has nothing left to send.
    for (auto _ : state) {
        auto tb = sx_make_top_block("decoder_bench");
        auto src = sx_make_vector_source_c(in, false, 1);
        auto dec = digital_make_constellation_decoder_cb(k);
        auto sink = sx_make_null_sink(sizeof(unsigned char));
        tb->connect(src, 0, dec, 0);
        tb->connect(dec, 0, sink, 0);
        tb->run();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(n));
}
BENCHMARK(BM_decoder_graph)
    ->ArgName("qpsk0_8psk1_rect2_calcdist3")
    ->DenseRange(0, 3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

std::vector<unsigned char> crc_payload()
{
    std::mt19937 gen(3);
    std::vector<unsigned char> v(1 << 16);
    for (auto& b : v)
        b = static_cast<unsigned char>(gen());
    return v;
}

// 65536 bytes per call make the set-up of a call negligible beside the work per byte.
void BM_digital_crc32(benchmark::State& state)
{
    const std::vector<unsigned char> v = crc_payload();
    for (auto _ : state)
        benchmark::DoNotOptimize(digital_crc32(v.data(), unsigned(v.size())));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(v.size()));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(v.size()));
}
BENCHMARK(BM_digital_crc32);

void BM_zlib_crc32(benchmark::State& state)
{
    const std::vector<unsigned char> v = crc_payload();
    // 0 is the value from which a zlib CRC starts.
    for (auto _ : state)
        benchmark::DoNotOptimize(crc32(0L, v.data(), uInt(v.size())));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(v.size()));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(v.size()));
}
BENCHMARK(BM_zlib_crc32);

// Runs one block's general_work over a fixed input in calls of `chunk`
// output items, through real buffers, the way the executor does.
class block_runner {
  public:
    // Gives the block a detail with one input and one output, so only blocks of that shape can be
    // run. The input reader is attached with history() - 1 items behind it, which lets the first
    // call see a full history. The reader on the output exists to free space and its data is never
    // looked at.
    block_runner(const sx_block_sptr& b, size_t in_size, size_t out_size, int capacity) : d_block(b)
    {
        b->set_detail(sx_make_block_detail(1, 1));
        d_up = sx_make_buffer(capacity, in_size, sx_block_sptr());
        b->detail()->set_input(0, sx_buffer_add_reader(d_up, int(b->history()) - 1, b));
        d_out = sx_make_buffer(capacity, out_size, b);
        b->detail()->set_output(0, d_out);
        d_down = sx_buffer_add_reader(d_out, 0, sx_block_sptr());
    }
    // The caller holds the block too, so the detail and its buffers are taken off it here and
    // don't live on in it.
    ~block_runner() { d_block->set_detail(sx_block_detail_sptr()); }
    // Room is not checked: the capacity must hold v plus whatever the last drain left over. T must
    // have the size given as in_size.
    template <typename T> void push(const std::vector<T>& v)
    {
        std::copy(v.begin(), v.end(), static_cast<T*>(d_up->write_pointer()));
        d_up->update_write_pointer(int(v.size()));
    }
    // Calls until the input runs dry; returns the items produced.
    long drain(int chunk)
    {
        long made = 0;
        sx_block_detail_sptr d = d_block->detail();
        for (;;) {
            std::vector<int> avail{d->input(0)->items_available()};
            std::vector<int> req(1);
            // Asks what a full chunk needs. Less input than that stays in the buffer for the next
            // push, so one drain may make a little more or less than its push would yield.
            d_block->forecast(chunk, req);
            if (avail[0] < req[0])
                break;
            std::vector<const void*> in{d->input(0)->read_pointer()};
            std::vector<void*> out{d_out->write_pointer()};
            int r = d_block->general_work(chunk, avail, in, out);
            // A call that neither produces nor consumes would repeat for ever with the same input.
            // One that only consumes has made progress and the loop goes on. The input reader is
            // moved by the block itself, never here.
            if (r <= 0 && d->input(0)->items_available() == avail[0])
                break;
            if (r > 0) {
                // Publishes the items and then releases them at once, so the output is empty
                // before each call and its capacity only has to hold one chunk.
                d->produce_each(r);
                d_down->update_read_pointer(r);
                made += r;
            }
        }
        return made;
    }

  private:
    sx_block_sptr d_block;
    sx_buffer_sptr d_up, d_out;
    sx_buffer_reader_sptr d_down;
};

// Unit QPSK points on the diagonals with slight noise and a phase that advances 0.001 rad per
// symbol, which gives the loops an offset to follow. Over 8192 symbols that is about 8.19 rad.
// When the input is repeated the phase jumps back, by about 0.34 rad once quarter turns are taken
// out.
std::vector<sx_complex> noisy_qpsk_symbols(size_t n)
{
    std::mt19937 gen(5);
    std::normal_distribution<float> g(0.f, 0.05f);
    std::vector<sx_complex> v(n);
    for (size_t i = 0; i < n; i++)
        v[i] = std::polar(1.0f, float(M_PI / 4 + M_PI / 2 * (gen() % 4)) + 0.001f * i) +
               sx_complex(g(gen), g(gen));
    return v;
}

// Costas loop of order 4 on one sample per symbol.
void BM_costas_loop_cc(benchmark::State& state)
{
    const size_t n = 8192;
    const std::vector<sx_complex> in = noisy_qpsk_symbols(n);
    auto b = digital_make_costas_loop_cc(0.02f, 4);
    // Holds two pushes of 8192, and each drain takes chunks of 4096.
    block_runner run(b, sizeof(sx_complex), sizeof(sx_complex), 16384);
    for (auto _ : state) {
        run.push(in);
        benchmark::DoNotOptimize(run.drain(4096));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(n));
}
BENCHMARK(BM_costas_loop_cc);

// The same loop on liquid's oscillator: mix down, the order-4 detector,
// pll_step and step per sample.
void BM_liquid_nco_costas(benchmark::State& state)
{
    const size_t n = 8192;
    const std::vector<sx_complex> in = noisy_qpsk_symbols(n);
    nco_crcf q = nco_crcf_create(LIQUID_VCO);
    // The same 0.02 as the block above is given.
    nco_crcf_pll_set_bandwidth(q, 0.02f);
    std::vector<sx_complex> out(n);
    for (auto _ : state) {
        for (size_t i = 0; i < n; i++) {
            sx_complex y;
            nco_crcf_mix_down(q, in[i], &y);
            // Zero on the diagonals and the same in all four quadrants, so the data drops out. For
            // y = (0.8, 0.6) it is 0.6 - 0.8 = -0.2: the point lies short of 45 degrees.
            const float e =
                (y.real() > 0 ? 1.0f : -1.0f) * y.imag() - (y.imag() > 0 ? 1.0f : -1.0f) * y.real();
            // The correction is applied before the oscillator advances, so the next sample is
            // already mixed with it.
            nco_crcf_pll_step(q, e);
            nco_crcf_step(q);
            out[i] = y;
        }
        benchmark::DoNotOptimize(out.data());
    }
    nco_crcf_destroy(q);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(n));
}
BENCHMARK(BM_liquid_nco_costas);

std::vector<sx_complex> oversampled_qpsk(size_t nsamples)
{
    // Four samples per symbol, symbols held: enough structure for the loops.
    std::mt19937 gen(6);
    std::vector<sx_complex> v(nsamples);
    sx_complex s;
    for (size_t i = 0; i < nsamples; i++) {
        // True for i = 0, so s is set before its first use. 16384 samples hold 4096 symbols.
        if (i % 4 == 0)
            s = std::polar(1.0f, float(M_PI / 4 + M_PI / 2 * (gen() % 4)));
        v[i] = s;
    }
    return v;
}

// Mueller-Muller clock recovery at omega 4, input samples per second.
void BM_clock_recovery_mm_cc(benchmark::State& state)
{
    const size_t n = 16384;
    const std::vector<sx_complex> in = oversampled_qpsk(n);
    auto b = digital_make_clock_recovery_mm_cc(4, 0.25f * 0.01f * 0.01f, 0.5f, 0.01f, 0.005f);
    // Four times one push, because a drain stops with input left over when it can't fill another
    // 1024 outputs, at about four samples each.
    block_runner run(b, sizeof(sx_complex), sizeof(sx_complex), 65536);
    for (auto _ : state) {
        run.push(in);
        benchmark::DoNotOptimize(run.drain(1024));
    }
    // Counts input samples, as the liquid benchmark below does; the outputs are about a quarter of
    // that.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(n));
}
BENCHMARK(BM_clock_recovery_mm_cc);

void BM_liquid_symsync_crcf(benchmark::State& state)
{
    const size_t n = 16384;
    std::vector<sx_complex> in = oversampled_qpsk(n);
    // Root-raised-cosine filter at 4 samples per symbol, a delay of 3 symbols, excess bandwidth
    // 0.35 and a bank of 32 filters.
    symsync_crcf q = symsync_crcf_create_rnyquist(LIQUID_FIRFILT_RRC, 4, 3, 0.35f, 32);
    std::vector<sx_complex> out(n);
    for (auto _ : state) {
        unsigned int ny = 0;
        symsync_crcf_execute(q, reinterpret_cast<liquid_float_complex*>(in.data()), unsigned(n),
                             reinterpret_cast<liquid_float_complex*>(out.data()), &ny);
        benchmark::DoNotOptimize(ny);
    }
    symsync_crcf_destroy(q);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(n));
}
BENCHMARK(BM_liquid_symsync_crcf);

// Decision-directed LMS at one sample per symbol, outputs per second.
void BM_lms_dd_equalizer_cc(benchmark::State& state)
{
    const int ntaps = int(state.range(0));
    const size_t n = 8192;
    const std::vector<sx_complex> in = noisy_qpsk_symbols(n);
    auto b = digital_make_lms_dd_equalizer_cc(ntaps, 0.001f, 1, digital_make_constellation_qpsk());
    block_runner run(b, sizeof(sx_complex), sizeof(sx_complex), 16384);
    long made = 0;
    for (auto _ : state) {
        run.push(in);
        made += run.drain(4096);
    }
    // Counts what really came out, since the number of outputs need not equal the number of
    // samples pushed.
    state.SetItemsProcessed(made);
}
BENCHMARK(BM_lms_dd_equalizer_cc)->Arg(11)->Arg(64);

// liquid marks its LMS equaliser object deprecated; it is still the peer
// that the equaliser is measured against.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
void BM_liquid_eqlms_cccf(benchmark::State& state)
{
    const unsigned ntaps = unsigned(state.range(0));
    const size_t n = 8192;
    const std::vector<sx_complex> in = noisy_qpsk_symbols(n);
    eqlms_cccf q = eqlms_cccf_create(nullptr, ntaps);
    // The same 0.001 as for the block.
    eqlms_cccf_set_bw(q, 0.001f);
    modemcf dem = modemcf_create(LIQUID_MODEM_QPSK);
    std::vector<sx_complex> out(n);
    for (auto _ : state) {
        for (size_t i = 0; i < n; i++) {
            sx_complex y;
            eqlms_cccf_push(q, in[i]);
            eqlms_cccf_execute(q, &y);
            unsigned int sym;
            sx_complex d;
            modemcf_demodulate(dem, y, &sym);
            // Gives the constellation point nearest to y as chosen by the demodulate call just
            // before, so the two can't be swapped.
            modemcf_get_demodulator_sample(dem, &d);
            // Adapts on the difference between the decision and the output. It must come before
            // the next push, while the filter still holds the samples that made y.
            eqlms_cccf_step(q, d, y);
            out[i] = y;
        }
        benchmark::DoNotOptimize(out.data());
    }
    modemcf_destroy(dem);
    eqlms_cccf_destroy(q);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(n));
}
#pragma GCC diagnostic pop
BENCHMARK(BM_liquid_eqlms_cccf)->Arg(11)->Arg(64);

// ---------------------------------------------------------------- OFDM

const unsigned OFDM_OCC = 200, OFDM_FFT = 512, OFDM_CP = 128;

// Not scaled: each point has magnitude sqrt(2). The order fixes which two-bit value each point
// stands for, 0 for (1, 1) up to 3 for (1, -1).
std::vector<sx_complex> qpsk_points()
{
    return {sx_complex(1, 1), sx_complex(-1, 1), sx_complex(-1, -1), sx_complex(1, -1)};
}

// The frame sink per OFDM symbol: frames of a maximal packet (4095 bytes,
// 83 data symbols) of QPSK on 200 carriers, each after its flagged symbol.
void BM_ofdm_frame_sink(benchmark::State& state)
{
    sx_msg_queue_sptr q = sx_make_msg_queue(0);
    auto sink =
        digital_make_ofdm_frame_sink(qpsk_points(), {0, 1, 2, 3}, q, OFDM_OCC, 0.25f, 0.015f);
    // Positions of the data carriers within one symbol. Carriers outside the map stay zero in the
    // symbols built below.
    const std::vector<int>& map = sink->subcarrier_map();
    std::mt19937 gen(4);
    // The flagged symbol and the 83 data symbols after it.
    const int nsym = 84;
    std::vector<std::vector<sx_complex>> syms(nsym, std::vector<sx_complex>(OFDM_OCC));
    for (auto& s : syms)
        for (int p : map)
            s[size_t(p)] = qpsk_points()[gen() % 4];
    // The header words: length 4095, offset 0, in the first 4 bytes.
    const unsigned char header[4] = {0x0F, 0xFF, 0x0F, 0xFF};
    // Sixteen carriers with two bits each hold the four bytes, lowest bits first. 0x0F gives the
    // values 3, 3, 0, 0. They go into syms[1], the first symbol after the flagged one.
    for (int b = 0; b < 16; b++) {
        const unsigned v = (header[b / 4] >> (2 * (b % 4))) & 3;
        syms[1][size_t(map[size_t(b)])] = qpsk_points()[v];
    }
    std::vector<sx_complex> out(OFDM_OCC);
    long n = 0;
    for (auto _ : state) {
        for (int k = 0; k < nsym; k++) {
            // Only the first symbol of each pass is flagged, which starts a new frame every time
            // round.
            const unsigned char flag = k == 0;
            std::vector<const void*> in{syms[size_t(k)].data(), &flag};
            std::vector<void*> o{out.data()};
            sink->work(1, in, o);
        }
        n += nsym;
        // Empties the queue, so that packets don't pile up from pass to pass.
        while (q->delete_head_nowait())
            ;
    }
    state.SetItemsProcessed(n);
}
BENCHMARK(BM_ofdm_frame_sink);

// Callback for liquid's synchroniser, which passes back the counter given at creation. Returning 0
// lets it carry on; another value would reset it and lose the lock.
int count_symbols(liquid_float_complex*, unsigned char*, unsigned int, void* user)
{
    ++*static_cast<long*>(user);
    return 0;
}

// liquid's OFDM frame synchroniser per data symbol, after it has locked on
// a preamble.
void BM_liquid_ofdmframesync(benchmark::State& state)
{
    const unsigned M = OFDM_FFT, cp = OFDM_CP, len = M + cp;
    ofdmframegen fg = ofdmframegen_create(M, cp, 0, nullptr);
    long symbols = 0;
    ofdmframesync fs = ofdmframesync_create(M, cp, 0, nullptr, count_symbols, &symbols);
    // Room for the three preamble parts, each 512 + 128 = 640 samples long.
    std::vector<sx_complex> pre(3 * len);
    auto lc = [](sx_complex* p) { return reinterpret_cast<liquid_float_complex*>(p); };
    ofdmframegen_write_S0a(fg, lc(&pre[0]));
    ofdmframegen_write_S0b(fg, lc(&pre[len]));
    ofdmframegen_write_S1(fg, lc(&pre[2 * len]));
    const int nsym = 84;
    std::vector<sx_complex> data(size_t(nsym) * len), X(M);
    std::mt19937 gen(4);
    for (int k = 0; k < nsym; k++) {
        for (auto& v : X)
            v = qpsk_points()[gen() % 4] * 0.7071f;
        ofdmframegen_writesymbol(fg, lc(X.data()), lc(&data[size_t(k) * len]));
    }
    // The preamble has to come first, for the synchroniser to lock on. The data then follows
    // without a gap, and each timed pass continues with 84 whole symbols, or 53760 samples, so the
    // symbol timing still fits when the data repeats.
    ofdmframesync_execute(fs, lc(pre.data()), unsigned(pre.size()));
    ofdmframesync_execute(fs, lc(data.data()), unsigned(data.size()));
    const long locked = symbols;
    symbols = 0;
    for (auto _ : state)
        ofdmframesync_execute(fs, lc(data.data()), unsigned(data.size()));
    state.SetItemsProcessed(int64_t(state.iterations()) * nsym);
    // Shows whether the lock held: about 84 symbols for each pass, the untimed one included. A
    // much lower count means that the time went into something other than receiving symbols.
    state.counters["symbols_seen"] = double(symbols + locked);
    ofdmframesync_destroy(fs);
    ofdmframegen_destroy(fg);
}
BENCHMARK(BM_liquid_ofdmframesync);

// The receive chain in a running graph: sampler, FFT, acquisition and frame
// sink over frames the transmit chain made; OFDM symbols per second.
void BM_ofdm_receive_graph(benchmark::State& state)
{
    std::vector<sx_complex> known(OFDM_OCC), known512(OFDM_FFT, sx_complex(0, 0));
    std::mt19937 gen(9);
    for (unsigned i = 0; i < OFDM_OCC; i++) {
        known[i] = sx_complex(gen() % 2 ? 1.f : -1.f, 0);
        // Centres the 200 carriers among the 512 bins: (512 - 200) / 2 = 156, so they fill bins
        // 156 to 355.
        known512[156 + i] = known[i];
    }
    auto tx = sx_make_top_block("tx");
    auto mapper = digital_make_ofdm_mapper_bcv(qpsk_points(), 0, OFDM_OCC, OFDM_FFT);
    auto pre = digital_make_ofdm_insert_preamble(int(OFDM_FFT), {known512});
    auto ifft = sx_make_fft_vcc(int(OFDM_FFT), false, {}, true, 1);
    auto cp = digital_make_ofdm_cyclic_prefixer(OFDM_FFT, OFDM_FFT + OFDM_CP);
    auto samples = sx_make_vector_sink_c(1);
    auto flags = sx_make_vector_sink_b(1);
    tx->connect(mapper, 0, pre, 0);
    tx->connect(mapper, 1, pre, 1);
    tx->connect(pre, 0, ifft, 0);
    tx->connect(pre, 1, flags, 0);
    tx->connect(ifft, 0, cp, 0);
    tx->connect(cp, 0, samples, 0);
    for (int k = 0; k < 20; k++) {
        // All 20 messages are queued before the graph runs. The last one has type 1 where the
        // others have 0.
        sx_message_sptr m = sx_make_message(k == 19 ? 1 : 0, 0, 0, 1504);
        // The length word 0x05DC, which is 1500, is written twice ahead of the payload, making
        // 1504 bytes.
        m->payload()[0] = m->payload()[2] = 0x05;
        m->payload()[1] = m->payload()[3] = 0xDC; // 1500 bytes
        for (int b = 4; b < 1504; b++)
            m->payload()[b] = static_cast<unsigned char>(gen());
        mapper->message_queue()->insert_tail(m);
    }
    tx->run();
    const unsigned spacing = OFDM_FFT + OFDM_CP;
    std::vector<sx_complex> x = samples->data();
    // Adds 2560 zero samples, so a block that needs input beyond the symbol in hand still finds it
    // at the end.
    x.resize(x.size() + 4 * spacing, sx_complex(0, 0));
    std::vector<unsigned char> marks(x.size(), 0);
    std::vector<unsigned char> f = flags->data();
    // Turns one flag per symbol into one mark per sample, set on the symbol's last sample. A flag
    // on symbol 2 marks sample 2 * 640 + 639 = 1919.
    for (size_t s = 0; s < f.size(); s++)
        if (f[s])
            marks[s * spacing + spacing - 1] = 1;
    long packets = 0;
    for (auto _ : state) {
        // A new queue each pass, so the count after the run covers that run alone.
        sx_msg_queue_sptr q = sx_make_msg_queue(0);
        auto rx = sx_make_top_block("rx");
        auto src = sx_make_vector_source_c(x, false, 1);
        auto msrc = sx_make_vector_source_b(marks, false, 1);
        auto sampler = digital_make_ofdm_sampler(OFDM_FFT, spacing, 100);
        auto fft = sx_make_fft_vcc(int(OFDM_FFT), true, {}, true, 1);
        auto acq = digital_make_ofdm_frame_acquisition(OFDM_OCC, OFDM_FFT, OFDM_CP, known, 8);
        auto sink =
            digital_make_ofdm_frame_sink(qpsk_points(), {0, 1, 2, 3}, q, OFDM_OCC, 0.25f, 0.015f);
        rx->connect(src, 0, sampler, 0);
        rx->connect(msrc, 0, sampler, 1);
        rx->connect(sampler, 0, fft, 0);
        rx->connect(fft, 0, acq, 0);
        // The frame flags travel beside the samples, from the sampler through acquisition to the
        // frame sink.
        rx->connect(sampler, 1, acq, 1);
        rx->connect(acq, 0, sink, 0);
        rx->connect(acq, 1, sink, 1);
        rx->connect(sink, 0, sx_make_null_sink(OFDM_OCC * sizeof(sx_complex)), 0);
        rx->run();
        packets += q->count();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(f.size()));
    // To be held against the 20 messages queued; a rate measured while packets are being lost is
    // not the rate of full reception.
    state.counters["packets_per_run"] = double(packets) / double(state.iterations());
}
BENCHMARK(BM_ofdm_receive_graph)->Unit(benchmark::kMillisecond)->UseRealTime();

// GMSK at 4 samples per symbol (BT 0.3, L 4) in a graph; output samples/s.
void BM_gmskmod_bc(benchmark::State& state)
{
    std::mt19937 gen(12);
    std::vector<unsigned char> bytes(1 << 17);
    for (auto& b : bytes)
        b = gen() % 2 ? 1 : 0xFF;
    for (auto _ : state) {
        auto tb = sx_make_top_block("gmsk");
        auto src = sx_make_vector_source_b(bytes, false, 1);
        auto mod = digital_make_gmskmod_bc(4, 0.3, 4);
        tb->connect(src, 0, mod, 0);
        tb->connect(mod, 0, sx_make_null_sink(sizeof(sx_complex)), 0);
        tb->run();
    }
    // 131072 input symbols give 524288 samples per pass.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(bytes.size()) * 4);
}
BENCHMARK(BM_gmskmod_bc)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
