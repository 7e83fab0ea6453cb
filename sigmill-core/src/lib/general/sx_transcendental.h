#pragma once
// Block applying one named mathematical function to every item of a stream
// of float, double, complex-float or complex-double items.

#include <sx_sync_block.h>

#include <memory>
#include <string>
#include <vector>

class sx_transcendental;
typedef std::shared_ptr<sx_transcendental> sx_transcendental_sptr;

// Makes the block for the key name + "_" + type, for instance ("sin",
// "float") or ("log10", "complex_double"); std::runtime_error "could not find
// transcendental function for <key>" when no such function is registered.
sx_transcendental_sptr sx_make_transcendental(const std::string& name, const std::string& type);

// The block's public face; sx_make_transcendental makes its implementation.
class sx_transcendental : virtual public sx_sync_block {
  protected:
    sx_transcendental();
};

// Applies a function to items 0..noutput_items-1 of stream 0 into stream 0
// and returns noutput_items.
typedef int (*sx_transcendental_work_fcn)(int noutput_items, std::vector<const void*>& input_items,
                                          std::vector<void*>& output_items);

// Registers a work function and its item size under a key when constructed,
// replacing an entry of the same key. The library registers its functions
// with static objects of this type.
class sx_transcendental_registrant {
  public:
    sx_transcendental_registrant(const std::string& key, sx_transcendental_work_fcn work_fcn,
                                 size_t item_size);
};
