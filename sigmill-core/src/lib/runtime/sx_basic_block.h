#pragma once
// Common base of every block: name, signatures, unique id, search colour and
// message handler.

#include <sx_io_signature.h>
#include <sx_msg_accepter.h>
#include <sx_runtime_types.h>

#include <boost/function.hpp>

#include <memory>
#include <mutex>
#include <string>
#include <utility>

// The part of a block that the flow graph knows about: its kind name, its
// input and output I/O signatures and a process-wide unique id. Every block
// also receives posted values (sx_msg_accepter) and may hold a message
// handler that its scheduler thread calls with each one. Blocks are always
// owned by shared pointers, made by their factories.
class sx_basic_block : public sx_msg_accepter, public std::enable_shared_from_this<sx_basic_block> {
  public:
    // Colour mark used as scratch state by the flow graph's depth-first searches.
    enum dfs_color { COLOR_WHITE = 0, COLOR_GREY = 1, COLOR_BLACK = 2 };

    typedef boost::function<void(pmt::pmt_handle)> msg_handler_t;

    sx_basic_block(const std::string& name, sx_io_signature_sptr input_signature,
                   sx_io_signature_sptr output_signature);
    ~sx_basic_block() override;

    std::string name() const { return d_name; }
    long unique_id() const { return d_unique_id; }
    sx_io_signature_sptr input_signature() const { return d_input_signature; }
    sx_io_signature_sptr output_signature() const { return d_output_signature; }

    // A shared pointer that shares ownership with the block's owners; raises
    // std::bad_weak_ptr while no shared pointer owns the block.
    sx_basic_block_sptr to_basic_block();

    // Called by flow-graph validation with the numbers of connected ports; a
    // false result fails validation. The default accepts every combination.
    virtual bool check_topology(int ninputs, int noutputs);

    // Stores any callable taking one pmt::pmt_handle as the message handler,
    // replacing the previous one. May be called from any thread, also while
    // the block's thread delivers messages: each delivery calls the handler
    // that was in place when it began.
    template <typename T> void set_msg_handler(T handler)
    {
        msg_handler_t replacement(handler);
        std::lock_guard<std::mutex> lock(d_msg_handler_mutex);
        d_msg_handler.swap(replacement);
        // The previous handler is destroyed here, after the lock is released.
    }
    // A copy of the handler in place now (empty when none is set).
    msg_handler_t msg_handler() const
    {
        std::lock_guard<std::mutex> lock(d_msg_handler_mutex);
        return d_msg_handler;
    }

    dfs_color color() const { return d_color; }
    void set_color(dfs_color color) { d_color = color; }

  protected:
    // A derived constructor may replace its signatures once it knows them
    // (a file's or a device's channel count); connection checks and
    // validation use the signatures in place at that time.
    void set_input_signature(sx_io_signature_sptr s) { d_input_signature = std::move(s); }
    void set_output_signature(sx_io_signature_sptr s) { d_output_signature = std::move(s); }

  private:
    // Guards d_msg_handler, which the application may replace while the
    // scheduler thread reads it.
    mutable std::mutex d_msg_handler_mutex;
    msg_handler_t d_msg_handler;
    std::string d_name;
    sx_io_signature_sptr d_input_signature;
    sx_io_signature_sptr d_output_signature;
    long d_unique_id;
    dfs_color d_color;
};

// The number of basic blocks constructed and not yet destroyed.
int sx_basic_block_ncurrently_allocated();
