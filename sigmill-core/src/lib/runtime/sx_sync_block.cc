/*
 * Implements a block whose input and output counts differ only by the history. The forecast sizes
 * the inputs through the conversions, then general_work calls the derived work and consumes as
 * many items as it produced.
 */
#include <sx_sync_block.h>

#include <algorithm>

sx_sync_block::sx_sync_block(const std::string& name, sx_io_signature_sptr input_signature,
                             sx_io_signature_sptr output_signature)
    : sx_block(name, std::move(input_signature), std::move(output_signature))
{
    set_fixed_rate(true);
}

void sx_sync_block::forecast(int noutput_items, std::vector<int>& ninput_items_required)
{
    // Through the virtual conversion, so that a block overriding it changes
    // its forecast too.
    if (ninput_items_required.empty())
        return;
    int ninput = fixed_rate_noutput_to_ninput(noutput_items);
    std::fill(ninput_items_required.begin(), ninput_items_required.end(), ninput);
}

int sx_sync_block::general_work(int noutput_items, std::vector<int>&,
                                std::vector<const void*>& input_items,
                                std::vector<void*>& output_items)
{
    int r = work(noutput_items, input_items, output_items);
    // A result of zero or below is passed on and consumes nothing.
    if (r > 0)
        consume_each(r);
    return r;
}

int sx_sync_block::fixed_rate_ninput_to_noutput(int ninput)
{
    // With a history of 4, 13 inputs give 10 outputs, and 2 give 0 rather than -1.
    return std::max(0, ninput - static_cast<int>(history()) + 1);
}

int sx_sync_block::fixed_rate_noutput_to_ninput(int noutput)
{
    return noutput + static_cast<int>(history()) - 1;
}
