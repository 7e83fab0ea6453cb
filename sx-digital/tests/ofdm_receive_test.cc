/*
 * Tests the sampler, the frame acquisition and the frame sink one at a time, without a scheduler.
 * two_in_driver gives a block real buffers, calls general_work() by hand and moves the write
 * pointers, so a test decides what each call sees and can check what it consumed and produced. The
 * acquisition is compared with an external numpy oracle. For the sink, carry() turns bytes into
 * already equalised symbols, and run_sink() feeds them one per call and collects the resulting
 * messages.
 */
#include <digital_ofdm_frame_acquisition.h>
#include <digital_ofdm_frame_sink.h>
#include <digital_ofdm_mapper_bcv.h>
#include <digital_ofdm_sampler.h>

#include <sx_block_detail.h>
#include <sx_buffer.h>
#include <sx_buffer_reader.h>
#include <sx_message.h>

#include <error_text.h>
#include <gtest/gtest.h>
#include <oracle.h>

#include <cmath>
#include <cstring>
#include <random>

namespace {

typedef sx_complex c;

// Two inputs and up to two outputs of any item sizes, driven by hand.
class two_in_driver {
  public:
    two_in_driver(const sx_block_sptr& b, size_t in0, size_t in1, std::vector<size_t> outs)
        : d_block(b)
    {
        // The detail has to be attached first, since the loops below hang the readers and output
        // buffers on it. Buffers on the far side of the block get a null block pointer, because
        // the driver itself plays the neighbour.
        b->set_detail(sx_make_block_detail(2, unsigned(outs.size())));
        d_up.push_back(sx_make_buffer(1 << 15, in0, sx_block_sptr()));
        d_up.push_back(sx_make_buffer(1 << 15, in1, sx_block_sptr()));
        for (unsigned i = 0; i < 2; i++)
            b->detail()->set_input(i, sx_buffer_add_reader(d_up[i], 0, b));
        for (unsigned j = 0; j < outs.size(); j++) {
            d_out.push_back(sx_make_buffer(1 << 15, outs[j], b));
            b->detail()->set_output(j, d_out[j]);
            d_down.push_back(sx_buffer_add_reader(d_out[j], 0, sx_block_sptr()));
        }
    }
    // The tests hold their own pointer to the block, which can outlive the driver; this detaches
    // the buffers from it.
    ~two_in_driver() { d_block->set_detail(sx_block_detail_sptr()); }
    // item must be the size in bytes that the constructor got for this input. The space left is
    // not checked, so a test has to keep its pushes within the buffer.
    void push(int which, const void* data, int nitems, size_t item)
    {
        std::memcpy(d_up[size_t(which)]->write_pointer(), data, size_t(nitems) * item);
        d_up[size_t(which)]->update_write_pointer(nitems);
    }
    // Offers the block everything that is waiting on both inputs and asks for n items. Only the
    // output side is advanced here; the block consumes its input itself, which is what consumed()
    // reads back.
    int call(int n)
    {
        sx_block_detail_sptr d = d_block->detail();
        std::vector<int> avail{d->input(0)->items_available(), d->input(1)->items_available()};
        std::vector<const void*> in{d->input(0)->read_pointer(), d->input(1)->read_pointer()};
        std::vector<void*> out;
        for (auto& o : d_out)
            out.push_back(o->write_pointer());
        int r = d_block->general_work(n, avail, in, out);
        if (r > 0)
            d->produce_each(r);
        return r;
    }
    // Takes everything waiting on one output and marks it as read, so a second pull returns only
    // newer items. per_item is the number of T in one stream item: three symbols of 8 carriers
    // come back as 24 values.
    template <typename T> std::vector<T> pull(int which, size_t per_item)
    {
        auto& r = d_down[size_t(which)];
        const int n = r->items_available();
        const T* p = static_cast<const T*>(r->read_pointer());
        std::vector<T> v(p, p + size_t(n) * per_item);
        r->update_read_pointer(n);
        return v;
    }
    uint64_t consumed() { return d_block->nitems_read(0); }

  private:
    sx_block_sptr d_block;
    std::vector<sx_buffer_sptr> d_up, d_out;
    std::vector<sx_buffer_reader_sptr> d_down;
};

} // namespace

TEST(OfdmSampler, MarksTimeoutAndSearch)
{
    const unsigned F = 8, S = 10;
    // A call looks for a mark from index F to F + S, here 8 to 18, which is why forecast() wants
    // 19 items. On a hit it consumes mark - F + 1 items, so that the window then begins at the
    // symbol's first sample: 1 for mark 8, 4 for mark 11, 11 for mark 18. With two marks the first
    // one wins. Without a mark it consumes S + 1 and puts nothing out.
    struct Case {
        int mark;         // index of the mark in the call's window, -1 none
        int second_mark;  // another mark, -1 none
        bool want_symbol; // one symbol out
        unsigned consumed;
    } cases[] = {{int(F), -1, true, 1},
                 {int(F + S), -1, true, S + 1},
                 {int(F) + 3, int(F) + 5, true, 4},
                 {-1, -1, false, S + 1}};
    for (const Case& k : cases) {
        auto b = digital_make_ofdm_sampler(F, S, 2);
        EXPECT_EQ(b->name(), "ofdm_sampler");
        EXPECT_DOUBLE_EQ(b->relative_rate(), 1.0 / F);
        std::vector<int> req(2);
        b->forecast(5, req);
        // The need does not grow with the 5 symbols requested: it is 8 + 10 + 1 = 19.
        EXPECT_EQ(req[0], int(F + S + 1));
        two_in_driver drv(b, 8, 1, {F * 8, F});
        std::vector<sx_complex> x(100);
        // Each sample holds its own index, so an output value tells where the symbol was cut.
        for (size_t i = 0; i < x.size(); i++)
            x[i] = c(float(i), 0);
        std::vector<unsigned char> m(100, 0);
        if (k.mark >= 0)
            m[size_t(k.mark)] = 1;
        if (k.second_mark >= 0)
            m[size_t(k.second_mark)] = 1;
        drv.push(0, x.data(), 100, 8);
        drv.push(1, m.data(), 100, 1);
        EXPECT_EQ(drv.call(1), k.want_symbol ? 1 : 0);
        EXPECT_EQ(drv.consumed(), k.consumed);
        if (k.want_symbol) {
            auto sym = drv.pull<sx_complex>(0, F);
            auto flag = drv.pull<unsigned char>(1, F);
            ASSERT_EQ(sym.size(), F);
            EXPECT_EQ(flag[0], 1);
            // The symbol ends on the mark: mark 11 gives samples 4 to 11.
            for (unsigned i = 0; i < F; i++)
                EXPECT_EQ(sym[i].real(), float(k.mark - int(F) + 1 + int(i)));
        }
    }

    // timeout 1: after a mark two symbols are cut by spacing, the second
    // printing "TIMEOUT"; then the search resumes.
    auto b = digital_make_ofdm_sampler(F, S, 1);
    two_in_driver drv(b, 8, 1, {F * 8, F});
    std::vector<sx_complex> x(200);
    for (size_t i = 0; i < x.size(); i++)
        x[i] = c(float(i), 0);
    std::vector<unsigned char> m(200, 0);
    m[F] = 1;
    drv.push(0, x.data(), 200, 8);
    drv.push(1, m.data(), 200, 1);
    // Captured in two parts, to show that the first two calls stay silent and that the line is
    // printed by the third.
    testing::internal::CaptureStdout();
    EXPECT_EQ(drv.call(1), 1);
    EXPECT_EQ(drv.call(1), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    testing::internal::CaptureStdout();
    EXPECT_EQ(drv.call(1), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "TIMEOUT\n");
    EXPECT_EQ(drv.call(1), 0); // searching again
    auto sym = drv.pull<sx_complex>(0, F);
    auto flags = drv.pull<unsigned char>(1, F);
    ASSERT_EQ(sym.size(), 3 * F);
    // The marked symbol begins at sample 1, and the next two follow at steps of S, at 11 and 21.
    // They carry flag 0 because no mark was found for them.
    EXPECT_EQ(sym[F].real(), float(1 + S));
    EXPECT_EQ(sym[2 * F].real(), float(1 + 2 * S));
    EXPECT_EQ(flags[F], 0);
    EXPECT_EQ(flags[2 * F], 0);
}

TEST(OfdmFrameAcquisition, CoarseOffsetForEveryShiftOnNoisyKnownSymbol)
{
    const unsigned occ = 40, fft = 64, cp = 16;
    std::mt19937 rng(4);
    std::normal_distribution<float> g(0.f, 0.05f);
    std::vector<sx_complex> known(occ);
    // Known carriers of plain +1 and -1 have equal power, so no single carrier dominates the
    // correlation.
    for (auto& v : known)
        v = c(rng() % 2 ? 1.f : -1.f, 0);
    const int z = int(std::ceil((fft - occ) * 0.5)); // 12
    for (unsigned max_shift : {4u, 12u, 20u}) {
        auto b = digital_make_ofdm_frame_acquisition(occ, fft, cp, known, max_shift);
        // The searched shifts keep the occupied block inside the symbol.
        const int lo = std::max(-int(max_shift), -z);
        const int hi = std::min(int(max_shift) - 1, int(fft - occ) - z);
        for (int shift = lo; shift <= hi; shift++) {
            SCOPED_TRACE(std::to_string(max_shift) + " shift " + std::to_string(shift));
            std::vector<sx_complex> sym(fft, c(0, 0));
            for (unsigned i = 0; i < fft; i++)
                sym[i] = c(g(rng), g(rng));
            // The factor 0.6 + 0.8i has magnitude 1 and only turns the phase, so the search must
            // find the shift whatever the channel phase is.
            for (unsigned i = 0; i < occ; i++)
                sym[size_t(z + shift) + i] += known[i] * c(0.6f, 0.8f);
            // One block serves all shifts, so each call has to replace the offset found by the
            // call before.
            b->correlate(sym.data(), z);
            EXPECT_EQ(b->coarse_offset(), shift);
        }
    }
    // Rejected are more occupied carriers than the FFT has, 80 against 64, and a known symbol that
    // is not exactly occupied carriers long, 39 against 40.
    EXPECT_THROW(digital_make_ofdm_frame_acquisition(80, 64, 16, std::vector<sx_complex>(80), 4),
                 std::invalid_argument);
    EXPECT_THROW(digital_make_ofdm_frame_acquisition(40, 64, 16, std::vector<sx_complex>(39), 4),
                 std::invalid_argument);
}

TEST(OfdmFrameAcquisition, TapsAndOutputMatchNumpy)
{
    const unsigned occ = 41, fft = 64, cp = 16, max_shift = 6;
    std::mt19937 rng(8);
    std::normal_distribution<float> g(0.f, 1.f);
    std::vector<sx_complex> known(occ);
    for (auto& v : known)
        v = c(g(rng), g(rng));
    std::vector<sx_complex> syms(5 * fft);
    for (auto& v : syms)
        v = c(g(rng), g(rng));
    // Frame start at symbol 1 with the known symbol 3 carriers right.
    const int z = 12;
    // Replaces noise from index 15 of symbol 1 onwards with the known symbol times one complex
    // gain, which the taps have to undo.
    for (unsigned i = 0; i < occ; i++)
        syms[fft + size_t(z + 3) + i] = known[i] * c(0.3f, -1.1f) * 4.0f;
    std::vector<unsigned char> flags(5 * fft, 0);
    flags[fft] = 1;
    // Both vectors must be written before the oracle runs; its arguments repeat occ, fft, cp and
    // max_shift from above.
    sxtest::write_vector("acq.known", known);
    sxtest::write_vector("acq.syms", syms);
    sxtest::run_oracle("ofdm_acq.py", "acq 41 64 16 6 1");
    std::vector<sx_complex> want = sxtest::read_vector<sx_complex>("acq.out");
    std::vector<sx_complex> want_taps = sxtest::read_vector<sx_complex>("acq.taps");

    auto b = digital_make_ofdm_frame_acquisition(occ, fft, cp, known, max_shift);
    EXPECT_EQ(b->name(), "ofdm_frame_acquisition");
    two_in_driver drv(b, fft * 8, fft, {occ * 8, 1});
    drv.push(0, syms.data(), 5, fft * 8);
    drv.push(1, flags.data(), 5, fft);
    // Each call handles one symbol even though 7 are requested.
    for (int k = 0; k < 5; k++)
        EXPECT_EQ(drv.call(7), 1);
    // The offset was found on symbol 1 and still holds after symbols 2 to 4, since they carry no
    // flag.
    EXPECT_EQ(b->coarse_offset(), 3);
    auto out = drv.pull<sx_complex>(0, occ);
    auto oflags = drv.pull<unsigned char>(1, 1);
    EXPECT_EQ(oflags, (std::vector<unsigned char>{0, 1, 0, 0, 0}));
    ASSERT_EQ(out.size(), want.size());
    for (unsigned i = 0; i < occ; i++) {
        EXPECT_EQ(out[i], c(0, 0)); // before the first frame: zero taps
        EXPECT_LT(std::abs(b->taps()[i] - want_taps[i]), 1e-4f * (1 + std::abs(want_taps[i])));
    }
    for (size_t i = occ; i < out.size(); i++)
        EXPECT_LT(std::abs(out[i] - want[i]), 1e-4f * (1 + std::abs(want[i]))) << i;
    // On the frame's first symbol the even carriers equal the known symbol.
    for (unsigned i = 0; i < occ; i += 2)
        EXPECT_LT(std::abs(out[occ + i] - known[i]), 1e-4f) << i;
}

namespace {

// QPSK points and values 0 ... 3; bits of bytes least significant first.
std::vector<sx_complex> qpsk_points()
{
    return {c(1, 1), c(-1, 1), c(-1, -1), c(1, -1)};
}

// The equalised symbols that carry the bytes on the 14 data carriers of
// 16 occupied ones, 2 bits per carrier; the flagged known symbol first.
std::vector<std::vector<sx_complex>> carry(const std::vector<unsigned char>& bytes,
                                           const std::vector<int>& map)
{
    // The first symbol is the known one, with 1 on each carrier; the data symbols follow.
    std::vector<std::vector<sx_complex>> syms(1, std::vector<sx_complex>(16, c(1, 0)));
    const std::vector<sx_complex> pts = qpsk_points();
    size_t bit = 0;
    // Two bits go on each mapped carrier, low bit first: byte 0x30 becomes the values 0, 0, 3, 0.
    // Once the bytes run out, the rest of the last symbol is filled with value 0. Carriers outside
    // the map stay at zero. The value is used directly as the point index, so this fits only sinks
    // whose values are 0 to 3 in order.
    while (bit < bytes.size() * 8) {
        std::vector<sx_complex> s(16, c(0, 0));
        for (int p : map) {
            unsigned v = 0;
            for (int k = 0; k < 2; k++, bit++)
                if (bit < bytes.size() * 8)
                    v |= ((bytes[bit / 8] >> (bit % 8)) & 1u) << k;
            s[size_t(p)] = pts[v];
        }
        syms.push_back(s);
    }
    return syms;
}

struct sink_run {
    std::vector<sx_message_sptr> msgs;
    std::vector<int> map;
};

// Runs the sink over the symbols, flag 1 on those listed.
sink_run run_sink(const std::vector<std::vector<sx_complex>>& syms,
                  const std::vector<size_t>& flagged)
{
    sx_msg_queue_sptr q = sx_make_msg_queue(0);
    std::vector<unsigned char> values = {0, 1, 2, 3};
    auto b = digital_make_ofdm_frame_sink(qpsk_points(), values, q, 16, 0.25f, 0.015f);
    two_in_driver drv(b, 16 * 8, 1, {16 * 8});
    for (size_t k = 0; k < syms.size(); k++) {
        // flagged holds indices into syms, so in joined frames the second index must count the
        // known symbol and the data symbols of the first frame.
        const unsigned char f = std::find(flagged.begin(), flagged.end(), k) != flagged.end();
        drv.push(0, syms[k].data(), 1, 16 * 8);
        drv.push(1, &f, 1, 1);
        EXPECT_EQ(drv.call(1), 1);
    }
    sink_run r;
    r.map = b->subcarrier_map();
    while (sx_message_sptr m = q->delete_head_nowait())
        r.msgs.push_back(m);
    return r;
}

// The two carriers in the middle, 7 and 8, hold no data, which leaves 14 of 16. In the same way 99
// and 100 are left out of 200.
std::vector<int> map16()
{
    return {0, 1, 2, 3, 4, 5, 6, 9, 10, 11, 12, 13, 14, 15};
}

} // namespace

TEST(OfdmFrameSink, MapsAndTables)
{
    sx_msg_queue_sptr q = sx_make_msg_queue(0);
    std::vector<unsigned char> v4 = {0, 1, 2, 3};
    auto b = digital_make_ofdm_frame_sink(qpsk_points(), v4, q, 16, 0.25f, 0.015f);
    EXPECT_EQ(b->name(), "ofdm_frame_sink");
    EXPECT_EQ(b->subcarrier_map(), map16());
    std::vector<int> m200;
    for (int p = 0; p < 200; p++)
        if (p != 99 && p != 100)
            m200.push_back(p);
    EXPECT_EQ(
        digital_make_ofdm_frame_sink(qpsk_points(), v4, q, 200, 0.25f, 0.015f)->subcarrier_map(),
        m200);
    // Mapper and sink agree, positions less z, for multiples of 8.
    for (unsigned occ : {16u, 24u, 48u, 200u, 256u}) {
        for (unsigned fft : {occ + 8, occ + 64, 2 * occ}) {
            if (fft % 8)
                continue;
            auto m = digital_make_ofdm_mapper_bcv(qpsk_points(), 0, occ, fft);
            auto s = digital_make_ofdm_frame_sink(qpsk_points(), v4, q, occ, 0.25f, 0.015f);
            // The mapper counts positions in the whole FFT symbol, the sink inside the occupied
            // block. With 16 of 24 carriers z is 4, so mapper position 4 is sink position 0.
            const int z = int(std::ceil((int(fft) - int(occ)) * 0.5));
            std::vector<int> shifted;
            for (int p : m->subcarrier_map())
                shifted.push_back(p - z);
            EXPECT_EQ(s->subcarrier_map(), shifted) << occ << " " << fft;
        }
    }
    using IA = std::invalid_argument;
    // Refused are 18 carriers, a value table shorter than the points, empty tables and more than
    // 256 points.
    EXPECT_THROW(digital_make_ofdm_frame_sink(qpsk_points(), v4, q, 18, 0.25f, 0.015f), IA);
    EXPECT_THROW(digital_make_ofdm_frame_sink(qpsk_points(), {0, 1, 2}, q, 16, 0.25f, 0.015f), IA);
    EXPECT_THROW(digital_make_ofdm_frame_sink({}, {}, q, 16, 0.25f, 0.015f), IA);
    EXPECT_THROW(digital_make_ofdm_frame_sink(std::vector<sx_complex>(257),
                                              std::vector<unsigned char>(257), q, 16, 0.25f,
                                              0.015f),
                 IA);
    // At run time bad tables are reported by a false return, where the constructor throws.
    EXPECT_FALSE(b->set_sym_value_out(qpsk_points(), {0, 1}));
    EXPECT_FALSE(b->set_sym_value_out({}, {}));
    EXPECT_TRUE(b->set_sym_value_out(qpsk_points(), {3, 2, 1, 0}));
    // Ties go to the lower index.
    auto t = digital_make_ofdm_frame_sink({c(1, 0), c(-1, 0), c(1, 0)}, {7, 8, 9}, q, 16, 0, 0);
    // (0, 1) is equally far from all three points, and (0.9, 0) equally near to the first and
    // third, which coincide; in both cases index 0 wins and gives its value 7.
    EXPECT_EQ(t->slicer(c(0, 1)), 7);
    EXPECT_EQ(t->slicer(c(0.9f, 0)), 7);
    EXPECT_EQ(t->slicer(c(-2, 0)), 8);
}

TEST(OfdmFrameSink, HeaderCases)
{
    // The first frame has length 5, so the bytes 6 and 7 after it are dropped. Length 0 still
    // makes a message, with an empty payload. Copies that differ, 0x3005 and 0x3006, make none.
    // 0xF010 is the highest whitener, 15, with 16 bytes, and needs six data symbols.
    struct Case {
        std::vector<unsigned char> bytes;
        bool message;
        double whitener;
        std::vector<unsigned char> payload;
    } cases[] = {
        {{0x30, 0x05, 0x30, 0x05, 1, 2, 3, 4, 5, 6, 7}, true, 3.0, {1, 2, 3, 4, 5}},
        {{0x00, 0x00, 0x00, 0x00, 9, 9}, true, 0.0, {}},
        {{0x30, 0x05, 0x30, 0x06, 1, 2, 3, 4, 5}, false, 0, {}},
        {{0xF0, 0x10, 0xF0, 0x10, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
         true,
         15.0,
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
    };
    for (const Case& k : cases) {
        sink_run r = run_sink(carry(k.bytes, map16()), {0});
        ASSERT_EQ(r.msgs.size(), k.message ? 1u : 0u);
        if (k.message) {
            EXPECT_EQ(r.msgs[0]->code(), 0);
            EXPECT_EQ(r.msgs[0]->param1(), k.whitener);
            EXPECT_EQ(r.msgs[0]->param2(), 0.0);
            EXPECT_EQ(std::vector<unsigned char>(r.msgs[0]->payload(),
                                                 r.msgs[0]->payload() + r.msgs[0]->length()),
                      k.payload);
        }
    }
}

TEST(OfdmFrameSink, ResidualBitsAcrossSymbolsAndFramesBackToBack)
{
    // 14 carriers of 2 bits: 28 bits per symbol, 3 bytes and 4 bits, then 4
    // bytes: a 7-byte packet (header and 3 bytes) spans exactly 2 symbols.
    std::vector<unsigned char> p1 = {0x00, 0x03, 0x00, 0x03, 0xA1, 0xB2, 0xC3};
    std::vector<unsigned char> p2 = {0x10, 0x02, 0x10, 0x02, 0x5A, 0xA5, 0xEE};
    auto s1 = carry(p1, map16()), s2 = carry(p2, map16());
    ASSERT_EQ(s1.size(), 3u);
    std::vector<std::vector<sx_complex>> all = s1;
    all.insert(all.end(), s2.begin(), s2.end());
    // The first frame takes the known symbol and two data symbols, indices 0 to 2, so the second
    // known symbol is at 3, directly after the last payload bits.
    sink_run r = run_sink(all, {0, 3});
    ASSERT_EQ(r.msgs.size(), 2u);
    EXPECT_EQ(std::vector<unsigned char>(r.msgs[0]->payload(), r.msgs[0]->payload() + 3),
              (std::vector<unsigned char>{0xA1, 0xB2, 0xC3}));
    EXPECT_EQ(std::vector<unsigned char>(r.msgs[1]->payload(), r.msgs[1]->payload() + 2),
              (std::vector<unsigned char>{0x5A, 0xA5}));
    EXPECT_EQ(r.msgs[1]->param1(), 1.0);
}

TEST(OfdmFrameSink, LoopFollowsTheNearestPointWhateverTheValues)
{
    // Values in another order than the points: the carrier loop and the
    // taps must steer toward the decided point, not toward points[value].
    // A slow rotation of the carriers makes a wrong reference visible.
    const std::vector<unsigned char> values = {2, 0, 3, 1};
    // The header word 0x0020 is whitener 0 with a length of 32, matching the bytes added below.
    std::vector<unsigned char> bytes = {0x00, 0x20, 0x00, 0x20};
    for (int i = 0; i < 32; i++)
        bytes.push_back(static_cast<unsigned char>(37 * i + 11));
    // Value v is sent as the point whose value is v.
    std::vector<sx_complex> by_value(4);
    for (size_t k = 0; k < 4; k++)
        by_value[values[k]] = qpsk_points()[k];
    std::vector<std::vector<sx_complex>> syms(1, std::vector<sx_complex>(16, c(1, 0)));
    size_t bit = 0;
    int n = 0;
    while (bit < bytes.size() * 8) {
        std::vector<sx_complex> sym(16, c(0, 0));
        // The known symbol is not turned; the data symbols turn by 0.02 rad more each time. The 36
        // bytes need 11 symbols, so the turn reaches 0.22 rad, well inside the 0.785 rad a QPSK
        // point may move before its decision changes.
        const sx_complex turn = std::polar(1.0f, 0.02f * float(++n));
        for (int p : map16()) {
            unsigned v = 0;
            for (int k = 0; k < 2; k++, bit++)
                if (bit < bytes.size() * 8)
                    v |= ((bytes[bit / 8] >> (bit % 8)) & 1u) << k;
            sym[size_t(p)] = by_value[v] * turn;
        }
        syms.push_back(sym);
    }
    sx_msg_queue_sptr q = sx_make_msg_queue(0);
    auto b = digital_make_ofdm_frame_sink(qpsk_points(), values, q, 16, 0.25f, 0.015f);
    two_in_driver drv(b, 16 * 8, 1, {16 * 8});
    for (size_t k = 0; k < syms.size(); k++) {
        const unsigned char f = k == 0;
        drv.push(0, syms[k].data(), 1, 16 * 8);
        drv.push(1, &f, 1, 1);
        EXPECT_EQ(drv.call(1), 1);
    }
    sx_message_sptr m = q->delete_head_nowait();
    ASSERT_TRUE(m);
    EXPECT_EQ(std::vector<unsigned char>(m->payload(), m->payload() + m->length()),
              std::vector<unsigned char>(bytes.begin() + 4, bytes.end()));
}

TEST(OfdmFrameSink, FlagDuringFrameRestartsIt)
{
    // A frame that loses its tail: the next frame's flag starts over instead
    // of being swallowed as payload.
    std::vector<unsigned char> lost = {0x00, 0x40, 0x00, 0x40};
    lost.resize(4 + 64, 0x11);
    std::vector<unsigned char> good = {0x00, 0x02, 0x00, 0x02, 0x42, 0x24};
    auto s1 = carry(lost, map16()), s2 = carry(good, map16());
    std::vector<std::vector<sx_complex>> all(s1.begin(), s1.begin() + 4); // cut short
    all.insert(all.end(), s2.begin(), s2.end());
    sink_run r = run_sink(all, {0, 4});
    // The unfinished frame must not leave a message behind, so only the second frame's packet is
    // in the queue.
    ASSERT_EQ(r.msgs.size(), 1u);
    EXPECT_EQ(std::vector<unsigned char>(r.msgs[0]->payload(), r.msgs[0]->payload() + 2),
              (std::vector<unsigned char>{0x42, 0x24}));
}
