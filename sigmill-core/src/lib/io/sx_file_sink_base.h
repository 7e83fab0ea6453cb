#pragma once
// Output file of a sink that any thread may redirect while the graph runs.

#if defined(__cplusplus) && __cplusplus < 201703L
#error "sigmill's headers need C++17 or later: compile with -std=c++17 or a later standard"
#endif

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>

// Owns the stdio stream that a sink's work writes and the one prepared to
// replace it. While the sink's graph runs, open() and close() only prepare a
// change, under d_lock; the sink's work carries it out at its start through
// do_update(), so the stream being written is never closed or replaced under
// it by another thread. Once the graph has stopped, they take effect at
// once, and a graph that stops leaves everything written in the file. A
// file that could not take everything written to it (a full disk) is named
// in one line with the reason, once, where that shows: at a write, when the
// graph stops, or when the file is closed.
class sx_file_sink_base {
  public:
    // Raises std::runtime_error "can't open file" when filename cannot be
    // opened for writing (after the perror line).
    sx_file_sink_base(const char* filename, bool binary);
    ~sx_file_sink_base();

    sx_file_sink_base(const sx_file_sink_base&) = delete;
    sx_file_sink_base& operator=(const sx_file_sink_base&) = delete;

    // Creates or truncates filename (mode 0664 less the umask) as the next
    // output; false, with one perror line and nothing changed, when it cannot
    // be opened.
    bool open(const char* filename);
    // Prepares a change to no output: later items are accepted and dropped.
    void close();
    // Carries out a pending change; called only by the sink's work.
    void do_update();
    // With `unbuffered` true the stream is flushed at the end of every work
    // call; false leaves flushing to stdio's buffering.
    void set_unbuffered(bool unbuffered) { d_unbuffered.store(unbuffered); }

  protected:
    // Called by the sink's start() and stop(), on the thread of its work
    // calls: between them changes wait for work; stopping carries out a
    // pending change and flushes the current stream.
    void start_output();
    void stop_output();

    // Reports error (an errno; 0 for none) on d_file, unless one was
    // reported for it already; true when error is not 0.
    bool report_failure(int error);

  private:
    // Carries out the pending change; d_lock held.
    void swap_locked();
    // Closes d_file, reporting what it lost.
    void close_current();

  protected:
    FILE* d_file;           // written by work; changed only by do_update
    std::string d_filename; // name of d_file, for reports
    bool d_file_reported;   // a failure of d_file has been reported
    FILE* d_pending_file;   // guarded by d_lock
    std::string d_pending_filename;
    std::atomic<bool> d_swap_pending;
    bool d_binary;
    // Changes wait for work: from construction (the first work call makes
    // the constructor's file current) and from each start_output to the
    // next stop_output. Guarded by d_lock.
    bool d_deferred;
    std::mutex d_lock;
    std::atomic<bool> d_unbuffered;
};
