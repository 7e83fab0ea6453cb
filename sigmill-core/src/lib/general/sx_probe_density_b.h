#pragma once
// Density of ones in a stream of bits carried one per byte.

#include <alpha_pair.h>
#include <sx_sync_block.h>

#include <atomic>

class sx_probe_density_b;
typedef std::shared_ptr<sx_probe_density_b> sx_probe_density_b_sptr;

sx_probe_density_b_sptr sx_make_probe_density_b(double alpha);

// Sink that keeps density = `alpha` * b + (1 - alpha) * density over its
// input bytes b (taken as unsigned values 0..255), starting at 1.0.
// density() and set_alpha may be called from any thread while the graph
// runs; the new weight applies from the next work call and is not
// range-checked.
class sx_probe_density_b : public sx_sync_block {
  public:
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

    double density() const { return d_density.load(std::memory_order_acquire); }
    // The weight `alpha` of the newest byte.
    void set_alpha(double alpha);

  private:
    friend sx_probe_density_b_sptr sx_make_probe_density_b(double alpha);
    explicit sx_probe_density_b(double alpha);

    sigmill::detail::alpha_pair d_alpha;
    std::atomic<double> d_density;
};
