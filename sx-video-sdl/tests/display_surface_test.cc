// A sink owns SDL's one display surface while it lives: a second sink made
// meanwhile is refused, the first one goes on drawing, and once it is gone a
// sink of another size can be made. Run in child processes on SDL's dummy
// driver, with a 32-bit video mode set first (the driver's own 8-bit surface
// takes no overlay), since a second sink that resized the surface under a
// drawing one could bring the process down.

#include "video_sdl_sink.h"

#include <child_process.h>

#include <gtest/gtest.h>

#include <sx_top_block.h>
#include <sx_vector_source.h>

#include <SDL/SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// SDL video with a 32-bit display surface of w x h on the dummy driver; the
// sink's own mode request (bits per pixel 0) keeps that depth.
bool surface_32(int w, int h)
{
    return SDL_Init(SDL_INIT_VIDEO) == 0 && SDL_SetVideoMode(w, h, 32, 0) != nullptr;
}

// The grey level of the display surface's pixel (x, y).
int shown_grey(int x, int y)
{
    SDL_Surface* s = SDL_GetVideoSurface();
    if (!s || s->format->BytesPerPixel != 4 || x >= s->w || y >= s->h)
        return -1;
    const uint32_t p =
        reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(s->pixels) + y * s->pitch)[x];
    Uint8 r, g, b;
    SDL_GetRGB(p, s->format, &r, &g, &b);
    return g;
}

// Within the rounding of SDL's conversion from YV12 to RGB.
const char* grey_near(int got, int want)
{
    return std::abs(got - want) <= 4 ? "as sent" : "wrong";
}

// Prints one "probe" line per check, the parent compares them. Registered
// only in the child processes.
class surface_probe : public ::testing::Test {
    void TestBody() override
    {
        const int w = 64, h = 48, frames = 60;
        if (!surface_32(w, h))
            return;
        auto first = video_sdl_make_sink_uc(50, w, h); // paced: about 1.2 s of frames
        // Grey 60, the last frame grey 200: it shows only if every frame was drawn.
        std::vector<unsigned char> data(size_t(w * h * frames), 60);
        std::fill(data.end() - w * h, data.end(), 200);
        auto tb = sx_make_top_block("surface");
        tb->connect(sx_make_vector_source_b(data, false, 1), 0, first, 0);
        tb->start();
        std::this_thread::sleep_for(std::chrono::milliseconds(100)); // drawing by now
        struct attempt {
            bool shorts;
            int w, h;
        } attempts[] = {{false, 160, 120}, {true, 160, 120}, {false, w, h}, {true, 32, 24}};
        for (const attempt& a : attempts) {
            try {
                if (a.shorts)
                    video_sdl_make_sink_s(0, a.w, a.h);
                else
                    video_sdl_make_sink_uc(0, a.w, a.h);
                std::printf("probe accepted %dx%d\n", a.w, a.h);
            } catch (const std::runtime_error& e) {
                std::printf("probe refused: %s\n", e.what());
            }
            std::fflush(stdout);
        }
        tb->wait();
        std::printf("probe first drew %llu items, last frame %s\n",
                    static_cast<unsigned long long>(first->nitems_read(0)),
                    grey_near(shown_grey(w / 2, h / 2), 200));
        tb.reset();
        first.reset();
        std::printf("probe video %s\n", SDL_WasInit(SDL_INIT_VIDEO) ? "up" : "down");

        // The surface is free again: a sink of another size takes it.
        if (!surface_32(160, 120))
            return;
        auto next = video_sdl_make_sink_s(0, 160, 120);
        std::vector<short> frame(160 * 120, 0x0190); // low byte 0x90 = 144
        std::vector<const void*> in{frame.data()};
        std::vector<void*> out;
        for (int done = 0; done < 160 * 120;) {
            const int r = next->work(160 * 120 - done, in, out);
            if (r <= 0)
                return;
            in[0] = frame.data() + (done += r);
        }
        std::printf("probe next %dx%d, frame %s\n", SDL_GetVideoSurface()->w,
                    SDL_GetVideoSurface()->h, grey_near(shown_grey(80, 60), 144));
        next.reset();
        std::printf("probe ok\n");
    }
};

const bool probe_registered = [] {
    if (!std::getenv("SX_SDL_SURFACE_PROBE"))
        return false;
    ::testing::RegisterTest("SdlSurfaceProbe", "RunsTheCase", nullptr, nullptr, __FILE__, __LINE__,
                            []() -> ::testing::Test* { return new surface_probe; });
    return true;
}();

std::vector<std::string> probe_lines(const std::string& out)
{
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("probe ", 0) == 0)
            lines.push_back(line.substr(6));
    return lines;
}

} // namespace

TEST(SdlDisplaySurface, SecondSinkIsRefusedWhileOneDraws)
{
    const std::string uc = "video_sdl_sink_uc: another SDL video sink owns the display surface; "
                           "release it before making a new one";
    const std::string s = "video_sdl_sink_s: another SDL video sink owns the display surface; "
                          "release it before making a new one";
    const std::vector<std::string> want = {"refused: " + uc,
                                           "refused: " + s,
                                           "refused: " + uc,
                                           "refused: " + s,
                                           "first drew 184320 items, last frame as sent",
                                           "video down",
                                           "next 160x120, frame as sent",
                                           "ok"};
    for (const char* scheduler : {"TPB", "STS"}) {
        SCOPED_TRACE(scheduler);
        sxtest::child_options options;
        options.timeout_seconds = 120;
        const auto r =
            sxtest::run_child({sxtest::self_path(), "--gtest_filter=SdlSurfaceProbe.RunsTheCase"},
                              {{"SX_SDL_SURFACE_PROBE", "1"},
                               {"SX_SCHEDULER", scheduler},
                               {"SDL_VIDEODRIVER", "dummy"}},
                              {}, options);
        ASSERT_FALSE(r.timed_out);
        EXPECT_EQ(r.signal, 0) << r.out << r.err;
        EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
        EXPECT_EQ(probe_lines(r.out), want) << r.out << r.err;
    }
}
