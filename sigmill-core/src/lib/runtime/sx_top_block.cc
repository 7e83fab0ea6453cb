#include "sx_top_block.h"

#include <sx_io_signature.h>
#include <sx_sptr_magic.h>
#include <sx_top_block_impl.h>

sx_top_block_sptr sx_make_top_block(const std::string& name)
{
    return std::static_pointer_cast<sx_top_block>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(new sx_top_block(name)));
}

sx_top_block::sx_top_block(const std::string& name)
    : sx_hier_block2(name, sx_make_io_signature(0, 0, 0), sx_make_io_signature(0, 0, 0)),
      d_impl(new sx_top_block_impl(this))
{
}

sx_top_block::~sx_top_block()
{
    // A child that fork() made from the process that started the graph
    // neither stops nor waits for it, and frees nothing of it: the graph
    // and its buffers go on serving the parent.
    if (d_impl->started_in_other_process()) {
        d_impl->abandon();
        return;
    }
    stop();
    // Released on one of its own threads, the graph cannot be joined there;
    // its threads, asked to stop, end by themselves.
    if (!d_impl->called_from_own_thread())
        wait();
    delete d_impl;
}

void sx_top_block::start(int max_noutput_items)
{
    d_impl->start(max_noutput_items);
}

void sx_top_block::stop()
{
    d_impl->stop();
}

void sx_top_block::wait()
{
    d_impl->wait();
}

void sx_top_block::run(int max_noutput_items)
{
    d_impl->refuse_own_thread("top_block::run");
    start(max_noutput_items);
    wait();
}

void sx_top_block::lock()
{
    d_impl->lock();
}

void sx_top_block::unlock()
{
    d_impl->unlock();
}

void sx_top_block::dump()
{
    d_impl->dump();
}

int sx_top_block::max_noutput_items()
{
    return d_impl->max_noutput_items();
}

void sx_top_block::set_max_noutput_items(int nmax)
{
    d_impl->set_max_noutput_items(nmax);
}

sx_top_block_sptr sx_top_block::to_top_block()
{
    return std::static_pointer_cast<sx_top_block>(to_basic_block());
}
