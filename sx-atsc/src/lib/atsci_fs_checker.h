#pragma once
// Field sync detection on the symbol stream.

#include <atsc_syminfo.h>

// Finds the field sync segments in a symbol stream, numbers the segments of
// each field and marks which field is which in the tags; the output is the
// input delayed by delay() symbols.
class atsci_fs_checker {
  public:
    virtual ~atsci_fs_checker() {}
    virtual void reset() = 0;
    virtual void filter(float input_sample, atsc::syminfo input_tag, float* output_sample,
                        atsc::syminfo* output_tag) = 0;
    virtual int delay() const = 0;
};

// A new checker; the caller deletes it.
atsci_fs_checker* create_atsci_fs_checker();

// Marks field syncs at any position with a float tag: 0.0 none, 2.0 a field
// sync with the middle PN63 as sent, 3.0 one with it inverted.
class atsci_fs_correlator {
  public:
    virtual ~atsci_fs_correlator() {}
    virtual void reset() = 0;
    virtual void filter(float input, float* output_sample, float* output_tag) = 0;
    virtual int delay() const = 0;
};

// A new correlator; the caller deletes it.
atsci_fs_correlator* create_atsci_fs_correlator();
