#include <sx_msg_accepter.h>

#include <sx_block.h>
#include <sx_block_detail.h>
#include <sx_hier_block2.h>

#include <stdexcept>

sx_msg_accepter::sx_msg_accepter() = default;

sx_msg_accepter::~sx_msg_accepter() = default;

void sx_msg_accepter::post(pmt::pmt_handle msg)
{
    if (sx_block* block = dynamic_cast<sx_block*>(this)) {
        // The counted reference keeps the detail alive while the value is
        // queued, even if the graph is torn down on another thread meanwhile.
        // A block that is not part of a set-up graph has no queue yet; the
        // value is then dropped.
        sx_block_detail_sptr detail = block->detail();
        if (detail)
            detail->_post(msg);
        return;
    }
    if (dynamic_cast<sx_hier_block2*>(this))
        return;
    throw std::runtime_error("unknown derived class");
}
