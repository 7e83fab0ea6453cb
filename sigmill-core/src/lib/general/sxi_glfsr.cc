/*
 * Supplies the feedback mask for a register of a given degree, for callers to pass to the
 * constructor.
 */
#include "sxi_glfsr.h"

#include <stdexcept>

namespace {
const uint32_t masks[] = {0x00000000, 0x00000001, 0x00000003, 0x00000005, 0x00000009, 0x00000012,
                          0x00000021, 0x00000041, 0x0000008E, 0x00000108, 0x00000204, 0x00000402,
                          0x00000829, 0x0000100D, 0x00002015, 0x00004001, 0x00008016, 0x00010004,
                          0x00020013, 0x00040013, 0x00080004, 0x00100002, 0x00200001, 0x00400010,
                          0x0080000D, 0x01000004, 0x02000023, 0x04000013, 0x08000004, 0x10000002,
                          0x20000029, 0x40000004, 0x80000057};
} // namespace

int32_t sxi_glfsr::glfsr_mask(int32_t degree)
{
    if (degree < 1 || degree > 32)
        throw std::runtime_error(
            "sxi_glfsr::glfsr_mask(): degree must be between 1 and 32 inclusive");
    // Entry 0 is unreachable and only lets the degree serve as the index. The mask for degree 32
    // has bit 31 set, so it comes back negative.
    return int32_t(masks[degree]);
}
