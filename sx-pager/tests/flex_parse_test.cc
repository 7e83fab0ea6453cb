#include <pager_flex_parse.h>
#include <sx_msg_queue.h>
#include <sx_top_block.h>
#include <sx_vector_source.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <string>
#include <vector>

namespace {

const std::string sep("\x80");

int checked(int w) // fills bits 0-3 so that the nibbles sum to 0xF
{
    w &= ~0xF;
    int s = 0;
    for (int i = 0; i < 5; i++)
        s += (w >> (4 * i)) & 0xF;
    s += (w >> 20) & 1;
    return w | ((0xF - s) & 0xF);
}

int biw(int aoffset, int voffset)
{
    return checked(((aoffset - 1) << 8) | (voffset << 10));
}

int vector_word(int type, int mw1, int len)
{
    return checked((type << 4) | (mw1 << 7) | (len << 14));
}

int chars(int a, int b, int c)
{
    return a | (b << 7) | (c << 14);
}

// An 88-word frame of empty words with the given words set.
std::vector<int> frame(std::initializer_list<std::pair<int, int>> set)
{
    std::vector<int> w(88, 0x1FFFFF);
    for (auto& p : set)
        w[p.first] = p.second;
    return w;
}

// Numeric digits packed as the parser reads them: `lead` bits, then 4-bit
// digits least significant bit first, over 21-bit words.
std::vector<int> numeric(const std::vector<int>& digits, int nwords, int lead = 2, int fill = 12)
{
    std::vector<int> bits(lead, 0);
    for (int d : digits)
        for (int i = 0; i < 4; i++)
            bits.push_back((d >> i) & 1);
    while (bits.size() + 4 <= size_t(21 * nwords))
        for (int i = 0; i < 4; i++)
            bits.push_back((fill >> i) & 1);
    bits.resize(21 * nwords, 0);
    std::vector<int> w(nwords, 0);
    for (int i = 0; i < 21 * nwords; i++)
        w[i / 21] |= bits[i] << (i % 21);
    return w;
}

std::vector<sx_message_sptr> parse(const std::vector<int>& words, float freq = 929612500.0f,
                                   int max_noutput = 100000)
{
    sx_msg_queue_sptr queue = sx_make_msg_queue();
    sx_top_block_sptr tb = sx_make_top_block("parse");
    auto src = sx_make_vector_source_i(words, false, 1);
    tb->connect(src, 0, pager_make_flex_parse(queue, freq), 0);
    tb->run(max_noutput);
    std::vector<sx_message_sptr> msgs;
    while (sx_message_sptr m = queue->delete_head_nowait())
        msgs.push_back(m);
    return msgs;
}

std::vector<std::string> texts(const std::vector<sx_message_sptr>& msgs)
{
    std::vector<std::string> t;
    for (auto& m : msgs)
        t.push_back(m->to_string());
    return t;
}

// The text after the frequency field.
std::string tail(const std::string& text)
{
    return text.substr(text.find(sep) + 1);
}

} // namespace

TEST(FlexParse, FramesWithoutPagesPostNothing)
{
    std::vector<int> page = numeric({1, 2}, 2);
    std::vector<std::vector<int>> frames = {
        frame({{0, 0}, {1, 0x8001}, {2, vector_word(3, 3, 1)}, {3, page[0]}, {4, page[1]}}),
        frame({{0, 0x1FFFFF}, {1, 0x8001}, {2, vector_word(3, 3, 1)}}),
        frame({{0, biw(1, 1)}, {1, 0x8001}, {2, vector_word(3, 3, 1)}}), // voffset <= aoffset
        frame({{0, biw(2, 2)}, {2, 0x8001}, {3, vector_word(3, 3, 1)}}),
    };
    for (size_t i = 0; i < frames.size(); i++)
        EXPECT_TRUE(parse(frames[i]).empty()) << i;
}

TEST(FlexParse, CapcodesOfShortAndLongAddresses)
{
    struct Case {
        int aw1, aw2;
        long long capcode; // -1: skipped
    } cases[] = {
        {0x8001, 0, 1},
        {0x1E0000, 0, 1933312},
        {0x8000, 0x1FFFFE, 2134016}, // 0x8000 is the first word of a long address
        {1, 0x1FFFFE, 2101249},
        {1, 0x1000, -1}, // long address whose capcode comes out negative
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.aw1);
        bool laddr = c.aw1 < 0x8001 || c.aw1 > 0x1E0000;
        std::vector<int> w = frame({{0, biw(1, laddr ? 3 : 2)}, {1, c.aw1}});
        int j = laddr ? 3 : 2;
        if (laddr)
            w[2] = c.aw2;
        w[j] = vector_word(2, 1, 0); // tone only
        if (laddr)
            w[j + 1] = 0;
        std::vector<std::string> t = texts(parse(w));
        if (c.capcode < 0) {
            EXPECT_TRUE(t.empty());
            continue;
        }
        ASSERT_EQ(1u, t.size());
        char want[32];
        snprintf(want, sizeof want, "%10lld", c.capcode);
        EXPECT_EQ(std::string(want) + sep + "TON" + sep, tail(t[0]));
    }
}

TEST(FlexParse, NumericPageTextByteForByte)
{
    std::vector<int> digits = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 10, 11, 12, 13, 14, 15};
    std::vector<int> body = numeric(digits, 4);
    std::vector<int> w = frame({{0, biw(1, 2)}, {1, 1234567 + 0x8000}, {2, vector_word(3, 3, 3)}});
    for (int i = 0; i < 4; i++)
        w[3 + i] = body[i];
    std::vector<sx_message_sptr> msgs = parse(w, 169650000.0f, 7);
    ASSERT_EQ(1u, msgs.size());
    EXPECT_EQ(0, msgs[0]->code());
    EXPECT_EQ(0.0, msgs[0]->param1());
    EXPECT_EQ(0.0, msgs[0]->param2());
    // Digit 12 is left out, 10 is a space; the fill digits (12) vanish too.
    EXPECT_EQ("169.650" + sep + "   1234567" + sep + "NUM" + sep + "9876543210 U-][",
              msgs[0]->to_string());
}

TEST(FlexParse, NumericLayouts)
{
    struct Case {
        int type;
        bool laddr;
        const char* want;
    } cases[] = {{3, false,
                  "NUM"
                  "\x80"
                  "31415"},
                 {4, false,
                  "SPN"
                  "\x80"
                  "31415"},
                 {7, false,
                  "NNM"
                  "\x80"
                  "31415"},
                 {3, true,
                  "NUM"
                  "\x80"
                  "31415"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type * 10 + c.laddr);
        std::vector<int> body = numeric({3, 1, 4, 1, 5}, 3, c.type == 7 ? 10 : 2);
        std::vector<int> w;
        if (c.laddr) {
            // Header in the second vector word, then words mw1 .. mw2 - 1.
            w = frame({{0, biw(1, 3)},
                       {1, 0x8000},
                       {2, 0x1FFFFE},
                       {3, vector_word(c.type, 10, 2)},
                       {4, body[0]},
                       {10, body[1]},
                       {11, body[2]}});
        } else {
            w = frame({{0, biw(1, 2)},
                       {1, 0x8000 + 77},
                       {2, vector_word(c.type, 10, 2)},
                       {10, body[0]},
                       {11, body[1]},
                       {12, body[2]}});
        }
        std::vector<std::string> t = texts(parse(w));
        ASSERT_EQ(1u, t.size());
        EXPECT_EQ(c.want, tail(tail(t[0])));
    }
}

TEST(FlexParse, AlphanumericCharactersAndFragments)
{
    struct Case {
        int frag;
        std::vector<int> words;
        std::string want;
    } cases[] = {
        {0, {chars(3, 'A', 'B')}, "AB"},
        {3, {chars('X', 'Y', 'Z')}, "YZ"},
        {3, {chars('X', 'Y', 'Z'), chars('W', 3, 'V')}, "YZWV"},
        {1, {chars('X', 'Y', 'Z')}, "XYZ"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want);
        int len = static_cast<int>(c.words.size()) + 1;
        std::vector<int> w = frame(
            {{0, biw(1, 2)}, {1, 0x8000 + 5}, {2, vector_word(5, 20, len)}, {20, c.frag << 11}});
        for (size_t i = 0; i < c.words.size(); i++)
            w[21 + i] = c.words[i];
        std::vector<std::string> t = texts(parse(w));
        ASSERT_EQ(1u, t.size());
        EXPECT_EQ("ALN" + sep + c.want, tail(tail(t[0])));
    }
}

TEST(FlexParse, ToneOnlyPages)
{
    std::vector<int> none = frame({{0, biw(1, 2)}, {1, 0x8001}, {2, vector_word(2, 0, 0)}});
    EXPECT_TRUE(parse(none).empty());
    std::vector<int> tone = frame({{0, biw(1, 2)}, {1, 0x8001}, {2, vector_word(2, 5, 0)}});
    std::vector<std::string> t = texts(parse(tone));
    ASSERT_EQ(1u, t.size());
    EXPECT_EQ("TON" + sep, t[0].substr(t[0].size() - 4));
}

// A vector word past word 87 (or, for a long address, the word after it)
// skips only that page.
TEST(FlexParse, VectorsOutsideTheFrameSkipOnlyTheirPage)
{
    std::vector<int> w(88, 0x1FFFFF);
    w[0] = biw(1, 60);
    w[1] = 0x8000 + 11; // vector at 60
    w[26] = 1;          // long address: vector at 85, its second word at 86
    w[27] = 0x1FFFFE;
    w[28] = 0x8000 + 13; // vector at 87, the last word
    w[59] = 0x8000 + 12; // vector at 60 + 58 = 118: outside
    w[60] = vector_word(2, 1, 0);
    w[85] = vector_word(2, 1, 0);
    w[87] = vector_word(2, 1, 0);
    // A long address whose second vector word would be word 88.
    std::vector<int> x(88, 0x1FFFFF);
    x[0] = biw(1, 60);
    x[1] = 0x8000 + 21;
    x[28] = 1;
    x[29] = 0x1FFFFE;
    x[60] = vector_word(2, 1, 0);
    x[87] = vector_word(2, 1, 0);
    std::vector<std::string> a = texts(parse(w));
    std::vector<std::string> b = texts(parse(x));
    ASSERT_EQ(3u, a.size());
    EXPECT_NE(std::string::npos, a[0].find("        11"));
    EXPECT_NE(std::string::npos, a[1].find("   2101249"));
    EXPECT_NE(std::string::npos, a[2].find("        13"));
    ASSERT_EQ(1u, b.size());
    EXPECT_NE(std::string::npos, b[0].find("        21"));
}

// A consumer thread drains a queue of one place while the graph runs: the
// parser waits for room, and every page arrives in order.
TEST(FlexParse, BoundedQueueStallsTheChainAndLosesNothing)
{
    std::vector<int> words;
    const int pages = 40;
    for (int f = 0; f < pages; f++) {
        std::vector<int> w =
            frame({{0, biw(1, 2)}, {1, 0x8000 + 100 + f}, {2, vector_word(2, 1, 0)}});
        words.insert(words.end(), w.begin(), w.end());
    }
    sx_msg_queue_sptr queue = sx_make_msg_queue(1);
    std::vector<std::string> got;
    std::thread consumer([&] {
        for (int i = 0; i < pages; i++) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            sx_message_sptr m = queue->delete_head();
            got.push_back(m->to_string());
        }
    });
    sx_top_block_sptr tb = sx_make_top_block("parse_bounded");
    tb->connect(sx_make_vector_source_i(words, false, 1), 0, pager_make_flex_parse(queue, 1e6f), 0);
    tb->run(7);
    consumer.join();
    ASSERT_EQ(size_t(pages), got.size());
    for (int f = 0; f < pages; f++)
        EXPECT_NE(std::string::npos, got[f].find(std::to_string(100 + f))) << f;
    EXPECT_TRUE(queue->empty_p());
}
