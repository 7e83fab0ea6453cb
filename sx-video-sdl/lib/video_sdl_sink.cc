/*
 * Draws incoming samples into a YV12 overlay line by line and displays the overlay whenever a
 * frame is complete. The constructor first claims SDL video for the process, then creates surface
 * and overlay; the destructor gives them back in reverse. Each work call sleeps by the averaged
 * lead over the frame clock, locks the overlay and passes runs of at most one line to
 * write_segment. The current line and column persist between calls, so a frame may be spread over
 * many of them. After the last line, show_frame displays the overlay and updates the average that
 * sets the next sleep.
 */
#include "video_sdl_sink.h"

#include <sx_io_signature.h>
#include <sx_sptr_magic.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>

namespace {

// Gives each sample type its block name. The primary template has no definition, so a sink of
// another type doesn't compile.
template <typename T> struct sdl_sink_traits;
template <> struct sdl_sink_traits<unsigned char> {
    static constexpr const char* name = "video_sdl_sink_uc";
};
template <> struct sdl_sink_traits<short> {
    static constexpr const char* name = "video_sdl_sink_s";
};

inline uint8_t to_byte(unsigned char v)
{
    return v;
}
// The low 8 bits, no scaling and no clipping.
inline uint8_t to_byte(short v)
{
    // For example 0x0190 gives 0x90 = 144, and -1 gives 255.
    return static_cast<uint8_t>(static_cast<uint16_t>(v));
}

// SDL 1.2 has one display surface per process, and making a sink sets it to
// that sink's size: a second sink would pull it from under the one drawing.
// So one sink at a time owns SDL video, from before its SDL_Init to after
// its SDL_Quit.
std::mutex video_mutex;
// Read and written only with video_mutex held.
bool video_owned = false;

// Starts SDL video for a new sink; throws with the block's name when another
// sink owns it or SDL cannot start.
void acquire_video(const char* name)
{
    // Held across SDL_Init as well, so two sinks made at once can't both find the surface free.
    std::lock_guard<std::mutex> lock(video_mutex);
    if (video_owned)
        throw std::runtime_error(std::string(name) +
                                 ": another SDL video sink owns the display surface; release "
                                 "it before making a new one");
    // A failure here leaves video_owned false, so a later sink can try again.
    if (SDL_Init(SDL_INIT_VIDEO) < 0) {
        std::fprintf(stderr, "%s: Couldn't initialize SDL:%s \n SDL_Init(SDL_INIT_VIDEO) failed\n",
                     name, SDL_GetError());
        throw std::runtime_error(name);
    }
    video_owned = true;
}

void release_video()
{
    std::lock_guard<std::mutex> lock(video_mutex);
    // SDL is shut down before the flag is cleared and the lock released; otherwise a new sink
    // could start SDL only to have it stopped again.
    SDL_Quit();
    video_owned = false;
}

} // namespace

video_sdl_sink_uc_sptr video_sdl_make_sink_uc(double framerate, int width, int height,
                                              unsigned int format, int dst_width, int dst_height)
{
    return std::static_pointer_cast<video_sdl_sink_uc>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(
            new video_sdl_sink_uc(framerate, width, height, format, dst_width, dst_height)));
}

video_sdl_sink_s_sptr video_sdl_make_sink_s(double framerate, int width, int height,
                                            unsigned int format, int dst_width, int dst_height)
{
    return std::static_pointer_cast<video_sdl_sink_s>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(
            new video_sdl_sink_s(framerate, width, height, format, dst_width, dst_height)));
}

// The frame time is in whole milliseconds: 30 frames per second give 33. The size check comes
// before acquire_video, so a bad size has nothing to release. After that a throw must clean up
// here, because the destructor doesn't run for an object whose constructor failed.
template <typename T>
video_sdl_sink<T>::video_sdl_sink(double framerate, int width, int height, unsigned int,
                                  int dst_width, int dst_height)
    : sx_sync_block(sdl_sink_traits<T>::name, sx_make_io_signature(1, 3, sizeof(T)),
                    sx_make_io_signature(0, 0, 0)),
      d_chunk_size(0), d_frame_time(framerate > 0 ? static_cast<int>(1000.0 / framerate) : 0),
      d_width(width), d_height(height), d_dst_width(dst_width < 0 ? width : dst_width),
      d_dst_height(dst_height < 0 ? height : dst_height), d_current_line(0), d_current_column(0),
      d_screen(nullptr), d_image(nullptr), d_dst_rect(), d_avg_delay(0), d_wanted_ticks(0)
{
    const char* name = sdl_sink_traits<T>::name;
    if (width < 1 || height < 1)
        throw std::invalid_argument(std::string(name) + ": width and height must be at least 1");

    acquire_video(name);
    try {
        // Zero bits per pixel with SDL_ANYFORMAT accepts the depth the display already has. SDL
        // owns this surface and frees it in SDL_Quit, so the sink never frees it.
        d_screen = SDL_SetVideoMode(d_dst_width, d_dst_height, 0, SDL_ANYFORMAT | SDL_RESIZABLE);
        if (!d_screen) {
            std::fprintf(stderr, "Unable to set SDL video mode: %s\n SDL_SetVideoMode() Failed \n",
                         SDL_GetError());
            throw std::runtime_error(name);
        }
        d_image = SDL_CreateYUVOverlay(d_width, d_height, SDL_YV12_OVERLAY, d_screen);
        if (!d_image) {
            std::fprintf(stderr, "SDL: Couldn't create a YUV overlay: \n%s\n", SDL_GetError());
            throw std::runtime_error(name);
        }
        std::printf("SDL screen_mode %d bits-per-pixel\n", d_screen->format->BitsPerPixel);
        std::printf("SDL overlay_mode %i \n", d_image->format);
        std::fflush(stdout);

        // For a width of 640, 16384 / 640 = 25 is limited to 1, so the chunk is one line of 640
        // samples and work is normally offered whole lines.
        d_chunk_size = width * std::min(16384 / width, 1);
        set_output_multiple(d_chunk_size);

        d_dst_rect.x = 0;
        d_dst_rect.y = 0;
        d_dst_rect.w = static_cast<Uint16>(d_dst_width);
        d_dst_rect.h = static_cast<Uint16>(d_dst_height);

        if (SDL_LockYUVOverlay(d_image) < 0) {
            std::fprintf(stderr, "SDL: Couldn't lock YUV overlay: \n%s\n", SDL_GetError());
            throw std::runtime_error(name);
        }
        // Mid-grey: every plane at 128 (the colour planes have height / 2 lines).
        std::memset(d_image->pixels[0], 128, static_cast<size_t>(d_height) * d_image->pitches[0]);
        // With a single input nothing writes the colour planes again, so this 128 is what keeps
        // the picture grey. The sizes use the pitch, since a plane's rows may be longer than its
        // visible width.
        std::memset(d_image->pixels[1], 128,
                    static_cast<size_t>(d_height / 2) * d_image->pitches[1]);
        std::memset(d_image->pixels[2], 128,
                    static_cast<size_t>(d_height / 2) * d_image->pitches[2]);
        SDL_UnlockYUVOverlay(d_image);
    } catch (...) {
        // Still null when the video mode or the overlay itself failed. The overlay has to go
        // before release_video shuts SDL down.
        if (d_image)
            SDL_FreeYUVOverlay(d_image);
        release_video();
        throw;
    }
}

template <typename T> video_sdl_sink<T>::~video_sdl_sink()
{
    SDL_FreeYUVOverlay(d_image);
    release_video();
}

// The overlay must be locked, and the run must fit in the current line: d_current_column + n is at
// most d_width.
template <typename T>
void video_sdl_sink<T>::write_segment(const std::vector<const void*>& input_items, int offset,
                                      int n)
{
    const int L = d_current_line;
    const int c0 = d_current_column;
    const T* y = static_cast<const T*>(input_items[0]) + offset;
    uint8_t* yline = d_image->pixels[0] + static_cast<size_t>(L) * d_image->pitches[0] + c0;
    for (int i = 0; i < n; i++)
        yline[i] = to_byte(y[i]);

    // Chroma line L / 2, when the planes have it (not for the last line of an
    // odd height), width / 2 samples of each plane per line.
    const size_t ninputs = input_items.size();
    const int cline = L / 2;
    const int cwidth = d_width / 2;
    if (ninputs < 2 || cline >= d_height / 2)
        return;
    uint8_t* v = d_image->pixels[1] + static_cast<size_t>(cline) * d_image->pitches[1];
    uint8_t* u = d_image->pixels[2] + static_cast<size_t>(cline) * d_image->pitches[2];
    const T* a = static_cast<const T*>(input_items[1]) + offset;
    if (ninputs == 2) {
        // Interleaved pairs: even positions to plane 1, odd to plane 2.
        for (int i = 0; i < n; i++) {
            // Parity follows the column in the line, not the index in this run, so a line split
            // across calls keeps its pairs: with c0 = 3, the first sample goes to u[1].
            const int j = c0 + i;
            // At an odd width the last column has no chroma sample: for width 5, cwidth is 2 and
            // column 4 stops here.
            if (j / 2 >= cwidth)
                break;
            (j % 2 == 0 ? v : u)[j / 2] = to_byte(a[i]);
        }
    } else {
        const T* b = static_cast<const T*>(input_items[2]) + offset;
        for (int i = 0; i < n; i++) {
            const int j = c0 + i;
            if (j / 2 >= cwidth)
                break;
            // Column 6 sets index 3 of both planes; the samples of column 7 are dropped.
            if (j % 2 == 0) {
                v[j / 2] = to_byte(a[i]);
                u[j / 2] = to_byte(b[i]);
            }
        }
    }
}

template <typename T> void video_sdl_sink<T>::show_frame()
{
    SDL_DisplayYUVOverlay(d_image, &d_dst_rect);
    d_wanted_ticks += static_cast<unsigned int>(d_frame_time);
    const unsigned int now = SDL_GetTicks();
    // The unsigned difference read as signed stays right when the tick counter wraps, and is
    // negative when the frame is late: wanted 1020 at tick 1005 gives 15, at 1030 gives -10.
    const int32_t lead = static_cast<int32_t>(d_wanted_ticks - now);
    // A tenth of the new lead is mixed in, so one lead of 15 ms moves the average from 0 to only
    // 1.5 and a single jittery frame hardly changes the pace.
    d_avg_delay = 0.1f * static_cast<float>(lead) + 0.9f * d_avg_delay;
}

template <typename T>
int video_sdl_sink<T>::work(int noutput_items, std::vector<const void*>& input_items,
                            std::vector<void*>&)
{
    // Zero means the frame clock hasn't started. It starts at the first call, so time between
    // making the sink and running it doesn't count as lateness.
    if (d_wanted_ticks == 0)
        d_wanted_ticks = SDL_GetTicks();
    // An average below 1 ms, or a negative one, gives no sleep. With a frame time of 0 the wanted
    // time never advances, so the lead can't become positive.
    const int delay = static_cast<int>(d_avg_delay);
    if (delay > 0)
        SDL_Delay(static_cast<Uint32>(delay));
    if (SDL_LockYUVOverlay(d_image) < 0)
        return 0;
    // Whole lines normally; a call capped below a line writes part of one and
    // the column carries over to the next call.
    int done = 0;
    while (done < noutput_items) {
        // With width 640, column 600 and 1000 samples offered, the runs are 40, 640 and 320,
        // leaving the column at 320.
        const int n = std::min(d_width - d_current_column, noutput_items - done);
        write_segment(input_items, done, n);
        done += n;
        d_current_column += n;
        if (d_current_column < d_width)
            break;
        d_current_column = 0;
        if (++d_current_line == d_height) {
            // The overlay must be unlocked while SDL scales it to the screen.
            SDL_UnlockYUVOverlay(d_image);
            show_frame();
            d_current_line = 0;
            // The frame is already shown and the position reset, so returning the count so far
            // lets the next call go on with the new frame.
            if (SDL_LockYUVOverlay(d_image) < 0)
                return done;
        }
    }
    SDL_UnlockYUVOverlay(d_image);
    return noutput_items;
}

// The header declares these two instantiations extern, so their code has to be generated here,
// where the member definitions are.
template class video_sdl_sink<unsigned char>;
template class video_sdl_sink<short>;
