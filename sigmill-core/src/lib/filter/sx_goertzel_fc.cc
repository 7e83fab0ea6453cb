#include <sx_goertzel_fc.h>
#include <sx_sptr_magic.h>

#include <stdexcept>

namespace {

// A rate of 0 makes every coefficient NaN.
int checked_rate(int rate)
{
    if (rate == 0)
        throw std::invalid_argument("goertzel_fc: rate must not be 0");
    return rate;
}

// A block length below 1 would produce output without consuming.
unsigned checked_len(int len)
{
    if (len < 1)
        throw std::invalid_argument("goertzel_fc: len must be at least 1");
    return static_cast<unsigned>(len);
}

} // namespace

sx_goertzel_fc_sptr sx_make_goertzel_fc(int rate, int len, float freq)
{
    return std::dynamic_pointer_cast<sx_goertzel_fc>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(new sx_goertzel_fc(rate, len, freq)));
}

sx_goertzel_fc::sx_goertzel_fc(int rate, int len, float freq)
    : sx_sync_decimator("goertzel_fc", sx_make_io_signature(1, 1, sizeof(float)),
                        sx_make_io_signature(1, 1, sizeof(sx_complex)), checked_len(len)),
      d_goertzel(checked_rate(rate), len, freq), d_len(len), d_freq(freq), d_rate(rate)
{
}

sx_goertzel_fc::~sx_goertzel_fc() = default;

void sx_goertzel_fc::set_rate(int rate)
{
    d_pending_rate.set(checked_rate(rate));
}

int sx_goertzel_fc::work(int noutput_items, std::vector<const void*>& input_items,
                         std::vector<void*>& output_items)
{
    // New parameters apply on a block boundary: batch starts every block
    // from a cleared recursion.
    const bool new_freq = d_pending_freq.take(d_freq);
    const bool new_rate = d_pending_rate.take(d_rate);
    if (new_freq || new_rate)
        d_goertzel.sxi_setparms(d_rate, d_len, d_freq);
    // batch only reads its items.
    float* in = const_cast<float*>(static_cast<const float*>(input_items[0]));
    sx_complex* out = static_cast<sx_complex*>(output_items[0]);
    for (int i = 0; i < noutput_items; i++)
        out[i] = d_goertzel.batch(in + static_cast<long>(i) * d_len);
    return noutput_items;
}
