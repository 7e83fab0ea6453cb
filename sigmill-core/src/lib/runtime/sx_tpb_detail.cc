#include <sx_tpb_detail.h>

#include <sx_block.h>
#include <sx_block_detail.h>
#include <sx_buffer.h>

#include <memory>
#include <vector>

sx_tpb_detail::sx_tpb_detail() : input_changed(false), output_changed(false), nmessages(0) {}

sx_tpb_detail::~sx_tpb_detail() = default;

void sx_tpb_detail::insert_tail(pmt::pmt_handle msg)
{
    boost::lock_guard<boost::mutex> guard(mutex);
    messages.push_back(std::move(msg));
    nmessages.store(messages.size());
    // The block's thread may wait for either input or output; wake it in
    // both cases so that it delivers the value and goes back to waiting.
    input_cond.notify_one();
    output_cond.notify_one();
}

pmt::pmt_handle sx_tpb_detail::delete_head_nowait()
{
    // Only the block's own thread takes values out, so an empty count seen
    // here stays empty until a neighbour posts (and then wakes the thread).
    if (nmessages.load() == 0)
        return pmt::pmt_handle();
    boost::lock_guard<boost::mutex> guard(mutex);
    return delete_head_nowait_already_holding_mutex();
}

pmt::pmt_handle sx_tpb_detail::delete_head_nowait_already_holding_mutex()
{
    if (messages.empty())
        return pmt::pmt_handle();
    pmt::pmt_handle msg = std::move(messages.front());
    messages.pop_front();
    nmessages.store(messages.size());
    return msg;
}

void sx_tpb_detail::set_output_changed()
{
    boost::lock_guard<boost::mutex> guard(mutex);
    output_changed.store(true);
    output_cond.notify_one();
}

void sx_tpb_detail::set_input_changed()
{
    boost::lock_guard<boost::mutex> guard(mutex);
    input_changed.store(true);
    input_cond.notify_one();
}

// The slots of d and the buffers' reader lists change only while no scheduler
// thread runs, so they are read here without a lock. Empty slots, and blocks
// that have no detail, have nobody to wake. An expired or empty link to a
// neighbour block raises std::bad_weak_ptr; neighbours already visited stay
// visited.
namespace {

template <typename F> void for_each_writer_of_inputs(sx_block_detail* d, F visit)
{
    for (unsigned i = 0; i < d->ninputs(); i++) {
        sx_buffer_reader_sptr reader = d->input(i);
        if (!reader)
            continue;
        sx_block_sptr writer = reader->upstream()->writer();
        if (!writer)
            throw std::bad_weak_ptr();
        sx_block_detail_sptr writer_detail = writer->detail();
        if (writer_detail)
            visit(writer_detail);
    }
}

template <typename F> void for_each_reader_of_outputs(sx_block_detail* d, F visit)
{
    for (unsigned o = 0; o < d->noutputs(); o++) {
        sx_buffer_sptr buffer = d->output(o);
        if (!buffer)
            continue;
        for (size_t r = 0; r < buffer->reader_count(); r++) {
            sx_block_sptr reader_block = buffer->reader_at(r)->block();
            if (!reader_block)
                throw std::bad_weak_ptr();
            sx_block_detail_sptr reader_detail = reader_block->detail();
            if (reader_detail)
                visit(reader_detail);
        }
    }
}

template <typename Walk>
bool collect(sx_block_detail* d, Walk walk, std::vector<sx_block_detail_sptr>& out)
{
    out.clear();
    try {
        walk(d, [&out](const sx_block_detail_sptr& n) { out.push_back(n); });
    } catch (const std::bad_weak_ptr&) {
        out.clear();
        return false;
    }
    return true;
}

} // namespace

void sx_tpb_detail::notify_upstream(sx_block_detail* d)
{
    for_each_writer_of_inputs(d,
                              [](const sx_block_detail_sptr& n) { n->tpb.set_output_changed(); });
}

void sx_tpb_detail::notify_downstream(sx_block_detail* d)
{
    for_each_reader_of_outputs(d,
                               [](const sx_block_detail_sptr& n) { n->tpb.set_input_changed(); });
}

void sx_tpb_detail::notify_neighbors(sx_block_detail* d)
{
    notify_downstream(d);
    notify_upstream(d);
}

bool sx_tpb_detail::upstream_details(sx_block_detail* d, std::vector<sx_block_detail_sptr>& out)
{
    return collect(
        d, [](sx_block_detail* b, auto visit) { for_each_writer_of_inputs(b, visit); }, out);
}

bool sx_tpb_detail::downstream_details(sx_block_detail* d, std::vector<sx_block_detail_sptr>& out)
{
    return collect(
        d, [](sx_block_detail* b, auto visit) { for_each_reader_of_outputs(b, visit); }, out);
}
