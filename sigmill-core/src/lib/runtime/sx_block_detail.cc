/*
 * Ties one block to its streams: each input slot holds a reader on an upstream buffer, each output
 * slot a buffer that the block fills. Item and tag operations find the slot and leave the work to
 * the reader or buffer in it. Slots start null, so set_input and set_output must run before items
 * move; set_done and the plain getters accept empty slots.
 */
#include <sx_block_detail.h>

#include <sx_buffer.h>

#include <atomic>
#include <stdexcept>

namespace {
// Details may be made and destroyed on different threads.
std::atomic<int> s_ncurrently_allocated{0};

// Slots are filled by the flat flow graph before anything moves items; an
// operation on a slot that was never filled is refused rather than followed.
template <typename T> T* filled(const std::shared_ptr<T>& slot, const char* operation)
{
    // An index in range does not prove that its slot was filled, hence this second check. The slot
    // keeps ownership of what the returned pointer refers to.
    if (!slot)
        throw std::runtime_error(operation);
    return slot.get();
}
} // namespace

sx_block_detail::sx_block_detail(unsigned ninputs, unsigned noutputs)
    : produced(0), d_ninputs(ninputs), d_noutputs(noutputs), d_input(ninputs), d_output(noutputs),
      d_done(false)
{
    ++s_ncurrently_allocated;
}

sx_block_detail::~sx_block_detail()
{
    --s_ncurrently_allocated;
}

sx_block_detail_sptr sx_make_block_detail(unsigned ninputs, unsigned noutputs)
{
    return sx_block_detail_sptr(new sx_block_detail(ninputs, noutputs));
}

int sx_block_detail_ncurrently_allocated()
{
    return s_ncurrently_allocated;
}

void sx_block_detail::set_done(bool done)
{
    d_done = done;
    // The state goes both ways: onto the buffers this block writes and, through its readers, onto
    // the upstream buffers that feed it. Empty slots are skipped, so a partly connected detail can
    // be marked too.
    for (const sx_buffer_sptr& buffer : d_output)
        if (buffer)
            buffer->set_done(done);
    for (const sx_buffer_reader_sptr& reader : d_input)
        if (reader)
            reader->upstream()->set_done(done);
}

void sx_block_detail::set_input(unsigned which_input, sx_buffer_reader_sptr reader)
{
    if (which_input >= d_ninputs)
        throw std::invalid_argument("sx_block_detail::set_input");
    // Replacing a reader drops this detail's share in the previous one.
    d_input[which_input] = std::move(reader);
}

sx_buffer_reader_sptr sx_block_detail::input(unsigned which_input)
{
    if (which_input >= d_ninputs)
        throw std::invalid_argument("sx_block_detail::input");
    // May be null: unlike the item operations, the getter does not refuse an unfilled slot.
    return d_input[which_input];
}

void sx_block_detail::set_output(unsigned which_output, sx_buffer_sptr buffer)
{
    if (which_output >= d_noutputs)
        throw std::invalid_argument("sx_block_detail::set_output");
    d_output[which_output] = std::move(buffer);
}

sx_buffer_sptr sx_block_detail::output(unsigned which_output)
{
    if (which_output >= d_noutputs)
        throw std::invalid_argument("sx_block_detail::output");
    return d_output[which_output];
}

void sx_block_detail::consume(int which_input, int how_many_items)
{
    // Tested before the index, so a count of zero or less returns quietly even for a port that
    // does not exist.
    if (how_many_items < 1)
        return;
    // Compared unsigned, so a negative index is refused as well.
    if (static_cast<unsigned>(which_input) >= d_ninputs)
        throw std::invalid_argument("sx_block_detail::input");
    filled(d_input[which_input], "sx_block_detail::consume")->update_read_pointer(how_many_items);
}

void sx_block_detail::consume_each(int how_many_items)
{
    if (how_many_items < 1)
        return;
    for (const sx_buffer_reader_sptr& reader : d_input)
        filled(reader, "sx_block_detail::consume_each")->update_read_pointer(how_many_items);
}

void sx_block_detail::produce(int which_output, int how_many_items)
{
    if (how_many_items < 1)
        return;
    if (static_cast<unsigned>(which_output) >= d_noutputs)
        throw std::invalid_argument("sx_block_detail::output");
    filled(d_output[which_output], "sx_block_detail::produce")
        ->update_write_pointer(how_many_items);
    // Combined by OR, not added: the value is nonzero once something was produced, but it is no
    // total. Calls with 4 and then 6 leave 6, not 10. It comes last, so a call refused above
    // leaves it unchanged.
    produced |= how_many_items;
}

void sx_block_detail::produce_each(int how_many_items)
{
    if (how_many_items < 1)
        return;
    for (const sx_buffer_sptr& buffer : d_output)
        filled(buffer, "sx_block_detail::produce_each")->update_write_pointer(how_many_items);
    // Marks production in the same way as produce, once for the whole call and not once per
    // output.
    produced |= how_many_items;
}

uint64_t sx_block_detail::nitems_read(unsigned which_input)
{
    if (which_input >= d_ninputs)
        throw std::invalid_argument("sx_block_detail::n_input_items");
    return filled(d_input[which_input], "sx_block_detail::nitems_read")->items_read();
}

uint64_t sx_block_detail::nitems_written(unsigned which_output)
{
    if (which_output >= d_noutputs)
        throw std::invalid_argument("sx_block_detail::n_output_items");
    return filled(d_output[which_output], "sx_block_detail::nitems_written")->items_written();
}

void sx_block_detail::add_item_tag(unsigned which_output, const sx_tag_t& tag)
{
    if (which_output >= d_noutputs)
        throw std::invalid_argument("sx_block_detail::add_item_tag");
    // Refused before the tag reaches the buffer, so a bad key leaves the stream's tags as they
    // were.
    if (!pmt::pmt_is_symbol(tag.key))
        throw pmt::pmt_wrong_type("sx_block_detail::add_item_tag key", tag.key);
    filled(d_output[which_output], "sx_block_detail::add_item_tag")->add_item_tag(tag);
}

void sx_block_detail::get_tags_in_range(std::vector<sx_tag_t>& v, unsigned which_input,
                                        uint64_t abs_start, uint64_t abs_end)
{
    if (which_input >= d_ninputs)
        throw std::invalid_argument("sx_block_detail::get_tags_in_range");
    filled(d_input[which_input], "sx_block_detail::get_tags_in_range")
        ->get_tags_in_range(v, abs_start, abs_end);
}

void sx_block_detail::get_tags_in_range(std::vector<sx_tag_t>& v, unsigned which_input,
                                        uint64_t abs_start, uint64_t abs_end,
                                        const pmt::pmt_handle& key)
{
    // The range is copied under the buffer's mutex; the key filter then runs
    // on the copies without any lock.
    std::vector<sx_tag_t> found;
    // This overload also checks the index and the slot. A bad port therefore throws before v is
    // cleared, and the caller's vector keeps its contents.
    get_tags_in_range(found, which_input, abs_start, abs_end);
    // Matches replace what v held and are not appended to it. They keep the order in which the
    // reader returned them, and v ends up empty when no key matches.
    v.clear();
    for (sx_tag_t& tag : found)
        if (pmt::pmt_eqv(key, tag.key))
            v.push_back(std::move(tag));
}

void sx_block_detail::_post(pmt::pmt_handle msg)
{
    // Does not look at d_done, so a value posted after set_done(true) is still handed to the
    // queue.
    tpb.insert_tail(std::move(msg));
}
