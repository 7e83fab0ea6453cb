#pragma once
// Sink that sends a normalised histogram of every frame of its float stream.

#include <sx_msg_queue.h>
#include <sx_sync_block.h>

#include <atomic>
#include <mutex>
#include <vector>

class sx_histo_sink_f;
typedef std::shared_ptr<sx_histo_sink_f> sx_histo_sink_f_sptr;

// A histogram sink that posts its records on `msgq`; it has no output.
sx_histo_sink_f_sptr sx_make_histo_sink_f(sx_msg_queue_sptr msgq);

// Collects frames of frame_size samples (1000 by default); for each full
// frame it sends code 0, param1 and param2 the frame's smallest and largest
// finite sample rounded to a clean number (1, 2, 5 or 10 times a power of
// ten), and num_bins floats (11 by default): each bin's share of the frame,
// bin i centred on lower + i (upper - lower) / (num_bins - 1). NaNs and
// infinities count in no bin. A frame whose bounds clean to the same number
// (or that holds no finite sample), or a full queue, gives no record. The
// setters may be called from any thread; they discard the frame in
// progress and refuse 0 with std::invalid_argument.
class sx_histo_sink_f : public sx_sync_block {
  public:
    // Records of `num_bins` bins from now on.
    void set_num_bins(unsigned int num_bins);
    // Frames of `frame_size` samples from now on.
    void set_frame_size(unsigned int frame_size);
    unsigned int get_num_bins() const { return d_num_bins.load(); }
    unsigned int get_frame_size() const { return d_frame_size.load(); }

    // x rounded to the nearest of 1, 2, 5 and 10 times the power of ten
    // below |x| (ties to the earlier of 10, 1, 2, 5), with the sign of x.
    static float get_clean_num(float x);

    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend sx_histo_sink_f_sptr sx_make_histo_sink_f(sx_msg_queue_sptr msgq);
    explicit sx_histo_sink_f(sx_msg_queue_sptr msgq);

    // With d_lock held.
    void send_frame();
    void clear();

    sx_msg_queue_sptr d_msgq;
    std::atomic<unsigned int> d_num_bins;
    std::atomic<unsigned int> d_frame_size;
    unsigned int d_sample_count;
    std::vector<unsigned int> d_bins;
    std::vector<float> d_samples;
    std::mutex d_lock;
};
