/*
 * Builds messages that own their payload buffer and keeps a process-wide count of the live ones.
 */
#include "sx_message.h"

#include <cstring>

namespace {
std::atomic<int> s_ncurrently_allocated{0};
}

sx_message_sptr sx_make_message(long code, double param1, double param2, size_t length)
{
    // The constructor is private and open to this friend, so std::make_shared could not call it.
    return sx_message_sptr(new sx_message(code, param1, param2, length));
}

sx_message_sptr sx_make_message_from_string(const std::string& s, long code, double param1,
                                            double param2)
{
    sx_message_sptr m = sx_make_message(code, param1, param2, s.size());
    // An empty string leaves payload() null, which memcpy must not receive even for zero bytes.
    if (!s.empty())
        std::memcpy(m->payload(), s.data(), s.size());
    return m;
}

sx_message::sx_message(long code, double param1, double param2, size_t length)
    : d_code(code), d_param1(param1), d_param2(param2), d_buf_start(nullptr), d_msg_start(nullptr),
      d_msg_end(nullptr), d_buf_end(nullptr)
{
    if (length > 0) {
        d_buf_start = new unsigned char[length];
        d_msg_start = d_buf_start;
        d_msg_end = d_buf_end = d_buf_start + length;
    }
    // Counted last: if new[] throws, the destructor never runs, so the count must not have risen
    // yet.
    s_ncurrently_allocated.fetch_add(1, std::memory_order_relaxed);
}

sx_message::~sx_message()
{
    delete[] d_buf_start;
    s_ncurrently_allocated.fetch_sub(1, std::memory_order_relaxed);
}

std::string sx_message::to_string() const
{
    if (d_msg_start == d_msg_end)
        return std::string();
    return std::string(reinterpret_cast<const char*>(d_msg_start), length());
}

int sx_message_ncurrently_allocated()
{
    return s_ncurrently_allocated.load(std::memory_order_relaxed);
}
