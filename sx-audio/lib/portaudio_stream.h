#pragma once
// The side of the PortAudio sink and source that they share: PortAudio
// initialised for the block, the device chosen, a callback stream opened
// per validation, and the ring of interleaved float frames between the
// stream's callback and work.

#include <portaudio_calls.h>
#include <sx_buffer.h>
#include <sx_buffer_reader.h>

#include <boost/thread/condition_variable.hpp>
#include <boost/thread/mutex.hpp>

#include <atomic>
#include <string>

namespace sigmill {
namespace detail {

// Device choice and stream set-up of one PortAudio block; `output` picks the
// direction. Messages name the block (tag) and the requested device.
// Construction failures throw std::runtime_error(tag) and leave PortAudio
// as it was; the destructor stops and closes the stream and terminates
// PortAudio once.
class portaudio_stream {
  public:
    portaudio_stream(const char* tag, const std::string& device_name, bool output, bool verbose);
    ~portaudio_stream();
    portaudio_stream(const portaudio_stream&) = delete;
    portaudio_stream& operator=(const portaudio_stream&) = delete;

    // The chosen device's channels in the block's direction.
    int max_channels() const { return d_params.channelCount; }

    // Closes any earlier stream (dropping its ring), then opens and starts a
    // stream of nchan channels at sampling_rate with buffers of about
    // 21.33 ms, and a ring of four buffers. False after the message when
    // PortAudio refuses.
    bool open(int nchan, unsigned sampling_rate, PaStreamCallback* callback, void* user_data);

    // "<tag>[<device>]: <msg>: <PortAudio text>" on the standard error stream.
    void output_error_msg(const char* msg, int err) const;
    [[noreturn]] void bail(const char* msg, int err) const;

    int nchan() const { return d_nchan; }
    int buffer_frames() const { return d_portaudio_buffer_size_frames; }

    // The ring and its one reader; the ring mutex guards the copies into and
    // out of it. Its fill levels are read under the buffer's own mutex,
    // which is always taken after the ring mutex.
    sx_buffer_sptr d_writer;
    sx_buffer_reader_sptr d_reader;
    boost::mutex d_ringbuffer_mutex;
    boost::condition_variable d_ringbuffer_cond;
    std::atomic<bool> d_ringbuffer_ready;

    int space_available() const;
    int items_available() const;

  private:
    // PortAudio initialised for the lifetime of the block.
    struct session {
        explicit session(const portaudio_stream& owner);
        ~session();
    };
    void choose_device(bool output);
    void create_ringbuffer();
    void close_stream();

    const char* d_tag;
    std::string d_device_name;
    bool d_verbose;
    session d_session;
    int d_portaudio_buffer_size_frames;
    PaStream* d_stream;
    PaStreamParameters d_params;
    bool d_output;
    int d_nchan;
};

} // namespace detail
} // namespace sigmill
