#pragma once
// Integrate and dump: sums of runs of decim items, one output per run.

#include <generated_ops.h>
#include <sx_sync_decimator.h>
#include <sx_types.h>

#include <cstdint>

// Writes the sum of each run of decim consecutive input items, starting
// every sum from zero (+0.0 for floats; complex parts summed apart).
// Float and complex sums are kept in double (real and imaginary parts
// apart), in input order, and each is rounded to float once when it is
// written, so that runs of millions of items neither stop growing at 2^24
// nor drift by the rounding of every step. Integer sums wrap at the item's
// width. A decimation below 1 is refused with std::invalid_argument.
template <typename T> class sx_integrate : public sx_sync_decimator {
  public:
    ~sx_integrate() override;

    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    template <typename B, typename... A>
    friend std::shared_ptr<B> sigmill::detail::make_generated(A&&... args);
    explicit sx_integrate(int decim);

    const int d_decim;
};

typedef sx_integrate<sx_complex> sx_integrate_cc;
typedef sx_integrate<float> sx_integrate_ff;
typedef sx_integrate<int32_t> sx_integrate_ii;
typedef sx_integrate<int16_t> sx_integrate_ss;
typedef std::shared_ptr<sx_integrate_cc> sx_integrate_cc_sptr;
typedef std::shared_ptr<sx_integrate_ff> sx_integrate_ff_sptr;
typedef std::shared_ptr<sx_integrate_ii> sx_integrate_ii_sptr;
typedef std::shared_ptr<sx_integrate_ss> sx_integrate_ss_sptr;

sx_integrate_cc_sptr sx_make_integrate_cc(int decim);
sx_integrate_ff_sptr sx_make_integrate_ff(int decim);
sx_integrate_ii_sptr sx_make_integrate_ii(int decim);
sx_integrate_ss_sptr sx_make_integrate_ss(int decim);
