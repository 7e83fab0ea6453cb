#pragma once
// The one-operation interface of anything that accepts messages.

#include <sx_message.h>

#include <memory>

class sx_msg_handler {
  public:
    virtual ~sx_msg_handler();
    virtual void handle(sx_message_sptr msg) = 0;
};

typedef std::shared_ptr<sx_msg_handler> sx_msg_handler_sptr;
