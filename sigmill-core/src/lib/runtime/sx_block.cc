/*
 * Holds the scheduling settings that a block declares and forwards the calls made from its work to
 * the detail installed for its graph. The setters here check their argument before storing it, so
 * a rejected value leaves the old setting in place. Without a detail the stream and tag operations
 * throw, while the two item counts read 0.
 */
#include <sx_block.h>

#include <sx_block_detail.h>

#include <atomic>
#include <limits>
#include <stdexcept>

#include "graph_thread.h"

namespace {
// The operations a block calls from its work need the detail of a set-up graph.
sx_block_detail* require_detail(const sx_block_detail_sptr& detail, const char* operation)
{
    // The operation's name becomes the exception text. The pointer returned is borrowed: the
    // block's own shared pointer keeps the detail alive during the call.
    if (!detail)
        throw std::runtime_error(operation);
    return detail.get();
}
} // namespace

sx_block::sx_block(const std::string& name, sx_io_signature_sptr input_signature,
                   sx_io_signature_sptr output_signature)
    : sx_basic_block(name, std::move(input_signature), std::move(output_signature)),
      d_output_multiple(1), d_output_multiple_set(false), d_unaligned(0), d_is_unaligned(false),
      d_relative_rate(1.0), d_history(1), d_fixed_rate(false),
      d_tag_propagation_policy(TAG_PROPAGATE_ALL_TO_ALL)
{
}

sx_block::~sx_block() = default;

void sx_block::forecast(int noutput_items, std::vector<int>& ninput_items_required)
{
    // Assumes one input item for each output item plus history() - 1 older ones: 100 outputs with
    // a history of 5 need 104 items on every input. The relative rate is not consulted, so a block
    // with another ratio has to override this.
    for (int& n : ninput_items_required)
        n = noutput_items + static_cast<int>(history()) - 1;
}

bool sx_block::start()
{
    return true;
}

bool sx_block::stop()
{
    return true;
}

int sx_block::fixed_rate_ninput_to_noutput(int)
{
    // There is no usable default: sx_item_counts::fed_by_full_inputs calls this to size work, so a
    // block treated as fixed-rate must override it.
    throw std::runtime_error("Unimplemented");
}

int sx_block::fixed_rate_noutput_to_ninput(int)
{
    throw std::runtime_error("Unimplemented");
}

void sx_block::set_output_multiple(int multiple)
{
    if (multiple < 1)
        throw std::invalid_argument("sx_block::set_output_multiple");
    // The flag tells a required multiple from a mere alignment. Both setters write
    // d_output_multiple, so the later call decides its value, but set_alignment leaves the flag as
    // it was.
    d_output_multiple_set = true;
    d_output_multiple = multiple;
}

void sx_block::set_alignment(int multiple)
{
    if (multiple < 1)
        throw std::invalid_argument("sx_block::set_alignment_multiple");
    d_output_multiple = multiple;
}

void sx_block::set_unaligned(int na)
{
    // The bound is the multiple in force at this call, so the multiple has to be set first: with
    // 8, counts from 0 to 8 pass.
    if (na < 0 || na > d_output_multiple)
        throw std::invalid_argument("sx_block::set_unaligned");
    d_unaligned = na;
}

void sx_block::set_relative_rate(double relative_rate)
{
    // Written so that NaN fails it too; an infinite rate is no rate either.
    if (!(relative_rate >= 0.0 && relative_rate <= std::numeric_limits<double>::max()))
        throw std::invalid_argument("sx_block::set_relative_rate");
    d_relative_rate = relative_rate;
}

bool sx_block::stop_requested()
{
    return sx_graph_thread::stop_requested();
}

sx_block_detail_sptr sx_block::detail() const
{
    // Pairs with the store in set_detail: a posting thread gets either the old detail or the new
    // one, and its copy keeps that detail alive even if the block drops it meanwhile.
    return std::atomic_load(&d_detail);
}

void sx_block::set_detail(sx_block_detail_sptr detail)
{
    std::atomic_store(&d_detail, detail);
}

// The forwarding operations below run on the block's own thread, and the
// detail is replaced only while no scheduler thread runs, so they read the
// pointer without the atomic access that post needs.

void sx_block::consume(int which_input, int how_many_items)
{
    require_detail(d_detail, "sx_block::consume")->consume(which_input, how_many_items);
}

void sx_block::consume_each(int how_many_items)
{
    require_detail(d_detail, "sx_block::consume_each")->consume_each(how_many_items);
}

void sx_block::produce(int which_output, int how_many_items)
{
    require_detail(d_detail, "sx_block::produce")->produce(which_output, how_many_items);
}

uint64_t sx_block::nitems_read(unsigned which_input)
{
    return d_detail ? d_detail->nitems_read(which_input) : 0;
}

uint64_t sx_block::nitems_written(unsigned which_output)
{
    return d_detail ? d_detail->nitems_written(which_output) : 0;
}

void sx_block::add_item_tag(unsigned which_output, const sx_tag_t& tag)
{
    require_detail(d_detail, "sx_block::add_item_tag")->add_item_tag(which_output, tag);
}

void sx_block::get_tags_in_range(std::vector<sx_tag_t>& v, unsigned which_input, uint64_t abs_start,
                                 uint64_t abs_end)
{
    require_detail(d_detail, "sx_block::get_tags_in_range")
        ->get_tags_in_range(v, which_input, abs_start, abs_end);
}

void sx_block::get_tags_in_range(std::vector<sx_tag_t>& v, unsigned which_input, uint64_t abs_start,
                                 uint64_t abs_end, const pmt::pmt_handle& key)
{
    require_detail(d_detail, "sx_block::get_tags_in_range")
        ->get_tags_in_range(v, which_input, abs_start, abs_end, key);
}

std::ostream& operator<<(std::ostream& os, const sx_block* block)
{
    os << "<sx_block " << block->name() << " (" << block->unique_id() << ")>";
    return os;
}
