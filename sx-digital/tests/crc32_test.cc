/*
 * Checks the CRC-32 functions against known values, against a script's results for larger data,
 * and against themselves when the data comes in pieces. digital_crc32 gives the finished check,
 * while digital_update_crc32 advances a raw register that the caller starts and inverts.
 */
#include <digital_crc32.h>

#include <gtest/gtest.h>
#include <oracle.h>

#include <fstream>
#include <iterator>
#include <string>

TEST(Crc32, CatalogueValues)
{
    EXPECT_EQ(digital_crc32(std::string("123456789")), 0xFC891918u);
    EXPECT_EQ(digital_crc32(std::string("abc")), 0x648CBB73u);
    // With no data the register stays at all ones, and its inversion gives 0. The null pointer
    // must not be read when the length is 0.
    EXPECT_EQ(digital_crc32(nullptr, 0), 0u);
    EXPECT_EQ(digital_crc32(std::string()), 0u);
    EXPECT_EQ(digital_update_crc32(0x12345678u, nullptr, 0), 0x12345678u);
    // The table is the unreflected one: one zero bit ... one byte 1 gives T[1].
    const unsigned char one = 1;
    EXPECT_EQ(digital_update_crc32(0, &one, 1), 0x04C11DB7u);
    // A string's embedded zero byte and what follows it count.
    std::string z("ab\0cd", 5);
    EXPECT_NE(digital_crc32(z), digital_crc32(std::string("ab")));
    EXPECT_EQ(digital_crc32(z), digital_crc32(reinterpret_cast<const unsigned char*>(z.data()), 5));
    EXPECT_EQ(
        digital_update_crc32(0xFFFFFFFFu, z),
        digital_update_crc32(0xFFFFFFFFu, reinterpret_cast<const unsigned char*>(z.data()), 5));
}

TEST(Crc32, EqualsTheBlockCrcOfBzip2)
{
    const std::vector<int> sizes = {1, 2, 3, 17, 255, 1000, 4096, 40000, 65536};
    std::string args = "crc 21";
    for (int s : sizes)
        args += " " + std::to_string(s);
    sxtest::run_oracle("crc32.py", args);
    std::vector<uint32_t> crcs = sxtest::read_vector<uint32_t>("crc.crc");
    ASSERT_EQ(crcs.size(), 2 * sizes.size());
    for (size_t k = 0; k < sizes.size(); k++) {
        SCOPED_TRACE(sizes[k]);
        std::vector<unsigned char> data =
            sxtest::read_vector<unsigned char>("crc." + std::to_string(k) + ".bin");
        ASSERT_EQ(data.size(), size_t(sizes[k]));
        const unsigned int whole = digital_crc32(data.data(), unsigned(data.size()));
        EXPECT_EQ(whole, crcs[2 * k]);
        // The script stores two values per block: the first must match and the second must differ.
        EXPECT_NE(whole, crcs[2 * k + 1]);
        // Chained pieces of any split give the same check.
        for (size_t piece : {size_t(1), size_t(7), size_t(1000)}) {
            // The register starts at all ones and is inverted once, after the last piece.
            // Inverting between pieces would break the chain. A size of 17 with pieces of 7 is fed
            // as 7, 7 and 3.
            unsigned int r = 0xFFFFFFFFu;
            for (size_t p = 0; p < data.size(); p += piece)
                r = digital_update_crc32(r, &data[p], unsigned(std::min(piece, data.size() - p)));
            EXPECT_EQ(~r, whole) << piece;
        }
    }
}
