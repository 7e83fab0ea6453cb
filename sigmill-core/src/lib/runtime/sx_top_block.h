#pragma once
// Top block: the root of a flow graph and the handle through which an
// application runs it.

#include <sx_hier_block2.h>

#include <memory>
#include <string>

class sx_top_block;
class sx_top_block_impl;
typedef std::shared_ptr<sx_top_block> sx_top_block_sptr;

// A top block called `name` (the name that messages and dumps show).
sx_top_block_sptr sx_make_top_block(const std::string& name);

// A hierarchical block without streams of its own into which an application
// connects its blocks, then runs them: start() flattens and wires the graph
// and hands it to a scheduler ("SX_SCHEDULER": "TPB", the default, or
// "STS"); wait() returns when every block has finished, or after stop() has
// ended the threads; run() is start() then wait(). While the graph runs it
// may be locked, changed and unlocked: the last unlock() restarts it. All
// state lives in the implementation object.
//
// A child that fork() makes does not own the graphs its parent started: on
// a top block whose latest start or restart ran in another process, stop()
// and wait() do nothing, unlock() restarts nothing, and the destructor
// lets go of the blocks without stopping, waiting for or freeing the graph,
// which goes on in the parent.
class sx_top_block : public sx_hier_block2 {
  public:
    // Stops the graph and waits for its threads before anything is freed.
    ~sx_top_block() override;

    // Starts the graph, each block's work asked for at most
    // `max_noutput_items` items a call. std::runtime_error while running
    // (also after stop() or the graph's own end without wait()) or locked;
    // std::invalid_argument for a max_noutput_items below 1.
    void start(int max_noutput_items = 100000);

    // Asks every scheduler thread to end; returns at once (wait() joins).
    // Also allowed on the graph's own threads, such as in a block's work.
    void stop();
    // Returns when every block has finished, or after stop() has ended the
    // threads. On one of the graph's own threads (in a block's work, or in a
    // callback that it makes) it would wait for itself: std::runtime_error
    // "top_block::wait: called from one of the graph's own threads".
    void wait();
    // start(`max_noutput_items`) then wait(): returns once the graph has
    // finished or stopped. On the graph's own threads, std::runtime_error
    // "top_block::run: called from one of the graph's own threads".
    void run(int max_noutput_items = 100000);

    // Reconfiguration locks; they nest. The last unlock() of a running graph
    // stops it, builds it again from the hierarchy and starts it anew. Both
    // are refused on the graph's own threads, where the restart would wait
    // for itself: std::runtime_error "top_block::lock: called from one of
    // the graph's own threads" (and "top_block::unlock: ...").
    void lock() override;
    void unlock() override;

    // Prints the wiring of the latest started graph on the standard output.
    void dump();

    int max_noutput_items();
    // The most items a block's work is asked for in one call: `nmax`, at
    // least 1 (std::invalid_argument below). Takes effect at the next start
    // or restart.
    void set_max_noutput_items(int nmax);

    // std::bad_weak_ptr while no shared pointer owns the top block.
    sx_top_block_sptr to_top_block();

  protected:
    explicit sx_top_block(const std::string& name);

  private:
    friend sx_top_block_sptr sx_make_top_block(const std::string& name);

    sx_top_block_impl* d_impl;
};
