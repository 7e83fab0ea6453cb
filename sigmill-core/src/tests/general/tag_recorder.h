#pragma once
// Test sink that keeps the bytes and the stream tags it reads.

#include <sx_sync_block.h>
#include <sx_tags.h>

#include <memory>
#include <vector>

namespace sxtest {

class tag_recorder : public sx_sync_block {
  public:
    tag_recorder()
        : sx_sync_block("tag_recorder", sx_make_io_signature(1, 1, 1),
                        sx_make_io_signature(0, 0, 0))
    {
    }
    int work(int n, std::vector<const void*>& in, std::vector<void*>&) override
    {
        const unsigned char* p = static_cast<const unsigned char*>(in[0]);
        d_data.insert(d_data.end(), p, p + n);
        std::vector<sx_tag_t> found;
        get_tags_in_range(found, 0, nitems_read(0), nitems_read(0) + uint64_t(n));
        d_tags.insert(d_tags.end(), found.begin(), found.end());
        return n;
    }
    // Tags of every call so far, in the order read.
    const std::vector<sx_tag_t>& tags() const { return d_tags; }
    const std::vector<unsigned char>& data() const { return d_data; }

  private:
    std::vector<sx_tag_t> d_tags;
    std::vector<unsigned char> d_data;
};

} // namespace sxtest
