/*
 * Compares the GSM and codec2 blocks with the command-line tools of the same codecs, byte for byte
 * and sample for sample. Speech is cut to whole frames, written to a file for the tools and also
 * run through the blocks in a flow graph. Each decoder block is fed the tool's frames rather than
 * our encoder's, so an encoder error cannot hide or cause a decoder one. Two more tests cover
 * frame counts and the error text when a codec handle cannot be made.
 */
#include "vocoder_support.h"

#include <child_process.h>
#include <sx_top_block.h>
#include <sx_vector_sink.h>
#include <sx_vector_source.h>
#include <vocoder_codec2_decode_ps.h>
#include <vocoder_codec2_encode_sp.h>
#include <vocoder_gsm_fr_decode_ps.h>
#include <vocoder_gsm_fr_encode_sp.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

const int gsm_frame_bytes = 33;
const int codec2_item_bytes = 50;
// A frame of 160 samples at 8000 Hz lasts 20 ms, and 2400 bit/s over 20 ms is 48 bits, or 6 bytes.
// The remaining 44 bytes of an item are zeros.
const int codec2_frame_bytes = 6; // 2400 bit/s

// Runs samples through an encoder block into frame items of `item` bytes.
template <typename Enc>
std::vector<unsigned char> encode(Enc enc, const std::vector<short>& in, int item,
                                  int max_noutput = 100000)
{
    sx_top_block_sptr tb = sx_make_top_block("frame_enc");
    // The sink's vector length must match the block's output item, 33 or 50 bytes, while data()
    // returns the items as one flat run of bytes.
    auto sink = sx_make_vector_sink_b(item);
    tb->connect(sx_make_vector_source_s(in, false, 1), 0, enc, 0);
    tb->connect(enc, 0, sink, 0);
    tb->run(max_noutput);
    return sink->data();
}

template <typename Dec>
std::vector<short> decode(Dec dec, const std::vector<unsigned char>& in, int item,
                          int max_noutput = 100000)
{
    sx_top_block_sptr tb = sx_make_top_block("frame_dec");
    auto sink = sx_make_vector_sink_s(1);
    tb->connect(sx_make_vector_source_b(in, false, item), 0, dec, 0);
    tb->connect(dec, 0, sink, 0);
    tb->run(max_noutput);
    return sink->data();
}

// Dividing before multiplying drops the partial frame: 500 samples become 480. The size checks
// below count on whole frames.
std::vector<short> whole_frames(std::vector<short> s)
{
    s.resize(s.size() / 160 * 160);
    return s;
}

} // namespace

TEST(GsmFr, FramesAndSamplesEqualToastAndUntoast)
{
    VOC_REQUIRE_PROGRAM("toast", "libgsm-tools");
    VOC_REQUIRE_PROGRAM("untoast", "libgsm-tools");
    VOC_REQUIRE_PROGRAM("espeak-ng", "espeak-ng");
    VOC_REQUIRE_PROGRAM("sox", "sox");
    std::vector<short> sp = whole_frames(voctest::speech("gsm"));
    const std::string raw = voctest::data_file("gsm.raw"), gsm = voctest::data_file("gsm.gsm"),
                      dec = voctest::data_file("gsm.dec");
    voctest::write_raw(raw, sp);
    // These are assertions because the reads below need the files that the tools write.
    ASSERT_EQ(0, voctest::run("toast -l -c < '" + raw + "' > '" + gsm + "'"));
    ASSERT_EQ(0, voctest::run("untoast -l -c < '" + gsm + "' > '" + dec + "'"));
    std::vector<unsigned char> want = voctest::read_raw<unsigned char>(gsm);
    std::vector<short> want_dec = voctest::read_raw<short>(dec);

    std::vector<unsigned char> frames =
        encode(vocoder_make_gsm_fr_encode_sp(), sp, gsm_frame_bytes);
    EXPECT_EQ(sp.size() / 160 * gsm_frame_bytes, frames.size());
    EXPECT_EQ(want, frames);
    EXPECT_EQ(want_dec, decode(vocoder_make_gsm_fr_decode_ps(), want, gsm_frame_bytes));
    for (const std::string& f : {raw, gsm, dec})
        std::remove(f.c_str());
}

TEST(Codec2, FramesAndSamplesEqualC2encAndC2dec)
{
    VOC_REQUIRE_PROGRAM("c2enc", "codec2");
    VOC_REQUIRE_PROGRAM("c2dec", "codec2");
    VOC_REQUIRE_PROGRAM("espeak-ng", "espeak-ng");
    VOC_REQUIRE_PROGRAM("sox", "sox");
    std::vector<short> sp = whole_frames(voctest::speech("codec2"));
    // Output names not ending in ".c2", so that no header is written.
    const std::string raw = voctest::data_file("codec2.raw"),
                      bits = voctest::data_file("codec2.bit"),
                      dec = voctest::data_file("codec2.dec");
    voctest::write_raw(raw, sp);
    ASSERT_EQ(0, voctest::run("c2enc 2400 '" + raw + "' '" + bits + "'"));
    ASSERT_EQ(0, voctest::run("c2dec 2400 '" + bits + "' '" + dec + "'"));
    std::vector<unsigned char> packed = voctest::read_raw<unsigned char>(bits);
    std::vector<short> want_dec = voctest::read_raw<short>(dec);
    size_t nframes = sp.size() / 160;
    // The copy below reads six bytes for each frame, so a shorter file must stop the test here.
    ASSERT_EQ(nframes * codec2_frame_bytes, packed.size());

    // Each item: the packed frame first, zeros after.
    std::vector<unsigned char> items(nframes * codec2_item_bytes, 0);
    for (size_t k = 0; k < nframes; k++)
        std::copy(packed.begin() + k * codec2_frame_bytes,
                  packed.begin() + (k + 1) * codec2_frame_bytes,
                  items.begin() + k * codec2_item_bytes);
    EXPECT_EQ(items, encode(vocoder_make_codec2_encode_sp(), sp, codec2_item_bytes));
    EXPECT_EQ(want_dec, decode(vocoder_make_codec2_decode_ps(), items, codec2_item_bytes));
    for (const std::string& f : {raw, bits, dec})
        std::remove(f.c_str());
}

TEST(FrameCodecs, FrameCountsOfShortStreams)
{
    std::vector<short> in(320);
    // The index is unsigned, so values below 1000 wrap when 1000 is taken off, and the cast to
    // short brings them back: i = 0 gives -1000.
    for (size_t i = 0; i < in.size(); i++)
        in[i] = static_cast<short>((i * 37) % 2000 - 1000);
    std::vector<unsigned char> gsm = encode(vocoder_make_gsm_fr_encode_sp(), in, gsm_frame_bytes);
    EXPECT_EQ(2u * gsm_frame_bytes, gsm.size());
    EXPECT_EQ(320u, decode(vocoder_make_gsm_fr_decode_ps(), gsm, gsm_frame_bytes).size());
    // The added 160 samples are zeros and make a third frame, so codec2 is checked with an odd
    // count as well.
    in.resize(480);
    std::vector<unsigned char> c2 = encode(vocoder_make_codec2_encode_sp(), in, codec2_item_bytes);
    ASSERT_EQ(3u * codec2_item_bytes, c2.size());
    EXPECT_EQ(480u, decode(vocoder_make_codec2_decode_ps(), c2, codec2_item_bytes).size());
}

// With the codec libraries unable to create their state, every factory
// raises its text, and nothing is left allocated (the helper runs under the
// leak checker in sanitizer builds).
TEST(FrameCodecs, FailedCodecCreationRaisesTheBlockText)
{
    // The preloaded gsm_create and codec2_create take the place of the libraries' own and return
    // null. The helper catches each std::runtime_error and goes on, so it still exits with 0 and
    // prints one line for each block, in the order of its list.
    sxtest::child_result r =
        sxtest::run_child({VOC_FAULT_HELPER}, {{"LD_PRELOAD", VOC_FAULT_SHIM}});
    EXPECT_EQ(0, r.exit_code) << r.err;
    EXPECT_EQ("vocoder_gsm_fr_encode_sp: gsm_create failed\n"
              "vocoder_gsm_fr_decode_ps: gsm_create failed\n"
              "vocoder_codec2_encode_sp: codec2_create failed\n"
              "vocoder_codec2_decode_ps: codec2_create failed\n",
              r.out);
    // The same helper without the preload must make all four blocks, which shows that the failures
    // above come from the shim.
    sxtest::child_result ok = sxtest::run_child({VOC_FAULT_HELPER});
    EXPECT_EQ("made\nmade\nmade\nmade\n", ok.out);
}
