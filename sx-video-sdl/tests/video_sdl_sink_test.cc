/*
 * Checks the SDL video sinks by what they put on the screen. The fixture steers SDL through
 * environment variables; a test then makes a sink, pushes planes of samples into it with feed() or
 * a running graph, and compares pixels read back from SDL's display surface with the colour
 * expected from the input. That surface is shared by the whole process, so a sink must be gone
 * before the next one is made, and its pixels must be read while it lives. Other tests cover
 * refused sizes and drivers, checking the error text and that video is shut down again.
 */
#include "video_sdl_sink.h"

#include <gtest/gtest.h>

#include <sx_top_block.h>
#include <sx_vector_source.h>

#include <SDL/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// SDL's caca driver with libcaca's null output: a 16-bit display surface with
// no terminal or X server, so the real overlay, scaling and conversion run.
class SdlSink : public ::testing::Test {
  protected:
    // SDL reads the driver name when video is initialised, so both variables must be in place
    // before a test makes its first sink.
    void SetUp() override
    {
        set("SDL_VIDEODRIVER", "caca");
        set("CACA_DRIVER", "null");
    }
    void TearDown() override
    {
        // A variable that was unset before is removed again rather than left as an empty string.
        for (auto& [name, old] : saved) {
            if (old.first)
                setenv(name.c_str(), old.second.c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }
    void set(const std::string& name, const std::string& value)
    {
        // The value is saved on the first change alone. The driver tests set SDL_VIDEODRIVER a
        // second time, and saving "caca" then would lose the value from before the test.
        if (!saved.count(name)) {
            const char* old = std::getenv(name.c_str());
            saved[name] = {old != nullptr, old ? old : ""};
        }
        setenv(name.c_str(), value.c_str(), 1);
    }

    // Variable name to (was it set, its old value).
    std::map<std::string, std::pair<bool, std::string>> saved;
};

struct rgb {
    int r, g, b;
};

// The display surface's pixel as 8-bit channels.
rgb shown_pixel(int x, int y)
{
    // SDL returns null here when no video mode is set, so a sink must be alive.
    SDL_Surface* s = SDL_GetVideoSurface();
    if (SDL_MUSTLOCK(s))
        SDL_LockSurface(s);
    // The pitch counts bytes and may exceed the width of a row, so it is applied before the cast
    // to pixels.
    const uint8_t* row = static_cast<const uint8_t*>(s->pixels) + y * s->pitch;
    uint32_t p = 0;
    if (s->format->BytesPerPixel == 2)
        p = reinterpret_cast<const uint16_t*>(row)[x];
    else
        p = reinterpret_cast<const uint32_t*>(row)[x];
    if (SDL_MUSTLOCK(s))
        SDL_UnlockSurface(s);
    Uint8 r, g, b;
    SDL_GetRGB(p, s->format, &r, &g, &b);
    return {r, g, b};
}

// Full-range BT.601 YCbCr to RGB, clipped to 0..255.
rgb bt601(int y, int u, int v)
{
    // For y 128, u 200, v 64 the sums are 38.27, 148.93 and 255.58, which give (38, 149, 255):
    // blue is clamped before it is rounded.
    auto clip = [](double x) { return static_cast<int>(std::lround(std::clamp(x, 0.0, 255.0))); };
    return {clip(y + 1.402 * (v - 128)), clip(y - 0.344136 * (u - 128) - 0.714136 * (v - 128)),
            clip(y + 1.772 * (u - 128))};
}

// Within the 16-bit surface's quantisation (5 or 6 bits per channel) and a
// few levels of the converter's rounding.
::testing::AssertionResult near_colour(rgb got, rgb want, int tol = 12)
{
    if (std::abs(got.r - want.r) <= tol && std::abs(got.g - want.g) <= tol &&
        std::abs(got.b - want.b) <= tol)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "got (" << got.r << "," << got.g << "," << got.b << ") want (" << want.r << ","
           << want.g << "," << want.b << ")";
}

// Pushes n samples of each plane, starting at index from, straight into work(). A call may take
// fewer than offered, so the plane pointers advance together by the count returned.
template <typename S, typename T>
void feed(const S& sink, const std::vector<std::vector<T>>& in, int from, int n)
{
    std::vector<const void*> ins;
    for (const auto& v : in)
        ins.push_back(v.data() + from);
    std::vector<void*> outs;
    int done = 0;
    while (done < n) {
        const int r = sink->work(n - done, ins, outs);
        // A return of 0 would loop for ever. The assertion leaves feed() but not the test that
        // called it.
        ASSERT_GT(r, 0);
        for (auto& p : ins)
            p = static_cast<const T*>(p) + r;
        done += r;
    }
}

uint8_t luma(int x, int y)
{
    // Stays in 16 to 235, so the cast loses nothing; x 29, y 37 gives 684 % 220 = 24, hence 40.
    return static_cast<uint8_t>(16 + (x * 7 + y * 13) % 220);
}

TEST_F(SdlSink, DefaultsAndStdoutLines)
{
    testing::internal::CaptureStdout();
    auto sink = video_sdl_make_sink_uc(30);
    const std::string out = testing::internal::GetCapturedStdout();
    // The capture spans the construction alone, so both lines must come from making the sink.
    EXPECT_EQ(out, "SDL screen_mode 16 bits-per-pixel\nSDL overlay_mode 842094169 \n");
    EXPECT_EQ(sink->name(), "video_sdl_sink_uc");
    // The multiple follows the frame width: 640 by default, 320 for the narrower sink below.
    EXPECT_EQ(sink->output_multiple(), 640);
    SDL_Surface* s = SDL_GetVideoSurface();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->w, 640);
    EXPECT_EQ(s->h, 480);
    EXPECT_EQ(s->format->BitsPerPixel, 16);
    sink.reset(); // one sink at a time owns the display surface
    auto s16 = video_sdl_make_sink_s(0, 320, 240);
    EXPECT_EQ(s16->name(), "video_sdl_sink_s");
    EXPECT_EQ(s16->output_multiple(), 320);
}

TEST_F(SdlSink, OneFrameAfterExactlyAFrameOfItemsHoweverSplit)
{
    const int w = 640, h = 480, n = w * h;
    std::vector<std::vector<uint8_t>> in(1, std::vector<uint8_t>(n, 200));
    // The pieces are a single sample, a size that does not divide the 640-sample line, one line,
    // more than a line, and the whole frame.
    for (int split : {1, 7, 640, 1000, n}) {
        auto sink = video_sdl_make_sink_uc(0);
        ASSERT_TRUE(near_colour(shown_pixel(10, 10), {0, 0, 0}, 0)) << split;
        // Stops one sample short of the frame. With a split of 7 the last piece starts at 307195
        // and is cut to 4 samples, making 307199.
        for (int at = 0; at < n - 1; at += split)
            feed(sink, in, at, std::min(split, n - 1 - at));
        // Tolerance 0 demands exact black, so even a partly drawn frame fails.
        EXPECT_TRUE(near_colour(shown_pixel(10, 10), {0, 0, 0}, 0)) << split;
        EXPECT_TRUE(near_colour(shown_pixel(w - 1, h - 1), {0, 0, 0}, 0)) << split;
        // The last sample completes the frame and must make it visible without any further call.
        feed(sink, in, n - 1, 1);
        EXPECT_TRUE(near_colour(shown_pixel(10, 10), {200, 200, 200})) << split;
        EXPECT_TRUE(near_colour(shown_pixel(w - 1, h - 1), {200, 200, 200})) << split;
        sink.reset();
    }
}

TEST_F(SdlSink, EachSampleShowsAsATwoByTwoGreyBlockAtDoubleSize)
{
    const int w = 640, h = 480;
    std::vector<std::vector<uint8_t>> in(1, std::vector<uint8_t>(w * h));
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            in[0][y * w + x] = luma(x, y);
    // The last two arguments set the display size, apart from the 640 by 480 frame.
    auto sink = video_sdl_make_sink_uc(0, w, h, 0, 1280, 960);
    EXPECT_EQ(SDL_GetVideoSurface()->w, 1280);
    EXPECT_EQ(SDL_GetVideoSurface()->h, 960);
    feed(sink, in, 0, w * h);
    for (int y = 0; y < h; y += 37)
        for (int x = 0; x < w; x += 29) {
            const int g = luma(x, y);
            // d runs over the offsets (0,0), (1,0), (0,1), (1,1). Sample (29, 37) has luma 40 and
            // must fill pixels (58, 74) to (59, 75).
            for (int d = 0; d < 4; d++)
                ASSERT_TRUE(near_colour(shown_pixel(2 * x + d % 2, 2 * y + d / 2), {g, g, g}))
                    << x << "," << y;
        }
}

// Chroma values of the frame: V by column pair, U by row pair.
int v_of(int cx)
{
    // Lies in 64 to 191. V varies along x and U along y, so exchanged planes give other colours:
    // the first pair has V 64 and U 200.
    return 64 + (cx * 5) % 128;
}
int u_of(int cy)
{
    return 200 - (cy * 3) % 128;
}

TEST_F(SdlSink, TwoInputsCarryInterleavedChroma)
{
    const int w = 320, h = 240;
    std::vector<std::vector<uint8_t>> in(2, std::vector<uint8_t>(w * h));
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            // Flat luma leaves chroma as the sole cause of differences. Both rows of a pair carry
            // the same chroma, so the result does not depend on which of them is used.
            in[0][y * w + x] = 128;
            // Pairs a0, b0, a1, b1, ...: a is V (plane 1), b is U (plane 2).
            in[1][y * w + x] = static_cast<uint8_t>(x % 2 == 0 ? v_of(x / 2) : u_of(y / 2));
        }
    auto sink = video_sdl_make_sink_uc(0, w, h);
    feed(sink, in, 0, w * h);
    // The odd strides reach both even and odd rows and columns.
    for (int y = 0; y < h; y += 11)
        for (int x = 0; x < w; x += 7) {
            // Sample x of the frame uses chroma sample x / 2 of its line pair.
            ASSERT_TRUE(near_colour(shown_pixel(x, y), bt601(128, u_of(y / 2), v_of(x / 2))))
                << x << "," << y;
        }
}

TEST_F(SdlSink, ThreeInputsTakeEverySecondChromaSample)
{
    const int w = 320, h = 240;
    std::vector<std::vector<uint8_t>> in(3, std::vector<uint8_t>(w * h));
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            in[0][y * w + x] = 100;
            // Odd positions are never read: they carry nonsense.
            in[1][y * w + x] = static_cast<uint8_t>(x % 2 == 0 ? v_of(x / 2) : 255);
            // Averaging a pair instead of skipping its second sample would show: at the left edge
            // V would become (64 + 255) / 2, about 160, in place of 64.
            in[2][y * w + x] = static_cast<uint8_t>(x % 2 == 0 ? u_of(y / 2) : 0);
        }
    auto sink = video_sdl_make_sink_uc(0, w, h);
    feed(sink, in, 0, w * h);
    for (int y = 0; y < h; y += 13)
        for (int x = 0; x < w; x += 9)
            ASSERT_TRUE(near_colour(shown_pixel(x, y), bt601(100, u_of(y / 2), v_of(x / 2))))
                << x << "," << y;
}

TEST_F(SdlSink, ShortSinkShowsTheLowByte)
{
    const int w = 64, h = 32;
    std::vector<std::vector<short>> in(1, std::vector<short>(w * h));
    // Left half 0x12a0, whose low byte is 160; right half -1, whose low byte is 255. Clamping to
    // 0..255 would give 255 and 0 instead.
    for (int i = 0; i < w * h; i++)
        in[0][i] = (i % w) < w / 2 ? static_cast<short>(0x12a0) : static_cast<short>(-1);
    auto sink = video_sdl_make_sink_s(0, w, h);
    feed(sink, in, 0, w * h);
    EXPECT_TRUE(near_colour(shown_pixel(3, 5), {0xa0, 0xa0, 0xa0}));
    EXPECT_TRUE(near_colour(shown_pixel(w - 3, 5), {255, 255, 255}));
}

TEST_F(SdlSink, GraphRunsShowTheFrameUnderEveryCallSize)
{
    const int w = 160, h = 120;
    std::vector<uint8_t> y(w * h * 2, 90), c(w * h * 2);
    // The width is even, so even indices are even columns: V is 180 and U is 70 throughout the
    // first frame.
    for (int i = 0; i < w * h; i++)
        c[i] = static_cast<uint8_t>(i % 2 == 0 ? 180 : 70);
    // The second frame has neutral chroma. Showing it before it is complete would turn the pixel
    // grey, (90, 90, 90).
    for (int i = w * h; i < 2 * w * h; i++)
        c[i] = static_cast<uint8_t>(i % 2 == 0 ? 128 : 128);
    for (int max : {1, 7, 100000}) {
        auto sink = video_sdl_make_sink_uc(0, w, h);
        auto tb = sx_make_top_block("sdl");
        // One frame and a half: the second frame is never complete.
        std::vector<uint8_t> yy(y.begin(), y.begin() + w * h * 3 / 2);
        std::vector<uint8_t> cc(c.begin(), c.begin() + w * h * 3 / 2);
        tb->connect(sx_make_vector_source<unsigned char>(yy, false, 1), 0, sink, 0);
        tb->connect(sx_make_vector_source<unsigned char>(cc, false, 1), 0, sink, 1);
        tb->run(max);
        // The expected colour is (163, 73, 0), blue being clamped from -12.8. The sink goes out of
        // scope at the end of the pass, so the pixel is read here.
        EXPECT_TRUE(near_colour(shown_pixel(w / 2, h / 2), bt601(90, 70, 180))) << max;
    }
}

TEST_F(SdlSink, OddSizesKeepChromaInsideThePlanes)
{
    // Odd widths and heights do not halve evenly, and a height of 1 has no second row to pair
    // with.
    for (auto [w, h] : {std::pair{5, 3}, std::pair{7, 1}, std::pair{1, 1}, std::pair{9, 6}}) {
        // Two frames of samples, so that drawing also starts over at the top. No pixel is
        // compared: the test asks that work() accept the samples without crashing.
        std::vector<std::vector<uint8_t>> in(3, std::vector<uint8_t>(w * h * 2, 60));
        auto sink = video_sdl_make_sink_uc(0, w, h, 0, 40, 30);
        feed(sink, in, 0, w * h * 2);
        sink.reset();
        auto two = video_sdl_make_sink_uc(0, w, h);
        std::vector<std::vector<uint8_t>> in2(2, std::vector<uint8_t>(w * h, 200));
        feed(two, in2, 0, w * h);
    }
}

TEST_F(SdlSink, SizesBelowOneAreRefused)
{
    for (auto [w, h] : {std::pair{0, 480}, std::pair{640, 0}, std::pair{-4, 10}}) {
        try {
            video_sdl_make_sink_uc(30, w, h);
            FAIL() << w << "x" << h << " accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "video_sdl_sink_uc: width and height must be at least 1");
        }
    }
    try {
        testing::internal::CaptureStdout();
        // This width gets past the sink's own size check and is refused by set_output_multiple,
        // hence the different message.
        video_sdl_make_sink_s(30, 16385, 2);
        testing::internal::GetCapturedStdout();
        FAIL() << "width 16385 accepted";
    } catch (const std::invalid_argument& e) {
        // The capture has to be ended on this path too, since googletest allows one stdout capture
        // at a time.
        testing::internal::GetCapturedStdout();
        EXPECT_STREQ(e.what(), "sx_block::set_output_multiple");
    }
    // No refused sink may leave SDL video running.
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
}

// The display-surface tests with a sink that draws meanwhile run in child
// processes (display_surface_test.cc).
TEST_F(SdlSink, VideoStopsWithTheSinkThatOwnsIt)
{
    const int w = 32, h = 16;
    auto a = video_sdl_make_sink_uc(0, w, h);
    // The refused second sink must leave the first one's surface alone: its width stays 32 and it
    // still draws below.
    EXPECT_THROW(video_sdl_make_sink_s(0, 2 * w, 2 * h), std::runtime_error);
    EXPECT_EQ(SDL_GetVideoSurface()->w, w);
    std::vector<std::vector<uint8_t>> in(1, std::vector<uint8_t>(w * h, 150));
    feed(a, in, 0, w * h);
    EXPECT_TRUE(near_colour(shown_pixel(4, 4), {150, 150, 150}));
    a.reset();
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    // With the owner gone, a sink of another type and size can open the display.
    auto b = video_sdl_make_sink_s(0, 2 * w, 2 * h);
    EXPECT_EQ(SDL_GetVideoSurface()->w, 2 * w);
}

TEST_F(SdlSink, DummyDriverRefusesTheOverlay)
{
    set("SDL_VIDEODRIVER", "dummy");
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    try {
        video_sdl_make_sink_uc(30);
        FAIL() << "overlay on the dummy driver";
    } catch (const std::runtime_error& e) {
        // Copied at once, before another SDL call can replace the message.
        const std::string err = SDL_GetError();
        EXPECT_STREQ(e.what(), "video_sdl_sink_uc");
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "SDL: Couldn't create a YUV overlay: \n" + err + "\n");
    }
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
}

TEST_F(SdlSink, UnknownDriverFailsInit)
{
    set("SDL_VIDEODRIVER", "no-such-driver");
    testing::internal::CaptureStderr();
    try {
        video_sdl_make_sink_s(30);
        FAIL() << "unknown driver accepted";
    } catch (const std::runtime_error& e) {
        // The expected output embeds SDL's own error text, so it does not depend on SDL's wording.
        const std::string err = SDL_GetError();
        EXPECT_STREQ(e.what(), "video_sdl_sink_s");
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "video_sdl_sink_s: Couldn't initialize SDL:" + err +
                      " \n SDL_Init(SDL_INIT_VIDEO) failed\n");
    }
}

} // namespace
