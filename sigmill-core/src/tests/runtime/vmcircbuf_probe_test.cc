/*
 * Checks how the circular-buffer factories are tested and how the default one is chosen and
 * remembered. The first cases run the probe program and compare its exit status and output. The
 * DefaultFactory cases run a helper in fresh processes that share a scratch home, so a choice
 * passes from one process to the next through the preference file. The Sysconfig cases call the
 * self-tests in this process, partly with fake factories whose regions fault, are not mirrored or
 * run out, and read the report from captured stderr.
 */
#include "child_process.h"

#include <sx_vmcircbuf.h>
#include <sx_vmcircbuf_sysconfig.h>
#include <sx_vmcircbuf_sysv_shm.h>

#include <gtest/gtest.h>
#include <sanitizers.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <pthread.h>
#include <sstream>
#include <string>
#include <sys/mman.h>

namespace {

const std::string probe = std::string(SX_BINARY_DIR) + "/sigmill-core/vmcircbuf_probe";
// Also the file name that pref_file appends to the preference directory.
const char KEY[] = "sx_vmcircbuf_default_factory";

// The search resumes one character after a match, so overlapping matches count too: "aa" is found
// twice in "aaa".
size_t count_of(const std::string& text, const std::string& piece)
{
    size_t n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        n++;
    return n;
}

// A missing file gives an empty string, the same as an empty file.
std::string contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(VmcircbufProbe, ReportsEachFactoryAndAWorkingSolution)
{
    sxtest::child_result r = sxtest::run_child({probe});
    // One factory that fails does not spoil the result: status 0 needs a single working one.
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "vmcircbuf_probe: OK.  We've got at least one workable solution\n");
    // The whole text is compared, which fixes the order of the factories and shows that testing
    // goes on after the first one that works.
    EXPECT_EQ(r.err, "Testing sx_vmcircbuf_createfilemapping_factory...\n"
                     "sx_vmcircbuf_createfilemapping: createfilemapping is not available\n"
                     "....... sx_vmcircbuf_createfilemapping_factory: Doesn't work\n"
                     "Testing sx_vmcircbuf_sysv_shm_factory...\n"
                     "....... sx_vmcircbuf_sysv_shm_factory: OK\n"
                     "Testing sx_vmcircbuf_mmap_shm_open_factory...\n"
                     "....... sx_vmcircbuf_mmap_shm_open_factory: OK\n"
                     "Testing sx_vmcircbuf_mmap_tmpfile_factory...\n"
                     "....... sx_vmcircbuf_mmap_tmpfile_factory: OK\n");
}

TEST(VmcircbufProbe, WithAnArgumentListsEveryRegion)
{
    sxtest::child_result r = sxtest::run_child({probe, "-v"});
    EXPECT_EQ(r.exit_code, 0);
    // The first region already fails, so the number is 1 and nothing has been added up yet.
    EXPECT_NE(r.err.find("Failed to allocate sx_vmcircbuf number 1 of size 4096 (cum = 0)\n"
                         "....... sx_vmcircbuf_createfilemapping_factory: Doesn't work\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("Testing sx_vmcircbuf_sysv_shm_factory...\n"
                         "... test_a_bunch_1x4KB[0]  OK\n"
                         "... test_a_bunch_64x16KB[0]  OK\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("... test_a_bunch_64x16KB[63]  OK\n"
                         "... test_a_bunch_4x4MB[0]  OK\n"),
              std::string::npos);
    EXPECT_NE(r.err.find("... test_a_bunch_4x4MB[3]  OK\n"
                         "....... sx_vmcircbuf_mmap_tmpfile_factory: OK\n"),
              std::string::npos);
    // 3 working factories x (1 + 64 + 4) regions.
    EXPECT_EQ(count_of(r.err, "  OK\n"), 3u * 69u);
}

TEST(VmcircbufProbe, NoWorkingFactoryIsReportedWithStatusOne)
{
    SXTEST_SKIP_UNDER_TSAN();
    // Every System V segment, shared-memory object and temporary file is
    // refused.
    sxtest::child_result r =
        sxtest::run_child({probe}, {{"LD_PRELOAD", SX_FAULT_SHIM},
                                    {"SX_FAULT", "shmget:1:ENOMEM,shm_open:1:EIO,mkstemp:1:EIO"},
                                    {"SX_FAULT_ARM_AT_START", "1"}});
    // The three faults cover the factories that work in the cases above; the file-mapping factory
    // needs none, since it is not available anyway.
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_EQ(r.out, "vmcircbuf_probe: NOT OK.  We don't have a workable solution\n");
}

// ---- the choice of the default factory, each in a fresh process ----

class DefaultFactory : public ::testing::Test {
  protected:
    DefaultFactory() : d_home("choice-home") {}

    std::string pref_file() const { return d_home.path() + "/.sigmill/prefs/" + KEY; }
    // The directories are made first because a file stream does not create them. Opening the file
    // truncates it, so a second call replaces the old value completely.
    void write_pref(const std::string& value) const
    {
        std::filesystem::create_directories(d_home.path() + "/.sigmill/prefs");
        std::ofstream(pref_file(), std::ios::binary) << value;
    }
    // Every call starts a new process with HOME set for it, so what one run found out can reach
    // the next only through files.
    sxtest::child_result choose(const char* mode = "choose")
    {
        return sxtest::run_child({SX_FAULT_HELPER, mode}, {{"HOME", d_home.path()}});
    }

    sxtest::scratch_dir d_home;
};

TEST_F(DefaultFactory, FirstRunTestsInOrderAndRemembersTheFirstThatWorks)
{
    sxtest::child_result r = choose();
    EXPECT_EQ(r.out, "sx_vmcircbuf_sysv_shm_factory\n");
    // The order follows the steps: the preference is looked for, then the first factory in the
    // list is tried and fails. The second one works and is taken.
    EXPECT_EQ(r.err, pref_file() +
                         ": No such file or directory\n"
                         "sx_vmcircbuf_createfilemapping: createfilemapping is not available\n");
    EXPECT_EQ(contents(pref_file()), "sx_vmcircbuf_sysv_shm_factory");

    // The next process trusts the file and tests nothing.
    sxtest::child_result again = choose();
    // Both lines of the first run are gone from stderr: the preference was found, and the
    // file-mapping factory was not tried.
    EXPECT_EQ(again.out, "sx_vmcircbuf_sysv_shm_factory\n");
    EXPECT_EQ(again.err, "");
}

TEST_F(DefaultFactory, NamedFactoryIsTakenWithoutATest)
{
    // This factory is the last in the fixed order. Testing would have picked the System V one, so
    // seeing this name in the output proves that the file decided.
    write_pref("sx_vmcircbuf_mmap_tmpfile_factory");
    sxtest::child_result r = choose();
    EXPECT_EQ(r.out, "sx_vmcircbuf_mmap_tmpfile_factory\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(contents(pref_file()), "sx_vmcircbuf_mmap_tmpfile_factory");
}

TEST_F(DefaultFactory, ValueThatNamesNoFactoryLeadsToTestingAndARewrite)
{
    // The first value is a real name plus a newline, which shows that the match is exact. Each
    // pass writes its value over the good name that the previous pass left behind.
    for (const char* value : {"sx_vmcircbuf_mmap_tmpfile_factory\n", "no_such_factory", ""}) {
        write_pref(value);
        sxtest::child_result r = choose();
        EXPECT_EQ(r.out, "sx_vmcircbuf_sysv_shm_factory\n") << value;
        // There is no line about a missing file, since the preference exists and can be read.
        EXPECT_EQ(r.err, "sx_vmcircbuf_createfilemapping: createfilemapping is not available\n");
        EXPECT_EQ(contents(pref_file()), "sx_vmcircbuf_sysv_shm_factory");
    }
}

// Homes that cannot hold the preference, also for root: a missing one, a
// regular file, one with a plain file named ".sigmill", and one of mode 0555
// seen by a child that obeys file modes.
struct unstorable_home {
    const char* name;
    const char* home;    // below the scratch directory
    const char* blocker; // a plain file made at this path, or null
    // Makes the test create the home with mode 0555 and run the child with obey_file_modes.
    bool read_only;
    const char* read_cause;  // of the missing preference file
    // Given below the scratch directory, like home; the expected message puts the base path in
    // front.
    const char* store_path;  // the directory that cannot be made
    const char* store_cause; // why
};

TEST_F(DefaultFactory, PreferenceThatCannotBeStoredIsReportedAndTheChoiceHolds)
{
    // Reading and storing can fail for different reasons. With a plain file named ".sigmill",
    // opening a path below it gives "Not a directory", but making a directory of that name gives
    // "File exists". A home of mode 0555 can still be searched, so the read finds nothing there,
    // while creating an entry is denied.
    const unstorable_home cases[] = {
        {"missing", "/missing", nullptr, false, "No such file or directory", "/missing/.sigmill",
         "No such file or directory"},
        {"regular file", "/file", "/file", false, "Not a directory", "/file/.sigmill",
         "Not a directory"},
        {".sigmill a file", "/home", "/home/.sigmill", false, "Not a directory", "/home/.sigmill",
         "File exists"},
        {"read-only", "/ro", nullptr, true, "No such file or directory", "/ro/.sigmill",
         "Permission denied"},
    };
    for (const unstorable_home& c : cases) {
        SCOPED_TRACE(c.name);
        sxtest::scratch_dir base("unstorable-home");
        const std::string home = base.path() + c.home;
        // For "/file" the parent is the scratch directory itself, which already exists and is no
        // error. For "/home/.sigmill" this step creates the home.
        if (c.blocker) {
            std::filesystem::create_directories(
                std::filesystem::path(base.path() + c.blocker).parent_path());
            std::ofstream(base.path() + c.blocker) << "in the way";
        }
        // This home has to be made here because the row has no blocker, and it must exist before
        // its mode can be changed.
        if (c.read_only) {
            std::filesystem::create_directory(home);
            std::filesystem::permissions(home, std::filesystem::perms(0555));
        }
        sxtest::child_options options;
        // Mode bits do not stop root from writing, so this row depends on the option. The other
        // rows fail for every user.
        options.obey_file_modes = c.read_only;
        options.timeout_seconds = 60;
        // Three lines in the order of the steps: the failed read, the factory that is not
        // available, and the failed attempt to store the choice.
        const std::string expected_err =
            home + "/.sigmill/prefs/" + KEY + ": " + c.read_cause +
            "\nsx_vmcircbuf_createfilemapping: createfilemapping is not available\n" + base.path() +
            c.store_path + ": " + c.store_cause + "\n";
        // Nothing is stored, so each process tests again and says so again.
        for (int run = 0; run < 2; run++) {
            sxtest::child_result r =
                sxtest::run_child({SX_FAULT_HELPER, "choose"}, {{"HOME", home}}, {}, options);
            // Failing to store the choice is no failure of the choice itself: the status stays 0
            // and the factory is still named.
            EXPECT_EQ(r.exit_code, 0) << r.err;
            EXPECT_EQ(r.out, "sx_vmcircbuf_sysv_shm_factory\n");
            EXPECT_EQ(r.err, expected_err);
        }
        // Asks for a directory, not for mere existence, because in one row a plain file of that
        // name is there all along.
        EXPECT_FALSE(std::filesystem::is_directory(home + "/.sigmill"));
        // The checks above do not end the test when they fail, so the mode is put back in that
        // case too, before base is destroyed at the end of the pass.
        if (c.read_only)
            std::filesystem::permissions(home, std::filesystem::perms(0755));
    }
}

TEST_F(DefaultFactory, StoredFactoryThatCannotWorkHereIsReplaced)
{
    // The file-mapping factory exists only on another system.
    write_pref("sx_vmcircbuf_createfilemapping_factory");
    sxtest::child_result r = choose();
    EXPECT_EQ(r.out, "sx_vmcircbuf_sysv_shm_factory\n");
    // The file-mapping message stands here once, ahead of the notice. The new round of tests must
    // therefore not print it again, although that factory comes first in the fixed order.
    EXPECT_EQ(r.err, "sx_vmcircbuf_createfilemapping: createfilemapping is not available\n"
                     "sx_vmcircbuf_sysconfig: the stored factory "
                     "sx_vmcircbuf_createfilemapping_factory does not work here; testing the "
                     "factories again\n");
    EXPECT_EQ(contents(pref_file()), "sx_vmcircbuf_sysv_shm_factory");

    // A second run with empty stderr shows that the replacement was stored and is accepted without
    // complaint.
    sxtest::child_result again = choose();
    EXPECT_EQ(again.out, "sx_vmcircbuf_sysv_shm_factory\n");
    EXPECT_EQ(again.err, "");
}

TEST_F(DefaultFactory, ConcurrentFirstCallsMakeOneChoice)
{
    // The race takes place inside one child. Its stderr is compared whole, so a second read or a
    // second round would show up as repeated lines.
    sxtest::child_result r = choose("choose-race");
    EXPECT_EQ(r.out, "1 sx_vmcircbuf_sysv_shm_factory\n");
    // One preference read and one round of tests.
    EXPECT_EQ(r.err, pref_file() +
                         ": No such file or directory\n"
                         "sx_vmcircbuf_createfilemapping: createfilemapping is not available\n");
}

TEST(Sysconfig, AllFactoriesInTheirFixedOrder)
{
    // The cases above rely on this order: the first entry is not available, so the second is the
    // first that works. The size is asserted before the entries are indexed.
    std::vector<sx_vmcircbuf_factory*> all = sx_vmcircbuf_sysconfig::all_factories();
    ASSERT_EQ(all.size(), 4u);
    EXPECT_STREQ(all[0]->name(), "sx_vmcircbuf_createfilemapping_factory");
    EXPECT_STREQ(all[1]->name(), "sx_vmcircbuf_sysv_shm_factory");
    EXPECT_STREQ(all[2]->name(), "sx_vmcircbuf_mmap_shm_open_factory");
    EXPECT_STREQ(all[3]->name(), "sx_vmcircbuf_mmap_tmpfile_factory");
}

TEST(Sysconfig, CoreChecksFindAWorkingFactory)
{
    testing::internal::CaptureStderr();
    EXPECT_TRUE(sx_vmcircbuf_sysconfig::core_checks_factories(0));
    // With the argument 0 the self-tests add nothing of their own; what remains is the line about
    // the unavailable file mapping.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "sx_vmcircbuf_createfilemapping: createfilemapping is not available\n");
}

// A region whose memory cannot be written: touching it faults.
class read_only_region : public sx_vmcircbuf {
  public:
    explicit read_only_region(int size)
    {
        // Covers both copies with one mapping. Pages without write permission read as zero and
        // raise SIGSEGV on a write. The size is widened before doubling, since 2 x 1073741824
        // would overflow an int.
        void* p = mmap(nullptr, 2 * size_t(size), PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        d_base = static_cast<char*>(p);
        d_size = size;
    }
    // Unmaps the same length as the constructor mapped, so one call releases both halves.
    ~read_only_region() override { munmap(d_base, 2 * size_t(d_size)); }
};

// Here make succeeds; the failure comes later, when a self-test writes to the region.
class faulting_factory : public sx_vmcircbuf_factory {
  public:
    const char* name() const override { return "faulting_factory"; }
    int granularity() override { return 4096; }
    sx_vmcircbuf* make(int size) override { return new read_only_region(size); }
};

// Regions whose second copy is not the first: the check finds the copy.
class unmirrored_region : public sx_vmcircbuf {
  public:
    explicit unmirrored_region(int size)
    {
        // One ordinary mapping of twice the size: its halves are different pages, so a word
        // written to the first half still reads as zero in the second.
        void* p = mmap(nullptr, 2 * size_t(size), PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        d_base = static_cast<char*>(p);
        d_size = size;
    }
    ~unmirrored_region() override { munmap(d_base, 2 * size_t(d_size)); }
};

class unmirrored_factory : public sx_vmcircbuf_factory {
  public:
    const char* name() const override { return "unmirrored_factory"; }
    int granularity() override { return 4096; }
    sx_vmcircbuf* make(int size) override { return new unmirrored_region(size); }
};

// Makes `limit` regions, then fails.
class short_factory : public sx_vmcircbuf_factory {
  public:
    int made = 0;
    const char* name() const override { return "short_factory"; }
    int granularity() override { return 4096; }
    sx_vmcircbuf* make(int size) override
    {
        // The counter is read before it grows: calls one to three see 0, 1 and 2 and get a real
        // region, the fourth sees 3 and gets null. It is not reset between runs, so all later
        // calls fail as well.
        return made++ < 3 ? sx_vmcircbuf_sysv_shm_factory::singleton()->make(size) : nullptr;
    }
};

bool segv_blocked()
{
    sigset_t mask;
    // With a null set the call changes nothing and just reads the mask of the calling thread; the
    // first argument is then ignored.
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    return sigismember(&mask, SIGSEGV) == 1;
}

TEST(Sysconfig, FaultInASelfTestIsAFailedTestAndLeavesTheNextOneWorking)
{
    faulting_factory faulting;
    // The second round proves that the first left signal handling intact. If SIGSEGV stayed
    // blocked, the next fault would kill the whole test process.
    for (int round = 0; round < 2; round++) {
        testing::internal::CaptureStderr();
        EXPECT_FALSE(sx_vmcircbuf_sysconfig::test_factory(&faulting, 1));
        // At verbose 1 the report has the heading, the result and the cause, in that order, with
        // no line for a single region.
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "Testing faulting_factory...\n"
                  "....... faulting_factory: Doesn't work\n"
                  "sx_vmcircbuf_factory::test_factory (faulting_factory): caught SIGSEGV\n");
        EXPECT_FALSE(segv_blocked());
    }
    // Quiet at verbose 0.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(sx_vmcircbuf_sysconfig::test_factory(&faulting, 0));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    // A real factory must still pass in the same process after three faults.
    EXPECT_TRUE(
        sx_vmcircbuf_sysconfig::test_factory(sx_vmcircbuf_sysv_shm_factory::singleton(), 0));
}

TEST(Sysconfig, SecondCopyThatIsNotTheFirstFailsEveryRegion)
{
    unmirrored_factory unmirrored;
    testing::internal::CaptureStderr();
    // Verbose 2 is needed here, because the line for a single region is what the test looks for.
    EXPECT_FALSE(sx_vmcircbuf_sysconfig::test_factory(&unmirrored, 2));
    std::string err = testing::internal::GetCapturedStderr();
    // Word 1 was written as 1 through the first copy, but the second copy still holds the zero of
    // a fresh page.
    EXPECT_NE(err.find("Testing unmirrored_factory...\n"
                       "... test_a_bunch_1x4KB[0]  p2[1] == 0, expected 1\n"),
              std::string::npos)
        << err;
    // The first run failed, so the others did not happen.
    EXPECT_EQ(err.find("test_a_bunch_64x"), std::string::npos);
    EXPECT_NE(err.find("....... unmirrored_factory: Doesn't work\n"), std::string::npos);
}

TEST(Sysconfig, FailedAllocationNamesTheRegionAndTheSizeSoFar)
{
    short_factory short_one;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(sx_vmcircbuf_sysconfig::test_factory(&short_one, 2));
    std::string err = testing::internal::GetCapturedStderr();
    // One page made for the first run, two 16 KiB regions for the second.
    EXPECT_NE(err.find("Failed to allocate sx_vmcircbuf number 3 of size 16384 (cum = 32KB)\n"),
              std::string::npos)
        << err;
    // The third run still happens, and fails at its first region.
    EXPECT_NE(err.find("Failed to allocate sx_vmcircbuf number 1 of size 4194304 (cum = 0)\n"),
              std::string::npos)
        << err;
}

} // namespace
