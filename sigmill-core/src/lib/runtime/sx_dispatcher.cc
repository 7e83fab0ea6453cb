/*
 * Runs a select() loop over a table of handlers indexed by descriptor. add_handler and del_handler
 * keep d_max_index at the highest filled slot, which bounds both scans in loop() and ends it at
 * -1. Each pass asks the handlers what they wait for, calls select(), then calls handle_read and
 * handle_write on the ready ones. Handlers may change the table during those calls, so slots are
 * read again before each use.
 */
#include "sx_dispatcher.h"

#include <sys/select.h>

#include <cerrno>
#include <cmath>
#include <cstdio>

namespace {
const int s_nslots = FD_SETSIZE;
static_assert(FD_SETSIZE == 1024, "descriptor table sized for 1024 descriptors");

bool in_range(int fd)
{
    // A negative descriptor turns into a very large unsigned value, so one comparison rejects both
    // ends of the range.
    return static_cast<unsigned int>(fd) < static_cast<unsigned int>(s_nslots);
}
} // namespace

sx_dispatcher_sptr sx_make_dispatcher()
{
    return sx_dispatcher_sptr(new sx_dispatcher());
}

sx_dispatcher_sptr sx_dispatcher_singleton()
{
    // Initialised once even when the first calls race.
    static sx_dispatcher_sptr s_singleton = sx_make_dispatcher();
    return s_singleton;
}

sx_dispatcher::sx_dispatcher() : d_handlers(s_nslots), d_max_index(-1) {}

sx_dispatcher::~sx_dispatcher() {}

bool sx_dispatcher::add_handler(sx_select_handler_sptr handler)
{
    if (!handler)
        return false;
    int fd = handler->fd();
    if (!in_range(fd))
        return false;
    if (fd > d_max_index)
        d_max_index = fd;
    d_handlers[fd] = handler;
    return true;
}

bool sx_dispatcher::del_handler(sx_select_handler* handler)
{
    if (!handler)
        return false;
    int fd = handler->fd();
    if (!in_range(fd))
        return false;
    // Keep the handler alive until the table is consistent again: releasing
    // it may run its destructor, which may call back into the dispatcher.
    sx_select_handler_sptr released;
    released.swap(d_handlers[fd]);
    if (fd == d_max_index) {
        // With handlers at 3 and 7, removing 7 walks down to 3; removing 3 as well leaves -1,
        // which ends loop().
        int i = fd - 1;
        while (i >= 0 && !d_handlers[i])
            --i;
        d_max_index = i;
    }
    return true;
}

bool sx_dispatcher::del_handler(sx_select_handler_sptr handler)
{
    return del_handler(handler.get());
}

void sx_dispatcher::loop(double timeout)
{
    const double whole = std::floor(timeout);
    const int secs = static_cast<int>(whole);
    // The fraction becomes microseconds: a timeout of 2.25 gives 2 seconds and 250000
    // microseconds.
    const int usecs = static_cast<int>((timeout - whole) * 1000000);

    fd_set read_set;
    fd_set write_set;

    while (d_max_index >= 0) {
        FD_ZERO(&read_set);
        FD_ZERO(&write_set);

        // d_max_index is re-read on every step: readable()/writable() may
        // remove handlers.
        for (int fd = 0; fd <= d_max_index; ++fd) {
            // This copy keeps the handler alive if it removes itself during the call.
            sx_select_handler_sptr h = d_handlers[fd];
            if (!h)
                continue;
            if (h->readable())
                FD_SET(fd, &read_set);
            h = d_handlers[fd];
            if (h && h->writable())
                FD_SET(fd, &write_set);
        }

        // Filled in on every pass, since select() may overwrite it with the time left.
        struct timeval tv;
        tv.tv_sec = secs;
        tv.tv_usec = usecs;
        int r = select(d_max_index + 1, &read_set, &write_set, nullptr, &tv);
        if (r == 0)
            continue;
        if (r < 0) {
            if (errno == EINTR)
                continue;
            perror("sx_dispatcher/select");
            return;
        }

        for (int fd = 0; fd <= d_max_index; ++fd) {
            if (FD_ISSET(fd, &read_set)) {
                // A handler removed earlier in this pass leaves an empty slot and is skipped, even
                // though its descriptor was reported ready.
                sx_select_handler_sptr h = d_handlers[fd];
                if (h)
                    h->handle_read();
            }
            if (FD_ISSET(fd, &write_set)) {
                sx_select_handler_sptr h = d_handlers[fd];
                if (h)
                    h->handle_write();
            }
        }
    }
}
