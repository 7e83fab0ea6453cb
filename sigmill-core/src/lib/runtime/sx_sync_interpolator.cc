#include <sx_sync_interpolator.h>

#include <algorithm>
#include <climits>
#include <stdexcept>

sx_sync_interpolator::sx_sync_interpolator(const std::string& name,
                                           sx_io_signature_sptr input_signature,
                                           sx_io_signature_sptr output_signature,
                                           unsigned interpolation)
    : sx_sync_block(name, std::move(input_signature), std::move(output_signature)),
      d_interpolation(1)
{
    set_interpolation(interpolation);
}

void sx_sync_interpolator::set_interpolation(unsigned interpolation)
{
    // The factor becomes the output multiple, so it must be a valid one. It is
    // checked before anything is stored: a block left with a factor of 0
    // would divide by it in its conversions.
    if (interpolation == 0 || interpolation > static_cast<unsigned>(INT_MAX))
        throw std::invalid_argument("sx_block::set_output_multiple");
    d_interpolation = interpolation;
    set_relative_rate(static_cast<double>(interpolation));
    set_output_multiple(static_cast<int>(interpolation));
}

void sx_sync_interpolator::forecast(int noutput_items, std::vector<int>& ninput_items_required)
{
    if (ninput_items_required.empty())
        return;
    int ninput = fixed_rate_noutput_to_ninput(noutput_items);
    std::fill(ninput_items_required.begin(), ninput_items_required.end(), ninput);
}

int sx_sync_interpolator::general_work(int noutput_items, std::vector<int>&,
                                       std::vector<const void*>& input_items,
                                       std::vector<void*>& output_items)
{
    int r = work(noutput_items, input_items, output_items);
    if (r > 0)
        consume_each(static_cast<int>(static_cast<unsigned>(r) / d_interpolation));
    return r;
}

// 32-bit arithmetic, the factor products and quotients unsigned.

int sx_sync_interpolator::fixed_rate_ninput_to_noutput(int ninput)
{
    unsigned n = static_cast<unsigned>(std::max(0, ninput - static_cast<int>(history()) + 1));
    return static_cast<int>(d_interpolation * n);
}

int sx_sync_interpolator::fixed_rate_noutput_to_ninput(int noutput)
{
    return static_cast<int>(static_cast<unsigned>(noutput) / d_interpolation + history() - 1);
}
