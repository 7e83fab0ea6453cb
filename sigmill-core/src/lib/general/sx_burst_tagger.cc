/*
 * Turns changes of the trigger input into stream tags while passing the items through. work copies
 * the whole buffer, takes one snapshot of the tag handles under d_mutex, then walks the triggers
 * with d_state as its memory, so only a change between positive and not positive yields a tag. The
 * setters share just the tag handles with work and leave d_state alone.
 */
#include "sx_burst_tagger.h"

#include <sx_sptr_magic.h>

#include <cstdint>
#include <cstring>

sx_burst_tagger_sptr sx_make_burst_tagger(size_t itemsize)
{
    return std::dynamic_pointer_cast<sx_burst_tagger>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(new sx_burst_tagger(itemsize)));
}

sx_burst_tagger::sx_burst_tagger(size_t itemsize)
    : sx_sync_block("burst_tagger",
                    sx_make_io_signature2(2, 2, static_cast<int>(itemsize), sizeof(short)),
                    sx_make_io_signature(1, 1, static_cast<int>(itemsize))),
      d_itemsize(itemsize), d_state(false), d_true_key(pmt::pmt_string_to_symbol("burst")),
      d_true_value(pmt::PMT_T), d_false_key(pmt::pmt_string_to_symbol("burst")),
      d_false_value(pmt::PMT_F),
      d_id(pmt::pmt_string_to_symbol(name() + std::to_string(unique_id())))
{
}

void sx_burst_tagger::set_true_tag(const std::string& key, bool value)
{
    // The symbol is made before the lock is taken, which keeps any wait in work short. Key and
    // value change under one lock, so work cannot pair a new key with an old value.
    pmt::pmt_handle k = pmt::pmt_string_to_symbol(key);
    std::lock_guard<std::mutex> lock(d_mutex);
    d_true_key = k;
    d_true_value = value ? pmt::PMT_T : pmt::PMT_F;
}

void sx_burst_tagger::set_false_tag(const std::string& key, bool value)
{
    pmt::pmt_handle k = pmt::pmt_string_to_symbol(key);
    std::lock_guard<std::mutex> lock(d_mutex);
    d_false_key = k;
    d_false_value = value ? pmt::PMT_T : pmt::PMT_F;
}

int sx_burst_tagger::work(int noutput_items, std::vector<const void*>& input_items,
                          std::vector<void*>& output_items)
{
    if (noutput_items <= 0)
        return 0;

    std::memcpy(output_items[0], input_items[0], size_t(noutput_items) * d_itemsize);

    pmt::pmt_handle true_key, true_value, false_key, false_value;
    {
        std::lock_guard<std::mutex> lock(d_mutex);
        true_key = d_true_key;
        true_value = d_true_value;
        false_key = d_false_key;
        false_value = d_false_value;
    }

    const int16_t* trigger = static_cast<const int16_t*>(input_items[1]);
    const uint64_t base = nitems_written(0);
    for (int i = 0; i < noutput_items; i++) {
        // With base 100 and no burst open, triggers 0, 5, 3, 0 put the start tag on item 101 and
        // the end tag on item 103. A burst still open from the previous call gets no second start
        // tag.
        if (trigger[i] > 0 && !d_state) {
            d_state = true;
            sx_tag_t tag;
            tag.abs_offset = base + uint64_t(i);
            tag.key = true_key;
            tag.value = true_value;
            tag.source = d_id;
            add_item_tag(0, tag);
        } else if (trigger[i] <= 0 && d_state) {
            d_state = false;
            sx_tag_t tag;
            tag.abs_offset = base + uint64_t(i);
            tag.key = false_key;
            tag.value = false_value;
            tag.source = d_id;
            add_item_tag(0, tag);
        }
    }
    return noutput_items;
}
