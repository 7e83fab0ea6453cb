#pragma once
// Base of the handlers that an sx_dispatcher calls when a file descriptor
// is ready. A derived class implements handle_read()/handle_write() and
// may narrow what is watched through readable()/writable().

#if defined(__cplusplus) && __cplusplus < 201703L
#error "sigmill's headers need C++17 or later: compile with -std=c++17 or a later standard"
#endif

#include <memory>

class sx_select_handler {
  public:
    // A handler of the open descriptor `fd`, which it neither owns nor
    // closes.
    explicit sx_select_handler(int fd);
    virtual ~sx_select_handler();

    int fd() const { return d_fd; }

    // Called when the descriptor is readable.
    virtual void handle_read() = 0;
    // Called when the descriptor is writable.
    virtual void handle_write() = 0;

    // Whether to watch the descriptor for reading in the next pass.
    virtual bool readable() { return true; }
    // Whether to watch the descriptor for writing in the next pass.
    virtual bool writable() { return true; }

  private:
    int d_fd;
};

typedef std::shared_ptr<sx_select_handler> sx_select_handler_sptr;
