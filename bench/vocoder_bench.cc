// Speech codecs against their peers on the same speech (espeak-ng, brought
// to 8 kHz by sox, or a synthetic vowel-like signal when they are missing):
// the G.721 coder against libavcodec's G.726 at 32 kbit/s, the CVSD blocks
// against liquid-dsp's cvsd_encode8/decode8, and the GSM and codec2 blocks in
// a graph against the bare library calls on the same frames. Items are
// samples.

#include "g72x.h"

#include <sx_null_sink.h>
#include <sx_top_block.h>
#include <sx_vector_source.h>
#include <vocoder_codec2_decode_ps.h>
#include <vocoder_codec2_encode_sp.h>
#include <vocoder_cvsd_decode_bs.h>
#include <vocoder_cvsd_encode_sb.h>
#include <vocoder_gsm_fr_decode_ps.h>
#include <vocoder_gsm_fr_encode_sp.h>

#include <benchmark/benchmark.h>
#include <codec2/codec2.h>
#include <gsm.h>
#include <liquid/liquid.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Makes the speech by running espeak-ng and sox through the shell and reading back sox's raw file.
// Whatever happens there, the result is at least 16000 samples long and a whole number of
// 160-sample frames, so callers can divide by 160 or by 8 without a remainder.
std::vector<short> load_speech()
{
    // The process id keeps two runs at the same time from overwriting each other's files.
    std::string base = "/tmp/sigmill-vocoder-bench-" + std::to_string(getpid());
    // The && makes sox run only after espeak-ng succeeds, so a zero status below means that both
    // did their work.
    std::string cmd = "espeak-ng -w " + base +
                      ".wav 'The quick brown fox jumps over the lazy "
                      "dog, sigmill speech benchmark, one two three four five six seven.' "
                      "2>/dev/null && sox " +
                      base + ".wav -r 8000 -c 1 -b 16 -e signed -t raw " + base + ".raw";
    std::vector<short> s;
    if (std::system(cmd.c_str()) == 0) {
        std::ifstream in(base + ".raw", std::ios::binary);
        std::vector<char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Two bytes make one sample; an odd byte at the end is dropped by the division, and the
        // copy takes only the bytes that fill whole samples.
        s.resize(b.size() / 2);
        std::copy(b.begin(), b.begin() + s.size() * 2, reinterpret_cast<char*>(s.data()));
    }
    // Both files are removed whether or not the command worked; removing one that was never
    // written just fails, and the result is ignored.
    std::remove((base + ".wav").c_str());
    std::remove((base + ".raw").c_str());
    // Fewer than 16000 samples, two seconds at 8 kHz, covers a failed command as well as a
    // truncated file. The signal then becomes 48000 samples, every one overwritten by the loop,
    // which is 6 seconds or 300 frames.
    if (s.size() < 16000) {
        s.resize(48000);
        for (size_t i = 0; i < s.size(); i++)
            s[i] = static_cast<short>(6000 * std::sin(0.09 * i) * std::sin(0.0021 * i) +
                                      2000 * std::sin(0.41 * i));
    }
    // Divides before multiplying to round down to whole frames: 16100 samples become 100 * 160 =
    // 16000.
    s.resize(s.size() / 160 * 160);
    return s;
}

// The static is filled on the first call and shared from then on, so the shell command runs once
// per process even though the library may enter each benchmark several times. Callers fetch it
// before their timed loop, which keeps the loading out of the figures.
const std::vector<short>& speech()
{
    static const std::vector<short> s = load_speech();
    return s;
}

// Long enough that the graph's start and stop are a small part of a run.
std::vector<short> long_speech()
{
    std::vector<short> s;
    // Whole copies are appended until the length reaches 800000: with the 48000-sample signal that
    // is 17 copies, 816000 samples. The loop ends because speech() is never empty.
    while (s.size() < 800000)
        s.insert(s.end(), speech().begin(), speech().end());
    s.resize(s.size() / 160 * 160);
    return s;
}

// The predictor state is set up anew in each iteration, so every pass codes the same samples from
// the same start and does the same work.
void BM_g721_encoder(benchmark::State& state)
{
    const std::vector<short>& s = speech();
    std::vector<unsigned char> codes(s.size());
    for (auto _ : state) {
        g72x_state st;
        g72x_init_state(&st);
        for (size_t i = 0; i < s.size(); i++)
            codes[i] = static_cast<unsigned char>(g721_encoder(s[i], AUDIO_ENCODING_LINEAR, &st));
        benchmark::DoNotOptimize(codes.data());
    }
    state.SetItemsProcessed(state.iterations() * s.size());
}

// The codes are made once, before timing starts. The state is reset before the encoding and again
// before every decoding pass, because the decoder follows the encoder only if both start from the
// same state.
void BM_g721_decoder(benchmark::State& state)
{
    const std::vector<short>& s = speech();
    std::vector<int> codes(s.size());
    g72x_state st;
    g72x_init_state(&st);
    for (size_t i = 0; i < s.size(); i++)
        codes[i] = g721_encoder(s[i], AUDIO_ENCODING_LINEAR, &st);
    std::vector<short> out(s.size());
    for (auto _ : state) {
        g72x_init_state(&st);
        for (size_t i = 0; i < s.size(); i++)
            out[i] = static_cast<short>(g721_decoder(codes[i], AUDIO_ENCODING_LINEAR, &st));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * s.size());
}

// Opens a mono G.726 coder or decoder and hands the context to the caller, who must free it.
// Returns null when the codec cannot be opened, for example because libavcodec was built without
// it; the context is already freed then.
AVCodecContext* open_g726(bool encoder)
{
    const AVCodec* codec = encoder ? avcodec_find_encoder(AV_CODEC_ID_ADPCM_G726)
                                   : avcodec_find_decoder(AV_CODEC_ID_ADPCM_G726);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->sample_rate = 8000;
    av_channel_layout_default(&ctx->ch_layout, 1);
    ctx->sample_fmt = AV_SAMPLE_FMT_S16;
    // 32000 bit/s over 8000 samples per second gives 4 bits a sample, the same size as the next
    // line sets; change the two together.
    ctx->bit_rate = 32000;
    ctx->bits_per_coded_sample = 4;
    if (avcodec_open2(ctx, codec, nullptr) < 0) {
        avcodec_free_context(&ctx);
        return nullptr;
    }
    return ctx;
}

// Encodes the speech in frames of 160 samples; returns the packets' bytes.
std::vector<uint8_t> av_encode(AVCodecContext* ctx, const std::vector<short>& s)
{
    std::vector<uint8_t> out;
    AVFrame* frame = av_frame_alloc();
    AVPacket* pkt = av_packet_alloc();
    // An encoder that asks for no particular frame size reports 0, and 160 samples are used then.
    const int n = ctx->frame_size > 0 ? ctx->frame_size : 160;
    // Only full frames are sent, so a remainder shorter than n would be left out; with n = 160
    // there is none, as speech() holds whole frames.
    for (size_t at = 0; at + n <= s.size(); at += n) {
        // av_frame_unref at the end of the loop resets these fields along with the buffer, so they
        // have to be set again for each frame before av_frame_get_buffer can size the new one.
        frame->nb_samples = n;
        frame->format = AV_SAMPLE_FMT_S16;
        av_channel_layout_copy(&frame->ch_layout, &ctx->ch_layout);
        av_frame_get_buffer(frame, 0);
        std::copy(s.begin() + at, s.begin() + at + n, reinterpret_cast<short*>(frame->data[0]));
        avcodec_send_frame(ctx, frame);
        // Takes out every packet that is ready before the next frame goes in. The payload is
        // copied first, since the unref gives up the packet's data.
        while (avcodec_receive_packet(ctx, pkt) == 0) {
            out.insert(out.end(), pkt->data, pkt->data + pkt->size);
            av_packet_unref(pkt);
        }
        av_frame_unref(frame);
    }
    av_packet_free(&pkt);
    av_frame_free(&frame);
    return out;
}

// Opening and freeing the context happen with the clock paused, but the frame, the packet and the
// growing output vector inside av_encode are part of the measured time.
void BM_libavcodec_g726_encoder(benchmark::State& state)
{
    const std::vector<short>& s = speech();
    for (auto _ : state) {
        state.PauseTiming();
        AVCodecContext* ctx = open_g726(true);
        state.ResumeTiming();
        // There is no context to free on this path, so the early return leaves nothing behind.
        if (!ctx) {
            state.SkipWithError("libavcodec has no G.726 encoder");
            return;
        }
        benchmark::DoNotOptimize(av_encode(ctx, s).data());
        state.PauseTiming();
        avcodec_free_context(&ctx);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * s.size());
}

// The input is encoded once by av_encode before the loop, and each iteration decodes it with a
// newly opened context, so that no decoder state carries over from the pass before.
void BM_libavcodec_g726_decoder(benchmark::State& state)
{
    const std::vector<short>& s = speech();
    AVCodecContext* enc = open_g726(true);
    if (!enc) {
        state.SkipWithError("libavcodec has no G.726 encoder");
        return;
    }
    std::vector<uint8_t> bytes = av_encode(enc, s);
    avcodec_free_context(&enc);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    // Counts the samples the decoder really returns. It starts from zero in each iteration, so
    // after the loop it holds the count of a single pass, which is then multiplied by the
    // iterations.
    size_t nsamples = 0;
    for (auto _ : state) {
        state.PauseTiming();
        AVCodecContext* ctx = open_g726(false);
        state.ResumeTiming();
        nsamples = 0;
        for (size_t at = 0; at < bytes.size(); at += 80) { // 160 samples a packet
            // At 4 bits a sample, 80 bytes carry 160 samples; the minimum keeps a shorter last
            // packet from reading past the end of bytes.
            av_new_packet(pkt, static_cast<int>(std::min<size_t>(80, bytes.size() - at)));
            std::copy(bytes.begin() + at, bytes.begin() + at + pkt->size, pkt->data);
            avcodec_send_packet(ctx, pkt);
            av_packet_unref(pkt);
            while (avcodec_receive_frame(ctx, frame) == 0) {
                nsamples += frame->nb_samples;
                benchmark::DoNotOptimize(frame->data[0]);
                av_frame_unref(frame);
            }
        }
        state.PauseTiming();
        avcodec_free_context(&ctx);
        state.ResumeTiming();
    }
    av_frame_free(&frame);
    av_packet_free(&pkt);
    state.SetItemsProcessed(state.iterations() * nsamples);
}

// Runs source -> block -> null sink over the items once per iteration.
template <typename T>
void run_graph(benchmark::State& state, const std::vector<T>& in, int vlen, sx_block_sptr block,
               size_t out_item)
{
    // The graph is built, run and torn down inside the caller's timed loop. Callers pass a newly
    // made block each time, so no codec state passes from one iteration to the next.
    sx_top_block_sptr tb = sx_make_top_block("bench");
    // vlen is the number of elements in one stream item: 1 for plain samples, a full frame's bytes
    // for the GSM and codec2 decoders. out_item is the size in bytes of what the block puts out,
    // and the null sink must be made with that same size.
    tb->connect(sx_make_vector_source<T>(in, false, vlen), 0, block, 0);
    tb->connect(block, 0, sx_make_null_sink(out_item), 0);
    tb->run();
    (void)state;
}

// Shared by both makers below, which also repeat the same remaining arguments; keep the two calls
// in step so that coder and decoder are measured in the same configuration.
const short cvsd_params[] = {10, 4096};

sx_block_sptr cvsd_encoder()
{
    return vocoder_make_cvsd_encode_sb(cvsd_params[0], cvsd_params[1], 0.9, 0.98, 100, 4, 32000,
                                       -32000);
}

sx_block_sptr cvsd_decoder()
{
    return vocoder_make_cvsd_decode_bs(cvsd_params[0], cvsd_params[1], 0.9, 0.98, 100, 4, 32000,
                                       -32000);
}

// Eight samples go into each output byte, hence the output item of 1 byte, but the rate is counted
// in input samples so that it compares with the liquid-dsp figure.
void BM_cvsd_encode_sb(benchmark::State& state)
{
    std::vector<short> s = long_speech();
    for (auto _ : state)
        run_graph<short>(state, s, 1, cvsd_encoder(), 1);
    state.SetItemsProcessed(state.iterations() * s.size());
}

// The input is not coded speech but bytes mixed from the sample and its index, cut to the low 8
// bits: a sample of 2 at index 3 gives 265, stored as 9. Each byte decodes to eight samples, so
// s.size() is the number of samples put out.
void BM_cvsd_decode_bs(benchmark::State& state)
{
    std::vector<short> s = long_speech();
    std::vector<unsigned char> bytes(s.size() / 8);
    for (size_t i = 0; i < bytes.size(); i++)
        bytes[i] = static_cast<unsigned char>(s[i] * 131 + i);
    for (auto _ : state)
        run_graph<unsigned char>(state, bytes, 1, cvsd_decoder(), sizeof(short));
    state.SetItemsProcessed(state.iterations() * s.size());
}

void BM_liquid_cvsd_encode8(benchmark::State& state)
{
    std::vector<short> s = long_speech();
    std::vector<float> f(s.begin(), s.end());
    // Scales 16-bit samples to the range -1 to just under 1, so 16384 becomes 0.5. This is done
    // before the loop and does not count as coding time.
    for (float& x : f)
        x /= 32768.0f;
    std::vector<unsigned char> out(f.size() / 8);
    for (auto _ : state) {
        // The coder is created and destroyed within the timed loop, as the block and its graph are
        // in BM_cvsd_encode_sb.
        cvsd q = cvsd_create(4, 1.5f, 0.9f);
        for (size_t k = 0; k < out.size(); k++)
            cvsd_encode8(q, &f[8 * k], &out[k]);
        cvsd_destroy(q);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * f.size());
}

void BM_liquid_cvsd_decode8(benchmark::State& state)
{
    std::vector<short> s = long_speech();
    std::vector<unsigned char> bytes(s.size() / 8);
    // The same formula as in BM_cvsd_decode_bs, so both decoders work through identical bytes;
    // change them together.
    for (size_t i = 0; i < bytes.size(); i++)
        bytes[i] = static_cast<unsigned char>(s[i] * 131 + i);
    std::vector<float> out(s.size());
    for (auto _ : state) {
        cvsd q = cvsd_create(4, 1.5f, 0.9f);
        for (size_t k = 0; k < bytes.size(); k++)
            cvsd_decode8(q, bytes[k], &out[8 * k]);
        cvsd_destroy(q);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * s.size());
}

// The block takes single samples and puts out one gsm_frame of 33 bytes for every 160 of them.
void BM_gsm_fr_encode_sp(benchmark::State& state)
{
    std::vector<short> s = long_speech();
    for (auto _ : state)
        run_graph<short>(state, s, 1, vocoder_make_gsm_fr_encode_sp(), sizeof(gsm_frame));
    state.SetItemsProcessed(state.iterations() * s.size());
}

void BM_gsm_encode_bare(benchmark::State& state)
{
    std::vector<short> s = long_speech();
    std::vector<gsm_byte> out(s.size() / 160 * sizeof(gsm_frame));
    for (auto _ : state) {
        gsm g = gsm_create();
        // Frame k reads samples from 160 * k and writes bytes from 33 * k: frame 2 starts at
        // sample 320 and byte 66.
        for (size_t k = 0; k < s.size() / 160; k++)
            gsm_encode(g, &s[160 * k], &out[sizeof(gsm_frame) * k]);
        gsm_destroy(g);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * s.size());
}

// Encodes the long speech into frames laid end to end, the shared input of both GSM decoder
// benchmarks. One coder handles all frames in order, because its state runs on from each frame to
// the next.
std::vector<unsigned char> gsm_frames()
{
    std::vector<short> s = long_speech();
    std::vector<unsigned char> out(s.size() / 160 * sizeof(gsm_frame));
    gsm g = gsm_create();
    for (size_t k = 0; k < s.size() / 160; k++)
        gsm_encode(g, &s[160 * k], &out[sizeof(gsm_frame) * k]);
    gsm_destroy(g);
    return out;
}

// A whole frame is one stream item here, so the source is made with a vlen of sizeof(gsm_frame).
// Items are the samples put out, 160 for each frame.
void BM_gsm_fr_decode_ps(benchmark::State& state)
{
    std::vector<unsigned char> frames = gsm_frames();
    for (auto _ : state)
        run_graph<unsigned char>(state, frames, sizeof(gsm_frame), vocoder_make_gsm_fr_decode_ps(),
                                 sizeof(short));
    state.SetItemsProcessed(state.iterations() * (frames.size() / sizeof(gsm_frame)) * 160);
}

// Sizes the output from the number of frames, so the loop's out.size() / 160 visits each frame
// exactly once.
void BM_gsm_decode_bare(benchmark::State& state)
{
    std::vector<unsigned char> frames = gsm_frames();
    std::vector<short> out(frames.size() / sizeof(gsm_frame) * 160);
    for (auto _ : state) {
        gsm g = gsm_create();
        for (size_t k = 0; k < out.size() / 160; k++)
            gsm_decode(g, &frames[sizeof(gsm_frame) * k], &out[160 * k]);
        gsm_destroy(g);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * out.size());
}

// Each output item is 50 bytes, the same spacing that the bare codec2 loops use between frames.
void BM_codec2_encode_sp(benchmark::State& state)
{
    std::vector<short> s = long_speech();
    for (auto _ : state)
        run_graph<short>(state, s, 1, vocoder_make_codec2_encode_sp(), 50);
    state.SetItemsProcessed(state.iterations() * s.size());
}

void BM_codec2_encode_bare(benchmark::State& state)
{
    std::vector<short> s = long_speech();
    std::vector<unsigned char> out(s.size() / 160 * 50);
    for (auto _ : state) {
        CODEC2* c = codec2_create(CODEC2_MODE_2400);
        for (size_t k = 0; k < s.size() / 160; k++)
            codec2_encode(c, &out[50 * k], &s[160 * k]);
        codec2_destroy(c);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * s.size());
}

std::vector<unsigned char> codec2_frames()
{
    std::vector<short> s = long_speech();
    // Frames sit 50 bytes apart, while the 2400 bit/s mode packs its 48 bits into 6 bytes; the
    // zero fill gives the rest of each slot a defined value.
    std::vector<unsigned char> out(s.size() / 160 * 50, 0);
    CODEC2* c = codec2_create(CODEC2_MODE_2400);
    for (size_t k = 0; k < s.size() / 160; k++)
        codec2_encode(c, &out[50 * k], &s[160 * k]);
    codec2_destroy(c);
    return out;
}

// Takes 50-byte items, which must match the spacing codec2_frames() writes; with another length
// the block would see frames at the wrong offsets.
void BM_codec2_decode_ps(benchmark::State& state)
{
    std::vector<unsigned char> frames = codec2_frames();
    for (auto _ : state)
        run_graph<unsigned char>(state, frames, 50, vocoder_make_codec2_decode_ps(), sizeof(short));
    state.SetItemsProcessed(state.iterations() * (frames.size() / 50) * 160);
}

void BM_codec2_decode_bare(benchmark::State& state)
{
    std::vector<unsigned char> frames = codec2_frames();
    std::vector<short> out(frames.size() / 50 * 160);
    for (auto _ : state) {
        // The mode must be the one codec2_frames() encoded with, or the bits would be read in the
        // wrong layout.
        CODEC2* c = codec2_create(CODEC2_MODE_2400);
        for (size_t k = 0; k < out.size() / 160; k++)
            codec2_decode(c, &out[160 * k], &frames[50 * k]);
        codec2_destroy(c);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * out.size());
}

} // namespace

// Wall-clock time is used because the default CPU time covers only the calling thread and would
// miss work a graph does on others. Each codec is registered next to its peer so that the two
// appear together in the report.
BENCHMARK(BM_g721_encoder)->UseRealTime();
BENCHMARK(BM_libavcodec_g726_encoder)->UseRealTime();
BENCHMARK(BM_g721_decoder)->UseRealTime();
BENCHMARK(BM_libavcodec_g726_decoder)->UseRealTime();
BENCHMARK(BM_cvsd_encode_sb)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_liquid_cvsd_encode8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_cvsd_decode_bs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_liquid_cvsd_decode8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_gsm_fr_encode_sp)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_gsm_encode_bare)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_gsm_fr_decode_ps)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_gsm_decode_bare)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_codec2_encode_sp)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_codec2_encode_bare)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_codec2_decode_ps)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_codec2_decode_bare)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
