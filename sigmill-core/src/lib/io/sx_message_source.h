#pragma once
// Source that turns the payloads of queued messages into an item stream.

#include <sx_msg_queue.h>
#include <sx_sync_block.h>

class sx_message_source;
typedef std::shared_ptr<sx_message_source> sx_message_source_sptr;

// Items of `itemsize` bytes from a queue of its own that holds at most
// `msgq_limit` messages (0: unbounded), which msgq() hands to the producer.
sx_message_source_sptr sx_make_message_source(unsigned int itemsize, int msgq_limit = 0);
// Items of `itemsize` bytes from the queue `msgq`, shared with the
// producer.
sx_message_source_sptr sx_make_message_source(unsigned int itemsize, sx_msg_queue_sptr msgq);

// Emits each message's payload as items, in byte order; a message with code
// 1 ends the stream once its payload is out, and messages behind it are
// never read. It waits for a message only while a call has produced
// nothing, so items already copied are always returned. A payload that is
// not a whole number of items raises std::runtime_error "msg length is not
// a multiple of d_itemsize" from work (the message stays current).
class sx_message_source : public sx_sync_block {
  public:
    sx_msg_queue_sptr msgq() const { return d_msgq; }

    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend sx_message_source_sptr sx_make_message_source(unsigned int itemsize, int msgq_limit);
    friend sx_message_source_sptr sx_make_message_source(unsigned int itemsize,
                                                         sx_msg_queue_sptr msgq);
    sx_message_source(unsigned int itemsize, sx_msg_queue_sptr msgq);

    unsigned int d_itemsize;
    sx_msg_queue_sptr d_msgq;
    sx_message_sptr d_msg;
    unsigned int d_msg_offset;
    bool d_eof;
};
