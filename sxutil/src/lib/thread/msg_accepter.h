#pragma once
// sxutil::msg_accepter: the interface of anything that polymorphic values can
// be posted to. What a post does with the value (queue it, act on it) is the
// deriving class's.

#include <pmt.h>

namespace sxutil {

class msg_accepter {
  public:
    virtual ~msg_accepter();
    virtual void post(pmt::pmt_handle msg) = 0;
};

} // namespace sxutil
