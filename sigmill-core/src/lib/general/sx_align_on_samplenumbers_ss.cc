/*
 * Compares the sample numbers that head the frames of several 16-bit streams and brings the
 * streams into step. Each general_work call reads the first and last frame numbers of a window
 * common to all inputs, then measures how far each input lags the most advanced one. It then
 * either copies the window through, or consumes frames from the lagging inputs and outputs
 * nothing, leaving the next call to measure again. The per-input records in d_state serve as
 * scratch for these passes and are refilled on each full pass.
 */
#include "sx_align_on_samplenumbers_ss.h"

#include <sx_sptr_magic.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {
// The 32-bit sample number of the frame that starts at `in`, high half first.
int sample_number(const uint16_t* in)
{
    // Widening before the shift keeps a high half of 0x8000 or more from overflowing int. Halves 1
    // and 2 give 65538.
    return static_cast<int>((static_cast<uint32_t>(in[0]) << 16) | in[1]);
}

// Two's-complement difference without signed overflow.
int wrapping_diff(int a, int b)
{
    // Callers also add with it by negating b: wrapping_diff(a, -1) is a + 1, wrapping at the top
    // of the range.
    return static_cast<int>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
} // namespace

sx_align_on_samplenumbers_ss_sptr sx_make_align_on_samplenumbers_ss(int nchan, int align_frames)
{
    return std::dynamic_pointer_cast<sx_align_on_samplenumbers_ss>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(
            new sx_align_on_samplenumbers_ss(nchan, align_frames)));
}

sx_align_on_samplenumbers_ss::sx_align_on_samplenumbers_ss(int nchan, int align_frames)
    : sx_block("align_on_samplenumbers_ss", sx_make_io_signature(2, SX_IO_UNBOUNDED, sizeof(short)),
               sx_make_io_signature(2, SX_IO_UNBOUNDED, sizeof(short))),
      d_align_frames(align_frames), d_nchan(nchan), d_ninputs(0)
{
    if (d_align_frames >= 0)
        set_output_multiple(2 * d_nchan * d_align_frames);
    else
        set_output_multiple(2 * d_nchan);
}

bool sx_align_on_samplenumbers_ss::check_topology(int ninputs, int noutputs)
{
    bool ok = true;
    if (noutputs != ninputs) {
        printf("sx_align_on_samplenumbers_ss: ERROR noutputs %i != ninputs %i\n", noutputs,
               ninputs);
        ok = false;
    }
    if (d_nchan < 2) {
        printf("sx_align_on_samplenumbers_ss: ERROR nchan %i<2 \n", d_nchan);
        ok = false;
    }
    // Sizes the records even when a check above has failed; the return value alone reports the
    // failure.
    if (ninputs != d_ninputs && ninputs >= 0) {
        d_state.resize(size_t(ninputs), state_t{0, 0, 0});
        d_ninputs = ninputs;
    }
    return ok;
}

void sx_align_on_samplenumbers_ss::forecast(int noutput_items,
                                            std::vector<int>& ninput_items_required)
{
    const unsigned h = history() - 1;
    const unsigned a = h + 2u * unsigned(d_nchan) * unsigned(noutput_items);
    const unsigned b = h + 2048u * unsigned(d_nchan);
    // Asks for at least 1024 frames per input however small the output request. With nchan 2 and
    // 100 output items, a is h + 400 and b is h + 4096, so b is used.
    const int need = static_cast<int>(std::max(a, b));
    std::fill(ninput_items_required.begin(), ninput_items_required.end(), need);
}

int sx_align_on_samplenumbers_ss::general_work(int noutput_items, std::vector<int>& ninput_items,
                                               std::vector<const void*>& input_items,
                                               std::vector<void*>& output_items)
{
    const int ninputs = static_cast<int>(input_items.size());
    const int frame = 2 * d_nchan;
    const size_t item_size = input_signature()->sizeof_stream_item(0);

    // The checks read frame 1 and the last frame of every input and write
    // at least one frame: a call offering less waits for more.
    if (ninputs < 1 || noutput_items < frame)
        return 0;
    for (int i = 0; i < ninputs; i++)
        if (ninput_items[i] < 2 * frame)
            return 0;
    if (static_cast<int>(d_state.size()) < ninputs) {
        d_state.resize(size_t(ninputs), state_t{0, 0, 0});
        d_ninputs = ninputs;
    }

    for (int i = 0; i < ninputs; i++) {
        const uint16_t* in = static_cast<const uint16_t*>(input_items[i]);
        d_state[i].ucounter_begin = sample_number(in);
        const int begin2 = sample_number(in + frame);
        // A second number of 0 is accepted as a counter restart. A mismatch is only printed here
        // and does not change the path taken below.
        if (begin2 != wrapping_diff(d_state[i].ucounter_begin, -1) && begin2 != 0)
            printf("Error: counter not continuous.\n ucounter_begin[%i]=%i +1 !=  "
                   "ucounter_begin2=%i\n",
                   i, d_state[i].ucounter_begin, begin2);
    }

    int m = noutput_items;
    for (int i = 0; i < ninputs; i++)
        m = std::min(m, ninput_items[i]);
    // Whole frames only, so that the next call starts on a sample number again. With frame 4, room
    // for 10 items and inputs of 9 and 14, m goes from 9 to 8, last is 4 and nframes is 2.
    m -= m % frame;
    const int last = m - frame;
    const int nframes = m / frame;

    for (int i = 0; i < ninputs; i++)
        d_state[i].ucounter = sample_number(static_cast<const uint16_t*>(input_items[i]) + last);

    bool usable = true;
    bool aligned = true;
    int diff_comp_end_max = 0;
    for (int i = 0; i < ninputs; i++) {
        state_t& s = d_state[i];
        s.diff_end = wrapping_diff(d_state[0].ucounter, s.ucounter);
        // Starts at 0 and input 0 contributes 0, so the maximum is never negative: it is the lead
        // of the furthest input over input 0.
        diff_comp_end_max =
            std::max(diff_comp_end_max, wrapping_diff(s.ucounter, d_state[0].ucounter));
        // The lowest last number possible if the counter rose by one per frame: a first number of
        // 50 over 4 frames gives 53. Anything lower means that it fell back or stalled.
        const uint32_t least = static_cast<uint32_t>(s.ucounter_begin) + uint32_t(nframes) - 1u;
        if (static_cast<uint32_t>(s.ucounter) < least || s.ucounter == 0 || s.ucounter_begin == 0)
            usable = false;
        if (s.diff_end != 0)
            aligned = false;
    }

    bool warned = false;
    for (int i = 0; i < ninputs; i++) {
        const state_t& s = d_state[i];
        // Lag of input i behind the furthest input, in frames. Last numbers 100, 103 and 98 give
        // diff_end 0, -3 and 2 and a maximum of 3, hence lags 3, 0 and 5. The maximum must be
        // complete first, which is why this is a second loop.
        const int total = wrapping_diff(s.diff_end, -diff_comp_end_max);
        if (total > 67108864) {
            puts("Warning: counter diff greater as 64 Million");
            puts("         You might want to swap master and slave.");
            printf("          i=%i,d_state[i].diff_end+diff_comp_end_max=%i,d_state[i].diff_end=%i,"
                   "diff_comp_end_max=%i,ucounter[i]=%i,ucounter[0]=%i\n",
                   i, total, s.diff_end, diff_comp_end_max, s.ucounter, d_state[0].ucounter);
            warned = true;
        }
    }

    if (!usable || aligned || warned) {
        for (int i = 0; i < ninputs && i < static_cast<int>(output_items.size()); i++)
            std::memcpy(output_items[i], input_items[i], size_t(m) * item_size);
        // Equal consumption on every input preserves whatever alignment the streams have.
        for (int i = 0; i < ninputs; i++)
            consume(i, m);
        return m;
    }

    for (int i = 0; i < ninputs; i++) {
        const long long lag =
            static_cast<long long>(wrapping_diff(d_state[i].diff_end, -diff_comp_end_max)) * frame;
        // Limited to what the input holds; a longer lag is worked off over later calls, since it
        // is measured afresh each time. Rounding to whole frames keeps the read position on a
        // sample number.
        long long c = std::min<long long>(ninput_items[i], std::max<long long>(lag, 0));
        c -= c % frame;
        consume(i, static_cast<int>(c));
    }
    return 0;
}
