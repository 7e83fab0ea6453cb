#pragma once
// The sync word shared by the simple framer and the simple correlator.

#include <cstdint>

namespace sigmill {
namespace detail {

const uint64_t simple_framer_sync = 0xACDDA4E2F28C20FCULL;
const int simple_framer_sync_bytes = 8;

} // namespace detail
} // namespace sigmill
