#pragma once
// SDL video sinks: show a stream of frames in an SDL 1.2 window through a
// YV12 overlay. A frame is width x height samples, line by line, top line
// first. One input: luminance only (grey). Two inputs: the second carries the
// colour-difference pairs a0, b0, a1, b1, ... (a to plane 1 = V, b to plane 2
// = U). Three inputs: V and U each on their own input, every second sample
// used. A frame is shown once its last line is written, paced towards the
// frame rate; the block has no outputs. video_sdl_sink_uc takes bytes,
// video_sdl_sink_s 16-bit samples of which the low byte is shown.
//
// SDL 1.2 has one display surface per process, and a sink owns it while it
// lives: making a sink starts SDL video and sets the surface to the sink's
// display size, destroying it stops SDL video. A second sink made while one
// lives (of either type) is refused with std::runtime_error, and the living
// one goes on drawing; once it is released, a new sink can be made.

#include <sx_sync_block.h>

#include <SDL/SDL.h>

#include <cstdint>
#include <memory>

template <typename T> class video_sdl_sink;
typedef video_sdl_sink<unsigned char> video_sdl_sink_uc;
typedef video_sdl_sink<short> video_sdl_sink_s;
typedef std::shared_ptr<video_sdl_sink_uc> video_sdl_sink_uc_sptr;
typedef std::shared_ptr<video_sdl_sink_s> video_sdl_sink_s_sptr;

// framerate: the frames per second that showing is paced towards (frame
// time 1000 / framerate ms, truncated); 0 or below shows frames as fast as
// they come. width, height: the frame (and overlay) size in samples, 1 to
// 16384 wide and at least 1 high. format: accepted and ignored, the overlay
// is always YV12. dst_width, dst_height: the window (display surface) size
// in pixels that each frame is scaled to; negative (the default -1) takes
// width or height. Throws std::runtime_error when another sink owns the
// display surface or SDL cannot show an overlay, std::invalid_argument for a
// size out of range.
video_sdl_sink_uc_sptr video_sdl_make_sink_uc(double framerate, int width = 640, int height = 480,
                                              unsigned int format = 0, int dst_width = -1,
                                              int dst_height = -1);
video_sdl_sink_s_sptr video_sdl_make_sink_s(double framerate, int width = 640, int height = 480,
                                            unsigned int format = 0, int dst_width = -1,
                                            int dst_height = -1);

template <typename T> class video_sdl_sink : public sx_sync_block {
  public:
    ~video_sdl_sink() override;

    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend video_sdl_sink_uc_sptr video_sdl_make_sink_uc(double, int, int, unsigned int, int, int);
    friend video_sdl_sink_s_sptr video_sdl_make_sink_s(double, int, int, unsigned int, int, int);
    video_sdl_sink(double framerate, int width, int height, unsigned int format, int dst_width,
                   int dst_height);

    // Writes n samples of every input into the overlay at the current line
    // and column, from position `offset` of the inputs.
    void write_segment(const std::vector<const void*>& input_items, int offset, int n);
    void show_frame();

    int d_chunk_size;
    int d_frame_time;
    int d_width;
    int d_height;
    int d_dst_width;
    int d_dst_height;
    int d_current_line;
    int d_current_column; // within the current line, for calls of part of a line
    SDL_Surface* d_screen;
    SDL_Overlay* d_image;
    SDL_Rect d_dst_rect;
    float d_avg_delay;
    unsigned int d_wanted_ticks;
};

extern template class video_sdl_sink<unsigned char>;
extern template class video_sdl_sink<short>;
