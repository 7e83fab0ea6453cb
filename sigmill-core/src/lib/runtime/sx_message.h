#pragma once
// A record handed between a flow graph and the code around it: a code and
// two parameters chosen by the producer, and a byte payload that the
// message owns. Messages are linked into a queue through their own link
// field, so a message sits in at most one queue at a time.

#if defined(__cplusplus) && __cplusplus < 201703L
#error "sigmill's headers need C++17 or later: compile with -std=c++17 or a later standard"
#endif

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>

class sx_message;
class sx_msg_queue;
typedef std::shared_ptr<sx_message> sx_message_sptr;

// A new message with an uninitialised payload of `length` bytes (none for
// 0). `code`, `param1` and `param2` are the producer's own values, kept as
// they are (a scope sink puts its channel count and the samples per channel
// in the parameters, for example).
sx_message_sptr sx_make_message(long code, double param1, double param2, size_t length);

// A new message whose payload is a copy of every byte of `s`, with the
// producer's `code`, `param1` and `param2` as for sx_make_message.
sx_message_sptr sx_make_message_from_string(const std::string& s, long code, double param1,
                                            double param2);

class sx_message {
  public:
    ~sx_message();

    sx_message(const sx_message&) = delete;
    sx_message& operator=(const sx_message&) = delete;

    long code() const { return d_code; }
    double param1() const { return d_param1; }
    double param2() const { return d_param2; }

    // First valid payload byte; producers fill the payload in place.
    unsigned char* payload() const { return d_msg_start; }
    size_t length() const { return d_msg_end - d_msg_start; }

    // A copy of the valid payload bytes, zero bytes included.
    std::string to_string() const;

  private:
    friend class sx_msg_queue;
    friend sx_message_sptr sx_make_message(long code, double param1, double param2, size_t length);

    sx_message(long code, double param1, double param2, size_t length);

    // Link to the following message while queued; guarded by the queue's mutex.
    sx_message_sptr d_next;
    long d_code;
    double d_param1;
    double d_param2;
    unsigned char* d_buf_start; // start of the allocation
    unsigned char* d_msg_start; // first valid byte
    unsigned char* d_msg_end;   // one past the last valid byte
    unsigned char* d_buf_end;   // one past the end of the allocation

    // True from the moment an insertion claims the message until it is
    // removed again; also set for the last message of a queue, whose link
    // is empty. Claimed atomically so that one message can never be linked
    // twice, even by two insertions racing on different queues.
    std::atomic<bool> d_in_queue{false};
};

// Number of messages currently alive in the process (diagnostics).
int sx_message_ncurrently_allocated();
