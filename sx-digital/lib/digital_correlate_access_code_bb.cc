/*
 * Delays a bit stream by 64 positions in one shift register while a second register carries match
 * flags in step with it. set_access_code prepares a complete set of code words in d_new_code and
 * work takes it over before its loop, so code, mask and flag bit change together and stay fixed
 * during a call. Both registers survive between calls, so a code split over two calls is still
 * found.
 */
#include "digital_correlate_access_code_bb.h"

#include <sx_count_bits.h>
#include <sx_io_signature.h>
#include <sx_sptr_magic.h>

#include <iostream>
#include <stdexcept>

digital_correlate_access_code_bb_sptr
digital_make_correlate_access_code_bb(const std::string& access_code, int threshold)
{
    return std::dynamic_pointer_cast<digital_correlate_access_code_bb>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(
            new digital_correlate_access_code_bb(access_code, threshold)));
}

digital_correlate_access_code_bb::digital_correlate_access_code_bb(const std::string& access_code,
                                                                   int threshold)
    : sx_sync_block("correlate_access_code_bb", sx_make_io_signature(1, 1, sizeof(unsigned char)),
                    sx_make_io_signature(1, 1, sizeof(unsigned char))),
      d_data_reg(0), d_flag_reg(0), d_threshold(static_cast<unsigned int>(threshold))
{
    if (!set_access_code(access_code)) {
        std::cerr << "digital_correlate_access_code_bb: access_code is > 64 bits\n";
        throw std::out_of_range("access_code is > 64 bits");
    }
    // Puts the first code in force at once, before work runs.
    d_new_code.take(d_code);
}

bool digital_correlate_access_code_bb::set_access_code(const std::string& access_code)
{
    const size_t len = access_code.size();
    if (len > 64)
        return false;
    code_words c;
    // Shifts by 64 are undefined in C++: the empty code keeps mask and flag 0.
    if (len > 0) {
        // For "1011", len is 4: the mask is the top four bits, the flag bit is 2^60 and the code
        // ends up as binary 1011 in bits 63 to 60.
        c.mask = ~uint64_t(0) << (64 - len);
        c.flag_bit = uint64_t(1) << (64 - len);
    }
    // Runs all 64 rounds whatever the length, which pushes a short code up to bit 63 with zeros
    // below.
    for (size_t i = 0; i < 64; i++) {
        c.access_code <<= 1;
        if (i < len)
            c.access_code |= static_cast<unsigned char>(access_code[i]) & 1;
    }
    d_new_code.set(c);
    return true;
}

int digital_correlate_access_code_bb::work(int noutput_items, std::vector<const void*>& input_items,
                                           std::vector<void*>& output_items)
{
    const unsigned char* in = static_cast<const unsigned char*>(input_items[0]);
    unsigned char* out = static_cast<unsigned char*>(output_items[0]);
    d_new_code.take(d_code);
    const uint64_t code = d_code.access_code;
    const uint64_t mask = d_code.mask;
    const uint64_t flag_bit = d_code.flag_bit;
    uint64_t data = d_data_reg;
    uint64_t flags = d_flag_reg;

    for (int i = 0; i < noutput_items; i++) {
        // Written before the shift, so bit 63 is still the input bit from 64 items ago.
        out[i] = static_cast<unsigned char>((data >> 63) + ((flags >> 63) << 1));
        // Compares the oldest len bits, without in[i]. On a match with len 4 the flag enters at
        // bit 60, reaches bit 63 after three more shifts and is output four items from now, just
        // when the first bit after the code leaves.
        const unsigned int wrong = sx_count_bits64((data ^ code) & mask);
        data = (data << 1) | (in[i] & 1);
        flags <<= 1;
        if (wrong <= d_threshold)
            flags |= flag_bit;
    }
    d_data_reg = data;
    d_flag_reg = flags;
    return noutput_items;
}
