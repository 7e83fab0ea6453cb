#pragma once
// Field sync checker block of the ATSC receive chain.

#include <atsci_fs_checker.h>
#include <sx_sync_block.h>

#include <memory>

class atsc_fs_checker;
typedef std::shared_ptr<atsc_fs_checker> atsc_fs_checker_sptr;

atsc_fs_checker_sptr atsc_make_fs_checker();

// Symbols and their tags in, the same 1024 symbols later with each tag's
// segment_index and field_index filled in from the field syncs found.
class atsc_fs_checker : public sx_sync_block {
  public:
    ~atsc_fs_checker() override;
    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend atsc_fs_checker_sptr atsc_make_fs_checker();
    atsc_fs_checker();

    atsci_fs_checker* d_fsc;
};
