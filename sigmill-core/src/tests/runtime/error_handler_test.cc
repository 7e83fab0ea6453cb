/*
 * Checks how the error handlers turn reports into text and into counts of warnings and errors. The
 * fixture gives a test a handler on a temporary FILE and reads the whole file back, so expected
 * output is compared byte for byte. The other tests make or fetch their own handlers: a silent
 * one, one on a pipe descriptor, and the shared default, which is replaced and then put back.
 */
#include <sx_error_handler.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>

namespace {

// A file handler on an anonymous temporary file, and what it wrote.
class FileErrorHandler : public testing::Test {
  protected:
    FILE* file = std::tmpfile();
    sx_file_error_handler* h = nullptr;

    void SetUp() override
    {
        ASSERT_NE(nullptr, file);
        h = new sx_file_error_handler(file);
    }
    void TearDown() override
    {
        // The handler goes first, while the FILE it was built on is still open; the fixture, not
        // the handler, closes that FILE.
        delete h;
        std::fclose(file);
    }

    std::string written()
    {
        // A stream open for update must be flushed or repositioned between writing and reading.
        std::fflush(file);
        std::rewind(file);
        std::string s;
        // An int, so that a byte of 0xFF stays distinct from EOF.
        int c;
        while ((c = std::fgetc(file)) != EOF)
            s.push_back(char(c));
        // Clears the end-of-file mark and lets the stream go back from reading to writing, so a
        // later report is appended.
        std::fseek(file, 0, SEEK_END);
        return s;
    }
};

// Collects bytes until read() gives 0 or -1. The descriptor has to be non-blocking while a writer
// is open: an empty pipe then gives -1 and ends the loop, where a blocking one would wait.
std::string read_available(int fd)
{
    std::string s;
    char buf[256];
    ssize_t n;
    while ((n = read(fd, buf, sizeof(buf))) > 0)
        s.append(buf, n);
    return s;
}

} // namespace

TEST_F(FileErrorHandler, EachLevelWritesItsTextAndCountsBySeriousness)
{
    struct Case {
        const char* level;
        // Lambdas without captures convert to this plain function pointer.
        void (*report)(sx_error_handler&);
        int warnings;
        int errors;
    };
    const Case cases[] = {
        {"debug", [](sx_error_handler& e) { e.debug("x %d", 5); }, 0, 0},
        {"message", [](sx_error_handler& e) { e.message("x %d", 5); }, 0, 0},
        {"warning", [](sx_error_handler& e) { e.warning("x %d", 5); }, 1, 0},
        {"error", [](sx_error_handler& e) { e.error("x %d", 5); }, 0, 1},
        {"fatal", [](sx_error_handler& e) { e.fatal("x %d", 5); }, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        h->reset_counts();
        // Rewinding comes before truncating; with the old offset kept, the next text would land
        // after a gap of zero bytes.
        std::fseek(file, 0, SEEK_SET);
        ASSERT_EQ(0, ftruncate(fileno(file), 0));
        c.report(*h);
        EXPECT_EQ("x 5\n", written());
        EXPECT_EQ(c.warnings, h->nwarnings());
        EXPECT_EQ(c.errors, h->nerrors());
    }
}

// One trailing newline is added only where the text lacks one, so "three\n\n" keeps exactly its
// two. The empty texts leave no blank line but still count: two warnings ("one", "two") and two
// errors (the empty error and the empty fatal).
TEST_F(FileErrorHandler, LineEndsAreNotDoubledAndEmptyTextsOnlyCount)
{
    h->warning("one\n");
    h->error("%s", "");
    h->verror_text(sx_error_handler::LEVEL_WARNING, "two");
    h->verror_text(sx_error_handler::LEVEL_FATAL, "");
    h->message("three\n\n");
    EXPECT_EQ("one\ntwo\nthree\n\n", written());
    EXPECT_EQ(2, h->nwarnings());
    EXPECT_EQ(2, h->nerrors());
    h->reset_counts();
    EXPECT_EQ(0, h->nwarnings());
    EXPECT_EQ(0, h->nerrors());
}

TEST_F(FileErrorHandler, LongTextsAreCutTo4095Characters)
{
    std::string long_text(5000, 'q');
    h->message("%s", long_text.c_str());
    // The newline comes on top of the cut, giving 4096 bytes in the file.
    EXPECT_EQ(std::string(4095, 'q') + "\n", written());
    h->reset_counts();
}

// A level counts by the range it falls in: just below LEVEL_WARNING counts as nothing, just below
// LEVEL_ERROR is still a warning, and above LEVEL_FATAL is an error.
TEST_F(FileErrorHandler, LevelsBetweenTheNamedOnesCountByRange)
{
    h->verror_text(sx_error_handler::seriousness(sx_error_handler::LEVEL_WARNING - 1), "a");
    h->verror_text(sx_error_handler::seriousness(sx_error_handler::LEVEL_ERROR - 1), "b");
    h->verror_text(sx_error_handler::seriousness(sx_error_handler::LEVEL_FATAL + 7), "c");
    EXPECT_EQ(1, h->nwarnings());
    EXPECT_EQ(1, h->nerrors());
}

TEST(SilentErrorHandler, CountsAndWritesNothing)
{
    sx_silent_error_handler s;
    // Text still buffered from earlier would otherwise be flushed into the capture.
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    s.warning("w");
    s.error("e %d", 1);
    s.fatal("f");
    s.debug("d");
    std::fflush(stdout);
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    EXPECT_EQ(1, s.nwarnings());
    EXPECT_EQ(2, s.nerrors());

    sx_error_handler* shared = sx_error_handler::silent_handler();
    ASSERT_NE(nullptr, shared);
    EXPECT_EQ(shared, sx_error_handler::silent_handler());
    // The shared handler may already carry counts, so only the difference is checked.
    const int before = shared->nerrors();
    shared->error("x");
    EXPECT_EQ(before + 1, shared->nerrors());
}

TEST(FileErrorHandlerFromDescriptor, FlushesEachTextAndClosesOnlyItsDuplicate)
{
    int p[2];
    ASSERT_EQ(0, pipe(p));
    ASSERT_EQ(0, fcntl(p[0], F_SETFL, O_NONBLOCK));
    {
        sx_file_error_handler h(p[1]);
        h.warning("first %s", "line");
        // Readable while the handler lives: the text was flushed.
        EXPECT_EQ("first line\n", read_available(p[0]));
        h.error("second");
        EXPECT_EQ("second\n", read_available(p[0]));
    }
    // The given descriptor is still open and usable.
    EXPECT_NE(-1, fcntl(p[1], F_GETFD));
    ASSERT_EQ(1, write(p[1], "z", 1));
    close(p[1]);
    // With the duplicate closed too, the pipe has no writer left: end of file.
    ASSERT_EQ(0, fcntl(p[0], F_SETFL, 0));
    char buf[4];
    // Reading blocks again here, so the 0 after the single "z" means end of file; a leftover
    // duplicate of the write end would make the second read wait instead.
    EXPECT_EQ(1, read(p[0], buf, sizeof(buf)));
    EXPECT_EQ(0, read(p[0], buf, sizeof(buf)));
    close(p[0]);
}

TEST(FileErrorHandlerFromDescriptor, BadDescriptorIsReportedAndRefused)
{
    testing::internal::CaptureStderr();
    try {
        sx_file_error_handler h(-1);
        FAIL() << "made a handler on descriptor -1";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ("sx_file_error_handler:dup", e.what());
    }
    std::string err = testing::internal::GetCapturedStderr();
    // Only the prefix is compared, because the system's reason after it can vary; rfind with
    // position 0 tests for a prefix.
    EXPECT_EQ(0u, err.rfind("sx_file_error_handler:dup: ", 0)) << err;
}

TEST(DefaultErrorHandler, WritesToStandardOutputUntilCleared)
{
    ASSERT_TRUE(sx_error_handler::has_default_handler());
    sx_error_handler* original = sx_error_handler::default_handler();
    ASSERT_NE(nullptr, original);

    std::fflush(stdout);
    testing::internal::CaptureStdout();
    original->warning("default %d", 7);
    std::fflush(stdout);
    EXPECT_EQ("default 7\n", testing::internal::GetCapturedStdout());
    // Holds only if nothing earlier in this process has warned through the default handler.
    EXPECT_EQ(1, original->nwarnings());

    sx_error_handler::set_default_handler(nullptr);
    EXPECT_FALSE(sx_error_handler::has_default_handler());
    EXPECT_EQ(nullptr, sx_error_handler::default_handler());

    sx_silent_error_handler replacement;
    sx_error_handler::set_default_handler(&replacement);
    EXPECT_EQ(&replacement, sx_error_handler::default_handler());

    // The replacement lives on this stack frame, so the original must be back before the test
    // returns.
    sx_error_handler::set_default_handler(original);
    EXPECT_EQ(original, sx_error_handler::default_handler());
}
