#pragma once
// Block whose scheduling properties are all chosen by its factory, for
// driving the schedulers and buffers through unusual shapes.

#include <sx_block.h>

#include <string>

// How many items general_work consumes on each input (n = noutput_items,
// a = the items offered on that input).
enum sx_consume_type_t {
    TAKE_REQUESTED = 0,          // n
    TAKE_REQUESTED_CAPPED = 1,   // min(n, maximum consume count)
    TAKE_REQUESTED_AT_LEAST = 2, // min(a, max(n, minimum consume count))
    TAKE_AVAILABLE = 3,          // a
    TAKE_AVAILABLE_CAPPED = 4,   // min(a, maximum consume count)
    TAKE_NONE = 6,               // 0
    TAKE_ONE = 7,                // 1
    TAKE_NEGATIVE = 8            // -1, ignored by consume
};

// What general_work returns.
enum sx_produce_type_t {
    GIVE_REQUESTED = 0, // n
    GIVE_CAPPED = 1,    // min(maximum produce count, n)
    GIVE_NONE = 6,      // 0
    GIVE_ONE = 7,       // 1
    GIVE_FINISHED = 8   // SX_WORK_FINISHED
};

class sx_test;
typedef std::shared_ptr<sx_test> sx_test_sptr;

// A test block called `name` with `min_inputs` to `max_inputs` inputs of
// `sizeof_input_item`-byte items and `min_outputs` to `max_outputs` outputs
// of `sizeof_output_item`-byte items (SX_IO_UNBOUNDED for no maximum); a
// `history` of that many items, an `output_multiple` (at least 1), the
// `relative_rate` of output to input items (above 0 and finite,
// std::invalid_argument otherwise), `fixed_rate` to have the executor use
// the fixed-rate conversions, and the consume and produce rules `cons_type`
// (a TAKE_* value) and `prod_type` (a GIVE_* value).
sx_test_sptr sx_make_test(const std::string& name, int min_inputs, int max_inputs,
                          unsigned int sizeof_input_item, int min_outputs, int max_outputs,
                          unsigned int sizeof_output_item, unsigned int history,
                          unsigned int output_multiple, double relative_rate, bool fixed_rate,
                          sx_consume_type_t cons_type, sx_produce_type_t prod_type);

// A general block that checks that every call offers at least
// noutput_items + history items on each input (else it writes a diagnostic
// to standard error and throws std::runtime_error "sx_test"), reads every
// byte it is offered, clears its outputs, copies input j to output j when the
// item sizes agree, and consumes and produces as its consume and produce
// types say. The relative rate must be above 0: forecast divides by it.
class sx_test : public sx_block {
  public:
    void forecast(int noutput_items, std::vector<int>& ninput_items_required) override;
    int general_work(int noutput_items, std::vector<int>& ninput_items,
                     std::vector<const void*>& input_items,
                     std::vector<void*>& output_items) override;
    bool check_topology(int ninputs, int noutputs) override;
    int fixed_rate_ninput_to_noutput(int ninput) override;
    int fixed_rate_noutput_to_ninput(int noutput) override;

  private:
    friend sx_test_sptr sx_make_test(const std::string& name, int min_inputs, int max_inputs,
                                     unsigned int sizeof_input_item, int min_outputs,
                                     int max_outputs, unsigned int sizeof_output_item,
                                     unsigned int history, unsigned int output_multiple,
                                     double relative_rate, bool fixed_rate,
                                     sx_consume_type_t cons_type, sx_produce_type_t prod_type);
    sx_test(const std::string& name, int min_inputs, int max_inputs, unsigned int sizeof_input_item,
            int min_outputs, int max_outputs, unsigned int sizeof_output_item, unsigned int history,
            unsigned int output_multiple, double relative_rate, bool fixed_rate,
            sx_consume_type_t cons_type, sx_produce_type_t prod_type);

    unsigned int d_sizeof_input_item;
    unsigned int d_sizeof_output_item;
    bool d_check_topology;
    volatile char d_temp; // receives every input byte read
    sx_consume_type_t d_consume_type;
    int d_min_consume;
    int d_max_consume;
    sx_produce_type_t d_produce_type;
    int d_max_produce;
};
