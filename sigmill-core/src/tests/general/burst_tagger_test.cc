/*
 * Checks a block that copies its items through and tags the output where the int16 triggers on its
 * second input turn positive or stop being positive. The first tests call work() by hand through a
 * rig that owns the block's detail, output buffer and reader; the later ones run the block in a
 * top block and collect tags in a sink. Most cases go through expect_edges, which compares tags in
 * stream order. The block remembers between calls whether it is in a burst, so the tests make a
 * new one for each run.
 */
#include <sx_block_detail.h>
#include <sx_buffer.h>
#include <sx_buffer_reader.h>
#include <sx_burst_tagger.h>
#include <sx_top_block.h>
#include <sx_vector_source.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// A burst tagger with an output buffer, driven call by call the way the
// executor does: work on a slice, then produce what it returned.
class BurstTaggerRig {
  public:
    explicit BurstTaggerRig(size_t itemsize, uint64_t start_offset = 0)
        : d_itemsize(itemsize), d_block(sx_make_burst_tagger(itemsize))
    {
        // The detail has to be attached first, since set_output and produce are reached through
        // it. Only the output gets a buffer; run() passes the inputs as plain pointers.
        d_block->set_detail(sx_make_block_detail(2, 1));
        d_buffer = sx_make_buffer(8192, itemsize, d_block);
        d_block->detail()->set_output(0, d_buffer);
        // The reader has no block behind it. It is there so that tags() can query what was
        // attached to the buffer.
        d_reader = sx_buffer_add_reader(d_buffer, 0, sx_block_sptr());
        // Items written before the test's items, so offsets are absolute.
        if (start_offset) {
            // Writer and reader move on together, so with start_offset 100 the first item under
            // test sits at offset 100 with nothing unread before it. The count is produced in one
            // go and must fit the buffer.
            d_block->detail()->produce(0, int(start_offset));
            d_reader->update_read_pointer(int(start_offset));
        }
    }

    // Runs the items with their triggers through calls of the given sizes
    // (cycled) and returns the output bytes.
    std::vector<unsigned char> run(const std::vector<unsigned char>& items,
                                   const std::vector<int16_t>& triggers,
                                   const std::vector<int>& sizes)
    {
        std::vector<unsigned char> out(items.size(), 0xee);
        size_t pos = 0;
        size_t k = 0;
        while (pos < triggers.size()) {
            // Sizes {2, 1} over seven triggers give calls of 2, 1, 2, 1 and 1, the last cut to
            // what is left. The list must not be empty and needs a positive size, or the loop
            // never ends.
            int n = std::min<int>(sizes[k++ % sizes.size()], int(triggers.size() - pos));
            std::vector<const void*> ins{items.data() + pos * d_itemsize, triggers.data() + pos};
            std::vector<void*> outs{d_buffer->write_pointer()};
            EXPECT_EQ(n, d_block->work(n, ins, outs));
            // Copied out before produce(), which moves the write pointer past this slice.
            std::memcpy(out.data() + pos * d_itemsize, d_buffer->write_pointer(),
                        size_t(n) * d_itemsize);
            d_block->detail()->produce(0, n);
            pos += size_t(n);
        }
        return out;
    }

    std::vector<sx_tag_t> tags()
    {
        std::vector<sx_tag_t> v;
        d_reader->get_tags_in_range(v, 0, UINT64_MAX);
        return v;
    }

    sx_burst_tagger_sptr block() const { return d_block; }

  private:
    size_t d_itemsize;
    sx_burst_tagger_sptr d_block;
    sx_buffer_sptr d_buffer;
    sx_buffer_reader_sptr d_reader;
};

// Steps of 7 modulo 256 repeat only after 256 bytes, so in shorter inputs a shifted or repeated
// slice shows up as a mismatch.
std::vector<unsigned char> ramp_bytes(size_t n)
{
    std::vector<unsigned char> v(n);
    for (size_t i = 0; i < n; i++)
        v[i] = static_cast<unsigned char>(i * 7 + 1);
    return v;
}

// value is true where a burst starts and false at the first item after it.
struct Edge {
    uint64_t offset;
    bool value;
};

void expect_edges(const std::vector<sx_tag_t>& tags, const std::vector<Edge>& edges,
                  const std::string& key, const sx_burst_tagger_sptr& block)
{
    // Stops before the loop indexes past the shorter vector. A failed ASSERT leaves only this
    // helper; the calling test carries on.
    ASSERT_EQ(edges.size(), tags.size());
    // The expected source is the block's name followed directly by its unique id, so a tag from
    // another instance would not match.
    const pmt::pmt_handle source =
        pmt::pmt_string_to_symbol(block->name() + std::to_string(block->unique_id()));
    for (size_t i = 0; i < edges.size(); i++) {
        EXPECT_EQ(edges[i].offset, tags[i].abs_offset) << "tag " << i;
        EXPECT_TRUE(pmt::pmt_eq(pmt::pmt_string_to_symbol(key), tags[i].key)) << "tag " << i;
        EXPECT_TRUE(pmt::pmt_eq(edges[i].value ? pmt::PMT_T : pmt::PMT_F, tags[i].value))
            << "tag " << i;
        EXPECT_TRUE(pmt::pmt_eq(source, tags[i].source)) << "tag " << i;
    }
}

} // namespace

TEST(BurstTagger, NameAndSignatures)
{
    auto b = sx_make_burst_tagger(8);
    EXPECT_EQ("burst_tagger", b->name());
    EXPECT_EQ(8, b->input_signature()->sizeof_stream_item(0));
    EXPECT_EQ(2, b->input_signature()->sizeof_stream_item(1));
    EXPECT_EQ(2, b->input_signature()->min_stream_count());
    EXPECT_EQ(8, b->output_signature()->sizeof_stream_item(0));
}

TEST(BurstTagger, TagsEdgesAtAbsoluteOffsetsWhateverTheCallSizes)
{
    struct Case {
        std::vector<int16_t> triggers;
        std::vector<Edge> edges; // offsets relative to the first item
    };
    // The cases cover a burst that starts on the first item, one still open at the end (no closing
    // tag) and negative triggers, which count like zero. In the last one 3, 3 gives a single start
    // at 4, and -3, 0 a single end at 6.
    const Case cases[] = {
        {{0, 0, 5, 5, 5, 0, 0}, {{2, true}, {5, false}}},
        {{3, -1}, {{0, true}, {1, false}}},
        {{1, 1, 1, 1}, {{0, true}}},
        {{0, -4, 0, -32768}, {}},
        {{1, 0, 2, 0, 3, 3, -3, 0, 9},
         {{0, true}, {1, false}, {2, true}, {3, false}, {4, true}, {6, false}, {8, true}}},
    };
    // Size 1 puts each edge at the start of a call, while 1000 is cut down to the whole input in
    // one call.
    const std::vector<std::vector<int>> splits = {{1}, {2, 1}, {7}, {1000}};
    for (const Case& c : cases) {
        for (const auto& sizes : splits) {
            // A new rig for each split: a burst left open by one run would swallow the first start
            // of the next.
            BurstTaggerRig rig(4, 100);
            const auto items = ramp_bytes(c.triggers.size() * 4);
            EXPECT_EQ(items, rig.run(items, c.triggers, sizes));
            std::vector<Edge> expected;
            for (Edge e : c.edges)
                expected.push_back({e.offset + 100, e.value});
            SCOPED_TRACE("split " + std::to_string(sizes[0]));
            expect_edges(rig.tags(), expected, "burst", rig.block());
        }
    }
}

TEST(BurstTagger, BurstSpanningSeveralCallsGetsOneStartAndOneEnd)
{
    BurstTaggerRig rig(2);
    std::vector<int16_t> triggers(40, 0);
    // Items 5 to 32 are in the burst. With calls of 8 the start falls in the first call and the
    // end, at 33, in the fifth; the three calls between lie wholly inside and must add no tags.
    for (int i = 5; i < 33; i++)
        triggers[size_t(i)] = 1;
    rig.run(ramp_bytes(80), triggers, {8});
    expect_edges(rig.tags(), {{5, true}, {33, false}}, "burst", rig.block());
}

TEST(BurstTagger, ChosenKeysAndValuesMarkTheEdges)
{
    BurstTaggerRig rig(8);
    rig.block()->set_true_tag("tx_sob", true);
    // The end tag is given the value true here, which shows that the value comes from the setter
    // and not from the direction of the edge.
    rig.block()->set_false_tag("tx_eob", true);
    const auto items = ramp_bytes(5 * 8);
    EXPECT_EQ(items, rig.run(items, {0, 2, 2, 0, 0}, {2}));
    auto tags = rig.tags();
    ASSERT_EQ(2u, tags.size());
    EXPECT_EQ(1u, tags[0].abs_offset);
    EXPECT_EQ("tx_sob", pmt::pmt_symbol_to_string(tags[0].key));
    EXPECT_TRUE(pmt::pmt_eq(pmt::PMT_T, tags[0].value));
    EXPECT_EQ(3u, tags[1].abs_offset);
    EXPECT_EQ("tx_eob", pmt::pmt_symbol_to_string(tags[1].key));
    EXPECT_TRUE(pmt::pmt_eq(pmt::PMT_T, tags[1].value));
}

// ---- In a running graph ----

namespace {

// Sink that records every tag arriving on its input.
class tag_sink : public sx_sync_block {
  public:
    explicit tag_sink(size_t itemsize)
        : sx_sync_block("tag_sink", sx_make_io_signature(1, 1, int(itemsize)),
                        sx_make_io_signature(0, 0, 0))
    {
    }
    int work(int noutput_items, std::vector<const void*>&, std::vector<void*>&) override
    {
        std::vector<sx_tag_t> v;
        // The range is half open and covers just this call's items. The next call starts where it
        // ends, so a tag on the border is recorded once.
        get_tags_in_range(v, 0, nitems_read(0), nitems_read(0) + uint64_t(noutput_items));
        tags.insert(tags.end(), v.begin(), v.end());
        return noutput_items;
    }
    // Filled by work() without a lock; the tests read it after run() has returned.
    std::vector<sx_tag_t> tags;
};

} // namespace

TEST(BurstTagger, GraphTagsDoNotDependOnSchedulerOrCallSizes)
{
    struct Case {
        const char* scheduler;
        int max_noutput_items;
    };
    const Case cases[] = {{"STS", 1}, {"STS", 7}, {"STS", 100000},
                          {"TPB", 1}, {"TPB", 7}, {"TPB", 100000}};
    std::vector<float> items(3000);
    std::vector<short> triggers(3000, 0);
    std::vector<Edge> expected;
    bool in_burst = false;
    for (size_t i = 0; i < items.size(); i++) {
        items[i] = float(i);
        // Runs of 37 items: positive (1 to 5) in the second of each three, 0 or -1 otherwise. The
        // first edges are thus at 37, 74 and 148.
        triggers[i] = short((i / 37) % 3 == 1 ? 1 + i % 5 : -(short(i % 2)));
        if ((triggers[i] > 0) != in_burst) {
            in_burst = !in_burst;
            expected.push_back({i, in_burst});
        }
    }
    for (const Case& k : cases) {
        // Set before the top block is built and removed after the run, so the choice does not leak
        // into later tests.
        setenv("SX_SCHEDULER", k.scheduler, 1);
        auto tb = sx_make_top_block("top");
        auto isrc = sx_make_vector_source_f(items, false, 1);
        auto tsrc = sx_make_vector_source_s(triggers, false, 1);
        auto bt = sx_make_burst_tagger(sizeof(float));
        auto sink = std::make_shared<tag_sink>(sizeof(float));
        tb->connect(isrc, 0, bt, 0);
        tb->connect(tsrc, 0, bt, 1);
        tb->connect(bt, 0, sink, 0);
        tb->run(k.max_noutput_items);
        unsetenv("SX_SCHEDULER");
        SCOPED_TRACE(std::string(k.scheduler) + " " + std::to_string(k.max_noutput_items));
        expect_edges(sink->tags, expected, "burst", bt);
    }
}

// The setters called from another thread while the graph runs: each edge
// still gets one tag at its offset, with one of the keys and the value that
// its setter call gave. Run under ThreadSanitizer this shows that the
// hand-over does not race.
TEST(BurstTagger, SettersWhileTheGraphRuns)
{
    std::vector<float> items(200000);
    std::vector<short> triggers(items.size());
    std::vector<uint64_t> edges;
    for (size_t i = 0; i < items.size(); i++) {
        // Items 0 to 49 are 0, 50 to 99 are 1, and so on, which gives 3999 edges. Item 0 is none,
        // as the block starts outside a burst.
        triggers[i] = short((i / 50) % 2);
        if (i % 50 == 0 && i > 0)
            edges.push_back(i);
    }
    auto tb = sx_make_top_block("top");
    auto bt = sx_make_burst_tagger(sizeof(float));
    auto sink = std::make_shared<tag_sink>(sizeof(float));
    tb->connect(sx_make_vector_source_f(items, false, 1), 0, bt, 0);
    tb->connect(sx_make_vector_source_s(triggers, false, 1), 0, bt, 1);
    tb->connect(bt, 0, sink, 0);
    // Keys of the setters' own before the run, so that edges the graph tags
    // before the setter thread's first call do not carry the defaults.
    bt->set_true_tag("start_b", true);
    bt->set_false_tag("end_b", false);
    std::atomic<bool> done(false);
    std::thread setter([&] {
        for (int i = 0; !done.load(); i++) {
            // The two setters are separate calls, so start_a may well be followed by end_b. The
            // checks below therefore accept either key for each edge.
            bt->set_true_tag(i % 2 ? "start_a" : "start_b", true);
            bt->set_false_tag(i % 2 ? "end_a" : "end_b", false);
        }
    });
    // Small calls give the setter thread many call borders to fall between, at least 3125 for
    // 200000 items.
    tb->run(64);
    // Must come before join(), because the setter loops until it sees the flag.
    done = true;
    setter.join();
    ASSERT_EQ(sink->tags.size(), edges.size());
    for (size_t k = 0; k < edges.size(); k++) {
        const sx_tag_t& t = sink->tags[k];
        const bool start = k % 2 == 0; // the first edge, at item 50, starts a burst
        EXPECT_EQ(t.abs_offset, edges[k]) << k;
        const std::string key = pmt::pmt_symbol_to_string(t.key);
        if (start)
            EXPECT_TRUE(key == "start_a" || key == "start_b") << k << ": " << key;
        else
            EXPECT_TRUE(key == "end_a" || key == "end_b") << k << ": " << key;
        EXPECT_TRUE(pmt::pmt_eq(t.value, start ? pmt::PMT_T : pmt::PMT_F)) << k;
    }
}
