// CPU feature probes, the feature mask and the rounding mode.

#include <tessel.h>
#include <tessel_cpu.h>

#include "scoped_env.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

using namespace tessel_test;

namespace {

// Bits 0, 3, 11 and 12, which is 1 + 8 + 2048 + 4096 = 0x1809.
const uint32_t GENERIC_32_ORC_NORC = (1u << 0) | (1u << 3) | (1u << 11) | (1u << 12);

// Listing the directory opens a descriptor of its own, which every call counts alike, so two
// results can be compared.
size_t open_descriptors()
{
    size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)entry;
        n++;
    }
    return n;
}

} // namespace

TEST(CpuProbes, EachSlotAnswersItsConstant)
{
    const struct {
        int (*probe)();
        int expected;
    } slots[] = {
        {i_can_has_generic, 1},  {i_can_has_altivec, 0}, {i_can_has_32, 1},
        {i_can_has_64, 0},       {i_can_has_3dnow, 0},   {i_can_has_abm, 0},
        {i_can_has_popcount, 0}, {i_can_has_mmx, 0},     {i_can_has_sse, 0},
        {i_can_has_sse2, 0},     {i_can_has_orc, 1},     {i_can_has_norc, 1},
        {i_can_has_sse3, 0},     {i_can_has_ssse3, 0},   {i_can_has_sse4_a, 0},
        {i_can_has_sse4_1, 0},   {i_can_has_sse4_2, 0},  {i_can_has_avx, 0},
    };
    for (const auto& s : slots)
        EXPECT_EQ(s.probe(), s.expected);
#if !defined(__arm__)
    // On 32-bit ARM the answer depends on the processor, so no constant is expected there.
    EXPECT_EQ(i_can_has_neon(), 0);
#endif
}

TEST(CpuProbes, MaskHasGeneric32OrcNorcAndNeonWhenPresent)
{
    const uint32_t mask = tessel_get_lvarch();
    EXPECT_EQ(mask, GENERIC_32_ORC_NORC | (i_can_has_neon() ? (1u << 2) : 0u));
    EXPECT_EQ(tessel_get_lvarch(), mask);
}

TEST(CpuProbes, InitialisationRoundsToNearestEven)
{
    // Starting from another mode shows that the call itself changes it.
    ASSERT_EQ(std::fesetround(FE_UPWARD), 0);
    EXPECT_EQ(tessel_cpu_init(), 0);
    EXPECT_EQ(std::fegetround(), FE_TONEAREST);
    // Halfway between 2 and 3: rounding upward would give 3. Being volatile, it keeps the compiler
    // from working out the result at build time.
    volatile double half = 2.5;
    EXPECT_EQ(std::rint(half), 2.0);

    // Asking for the mask must restore the rounding mode too, even after an earlier
    // initialisation.
    ASSERT_EQ(std::fesetround(FE_UPWARD), 0);
    tessel_get_lvarch();
    EXPECT_EQ(std::fegetround(), FE_TONEAREST);
}

TEST(CpuProbes, NeonBitReadFromAuxiliaryVectorFiles)
{
    // The words form (type, value) pairs. Type 16 carries the hardware capabilities and 0x1000 is
    // the NEON bit, which 0xFFFFF contains and 0x0FFF does not.
    const struct {
        const char* what;
        std::vector<uint32_t> words;
        int expected;
    } cases[] = {
        {"hardware capabilities with the NEON bit", {6, 4096, 16, 0x1000, 0, 0}, 1},
        {"NEON among other capability bits", {16, 0xFFFFF, 0, 0}, 1},
        {"capabilities without the bit", {16, 0x0FFF, 0, 0}, 0},
        {"a later capability entry with the bit", {16, 0x0FFF, 16, 0x1000}, 1},
        {"the bit in an entry of another type", {15, 0x1000, 0, 0}, 0},
        {"a trailing half entry", {3, 5, 16}, 0},
        {"an empty vector", {}, 0},
    };
    temp_dir dir;
    const size_t before = open_descriptors();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = dir.path() + "/auxv";
        {
            // The inner scope closes the stream, so the words are on disk before the probe reads
            // them; truncation removes the previous case's longer content.
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(c.words.data()),
                      c.words.size() * sizeof(uint32_t));
        }
        EXPECT_EQ(tessel_auxv32_has_neon(file.c_str()), c.expected);
    }
    EXPECT_EQ(tessel_auxv32_has_neon((dir.path() + "/missing").c_str()), 0);
    EXPECT_EQ(open_descriptors(), before); // every file was closed
}
