/*
 * Passes a bit stream through while searching it for an access code, and tags the item that
 * follows each match. Work shifts every bit into a 64-bit register and compares the newest bits
 * with the code before each item. The register lives on between calls, while a new code waits in
 * d_code_update until the next work call takes it.
 */
#include "sx_correlate_access_code_tag_bb.h"

#include <sx_sptr_magic.h>
#include <sx_tags.h>

#include <iostream>
#include <stdexcept>

sx_correlate_access_code_tag_bb_sptr
sx_make_correlate_access_code_tag_bb(const std::string& access_code, int threshold,
                                     const std::string& tag_name)
{
    return std::dynamic_pointer_cast<sx_correlate_access_code_tag_bb>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(
            new sx_correlate_access_code_tag_bb(access_code, threshold, tag_name)));
}

sx_correlate_access_code_tag_bb::sx_correlate_access_code_tag_bb(const std::string& access_code,
                                                                 int threshold,
                                                                 const std::string& tag_name)
    : sx_sync_block("correlate_access_code_tag_bb", sx_make_io_signature(1, 1, sizeof(char)),
                    sx_make_io_signature(1, 1, sizeof(char))),
      d_data_register(0), d_threshold(threshold)
{
    if (!set_access_code(access_code)) {
        std::cerr << "sx_correlate_access_code_tag_bb: access_code is > 64 bits" << std::endl;
        throw std::out_of_range("access_code is > 64 bits");
    }
    // Takes the first code over at once, so that d_code is filled before any work call.
    d_code_update.take(d_code);
    d_source_id = pmt::pmt_string_to_symbol(name() + std::to_string(unique_id()));
    d_key = pmt::pmt_string_to_symbol(tag_name);
}

sx_correlate_access_code_tag_bb::~sx_correlate_access_code_tag_bb() = default;

bool sx_correlate_access_code_tag_bb::set_access_code(const std::string& access_code)
{
    sigmill::detail::access_code c;
    if (!sigmill::detail::parse_access_code(access_code, c))
        return false;
    // Reached only after a successful parse, so a code that is too long leaves the one in use
    // untouched.
    d_code_update.set(c);
    return true;
}

int sx_correlate_access_code_tag_bb::work(int noutput_items, std::vector<const void*>& input_items,
                                          std::vector<void*>& output_items)
{
    const unsigned char* in = static_cast<const unsigned char*>(input_items[0]);
    unsigned char* out = static_cast<unsigned char*>(output_items[0]);
    d_code_update.take(d_code);
    // The code is fixed for the whole call, so a change made meanwhile can't mix two codes within
    // one buffer.
    const sigmill::detail::access_code c = d_code;
    const uint64_t w = nitems_written(0);
    uint64_t reg = d_data_register;
    for (int i = 0; i < noutput_items; i++) {
        out[i] = in[i];
        // The newest code_length bits, before this item's bit, end right
        // before item w + i: the item the tag goes on.
        const uint64_t item = w + uint64_t(i);
        // The register starts at zero, and this test keeps those zeros from counting as received
        // bits. With a length of 8, item 8 is the first that can be tagged, after items 0 to 7.
        if (item >= c.length &&
            sigmill::detail::access_code_matches(
                sigmill::detail::newest_bits_aligned(reg, c.length), c.code, c.mask, d_threshold)) {
            sx_tag_t tag;
            tag.abs_offset = item;
            tag.key = d_key;
            tag.value = pmt::pmt_handle();
            tag.source = d_source_id;
            add_item_tag(0, tag);
        }
        // The shift must follow the comparison, or the tag would land on the code's last bit
        // instead of the item after it.
        reg = (reg << 1) | (in[i] & 1);
    }
    // Saved so that a code split between two calls is still found.
    d_data_register = reg;
    return noutput_items;
}
