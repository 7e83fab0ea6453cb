#pragma once
// Sink that hands its items to a message queue, one record per call.

#include <sx_msg_queue.h>
#include <sx_sync_block.h>

class sx_message_sink;
typedef std::shared_ptr<sx_message_sink> sx_message_sink_sptr;

sx_message_sink_sptr sx_make_message_sink(unsigned int itemsize, sx_msg_queue_sptr msgq,
                                          bool dont_block);

// Each work call's items of `itemsize` bytes become one message on the
// queue `msgq`: code 0, param1 the item size, param2 the item count, the
// items as payload; the sink has no output. On a full bounded queue it
// drops the chunk when `dont_block` is true, else waits for the consumer (a
// wait that stopping the graph ends).
class sx_message_sink : public sx_sync_block {
  public:
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend sx_message_sink_sptr sx_make_message_sink(unsigned int itemsize, sx_msg_queue_sptr msgq,
                                                     bool dont_block);
    sx_message_sink(unsigned int itemsize, sx_msg_queue_sptr msgq, bool dont_block);

    unsigned int d_itemsize;
    sx_msg_queue_sptr d_msgq;
    bool d_dont_block;
};
