#pragma once
// A polyphase bank of N FIR kernels with its tap rows, for the blocks that
// run their branches in sx_fir_ccf or sx_fir_fff kernels. The rows are
// guarded by a lock of their own, so that getters and print_taps on an
// application thread may run while the scheduler's thread splits new taps;
// the kernels themselves are used by the scheduler's thread only.

#include <polyphase_split.h>
#include <sx_fir_util.h>

#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

inline sx_fir_ccf* sx_polyphase_new_kernel(sx_fir_ccf*)
{
    return sx_fir_util::create_sx_fir_ccf(std::vector<float>());
}
inline sx_fir_fff* sx_polyphase_new_kernel(sx_fir_fff*)
{
    return sx_fir_util::create_sx_fir_fff(std::vector<float>());
}

template <class Kernel> class sx_polyphase_bank {
  public:
    sx_polyphase_bank(unsigned nbranches, sx_row_placement placement)
        : d_placement(placement), d_taps_per_branch(0)
    {
        for (unsigned i = 0; i < nbranches; i++)
            d_kernels.emplace_back(sx_polyphase_new_kernel(static_cast<Kernel*>(nullptr)));
    }

    // Loads taps into the kernels and the rows; returns T.
    unsigned split(const std::vector<float>& taps)
    {
        std::lock_guard<std::mutex> lock(d_mutex);
        d_taps_per_branch = sx_polyphase_split(taps, d_placement, d_rows, d_kernels);
        return d_taps_per_branch;
    }

    Kernel* kernel(unsigned i) const { return d_kernels[i].get(); }
    unsigned size() const { return static_cast<unsigned>(d_kernels.size()); }
    unsigned taps_per_branch() const
    {
        std::lock_guard<std::mutex> lock(d_mutex);
        return d_taps_per_branch;
    }

    sx_polyphase_rows rows() const
    {
        std::lock_guard<std::mutex> lock(d_mutex);
        return d_rows;
    }

    // Row r as stored; std::out_of_range "<who>: channel out of range"
    // outside 0..N - 1.
    std::vector<float> row(int r, const char* who) const
    {
        std::lock_guard<std::mutex> lock(d_mutex);
        if (r < 0 || static_cast<size_t>(r) >= d_rows.size())
            throw std::out_of_range(std::string(who) + ": channel out of range");
        return d_rows[r];
    }

    void print(const char* last_line) const
    {
        std::lock_guard<std::mutex> lock(d_mutex);
        sx_polyphase_print_taps(d_rows, last_line);
    }

  private:
    sx_row_placement d_placement;
    std::vector<std::unique_ptr<Kernel>> d_kernels;
    sx_polyphase_rows d_rows;
    unsigned d_taps_per_branch;
    mutable std::mutex d_mutex;
};

#include <pending_update.h>

// A bank whose taps may be handed over from any thread while the graph
// runs: set_taps stores them, and the block's work function splits them at
// its start (take_update), which then returns 0 for that call. The
// constructor's split counts as an update too, so the first work call of
// the block returns 0.
template <class Kernel> class sx_polyphase_live_bank : public sx_polyphase_bank<Kernel> {
  public:
    // std::invalid_argument, naming `who`, for an empty prototype and, before
    // any kernel is made, for a bank beyond the bounds of
    // sx_polyphase_check_bank (count_name: the argument that gave
    // nbranches).
    sx_polyphase_live_bank(unsigned nbranches, sx_row_placement placement,
                           const std::vector<float>& taps, const char* who, const char* count_name)
        : sx_polyphase_bank<Kernel>(
              sx_polyphase_check_bank(nbranches, taps.size(), who, count_name), placement),
          d_who(who), d_count_name(count_name), d_updated(true)
    {
        check(taps);
        this->split(taps);
    }

    // Refuses an empty prototype and one of more coefficients than the
    // bound (std::invalid_argument); nothing changes then.
    void set_taps(const std::vector<float>& taps)
    {
        check(taps);
        d_new_taps.set(taps);
    }

    // Called at the start of work: true when this call is spent on an
    // update; history then holds the new T when taps were split.
    bool take_update(unsigned& history)
    {
        std::vector<float> taps;
        if (d_new_taps.take(taps)) {
            history = this->split(taps);
            d_updated = false;
            return true;
        }
        history = this->taps_per_branch();
        const bool updated = d_updated;
        d_updated = false;
        return updated;
    }

  private:
    void check(const std::vector<float>& taps) const
    {
        sx_polyphase_require(taps.size(), 1, d_who, "the prototype's tap count");
        sx_polyphase_check_coefficients(this->size(), taps.size(), d_who, d_count_name);
    }

    const char* d_who;
    const char* d_count_name;
    bool d_updated;
    pending_update<std::vector<float>> d_new_taps;
};
