#pragma once
// A small select() event loop over file descriptors. Handlers are
// registered under their descriptor; loop() waits for ready descriptors,
// calls their handlers, and returns once no handler is left. Not locked:
// registration, removal and the loop all run on one thread, and handlers
// may add or remove handlers (themselves included) from inside their calls.

#include <sx_select_handler.h>

#include <memory>
#include <vector>

class sx_dispatcher;
typedef std::shared_ptr<sx_dispatcher> sx_dispatcher_sptr;

// A new dispatcher with no handlers.
sx_dispatcher_sptr sx_make_dispatcher();

// The process-wide dispatcher, made on the first call.
sx_dispatcher_sptr sx_dispatcher_singleton();

class sx_dispatcher {
  public:
    ~sx_dispatcher();

    // Registers handler under its descriptor, replacing any handler there;
    // false (nothing changed) when the descriptor is outside 0..1023 or the
    // handler is null.
    bool add_handler(sx_select_handler_sptr handler);

    // Empties the slot of the handler's descriptor, whichever handler it
    // holds; false when the descriptor is outside 0..1023 or the handler is
    // null.
    bool del_handler(sx_select_handler* handler);
    bool del_handler(sx_select_handler_sptr handler);

    // Serves ready descriptors until no handler is registered, each select()
    // waiting at most `timeout` seconds. Returns early, with the handlers
    // still registered, when select() fails other than by a signal.
    void loop(double timeout);

  private:
    friend sx_dispatcher_sptr sx_make_dispatcher();

    sx_dispatcher();

    // Slots indexed by descriptor; as many as a select() set holds.
    std::vector<sx_select_handler_sptr> d_handlers;
    // Highest descriptor whose slot is set, -1 when none is.
    int d_max_index;
};
