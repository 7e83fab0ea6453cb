/*
 * Exercises sx_circular_file, a ring of bytes kept in a file behind a 4096-byte header, and
 * compares it with what Python makes of the same file. Writers sit in inner blocks so that they
 * are destroyed before a reader or Python opens the path. Python takes part through circular.py,
 * which passes its results back in files. Cases that could kill the process or change its mounts
 * run in a forked child that returns an empty string for success, since a gtest failure raised
 * there would not reach the parent.
 */
#include "io_test_support.h"

#include <sx_circular_file.h>

#include <error_text.h>
#include <gtest/gtest.h>
#include <oracle.h>

#include <cstdint>
#include <fcntl.h>
#include <fstream>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using sxtest::io_scratch;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

void oracle(const std::string& args)
{
    sxtest::run_oracle("circular.py", args);
}

// Header words and ring bytes as Python's mmap reads them.
std::vector<unsigned> python_header(const std::string& path, std::vector<unsigned char>* ring)
{
    // The tag names the two files the script leaves in the data directory: .hdr with the header
    // words as text and .bytes with the ring. The ring comes unrolled, oldest byte first, so tests
    // can compare it directly with what read() delivers.
    const std::string name = sxtest::test_tag();
    oracle("read '" + path + "' " + name);
    std::ifstream in(sxtest::data_dir() + "/" + name + ".hdr");
    // In file order: magic, header size, ring size, ring offset, write offset. A word that cannot
    // be extracted stays 0, so a missing .hdr file fails a comparison with the expected header.
    std::vector<unsigned> words(5);
    for (unsigned& w : words)
        in >> w;
    if (ring)
        *ring = sxtest::read_vector<unsigned char>(name + ".bytes");
    return words;
}

// A file of 4096 + ring bytes with the given header words.
void write_header(const std::string& path, std::vector<unsigned> words, int ring)
{
    // Everything after the five words is zero. The caller must pass at least five words, because
    // the copy below takes exactly 20 bytes from the vector, in native byte order.
    std::vector<char> bytes(size_t(4096 + ring), 0);
    std::copy(reinterpret_cast<char*>(words.data()), reinterpret_cast<char*>(words.data() + 5),
              bytes.begin());
    sxtest::write_file(path, bytes.data(), bytes.size());
}

// In a child process: mounts a file system of `bytes` bytes on dir, seen by
// this process alone (a mount namespace of its own, nothing propagated
// back). False when the system does not allow it.
bool mount_small_file_system(const std::string& dir, size_t bytes)
{
    // The new namespace has to come first: without it the two mounts below would act on the
    // namespace shared with the parent. The call needs privileges, so failure is an ordinary
    // outcome here.
    if (unshare(CLONE_NEWNS) != 0)
        return false;
    // A new namespace can inherit shared propagation, so the whole tree is made private before the
    // tmpfs is mounted; otherwise the mount could show up outside the child.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return false;
    const std::string options = "size=" + std::to_string(bytes);
    return mount("tmpfs", dir.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

} // namespace

TEST(CircularFile, RingKeepsTheNewestBytesOldestFirst)
{
    io_scratch dir("circular");
    const std::string path = dir.file("ring");
    {
        sx_circular_file w(path.c_str(), true, 16384);
        // 9216 two-byte values make 18432 bytes, 2048 more than the ring holds. The first 1024
        // values are overwritten and the write offset ends at 18432 - 16384 = 2048, the last
        // header word expected below.
        for (uint16_t v = 0; v < 9216; v++)
            ASSERT_TRUE(w.write(&v, 2));
    }
    std::vector<unsigned char> ring;
    EXPECT_EQ((std::vector<unsigned>{0xEB021026u, 4096, 16384, 4096, 2048}),
              python_header(path, &ring));

    // A reader takes the ring size from the header, so 0 is enough here.
    sx_circular_file r(path.c_str(), false, 0);
    std::vector<uint16_t> got;
    uint16_t v;
    for (int k = 0; k < 8192; k++) {
        ASSERT_EQ(2, r.read(&v, 2)) << k;
        got.push_back(v);
    }
    // One pass is 16384 / 2 = 8192 reads; after it read() returns 0 rather than going round to the
    // oldest value again.
    EXPECT_EQ(0, r.read(&v, 2));
    for (int k = 0; k < 8192; k++)
        ASSERT_EQ(1024 + k, got[size_t(k)]);
    const uint16_t* py = reinterpret_cast<const uint16_t*>(ring.data());
    EXPECT_TRUE(std::equal(got.begin(), got.end(), py)) << "Python reads the same";
}

TEST(CircularFile, FreshRingReadsZerosFirstAndResetStartsOver)
{
    io_scratch dir("circular");
    const std::string path = dir.file("ring");
    {
        sx_circular_file w(path.c_str(), true, 100);
        const char ten[] = "0123456789";
        w.write(ten, 10);
    }
    sx_circular_file r(path.c_str(), false, 0);
    // With 10 of 100 bytes written, the oldest position is offset 10, so reading yields the 90
    // untouched zeros first and the digits last.
    std::vector<char> want(90, 0);
    for (char c : std::string("0123456789"))
        want.push_back(c);
    for (int pass = 0; pass < 2; pass++) {
        // The filler is neither a zero nor a digit, so a byte that read() counts but does not
        // store spoils the comparison.
        std::vector<char> got(200, 'x');
        EXPECT_EQ(64, r.read(got.data(), 64));
        // Only 100 - 64 = 36 bytes are left, so this request is cut short and the next one gets 0.
        EXPECT_EQ(36, r.read(got.data() + 64, 64));
        EXPECT_EQ(0, r.read(got.data() + 100, 64));
        got.resize(100);
        EXPECT_EQ(want, got) << "pass " << pass;
        r.reset_read_pointer();
    }
    std::vector<unsigned char> ring;
    python_header(path, &ring);
    EXPECT_TRUE(std::equal(want.begin(), want.end(), reinterpret_cast<char*>(ring.data())));
}

// A ring written by Python through its own mapping reads back here.
TEST(CircularFile, ReadsARingThatPythonWrote)
{
    io_scratch dir("circular");
    const std::string path = dir.file("py");
    // The script puts 2500 bytes, byte i being 7 * i mod 256, through a ring of 1000. Bytes 1500
    // to 2499 survive, and the first one read is 10500 mod 256 = 4.
    oracle("write '" + path + "' 1000 2500");
    sx_circular_file r(path.c_str(), false, 0);
    std::vector<unsigned char> got(1500);
    EXPECT_EQ(1000, r.read(got.data(), 1500));
    for (int k = 0; k < 1000; k++)
        ASSERT_EQ((7 * (1500 + k)) % 256, got[size_t(k)]) << k;
}

TEST(CircularFile, ConstructionFailuresReportAndRaise)
{
    io_scratch dir("circular");
    const std::string small = dir.file("small"), missing = dir.file("no/such"),
                      zero = dir.file("zero");
    std::vector<char> bytes(4095, 0);
    sxtest::write_file(small, bytes.data(), bytes.size());

    const unsigned M = 0xEB021026u;
    // Each row spoils one header word of an otherwise valid file with a 100-byte ring. 0x80000000
    // is negative as an int, "pastend" claims 4096 + 200 bytes in a file of 4196, and "woffset" is
    // 100 where valid offsets run from 0 to 99.
    struct Case {
        std::string name;
        std::vector<unsigned> words;
        int ring;
    } damaged[] = {
        {"magic", {0x12345678u, 4096, 100, 4096, 0}, 100},
        {"header", {M, 2048, 100, 4096, 0}, 100},
        {"offset", {M, 4096, 100, 0, 0}, 100},
        {"ring0", {M, 4096, 0, 4096, 0}, 100},
        {"ringneg", {M, 4096, 0x80000000u, 4096, 0}, 100},
        {"pastend", {M, 4096, 200, 4096, 0}, 100},
        {"woffset", {M, 4096, 100, 4096, 100}, 100},
    };
    struct Expect {
        std::string path;
        bool writable;
        int size;
        std::string text;
    };
    std::vector<Expect> expects{
        {small, false, 0, small + ": file too small to be circular buffer"},
        {zero, true, 0, "sx_circular_buffer: size must be > 0 when writable"},
        {missing, false, 0, missing + ": No such file or directory"},
        {missing, true, 10, missing + ": No such file or directory"},
    };
    for (const Case& c : damaged) {
        std::string p = dir.file(c.name);
        write_header(p, c.words, c.ring);
        expects.push_back({p, false, 0, p + ": not a valid circular buffer file"});
    }
    // No destructor runs for an object whose constructor throws, so the constructor must close its
    // own descriptor on each failure path; one left open makes the two counts differ.
    int before = sxtest::open_fd_count();
    for (const Expect& e : expects) {
        CaptureStderr();
        EXPECT_EQ(e.text, sxtest::error_text<std::runtime_error>(
                              [&] { sx_circular_file f(e.path.c_str(), e.writable, e.size); }));
        EXPECT_EQ(e.text + "\n", GetCapturedStderr());
    }
    EXPECT_EQ(before, sxtest::open_fd_count());
}

// A ring larger than the disk has room for: the constructor reports the
// full disk and raises, where writing into the ring would otherwise end the
// process with SIGBUS.
TEST(CircularFile, RingThatDoesNotFitOnTheDiskIsRefused)
{
    io_scratch dir("circular_full");
    const std::string mnt = dir.file("mnt");
    ASSERT_EQ(0, mkdir(mnt.c_str(), 0755));
    const std::string path = mnt + "/ring";
    const std::string r = sxtest::run_forked(
        [&]() -> std::string {
            if (!mount_small_file_system(mnt, 64 * 1024))
                return "skip";
            // 1 MiB, 16 times the size of the whole file system.
            const int ring = 1 << 20;
            CaptureStderr();
            std::string text;
            try {
                sx_circular_file f(path.c_str(), true, ring);
                // Reached only if the constructor accepted the ring. Filling it then touches pages
                // the disk cannot back, and the signal ends the child instead of the test program.
                std::vector<char> bytes(size_t(ring), 'x');
                f.write(bytes.data(), ring);
                text = "no exception";
            } catch (const std::runtime_error& e) {
                text = e.what();
            }
            const std::string err = GetCapturedStderr();
            const std::string want = path + ": No space left on device";
            if (text != want || err != want + "\n")
                return "raised: " + text + "; printed: " + err;
            return "";
        },
        20);
    if (r == "skip")
        GTEST_SKIP() << "no mount namespace for a small file system";
    EXPECT_EQ("", r);
}

// A writer elsewhere that puts an impossible write offset into the file:
// the reader returns nothing rather than read outside its mapping.
// A write through an object opened for reading is refused (in a child:
// it would otherwise write through a read-only mapping), and the file
// stays as it was.
TEST(CircularFile, WriteOnAFileOpenedForReadingIsRefused)
{
    io_scratch dir("circular");
    const std::string path = dir.file("ring");
    {
        sx_circular_file w(path.c_str(), true, 100);
        w.write("0123456789", 10);
    }
    // The copy includes the header, so a moved write offset would be noticed as well as changed
    // ring bytes.
    const std::vector<char> before = sxtest::read_file(path);
    EXPECT_EQ("", sxtest::run_forked(
                      [&]() -> std::string {
                          sx_circular_file r(path.c_str());
                          try {
                              r.write("abcdef", 6);
                          } catch (const std::runtime_error& e) {
                              return e.what() == std::string("sx_circular_file: write on a "
                                                             "file opened for reading")
                                         ? ""
                                         : e.what();
                          }
                          return "accepted";
                      },
                      20));
    EXPECT_TRUE(sxtest::read_file(path) == before);
}

TEST(CircularFile, ReadStopsAtAnImpossibleWriteOffset)
{
    io_scratch dir("circular");
    const std::string path = dir.file("ring");
    {
        sx_circular_file w(path.c_str(), true, 100);
        w.write("abc", 3);
    }
    sx_circular_file r(path.c_str(), false, 0);
    // The reader is already open, so the constructor's header checks have passed and read() itself
    // has to judge the offset.
    int fd = ::open(path.c_str(), O_WRONLY);
    int bad = 5000;
    // Four words of 4 bytes precede the write offset, which puts it at byte 16; 5000 lies far
    // outside a ring of 100.
    ASSERT_EQ(4, pwrite(fd, &bad, 4, 16));
    ::close(fd);
    char buf[200];
    EXPECT_EQ(0, r.read(buf, 200));
}
