#pragma once
// Equalisers of the ATSC receive chain.

#include <atsc_syminfo.h>

// Follows the field structure through the tags and hands each stretch of
// symbols to one of three operations: normal data, a data segment sync, or
// the field sync, on which the adaptive equalisers train. Output j is
// computed from input samples j onward and belongs to input tag
// j + ntaps() - npretaps() - 1.
class atsci_equalizer {
  public:
    atsci_equalizer();
    virtual ~atsci_equalizer();

    virtual void reset();
    // Tags are those of the symbols the outputs belong to.
    virtual void filter(const float* input_samples, const atsc::syminfo* input_tags,
                        float* output_samples, int nsamples);
    virtual int ntaps() const = 0;
    virtual int npretaps() const = 0;

  protected:
    virtual void filter_normal(const float* input_samples, float* output_samples, int nsamples) = 0;
    virtual void filter_data_seg_sync(const float* input_samples, float* output_samples,
                                      int nsamples, int offset) = 0;
    virtual void filter_field_sync(const float* input_samples, float* output_samples, int nsamples,
                                   int offset, int which_field) = 0;

  private:
    bool d_locked_p;
    int d_offset_from_last_field_sync;
    int d_current_field;
};

// New equalisers; the caller deletes them. create_atsci_equalizer_lms() and
// create_atsci_equalizer_lms2() open "taps.txt" in the working directory for
// writing as they make the equaliser: they create the file, or empty a file
// of that name that exists already. The equaliser appends one line of its
// taps at every field sync and closes the file when it is deleted; where
// the file cannot be opened, it writes nothing and equalises the same.
// create_atsci_equalizer_nop() touches no file.
atsci_equalizer* create_atsci_equalizer_nop();
atsci_equalizer* create_atsci_equalizer_lms();
atsci_equalizer* create_atsci_equalizer_lms2();
