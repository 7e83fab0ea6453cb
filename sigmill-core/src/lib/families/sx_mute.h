#pragma once
// Passes a stream unchanged or replaces it by zeros.

#include <sx_sync_block.h>

template <typename T> class sx_mute;

typedef sx_mute<short> sx_mute_ss;
typedef std::shared_ptr<sx_mute_ss> sx_mute_ss_sptr;

template <typename T> std::shared_ptr<sx_mute<T>> sx_make_mute(bool mute);

sx_mute_ss_sptr sx_make_mute_ss(bool mute);

// Copies its input to its output, or, when made muted, writes zeros
// without reading the input. The flag is fixed for the block's life.
template <typename T> class sx_mute : public sx_sync_block {
  public:
    ~sx_mute() override;

    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend std::shared_ptr<sx_mute<T>> sx_make_mute<T>(bool mute);
    explicit sx_mute(bool mute);

    bool d_mute;
};
