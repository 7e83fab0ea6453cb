/*
 * Runs a block that uses up a fixed number of inputs for each output. One stored factor drives the
 * forecast and the consumption after work, so the two agree. The history raises the input required
 * but not the amount consumed.
 */
#include <sx_sync_decimator.h>

#include <algorithm>
#include <stdexcept>

sx_sync_decimator::sx_sync_decimator(const std::string& name, sx_io_signature_sptr input_signature,
                                     sx_io_signature_sptr output_signature, unsigned decimation)
    : sx_sync_block(name, std::move(input_signature), std::move(output_signature)), d_decimation(1)
{
    set_decimation(decimation);
}

void sx_sync_decimator::set_decimation(unsigned decimation)
{
    // A factor of 0 would make the rate infinite and the conversions divide by 0.
    if (decimation == 0)
        throw std::invalid_argument("sx_sync_decimator::set_decimation");
    d_decimation = decimation;
    set_relative_rate(1.0 / decimation);
}

void sx_sync_decimator::forecast(int noutput_items, std::vector<int>& ninput_items_required)
{
    if (ninput_items_required.empty())
        return;
    int ninput = fixed_rate_noutput_to_ninput(noutput_items);
    std::fill(ninput_items_required.begin(), ninput_items_required.end(), ninput);
}

int sx_sync_decimator::general_work(int noutput_items, std::vector<int>&,
                                    std::vector<const void*>& input_items,
                                    std::vector<void*>& output_items)
{
    int r = work(noutput_items, input_items, output_items);
    // At a factor of 4, 3 outputs consume 12 items from every input.
    if (r > 0)
        consume_each(static_cast<int>(static_cast<unsigned>(r) * d_decimation));
    return r;
}

// 32-bit arithmetic, the factor products and quotients unsigned.

int sx_sync_decimator::fixed_rate_ninput_to_noutput(int ninput)
{
    // Clamped while still signed, as a negative count cast to unsigned would become huge. With
    // history 5 and factor 4, 15 inputs leave 11, which give 2 outputs.
    unsigned n = static_cast<unsigned>(std::max(0, ninput - static_cast<int>(history()) + 1));
    return static_cast<int>(n / d_decimation);
}

int sx_sync_decimator::fixed_rate_noutput_to_ninput(int noutput)
{
    // With history 5 and factor 4, 2 outputs need 8 + 4 = 12 inputs.
    return static_cast<int>(static_cast<unsigned>(noutput) * d_decimation + history() - 1);
}
