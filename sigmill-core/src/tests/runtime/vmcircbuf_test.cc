#include "child_process.h"

#include <sx_vmcircbuf.h>
#include <sx_vmcircbuf_createfilemapping.h>
#include <sx_vmcircbuf_mmap_shm_open.h>
#include <sx_vmcircbuf_mmap_tmpfile.h>
#include <sx_vmcircbuf_sysv_shm.h>

#include <gtest/gtest.h>
#include <sanitizers.h>

#include <cctype>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <sys/shm.h>
#include <unistd.h>

namespace {

struct factory_case {
    const char* short_name;
    sx_vmcircbuf_factory* (*singleton)();
    const char* class_name;
};

const factory_case linux_factories[] = {
    {"sysv_shm", sx_vmcircbuf_sysv_shm_factory::singleton, "sx_vmcircbuf_sysv_shm"},
    {"mmap_shm_open", sx_vmcircbuf_mmap_shm_open_factory::singleton, "sx_vmcircbuf_mmap_shm_open"},
    {"mmap_tmpfile", sx_vmcircbuf_mmap_tmpfile_factory::singleton, "sx_vmcircbuf_mmap_tmpfile"},
};

void PrintTo(const factory_case& c, std::ostream* os)
{
    *os << c.short_name;
}

struct mapping {
    uintptr_t start, end;
};

// The mappings of this process, from /proc/self/maps.
std::vector<mapping> maps()
{
    std::ifstream in("/proc/self/maps");
    std::vector<mapping> result;
    std::string line;
    while (std::getline(in, line)) {
        mapping m;
        if (std::sscanf(line.c_str(), "%lx-%lx", &m.start, &m.end) == 2)
            result.push_back(m);
    }
    return result;
}

// Each linux factory, with the temporary directory pointed at a scratch
// directory so that leftovers would show.
class Factory : public ::testing::TestWithParam<factory_case> {
  protected:
    Factory() : d_tmp("vmcircbuf-tmp") { d_env.set("TMP", d_tmp.path()); }

    void expect_nothing_left()
    {
        EXPECT_TRUE(sxtest::sysv_segments_of(getpid()).empty());
        EXPECT_TRUE(sxtest::shm_objects_of(getpid()).empty());
        EXPECT_TRUE(d_tmp.entries().empty());
    }

    sxtest::scratch_dir d_tmp;
    sxtest::scoped_env d_env;
};

TEST_P(Factory, NameAndGranularity)
{
    sx_vmcircbuf_factory* f = GetParam().singleton();
    EXPECT_EQ(f, GetParam().singleton());
    EXPECT_EQ(std::string(f->name()), std::string(GetParam().class_name) + "_factory");
    EXPECT_EQ(f->granularity(), 4096);
}

TEST_P(Factory, BothCopiesAreOneMemoryInTwoAdjacentMappings)
{
    sx_vmcircbuf_factory* f = GetParam().singleton();
    for (int size : {4096, 65536, 4194304}) {
        std::unique_ptr<sx_vmcircbuf> r(f->make(size));
        ASSERT_TRUE(r) << size;
        ASSERT_EQ(r->second_copy(), r->first_copy() + size);

        // Fresh memory reads as zero; a write through either copy shows in
        // the other.
        uint32_t* p1 = reinterpret_cast<uint32_t*>(r->first_copy());
        uint32_t* p2 = reinterpret_cast<uint32_t*>(r->second_copy());
        const int nwords = size / 4;
        EXPECT_EQ(p2[nwords - 1], 0u);
        for (int j = 0; j < nwords; j++)
            p1[j] = 0x9e3779b9u * uint32_t(j + 1);
        for (int j = 0; j < nwords; j++)
            ASSERT_EQ(p2[j], 0x9e3779b9u * uint32_t(j + 1)) << j;
        for (int j = 0; j < nwords; j += 97)
            p2[j] = ~uint32_t(j);
        for (int j = 0; j < nwords; j += 97)
            ASSERT_EQ(p1[j], ~uint32_t(j)) << j;

        // Two mappings of `size` bytes, the second starting where the first
        // ends (the kernel may merge them into one line).
        uintptr_t a = uintptr_t(r->first_copy()), b = a + size, c = b + size;
        bool first = false, second = false, merged = false;
        for (const mapping& m : maps()) {
            first |= m.start == a && m.end == b;
            second |= m.start == b && m.end == c;
            merged |= m.start <= a && m.end >= c;
        }
        EXPECT_TRUE((first && second) || merged) << size;
    }
    expect_nothing_left();
}

TEST_P(Factory, InvalidSizesGiveNullAfterTheClassLine)
{
    sx_vmcircbuf_factory* f = GetParam().singleton();
    for (int size : {0, -4096, 4095, 4097}) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(f->make(size), nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  std::string(GetParam().class_name) + ": invalid size = " + std::to_string(size) +
                      "\n");
    }
}

TEST_P(Factory, RegionsReleaseEverything)
{
    sx_vmcircbuf_factory* f = GetParam().singleton();
    {
        std::unique_ptr<sx_vmcircbuf> a(f->make(8192)), b(f->make(8192));
        ASSERT_TRUE(a && b);
        a->first_copy()[0] = 1;
        EXPECT_EQ(b->second_copy()[0], 0) << "regions are independent";
    }
    expect_nothing_left();
}

INSTANTIATE_TEST_SUITE_P(Linux, Factory, ::testing::ValuesIn(linux_factories),
                         [](const auto& info) { return std::string(info.param.short_name); });

TEST(Createfilemapping, IsNotAvailableWhateverTheSize)
{
    sx_vmcircbuf_factory* f = sx_vmcircbuf_createfilemapping_factory::singleton();
    EXPECT_STREQ(f->name(), "sx_vmcircbuf_createfilemapping_factory");
    EXPECT_EQ(f->granularity(), 4096);
    for (int size : {4096, 0, -1}) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(f->make(size), nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "sx_vmcircbuf_createfilemapping: createfilemapping is not available\n");
    }
}

// ---- failures, injected in a helper process ----

struct fault_case {
    const char* factory;
    const char* fault;   // SX_FAULT for the shim
    const char* message; // expected on stderr; PID and TMP are replaced
    bool leaves_name;    // the failed step was the one that removes the name
};

// The System V variant makes its placeholder (step 1) first, then the guard
// (step 0) and the data (step 2), each attached as soon as it exists.
const fault_case fault_cases[] = {
    {"sysv_shm", "shmget:2:ENOMEM", "sx_vmcircbuf_sysv_shm: shmget (0): Cannot allocate memory",
     false},
    {"sysv_shm", "shmget:2:EACCES", "sx_vmcircbuf_sysv_shm: shmget (0): Permission denied", false},
    {"sysv_shm", "shmget:1:ENOSPC", "sx_vmcircbuf_sysv_shm: shmget (1): No space left on device",
     false},
    {"sysv_shm", "shmget:3:ENOMEM", "sx_vmcircbuf_sysv_shm: shmget (2): Cannot allocate memory",
     false},
    {"sysv_shm", "shmat:1:ENOMEM", "sx_vmcircbuf_sysv_shm: shmat (1): Cannot allocate memory",
     false},
    {"sysv_shm", "shmat:2:EACCES", "sx_vmcircbuf_sysv_shm: shmat (2): Permission denied", false},
    {"sysv_shm", "shmat:3:EINVAL", "sx_vmcircbuf_sysv_shm: shmat (3): Invalid argument", false},
    {"sysv_shm", "shmat:4:EINVAL", "sx_vmcircbuf_sysv_shm: shmat (4): Invalid argument", false},
    {"sysv_shm", "shmat:5:EINVAL", "sx_vmcircbuf_sysv_shm: shmat (5): Invalid argument", false},
    {"mmap_shm_open", "shm_open:1:EIO",
     "sx_vmcircbuf_mmap_shm_open: shm_open [/sigmill-PID-0]: "
     "Input/output error",
     false},
    {"mmap_shm_open", "ftruncate:1:ENOSPC",
     "sx_vmcircbuf_mmap_shm_open: ftruncate (1): No space left on device", false},
    {"mmap_shm_open", "mmap:1:ENOMEM",
     "sx_vmcircbuf_mmap_shm_open: mmap (1): Cannot allocate memory", false},
    {"mmap_shm_open", "mmap:2:ENOMEM",
     "sx_vmcircbuf_mmap_shm_open: mmap (2): Cannot allocate memory", false},
    {"mmap_shm_open", "mmap:2:DISPLACE", "sx_vmcircbuf_mmap_shm_open: non-contiguous second copy",
     false},
    {"mmap_shm_open", "shm_unlink:1:EACCES",
     "sx_vmcircbuf_mmap_shm_open: shm_unlink: Permission denied", true},
    {"mmap_tmpfile", "mkstemp:1:EACCES",
     "sx_vmcircbuf_mmap_tmpfile: open [TMP/sigmill-PID-0-XXXXXX]: Permission denied", false},
    {"mmap_tmpfile", "unlink:1:EPERM", "sx_vmcircbuf_mmap_tmpfile: unlink: Operation not permitted",
     true},
    {"mmap_tmpfile", "ftruncate:1:ENOSPC",
     "sx_vmcircbuf_mmap_tmpfile: ftruncate (1): No space left on device", false},
    {"mmap_tmpfile", "mmap:1:ENOMEM", "sx_vmcircbuf_mmap_tmpfile: mmap (1): Cannot allocate memory",
     false},
    {"mmap_tmpfile", "mmap:2:ENOMEM", "sx_vmcircbuf_mmap_tmpfile: mmap (2): Cannot allocate memory",
     false},
    {"mmap_tmpfile", "mmap:2:DISPLACE", "sx_vmcircbuf_mmap_tmpfile: non-contiguous second copy",
     false},
    {"mmap_tmpfile", "ftruncate:2:EIO",
     "sx_vmcircbuf_mmap_tmpfile: ftruncate (2): Input/output error", false},
};

void replace_all(std::string& s, const std::string& from, const std::string& to)
{
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
}

std::string substitute(std::string s, pid_t pid, const std::string& tmp)
{
    replace_all(s, "PID", std::to_string(pid));
    replace_all(s, "TMP", tmp);
    return s;
}

// "sigmill-<pid>-0-" followed by six letters or digits.
bool is_tmpfile_name(const std::string& name, pid_t pid)
{
    const std::string stem = "sigmill-" + std::to_string(pid) + "-0-";
    if (name.size() != stem.size() + 6 || name.compare(0, stem.size(), stem) != 0)
        return false;
    for (size_t k = stem.size(); k < name.size(); k++)
        if (!std::isalnum(static_cast<unsigned char>(name[k])))
            return false;
    return true;
}

void PrintTo(const fault_case& c, std::ostream* os)
{
    *os << c.factory << " " << c.fault;
}

class FactoryFault : public ::testing::TestWithParam<fault_case> {};

TEST_P(FactoryFault, FailedStepIsReportedReleasedAndGivesNull)
{
    SXTEST_SKIP_UNDER_TSAN();
    const fault_case& c = GetParam();
    sxtest::scratch_dir tmp("fault-tmp");
    sxtest::child_result r = sxtest::run_child(
        {SX_FAULT_HELPER, "make", c.factory, "16384"},
        {{"LD_PRELOAD", SX_FAULT_SHIM}, {"SX_FAULT", c.fault}, {"TMP", tmp.path()}});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "null\n");
    EXPECT_NE(r.err.find(substitute(c.message, r.pid, tmp.path()) + "\n"), std::string::npos)
        << r.err;

    // Nothing outlives the process: no segment, no shared-memory object, no
    // file -- except the name whose removal was made to fail.
    EXPECT_TRUE(sxtest::sysv_segments_of(r.pid).empty());
    std::vector<std::string> objects = sxtest::shm_objects_of(r.pid);
    std::vector<std::string> files = tmp.entries();
    if (c.leaves_name) {
        EXPECT_EQ(objects.size() + files.size(), 1u);
        for (const std::string& name : objects)
            std::remove(("/dev/shm/" + name).c_str());
        // mkstemp filled in the six characters: the name is not the template.
        for (const std::string& name : files)
            EXPECT_TRUE(is_tmpfile_name(name, r.pid) && name.find("XXXXXX") == std::string::npos)
                << name;
    } else {
        EXPECT_TRUE(objects.empty());
        EXPECT_TRUE(files.empty());
    }
}

// A test name of the factory and the fault, with "_" for every character
// that a name cannot hold.
std::string case_name(const char* factory, const char* fault)
{
    std::string name = std::string(factory) + "_" + fault;
    for (char& ch : name)
        if (!isalnum((unsigned char)ch))
            ch = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Injected, FactoryFault, ::testing::ValuesIn(fault_cases),
                         [](const auto& info) {
                             return case_name(info.param.factory, info.param.fault);
                         });

struct retry_case {
    const char* factory;
    const char* fault;
    bool precreate;
    const char* tmp;   // TMP for the child ("" = a scratch directory)
    const char* names; // the names tried, one per line
    const char* outcome;
};

const retry_case retry_cases[] = {
    // An object of the first name exists: the next number is taken.
    {"mmap_shm_open", "", true, nullptr,
     "shim: shm_open /sigmill-PID-0\nshim: shm_open /sigmill-PID-1\n", "made\nmirrored\n"},
    {"mmap_shm_open", "shm_open:1:EEXIST", false, nullptr,
     "shim: shm_open /sigmill-PID-0\nshim: shm_open /sigmill-PID-1\n", "made\nmirrored\n"},
    // Refused permission on the plain name: the same number under the
    // temporary directory, which shm_open itself refuses for its slash.
    {"mmap_shm_open", "shm_open:1:EACCES", false, nullptr,
     "shim: shm_open /sigmill-PID-0\nshim: shm_open TMP/sigmill-PID-0\n", "null\n"},
    {"mmap_tmpfile", "mkstemp:1:EEXIST", false, nullptr,
     "shim: mkstemp TMP/sigmill-PID-0-XXXXXX\nshim: mkstemp TMP/sigmill-PID-1-XXXXXX\n",
     "made\nmirrored\n"},
};

void PrintTo(const retry_case& c, std::ostream* os)
{
    *os << c.factory << (c.precreate ? " precreated" : " ") << c.fault;
}

class FactoryRetry : public ::testing::TestWithParam<retry_case> {};

TEST_P(FactoryRetry, TakenOrRefusedNamesMoveOnAsSpecified)
{
    SXTEST_SKIP_UNDER_TSAN();
    const retry_case& c = GetParam();
    sxtest::scratch_dir tmp("retry-tmp");
    std::vector<std::string> argv = {SX_FAULT_HELPER, "make", c.factory, "8192"};
    if (c.precreate)
        argv.push_back("precreate");
    sxtest::child_result r = sxtest::run_child(argv, {{"LD_PRELOAD", SX_FAULT_SHIM},
                                                      {"SX_FAULT", c.fault},
                                                      {"SX_FAULT_LOG", "1"},
                                                      {"TMP", tmp.path()}});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, c.outcome) << r.err;
    std::string tried;
    std::istringstream lines(r.err);
    for (std::string line; std::getline(lines, line);)
        if (line.compare(0, 6, "shim: ") == 0)
            tried += line + "\n";
    EXPECT_EQ(tried, substitute(c.names, r.pid, tmp.path()));
    EXPECT_TRUE(sxtest::sysv_segments_of(r.pid).empty());
    EXPECT_TRUE(sxtest::shm_objects_of(r.pid).empty());
    EXPECT_TRUE(tmp.entries().empty());
}

INSTANTIATE_TEST_SUITE_P(Names, FactoryRetry, ::testing::ValuesIn(retry_cases));

struct kill_case {
    const char* factory;
    const char* fault;    // the call before which the process is killed; null: once made
    int signal = SIGKILL; // what ends it
};

// Points at which a process may die while it makes a region, or with the
// region made. Each segment is named or unmarked only between its shmget and
// the shmctl that follows its first shmat, a window that only SIGKILL can
// reach (other signals are held back there); every other point must leave
// nothing.
const kill_case kill_cases[] = {
    {"sysv_shm", "shmget:1:KILL"},
    {"sysv_shm", "shmget:2:KILL"},
    {"sysv_shm", "shmget:3:KILL"},
    {"sysv_shm", "shmat:4:KILL"},
    {"sysv_shm", "shmat:5:KILL"},
    {"sysv_shm", nullptr},
    // A SIGTERM arriving while a segment is not yet marked, or a name not
    // yet removed, takes effect once it is.
    {"sysv_shm", "shmat:2:TERM", SIGTERM},
    {"sysv_shm", "shmat:3:TERM", SIGTERM},
    {"sysv_shm", "shmat:4:TERM", SIGTERM},
    {"mmap_shm_open", "ftruncate:1:KILL"},
    {"mmap_shm_open", "mmap:1:KILL"},
    {"mmap_shm_open", "mmap:2:KILL"},
    {"mmap_shm_open", nullptr},
    {"mmap_shm_open", "shm_unlink:1:TERM", SIGTERM},
    {"mmap_tmpfile", "ftruncate:1:KILL"},
    {"mmap_tmpfile", "mmap:1:KILL"},
    {"mmap_tmpfile", "mmap:2:KILL"},
    {"mmap_tmpfile", "ftruncate:2:KILL"},
    {"mmap_tmpfile", nullptr},
    {"mmap_tmpfile", "unlink:1:TERM", SIGTERM},
};

void PrintTo(const kill_case& c, std::ostream* os)
{
    *os << c.factory << " " << (c.fault ? c.fault : "made");
}

class FactoryKill : public ::testing::TestWithParam<kill_case> {};

TEST_P(FactoryKill, ProcessKilledWhileOrAfterMakingLeavesNothing)
{
    SXTEST_SKIP_UNDER_TSAN();
    const kill_case& c = GetParam();
    sxtest::scratch_dir tmp("kill-tmp");
    std::vector<std::string> argv = {SX_FAULT_HELPER, "make", c.factory, "16384"};
    std::map<std::string, std::string> env = {{"TMP", tmp.path()}};
    if (c.fault) {
        env["LD_PRELOAD"] = SX_FAULT_SHIM;
        env["SX_FAULT"] = c.fault;
    } else {
        argv.push_back("kill");
    }
    sxtest::child_result r = sxtest::run_child(argv, env, {}, {30, false});
    EXPECT_EQ(r.signal, c.signal) << r.out << r.err;
    EXPECT_EQ(r.out, c.fault ? "" : "made\n");

    // What the child left is removed again, so that a failure here leaves
    // nothing on the machine either.
    std::vector<int> segments = sxtest::sysv_segments_of(r.pid);
    std::vector<std::string> objects = sxtest::shm_objects_of(r.pid);
    EXPECT_TRUE(segments.empty()) << segments.size() << " System V segment(s) left";
    EXPECT_TRUE(objects.empty()) << objects.size() << " shared-memory object(s) left";
    EXPECT_TRUE(tmp.entries().empty());
    for (int id : segments)
        shmctl(id, IPC_RMID, nullptr);
    for (const std::string& name : objects)
        std::remove(("/dev/shm/" + name).c_str());
}

INSTANTIATE_TEST_SUITE_P(Points, FactoryKill, ::testing::ValuesIn(kill_cases),
                         [](const auto& info) {
                             return case_name(info.param.factory,
                                              info.param.fault ? info.param.fault : "made");
                         });

TEST(FactoryProcess, RegionsMadeByAProcessLeaveNothingWhenItEnds)
{
    for (const factory_case& f : linux_factories) {
        sxtest::scratch_dir tmp("exit-tmp");
        sxtest::child_result r = sxtest::run_child({SX_FAULT_HELPER, "make", f.short_name, "65536"},
                                                   {{"TMP", tmp.path()}});
        EXPECT_EQ(r.out, "made\nmirrored\n") << f.short_name << r.err;
        EXPECT_TRUE(sxtest::sysv_segments_of(r.pid).empty());
        EXPECT_TRUE(sxtest::shm_objects_of(r.pid).empty());
        EXPECT_TRUE(tmp.entries().empty());
    }
}

} // namespace
