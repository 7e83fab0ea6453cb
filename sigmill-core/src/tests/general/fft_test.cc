/*
 * Tests the FFT engines and the blocks built on them against oracle results, small vectors worked
 * by hand and each other. Most tests use a fixture that points HOME at a temporary directory,
 * because constructing an engine reads and writes a wisdom file there. Engines are driven by
 * filling the input buffer, calling execute and reading the output buffer; blocks are driven by
 * calling work on plain arrays, with no flow graph. Further tests cover the wisdom file's
 * handling, refused arguments and use from several threads.
 */
#include <sx_fft.h>
#include <sx_fft_vcc.h>
#include <sx_fft_vfc.h>
#include <sx_io_signature.h>

#include <gtest/gtest.h>
#include <oracle.h>

#include <boost/thread/thread.hpp>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

typedef std::complex<double> cd;

// A file that cannot be opened yields an empty string, so a caller's comparison fails instead of
// throwing.
std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Hidden files are included, which matters because the wisdom file is one. Sorting removes the
// dependence on readdir's order, and a directory that cannot be opened gives an empty list.
std::vector<std::string> dir_entries(const std::string& dir)
{
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (n != "." && n != "..")
                names.push_back(n);
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Points HOME at a fresh directory so that the engines' wisdom file is the
// test's own; restores HOME and removes the directory afterwards.
class FftEngine : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // The value is copied into a string because the pointer from getenv may stop being valid
        // once setenv changes HOME.
        if (const char* h = std::getenv("HOME")) {
            had_home = true;
            old_home = h;
        }
        // mkdtemp writes the chosen name over the X characters, so it needs a writable array, not
        // a string literal.
        char tmpl[] = "/tmp/sx_fft_test.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        home = tmpl;
        setenv("HOME", home.c_str(), 1);
    }

    void TearDown() override
    {
        // rmdir removes only an empty directory, so the entries go first. unlink does not remove
        // subdirectories, so tests should create only plain files in home.
        for (const std::string& n : dir_entries(home))
            unlink((home + "/" + n).c_str());
        rmdir(home.c_str());
        if (had_home)
            setenv("HOME", old_home.c_str(), 1);
        else
            unsetenv("HOME");
    }

    // The name must match the one the engines use under HOME.
    std::string wisdom() const { return home + "/.sx_fftw_wisdom"; }

    std::string home;
    std::string old_home;
    // Tells an unset HOME from an empty one, so that TearDown can put back either state.
    bool had_home = false;
};

double max_abs(const std::vector<cd>& v)
{
    double m = 0;
    for (const cd& x : v)
        m = std::max(m, std::abs(x));
    return m;
}

// Float transforms of inputs in [-1, 1] carry a rounding error that grows
// slowly with the size; the bound is relative to the largest output.
double tolerance(int n, double scale)
{
    // The added 1 keeps the bound above zero at n = 1, where the logarithm is 0, and max keeps it
    // from vanishing for tiny outputs. For n = 1024 and a peak of 30 it is 4e-7 * 11 * 30, about
    // 1.3e-4.
    return 4e-7 * (std::log2(n) + 1) * std::max(1.0, scale);
}

// The sizes mix 1, powers of two, primes such as 17 and 127, a power of three and other
// composites. The position in this array is also the number in the oracle's tags, so requests and
// reads must both follow its order.
const int kSizes[] = {1, 2, 3, 4, 5, 7, 8, 12, 16, 17, 31, 64, 100, 127, 128, 243, 256, 1000, 1024};

// Runs the oracle once for every size of one transform kind.
std::string run_fft_oracle(const std::string& prefix, const std::string& kind)
{
    // For c2c_fwd the arguments begin with c2c_fwd:1:1 c2c_fwd:2:2, and the results for size
    // kSizes[k] are read back as prefix.k.
    std::string args = prefix;
    for (int n : kSizes)
        args += " " + kind + ":" + std::to_string(n) + ":" + std::to_string(n);
    sxtest::run_oracle("fft.py", args);
    return prefix;
}

} // namespace

TEST_F(FftEngine, ComplexTransformsMatchNumpyForManySizes)
{
    for (bool forward : {true, false}) {
        // Each direction has its own prefix, so the reverse run does not reuse the tags of the
        // forward run.
        const std::string prefix = run_fft_oracle(forward ? "fft_c2c_fwd" : "fft_c2c_rev",
                                                  forward ? "c2c_fwd" : "c2c_rev");
        for (size_t k = 0; k < std::size(kSizes); ++k) {
            const int n = kSizes[k];
            SCOPED_TRACE("n=" + std::to_string(n) + (forward ? " forward" : " reverse"));
            const std::string tag = prefix + "." + std::to_string(k);
            std::vector<sx_complex> in = sxtest::read_vector<sx_complex>(tag + ".in");
            std::vector<cd> want = sxtest::read_vector<cd>(tag + ".out");
            // The engine's input buffer is made for n values, so the size is checked before the
            // copy below.
            ASSERT_EQ(in.size(), size_t(n));
            ASSERT_EQ(want.size(), size_t(n));

            sxi_fft_complex fft(n, forward, 1);
            std::copy(in.begin(), in.end(), fft.input_buffer());
            fft.execute();
            const double tol = tolerance(n, max_abs(want));
            for (int i = 0; i < n; ++i)
                ASSERT_LE(std::abs(cd(fft.output_buffer()[i]) - want[i]), tol) << "bin " << i;
        }
    }
}

TEST_F(FftEngine, RealTransformsMatchNumpyForManySizes)
{
    const std::string fprefix = run_fft_oracle("fft_r2c", "r2c");
    const std::string rprefix = run_fft_oracle("fft_c2r", "c2r");
    for (size_t k = 0; k < std::size(kSizes); ++k) {
        const int n = kSizes[k];
        SCOPED_TRACE("n=" + std::to_string(n));
        const std::string ftag = fprefix + "." + std::to_string(k);
        const std::string rtag = rprefix + "." + std::to_string(k);

        std::vector<float> rin = sxtest::read_vector<float>(ftag + ".in");
        std::vector<cd> rwant = sxtest::read_vector<cd>(ftag + ".out");
        ASSERT_EQ(rin.size(), size_t(n));
        // The spectrum of real input is conjugate symmetric, so only n / 2 + 1 bins are kept: 4
        // for n = 7 and 5 for n = 8.
        ASSERT_EQ(rwant.size(), size_t(n / 2 + 1));
        sxi_fft_real_fwd fwd(n, 1);
        std::copy(rin.begin(), rin.end(), fwd.input_buffer());
        fwd.execute();
        double tol = tolerance(n, max_abs(rwant));
        for (int i = 0; i < n / 2 + 1; ++i)
            ASSERT_LE(std::abs(cd(fwd.output_buffer()[i]) - rwant[i]), tol) << "bin " << i;

        std::vector<sx_complex> cin = sxtest::read_vector<sx_complex>(rtag + ".in");
        std::vector<double> cwant = sxtest::read_vector<double>(rtag + ".out");
        ASSERT_EQ(cin.size(), size_t(n / 2 + 1));
        ASSERT_EQ(cwant.size(), size_t(n));
        // The engine is given the sample count because the bins alone do not determine it: 6 and 7
        // samples both have 4 bins.
        sxi_fft_real_rev rev(n, 1);
        std::copy(cin.begin(), cin.end(), rev.input_buffer());
        rev.execute();
        // The expected output is real here, so the peak is found directly instead of through
        // max_abs.
        double scale = 0;
        for (double v : cwant)
            scale = std::max(scale, std::fabs(v));
        tol = tolerance(n, scale);
        for (int i = 0; i < n; ++i)
            ASSERT_LE(std::fabs(rev.output_buffer()[i] - cwant[i]), tol) << "sample " << i;
    }
}

TEST_F(FftEngine, FourPointImpulseAndConstant)
{
    sxi_fft_complex fwd(4, true, 1);
    sxi_fft_complex rev(4, false, 1);

    sx_complex* b = fwd.input_buffer();
    // An impulse at index 0 has the same value, 1, in every bin. With four points the arithmetic
    // needs only additions and sign or part swaps, so exact comparison works.
    b[0] = 1;
    b[1] = b[2] = b[3] = 0;
    fwd.execute();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(fwd.output_buffer()[i], sx_complex(1, 0)) << i;

    // The same buffer pointer is filled again and the engine executed a second time: a plan can be
    // reused without building a new engine.
    std::fill(b, b + 4, sx_complex(1, 0));
    fwd.execute();
    EXPECT_EQ(fwd.output_buffer()[0], sx_complex(4, 0));
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(fwd.output_buffer()[i], sx_complex(0, 0)) << i;

    // Neither direction divides by the size. Four ones give 4 in bin 0, and the reverse turns that
    // into four values of 4, which is n times the original.
    std::copy(fwd.output_buffer(), fwd.output_buffer() + 4, rev.input_buffer());
    rev.execute();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(rev.output_buffer()[i], sx_complex(4, 0)) << i;
}

TEST_F(FftEngine, RoundTripsScaleBySize)
{
    for (int n : {5, 8, 30}) {
        SCOPED_TRACE(n);
        sxi_fft_real_fwd fwd(n, 1);
        sxi_fft_real_rev rev(n, 1);
        // The ramp added to the sine gives samples that differ in size, so a reordered or mirrored
        // result would not pass.
        for (int i = 0; i < n; ++i)
            fwd.input_buffer()[i] = std::sin(0.7f * i) + 0.25f * i;
        fwd.execute();
        // Only the half spectrum is copied, 3 bins for n = 5, since that is all the reverse engine
        // takes.
        std::copy(fwd.output_buffer(), fwd.output_buffer() + n / 2 + 1, rev.input_buffer());
        rev.execute();
        // The input buffer is read again after execute, so this check also relies on the forward
        // transform leaving its input intact.
        for (int i = 0; i < n; ++i)
            EXPECT_NEAR(rev.output_buffer()[i], n * fwd.input_buffer()[i], 1e-4 * n) << i;

        sxi_fft_complex cf(n, true, 1), cr(n, false, 1);
        for (int i = 0; i < n; ++i)
            cf.input_buffer()[i] = sx_complex(std::cos(0.3f * i), 0.1f * i);
        cf.execute();
        std::copy(cf.output_buffer(), cf.output_buffer() + n, cr.input_buffer());
        cr.execute();
        // The complex round trip is scaled by n as well, and the bound applies to the magnitude of
        // the complex difference.
        for (int i = 0; i < n; ++i)
            EXPECT_LE(std::abs(cr.output_buffer()[i] - sx_complex(float(n)) * cf.input_buffer()[i]),
                      1e-4 * n)
                << i;
    }
}

TEST_F(FftEngine, InvalidSizeIsRefusedAndReleasesThePlanner)
{
    // Zero and a negative size are both tried, and all three engine types must refuse them.
    for (int n : {0, -1}) {
        try {
            sxi_fft_complex f(n, true, 1);
            FAIL() << "no exception for " << n;
        } catch (const std::out_of_range& e) {
            EXPECT_STREQ(e.what(), "sxi_fftw: invalid fft_size");
        }
        EXPECT_THROW(sxi_fft_real_fwd(n, 1), std::out_of_range);
        EXPECT_THROW(sxi_fft_real_rev(n, 1), std::out_of_range);
    }
    // The planner mutex is free again: it can be taken and construction works.
    {
        // A try lock reports failure where an ordinary lock would hang the test if the mutex were
        // still held. The enclosing braces release it before the next engine is constructed.
        boost::mutex::scoped_try_lock lock(sxi_fft_planner::mutex());
        EXPECT_TRUE(lock.owns_lock());
    }
    sxi_fft_complex ok(8, true, 1);
    EXPECT_EQ(ok.nthreads(), 1);
}

TEST_F(FftEngine, SetNthreadsValidatesAndStores)
{
    sxi_fft_complex f(16, true, 1);
    try {
        f.set_nthreads(0);
        FAIL() << "no exception";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "sxi_fftw: invalid number of threads");
    }
    // A refused count leaves the previous one in force.
    EXPECT_EQ(f.nthreads(), 1);
    f.set_nthreads(2);
    EXPECT_EQ(f.nthreads(), 2);

    // A plan made for two threads computes the same transform.
    sxi_fft_real_fwd r(4096, 2);
    EXPECT_EQ(r.nthreads(), 2);
    EXPECT_THROW(r.set_nthreads(-3), std::out_of_range);
    EXPECT_EQ(r.nthreads(), 2);
    std::fill(r.input_buffer(), r.input_buffer() + 4096, 1.0f);
    r.execute();
    // The sum of 4096 ones is a whole number far below 2^24, so a float holds it exactly. In the
    // other bins the equal terms cancel, which is why 0 can be compared exactly too.
    EXPECT_EQ(r.output_buffer()[0], sx_complex(4096, 0));
    EXPECT_EQ(r.output_buffer()[1], sx_complex(0, 0));
}

TEST_F(FftEngine, WisdomIsWrittenInLibraryFormatWithoutLeftovers)
{
    // The fresh HOME has no wisdom file yet. That is a normal first start and must not print
    // anything.
    testing::internal::CaptureStderr();
    {
        sxi_fft_complex f(64, true, 1);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    const std::string w = read_file(wisdom());
    // Only the first nine characters are compared, which leaves the library's patch level open.
    EXPECT_EQ(w.compare(0, 9, "(fftw-3.3"), 0) << w.substr(0, 40);
    // The directory must hold the wisdom file alone, so any temporary file used while writing has
    // to be gone by now.
    EXPECT_EQ(dir_entries(home), std::vector<std::string>{".sx_fftw_wisdom"});
}

TEST_F(FftEngine, WisdomFileIsReplacedNotRewrittenInPlace)
{
    {
        sxi_fft_complex f(32, true, 1);
    }
    struct stat before;
    ASSERT_EQ(stat(wisdom().c_str(), &before), 0);
    // A reader that opened the old file keeps reading a complete file.
    std::ifstream reader(wisdom());
    // The contents are fetched through a second stream; reader has been opened but nothing has
    // been read from it yet.
    const std::string old_contents = read_file(wisdom());

    {
        // A different size and kind of transform makes the engine save its wisdom again.
        sxi_fft_real_fwd f(48, 1);
    }
    struct stat after;
    ASSERT_EQ(stat(wisdom().c_str(), &after), 0);
    // The open reader keeps the old inode in use, so the file system cannot hand the same number
    // to the new file and the comparison is reliable.
    EXPECT_NE(before.st_ino, after.st_ino);
    // The extra parentheses keep this from being parsed as a function declaration.
    std::string seen((std::istreambuf_iterator<char>(reader)), std::istreambuf_iterator<char>());
    EXPECT_EQ(seen, old_contents);
    EXPECT_EQ(dir_entries(home), std::vector<std::string>{".sx_fftw_wisdom"});
}

TEST_F(FftEngine, UnreadableWisdomIsReportedAndReplaced)
{
    {
        // The inner block closes the stream, so the text is on disk before the engine looks for
        // wisdom.
        std::ofstream bad(wisdom());
        bad << "this is not wisdom\n";
    }
    testing::internal::CaptureStderr();
    {
        sxi_fft_complex f(16, true, 1);
    }
    // The expected text is exactly one line: the import failure is reported, and the save that
    // follows adds nothing.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "sxi_fftw: can't import wisdom from " + wisdom() + "\n");
    // The constructor has put proper wisdom in place of the bad text, so the next engine would
    // find a usable file.
    EXPECT_EQ(read_file(wisdom()).compare(0, 9, "(fftw-3.3"), 0);
}

TEST_F(FftEngine, MissingWisdomDirectoryIsReportedAndConstructionSucceeds)
{
    const std::string missing = home + "/no/such/dir";
    setenv("HOME", missing.c_str(), 1);
    testing::internal::CaptureStderr();
    {
        // The wisdom file only helps planning, so an impulse must still transform to 1 in the last
        // bin without it.
        sxi_fft_complex f(4, true, 1);
        f.input_buffer()[0] = 1;
        f.input_buffer()[1] = f.input_buffer()[2] = f.input_buffer()[3] = 0;
        f.execute();
        EXPECT_EQ(f.output_buffer()[3], sx_complex(1, 0));
    }
    // Exactly one line is expected, so the missing directory must not be reported both on reading
    // and on writing. The reason comes from strerror, which keeps the test independent of the
    // platform's wording.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "sxi_fftw: " + missing + "/.sx_fftw_wisdom: " + std::strerror(ENOENT) + "\n");
    setenv("HOME", home.c_str(), 1);
}

TEST_F(FftEngine, UnwritableWisdomPathIsReported)
{
    // A regular file where the directory should be: no process can create
    // the wisdom file under it, whatever its privileges.
    const std::string blocker = home + "/plain-file";
    {
        // Opening and closing the stream is enough to create an empty file.
        std::ofstream f(blocker);
    }
    setenv("HOME", blocker.c_str(), 1);
    testing::internal::CaptureStderr();
    {
        sxi_fft_real_rev f(8, 1);
    }
    const std::string err = testing::internal::GetCapturedStderr();
    // HOME goes back to the test directory before the comparison. TearDown cleans up through the
    // home member, which was never changed.
    setenv("HOME", home.c_str(), 1);
    // A plain file in the middle of a path gives ENOTDIR, unlike the ENOENT of a missing directory
    // in the test above.
    EXPECT_EQ(err, "sxi_fftw: " + blocker + "/.sx_fftw_wisdom: " + std::strerror(ENOTDIR) + "\n");
}

TEST_F(FftEngine, ConcurrentConstructionsAllSucceed)
{
    // Each thread has its own size, so the threads ask for different plans at the same time.
    const int sizes[] = {24, 40, 60, 96, 120, 200};
    // Each thread writes only its own element, and the elements are read after join_all, so no
    // lock is needed.
    std::vector<int> ok(6, 0);
    boost::thread_group threads;
    for (int t = 0; t < 6; ++t) {
        // t is captured by value because the loop goes on changing it while the threads run; the
        // rest is shared by reference.
        threads.create_thread([&, t] {
            for (int rep = 0; rep < 3; ++rep) {
                // This engine is never executed. It adds a second construction to each round,
                // forward in even threads and reverse in odd ones.
                sxi_fft_complex c(sizes[t], t % 2 == 0, 1);
                sxi_fft_real_fwd r(sizes[t], 1);
                std::fill(r.input_buffer(), r.input_buffer() + sizes[t], 1.0f);
                r.execute();
                // The sum of ones in bin 0 equals the size exactly. Expectations are left to the
                // main thread, and the workers only count good rounds.
                if (r.output_buffer()[0] == sx_complex(float(sizes[t]), 0))
                    ok[t]++;
            }
        });
    }
    threads.join_all();
    for (int t = 0; t < 6; ++t)
        EXPECT_EQ(ok[t], 3) << t;
    // After 36 constructions, 6 threads with 3 rounds of 2 engines, the file must still be well
    // formed and no temporary file may remain.
    EXPECT_EQ(read_file(wisdom()).compare(0, 9, "(fftw-3.3"), 0);
    EXPECT_EQ(dir_entries(home), std::vector<std::string>{".sx_fftw_wisdom"});
}

TEST(FftAllocation, AlignedBuffersOfTheRequestedSize)
{
    sx_complex* c = sxi_fft_malloc_complex(33);
    float* f = sxi_fft_malloc_float(33);
    ASSERT_NE(c, nullptr);
    ASSERT_NE(f, nullptr);
    // An address divisible by 16 suits the vector instructions that FFT libraries use.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(c) % 16, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(f) % 16, 0u);
    // The last element is written to touch the end of each buffer, which lets a memory checker
    // notice an allocation that is too short.
    c[32] = sx_complex(1, 2);
    f[32] = 3;
    sxi_fft_free(c);
    sxi_fft_free(f);
}

// ----------------------------------------------------------------------------
// FFT blocks, driven through work

namespace {

// Runs a block's work over nvec vectors and returns the output.
template <typename In>
std::vector<sx_complex> run_block(sx_sync_block& block, const std::vector<In>& in, int nvec)
{
    // The output has as many values as the input for both kinds of block, since the real one also
    // yields n complex values for n floats. in must hold nvec whole vectors.
    std::vector<sx_complex> out(in.size());
    std::vector<const void*> ins{in.data()};
    std::vector<void*> outs{out.data()};
    EXPECT_EQ(block.work(nvec, ins, outs), nvec);
    return out;
}

std::vector<sx_complex> cvec(std::initializer_list<float> re)
{
    std::vector<sx_complex> v;
    for (float r : re)
        v.emplace_back(r, 0);
    return v;
}

} // namespace

TEST_F(FftEngine, FftVccMatchesNumpyWithWindowsAndShifts)
{
    struct Case {
        int n, nvec;
        bool forward, shift, windowed;
    };
    // Four sizes, two directions, shift on or off and window on or off make 32 cases. Even and odd
    // sizes are both present because the shift treats them differently.
    std::vector<Case> cases;
    for (int n : {4, 5, 16, 27})
        for (bool forward : {true, false})
            for (bool shift : {false, true})
                for (bool windowed : {false, true})
                    cases.push_back({n, 3, forward, shift, windowed});
    std::string args = "fft_vcc_blocks";
    for (size_t k = 0; k < cases.size(); ++k) {
        const Case& c = cases[k];
        // The first two requests are vcc:4:3:1:0:0:0 and vcc:4:3:1:0:1:1. The index k numbers the
        // results too, so the loop below must visit the cases in the same order.
        args += " vcc:" + std::to_string(c.n) + ":" + std::to_string(c.nvec) + ":" +
                (c.forward ? "1" : "0") + ":" + (c.shift ? "1" : "0") + ":" +
                (c.windowed ? "1" : "0") + ":" + std::to_string(k);
    }
    sxtest::run_oracle("fft.py", args);

    for (size_t k = 0; k < cases.size(); ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE("n=" + std::to_string(c.n) + " forward=" + std::to_string(c.forward) +
                     " shift=" + std::to_string(c.shift) + " window=" + std::to_string(c.windowed));
        const std::string tag = "fft_vcc_blocks." + std::to_string(k);
        std::vector<sx_complex> in = sxtest::read_vector<sx_complex>(tag + ".in");
        std::vector<float> win = sxtest::read_vector<float>(tag + ".win");
        std::vector<cd> want = sxtest::read_vector<cd>(tag + ".out");
        // An empty window means none, so the one read for this case is dropped.
        if (!c.windowed)
            win.clear();
        sx_fft_vcc_sptr b = sx_make_fft_vcc(c.n, c.forward, win, c.shift, 1);
        EXPECT_EQ(b->name(), "fft_vcc_fftw");
        // One stream item is a whole vector, and a complex value takes two 4-byte floats.
        EXPECT_EQ(b->input_signature()->sizeof_stream_item(0), c.n * 8);
        EXPECT_EQ(b->output_signature()->sizeof_stream_item(0), c.n * 8);
        std::vector<sx_complex> out = run_block(*b, in, c.nvec);
        ASSERT_EQ(out.size(), want.size());
        const double tol = tolerance(c.n, max_abs(want));
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_LE(std::abs(cd(out[i]) - want[i]), tol) << "item " << i;
    }
}

TEST_F(FftEngine, FftVfcMatchesNumpy)
{
    const int sizes[] = {4, 7, 32};
    std::string args = "fft_vfc_blocks";
    // The nesting of these loops fixes the numbers of the results; the loops below count k up in
    // the same order.
    for (int n : sizes)
        for (int windowed : {0, 1})
            args += " vfc:" + std::to_string(n) + ":3:" + std::to_string(windowed) + ":" +
                    std::to_string(n + windowed);
    sxtest::run_oracle("fft.py", args);
    int k = 0;
    for (int n : sizes) {
        for (int windowed : {0, 1}) {
            SCOPED_TRACE("n=" + std::to_string(n) + " window=" + std::to_string(windowed));
            const std::string tag = "fft_vfc_blocks." + std::to_string(k++);
            std::vector<float> in = sxtest::read_vector<float>(tag + ".in");
            std::vector<float> win = sxtest::read_vector<float>(tag + ".win");
            std::vector<cd> want = sxtest::read_vector<cd>(tag + ".out");
            if (!windowed)
                win.clear();
            sx_fft_vfc_sptr b = sx_make_fft_vfc(n, true, win, 1);
            EXPECT_EQ(b->name(), "fft_vfc");
            EXPECT_EQ(b->input_signature()->sizeof_stream_item(0), n * 4);
            // The block delivers all n bins, not just the n / 2 + 1 that the real engine computes:
            // for n = 4 an item of 16 bytes becomes one of 32.
            EXPECT_EQ(b->output_signature()->sizeof_stream_item(0), n * 8);
            std::vector<sx_complex> out = run_block(*b, in, 3);
            ASSERT_EQ(out.size(), want.size());
            const double tol = tolerance(n, max_abs(want));
            for (size_t i = 0; i < out.size(); ++i)
                ASSERT_LE(std::abs(cd(out[i]) - want[i]), tol) << "item " << i;
        }
    }
}

TEST_F(FftEngine, FftBlocksKnownVectors)
{
    // The empty braces are an empty window, so the input is transformed as it stands.
    sx_fft_vcc_sptr fwd = sx_make_fft_vcc(4, true, {}, false, 1);
    EXPECT_EQ(run_block(*fwd, cvec({1, 0, 0, 0}), 1), cvec({1, 1, 1, 1}));

    sx_fft_vcc_sptr shifted = sx_make_fft_vcc(4, true, {}, true, 1);
    // The constant's energy belongs in bin 0, and the shift moves that bin to the middle, index 4
    // / 2 = 2.
    EXPECT_EQ(run_block(*shifted, cvec({1, 1, 1, 1}), 1), cvec({0, 0, 4, 0}));
    sx_fft_vcc_sptr shifted5 = sx_make_fft_vcc(5, true, {}, true, 1);
    std::vector<sx_complex> five = run_block(*shifted5, cvec({1, 1, 1, 1, 1}), 1);
    // For an odd size the middle is 5 / 2 = 2, rounded down. Five-point factors are not exact in
    // float, hence a tolerance here and equality above.
    EXPECT_NEAR(five[2].real(), 5, 1e-6);
    for (int i : {0, 1, 3, 4})
        EXPECT_LT(std::abs(five[i]), 1e-6) << i;

    sx_fft_vcc_sptr rev = sx_make_fft_vcc(4, false, {}, true, 1);
    // In the reverse direction the shift applies to the input, so the value at index 2 is taken as
    // bin 0 and gives a constant.
    EXPECT_EQ(run_block(*rev, cvec({0, 0, 1, 0}), 1), cvec({1, 1, 1, 1}));

    sx_fft_vfc_sptr real = sx_make_fft_vfc(4, true, {}, 1);
    EXPECT_EQ(run_block(*real, std::vector<float>{1, 1, 1, 1}, 1), cvec({4, 0, 0, 0}));
}

TEST_F(FftEngine, FftBlockWindowsAreCheckedAndReplaceable)
{
    // A window of zeros makes its own use visible: whatever goes in, zeros must come out, for the
    // second vector as well as the first.
    sx_fft_vcc_sptr b = sx_make_fft_vcc(4, true, std::vector<float>(4, 0.0f), false, 1);
    EXPECT_EQ(run_block(*b, cvec({1, 2, 3, 4, 5, 6, 7, 8}), 2), cvec({0, 0, 0, 0, 0, 0, 0, 0}));
    // A window of the wrong length is refused and the zero window stays.
    EXPECT_FALSE(b->set_window(std::vector<float>(3, 1.0f)));
    EXPECT_EQ(run_block(*b, cvec({1, 0, 0, 0}), 1), cvec({0, 0, 0, 0}));
    // An empty window is accepted and switches windowing off, so the impulse shows its flat
    // spectrum again.
    EXPECT_TRUE(b->set_window({}));
    EXPECT_EQ(run_block(*b, cvec({1, 0, 0, 0}), 1), cvec({1, 1, 1, 1}));

    sx_fft_vfc_sptr f = sx_make_fft_vfc(4, true, {}, 1);
    EXPECT_FALSE(f->set_window(std::vector<float>(5, 1.0f)));
    EXPECT_TRUE(f->set_window(std::vector<float>(4, 0.5f)));
    // Four ones weighted by 0.5 add up to 2, so the new window is in use.
    EXPECT_EQ(run_block(*f, std::vector<float>{1, 1, 1, 1}, 1), cvec({2, 0, 0, 0}));

    // Constructors refuse a window of the wrong length instead of dropping it.
    EXPECT_THROW(sx_make_fft_vcc(8, true, std::vector<float>(7, 1.0f), false, 1),
                 std::invalid_argument);
    EXPECT_THROW(sx_make_fft_vcc_fftw(8, false, std::vector<float>(9, 1.0f), true, 1),
                 std::invalid_argument);
    EXPECT_THROW(sx_make_fft_vfc(8, true, std::vector<float>(1, 1.0f), 1), std::invalid_argument);
}

TEST_F(FftEngine, FftBlockSetWindowWhileWorkRuns)
{
    const int n = 64;
    sx_fft_vcc_sptr b = sx_make_fft_vcc(n, true, std::vector<float>(n, 1.0f), false, 1);
    // With a constant input of 1 the DC bin equals the sum of the window. A window swapped halfway
    // through a vector would give 32 * 1 + 32 * 2 = 96.
    std::vector<sx_complex> in(n * 8, sx_complex(1, 0));
    boost::thread changer([&] {
        for (int i = 0; i < 200; ++i)
            b->set_window(std::vector<float>(n, (i % 2) ? 1.0f : 2.0f));
    });
    for (int i = 0; i < 200; ++i) {
        std::vector<sx_complex> out = run_block(*b, in, 8);
        // Each vector sees one whole window: its DC bin is n or 2n.
        for (int v = 0; v < 8; ++v) {
            // The check is made per vector, not per call, so a change between two vectors of the
            // same call is allowed.
            const float dc = out[v * n].real();
            ASSERT_TRUE(dc == n || dc == 2 * n) << dc;
        }
    }
    changer.join();
}

TEST_F(FftEngine, FftBlockErrorsAndThreads)
{
    // The refusal is both printed and thrown, so stderr is captured around the call and compared
    // afterwards.
    testing::internal::CaptureStderr();
    try {
        sx_make_fft_vfc(4, false, {}, 1);
        ADD_FAILURE() << "no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "fft_vfc: forward must == true");
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "fft_vfc: forward must == true\n");

    // The type and text are those of the engine's own size check, so the block must let that
    // exception through unchanged.
    for (int n : {0, -4}) {
        try {
            sx_make_fft_vcc(n, true, {}, false, 1);
            ADD_FAILURE() << "no exception";
        } catch (const std::out_of_range& e) {
            EXPECT_STREQ(e.what(), "sxi_fftw: invalid fft_size");
        }
        EXPECT_THROW(sx_make_fft_vfc(n, true, {}, 1), std::out_of_range);
    }

    sx_fft_vcc_sptr b = sx_make_fft_vcc(16, true, {}, false, 2);
    EXPECT_EQ(b->nthreads(), 2);
    try {
        b->set_nthreads(0);
        ADD_FAILURE() << "no exception";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "sxi_fftw: invalid number of threads");
    }
    // The count can be changed after construction, and the refused 0 has not stopped that.
    b->set_nthreads(3);
    EXPECT_EQ(b->nthreads(), 3);
    sx_fft_vfc_sptr f = sx_make_fft_vfc(16, true, {}, 2);
    EXPECT_EQ(f->nthreads(), 2);

    // The abstract front has no engine of its own.
    try {
        // The qualified name bypasses virtual dispatch, so the base class version runs even though
        // the object is a working block.
        b->sx_fft_vcc::set_nthreads(1);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "sx_fft_vcc::set_nthreads not implemented.");
    }
    try {
        b->sx_fft_vcc::nthreads();
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "sx_fft_vcc::nthreads not implemented.");
    }
}

// The block runs the plan on the stream's own arrays where their alignment
// allows and through the engine's buffers elsewhere: both give exactly what
// the engine gives on the same input, for every window, shift and direction.
TEST_F(FftEngine, FftVccDirectAndBufferedPathsAgreeBitForBit)
{
    const int n = 64, nvec = 3;
    // The window values differ from sample to sample, between 0.25 and 0.75, so weighting the
    // wrong sample would show.
    std::vector<float> win(n);
    for (int k = 0; k < n; ++k)
        win[k] = 0.5f + 0.25f * std::sin(0.3f * k);
    // Room for the vectors at an aligned start and one complex value later.
    sx_complex* in_mem = sxi_fft_malloc_complex(n * nvec + 1);
    // With 64 * 3 + 1 = 193 values, the three vectors still fit when they start one value later.
    sx_complex* out_mem = sxi_fft_malloc_complex(n * nvec + 1);
    ASSERT_TRUE(in_mem && out_mem);
    for (int k = 0; k < n * nvec + 1; ++k)
        in_mem[k] = sx_complex(std::cos(0.7f * k) + 0.01f * k, std::sin(1.3f * k));
    for (bool forward : {true, false}) {
        for (bool shift : {false, true}) {
            for (bool windowed : {false, true}) {
                SCOPED_TRACE(testing::Message() << "forward " << forward << " shift " << shift
                                                << " window " << windowed);
                // The reference engine has the block's size, direction and thread count, since a
                // different plan could round differently.
                sxi_fft_complex engine(n, forward, 1);
                sx_fft_vcc_sptr b =
                    sx_make_fft_vcc(n, forward, windowed ? win : std::vector<float>(), shift, 1);
                // One complex value is 8 bytes, so starting one later breaks a 16-byte alignment.
                // Input and output are moved together.
                for (int offset : {0, 1}) { // 0: arrays aligned like the plan's, 1: not
                    const sx_complex* in = in_mem + offset;
                    sx_complex* out = out_mem + offset;
                    std::vector<const void*> ins{in};
                    std::vector<void*> outs{out};
                    ASSERT_EQ(b->work(nvec, ins, outs), nvec);
                    for (int v = 0; v < nvec; ++v) {
                        // The reference: the block's steps on the engine's buffers.
                        sx_complex* eb = engine.input_buffer();
                        for (int k = 0; k < n; ++k) {
                            const sx_complex x = in[v * n + k] * (windowed ? win[k] : 1.0f);
                            // For the reverse shift the middle of the input goes to bin 0: with n
                            // = 64, k = 32 lands at 0 and k = 0 at 32. Adding n keeps the left
                            // side of % from going negative.
                            const int at = (!forward && shift) ? (k - n / 2 + n) % n : k;
                            // Without a window the sample is copied as it is, not as a product
                            // with 1, so the reference adds no arithmetic of its own.
                            eb[at] = windowed ? x : in[v * n + k];
                        }
                        engine.execute();
                        const sx_complex* eo = engine.output_buffer();
                        for (int k = 0; k < n; ++k) {
                            // For the forward shift, output item 32 comes from bin 0 and item 0
                            // from bin 32.
                            const int from = (forward && shift) ? (k + n - n / 2) % n : k;
                            // Comparing bytes is stricter than ==, which treats 0 and -0 as equal.
                            ASSERT_EQ(std::memcmp(&out[v * n + k], &eo[from], sizeof(sx_complex)),
                                      0)
                                << "offset " << offset << " vector " << v << " item " << k;
                        }
                    }
                }
            }
        }
    }
    // Memory from sxi_fft_malloc_complex goes back through sxi_fft_free, not through free or
    // delete.
    sxi_fft_free(in_mem);
    sxi_fft_free(out_mem);
}
