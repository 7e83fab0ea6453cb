/*
 * Hands each block the next id from one process-wide counter, starting at 0, and keeps a second
 * counter of live blocks. Destruction lowers only the second, so ids are not given out again.
 */
#include <sx_basic_block.h>

#include <atomic>

namespace {
// Blocks may be made and destroyed on several threads at once.
std::atomic<long> s_next_id{0};
std::atomic<int> s_ncurrently_allocated{0};
} // namespace

sx_basic_block::sx_basic_block(const std::string& name, sx_io_signature_sptr input_signature,
                               sx_io_signature_sptr output_signature)
    : d_name(name), d_input_signature(std::move(input_signature)),
      d_output_signature(std::move(output_signature)), d_unique_id(s_next_id++),
      d_color(COLOR_WHITE)
{
    ++s_ncurrently_allocated;
}

sx_basic_block::~sx_basic_block()
{
    --s_ncurrently_allocated;
}

sx_basic_block_sptr sx_basic_block::to_basic_block()
{
    return shared_from_this();
}

bool sx_basic_block::check_topology(int, int)
{
    return true;
}

int sx_basic_block_ncurrently_allocated()
{
    // A snapshot: other threads may change the count before the caller uses it.
    return s_ncurrently_allocated;
}
