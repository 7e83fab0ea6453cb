/*
 * Checks a store that keeps the value of a key as one file below ".sigmill/prefs" in the home
 * directory. The fixture points HOME at a scratch directory, and a case then compares what set and
 * get give with the bytes that plain file streams see at the same path. Failure cases capture
 * stderr or expect an exception, then look for files that must not have been made or changed. Two
 * of the path cases and one failure case override HOME again through a local scoped_env.
 */
#include "child_process.h"

#include <sx_preferences.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A fresh home directory for each case.
class Preferences : public ::testing::Test {
  protected:
    Preferences() : d_home("prefs-home") { d_env.set("HOME", d_home.path()); }

    std::string file_of(const std::string& key) const
    {
        return d_home.path() + "/.sigmill/prefs/" + key;
    }
    // A file that cannot be opened gives an empty string, so comparing with "" does not tell a
    // missing file from an empty one.
    static std::string contents(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // Declared before d_env, so it is built first and destroyed last: the environment object goes
    // while the directory object still exists.
    sxtest::scratch_dir d_home;
    sxtest::scoped_env d_env;
};

TEST_F(Preferences, SetCreatesTheDirectoriesAndAOneByteFileThatGetReads)
{
    sx_preferences::set("k", "v");
    EXPECT_TRUE(fs::is_directory(d_home.path() + "/.sigmill"));
    EXPECT_TRUE(fs::is_directory(d_home.path() + "/.sigmill/prefs"));
    // One byte means that neither a terminating zero nor a newline is stored after "v".
    EXPECT_EQ(fs::file_size(file_of("k")), 1u);
    EXPECT_STREQ(sx_preferences::get("k"), "v");
}

TEST_F(Preferences, ValuesAreStoredAsTheirExactBytesAndReadUpTo1023)
{
    // All rows use one key, so the empty value also has to cut the file of the row before it down
    // to zero bytes.
    struct {
        std::string value;
        std::string read_back;
    } cases[] = {
        {"sx_vmcircbuf_mmap_tmpfile_factory\n", "sx_vmcircbuf_mmap_tmpfile_factory\n"},
        {"", ""},
        {" padded ", " padded "},
        {std::string(2000, 'a'), std::string(1023, 'a')},
    };
    for (const auto& c : cases) {
        sx_preferences::set("key", c.value.c_str());
        // Compared with the full value: for the last row all 2000 bytes are in the file, and the
        // limit of 1023 shows only in what get returns.
        EXPECT_EQ(contents(file_of("key")), c.value);
        const char* got = sx_preferences::get("key");
        // Building a std::string from null is undefined, so the case stops here instead of going
        // on.
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(std::string(got), c.read_back);
    }
}

TEST_F(Preferences, SetOverwritesAndGetStopsAtAZeroByte)
{
    sx_preferences::set("key", "a longer first value");
    // The second value is the shorter one on purpose: writing it without truncating the file would
    // leave "shortger first value".
    sx_preferences::set("key", "short");
    EXPECT_STREQ(sx_preferences::get("key"), "short");

    // The length 5 is given because the constructor would otherwise stop at the zero after "ab".
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // get reads it.
    std::ofstream(file_of("key"), std::ios::binary) << std::string("ab\0cd", 5);
    EXPECT_STREQ(sx_preferences::get("key"), "ab");
}

TEST_F(Preferences, MissingKeyReportsThePathAndTheCauseAndGivesNull)
{
    testing::internal::CaptureStderr();
    EXPECT_EQ(sx_preferences::get("nothing-here"), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              file_of("nothing-here") + ": No such file or directory\n");
}

TEST_F(Preferences, PathsJoinWithOneSlash)
{
    // A home with a trailing slash still gives single separators.
    sxtest::scoped_env env;
    // Plain joining would give "//.sigmill" here, while file_of still builds the expected path
    // from the home without the slash.
    env.set("HOME", d_home.path() + "/");
    testing::internal::CaptureStderr();
    EXPECT_EQ(sx_preferences::get("slashed"), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              file_of("slashed") + ": No such file or directory\n");
    sx_preferences::set("slashed", "x");
    EXPECT_EQ(contents(file_of("slashed")), "x");
    EXPECT_STREQ(sx_preferences::get("slashed"), "x");
}

TEST_F(Preferences, EmptyHomeMakesThePathRelativeToTheWorkingDirectory)
{
    sxtest::scoped_env env;
    env.set("HOME", "");
    char old_cwd[4096];
    ASSERT_NE(getcwd(old_cwd, sizeof(old_cwd)), nullptr);
    ASSERT_EQ(chdir(d_home.path().c_str()), 0);
    sx_preferences::set("rel", "here");
    const char* got = sx_preferences::get("rel");
    // The value is copied and null becomes a visible text, so that the checks can wait until the
    // old directory is back. The working directory belongs to the whole process, and later cases
    // would inherit a changed one.
    std::string value = got ? got : "(null)";
    ASSERT_EQ(chdir(old_cwd), 0);
    EXPECT_EQ(value, "here");
    // The relative path was resolved inside the scratch home, so the file must lie where file_of
    // expects it.
    EXPECT_EQ(contents(file_of("rel")), "here");
}

TEST_F(Preferences, DirectoryThatCannotBeMadeRaisesAndWritesNothing)
{
    std::ofstream(d_home.path() + "/.sigmill") << "a plain file";
    EXPECT_THROW(sx_preferences::set("k", "v"), fs::filesystem_error);
    EXPECT_EQ(contents(d_home.path() + "/.sigmill"), "a plain file");

    sxtest::scoped_env env;
    // The second way to fail is a home that does not exist: set may create ".sigmill" and "prefs",
    // but not the home above them.
    env.set("HOME", d_home.path() + "/does-not-exist");
    EXPECT_THROW(sx_preferences::set("k", "v"), fs::filesystem_error);
    EXPECT_FALSE(fs::exists(d_home.path() + "/does-not-exist"));
}

TEST_F(Preferences, KeysThatAreNotPlainFileNamesAreRefused)
{
    // Each of these would name a file outside "prefs", a subdirectory of it
    // or the directory itself.
    const char* const keys[] = {
        "",     "../../escaped_key", "..",  "../k", "/slashed", "/etc/passwd", "sub/key",
        "key/", "a/../../b",         "./k", "//"};
    // A file just outside "prefs" that an escaping key would reach.
    sx_preferences::set("k", "v");
    // From "prefs", the key "../k" resolves to this file. It must still hold "outside" at the end,
    // while the "k" inside "prefs" keeps "v".
    std::ofstream(d_home.path() + "/.sigmill/k") << "outside";
    for (const char* key : keys) {
        for (const char* op : {"set", "get"}) {
            const std::string expected = std::string("sx_preferences::") + op + ": invalid key \"" +
                                         key + "\" (a key is a plain file name)";
            testing::internal::CaptureStderr();
            try {
                if (op[0] == 's')
                    sx_preferences::set(key, "escaped");
                else
                    sx_preferences::get(key);
                // Reached when the call returned without throwing. An exception of another type is
                // not caught here and fails the test as well.
                ADD_FAILURE() << op << " accepted \"" << key << "\"";
            } catch (const std::invalid_argument& e) {
                EXPECT_EQ(e.what(), expected);
            }
            // The refusal is reported by the exception alone. Ending the capture in every pass is
            // also required, since gtest allows one stderr capture at a time.
            EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << key;
        }
    }
    EXPECT_EQ(contents(d_home.path() + "/.sigmill/k"), "outside");
    EXPECT_FALSE(fs::exists(d_home.path() + "/escaped_key"));
    EXPECT_FALSE(fs::exists(file_of("sub")));
    EXPECT_STREQ(sx_preferences::get("k"), "v");
    // Null is tried apart from the table because the expected message there is built by appending
    // the key to a string.
    EXPECT_THROW(sx_preferences::get(nullptr), std::invalid_argument);
}

TEST_F(Preferences, PlainNamesWithDotsAndBlanksAreKeys)
{
    for (const char* key :
         {"sx_vmcircbuf_default_factory", "...", ".hidden", "a..b", "with space"}) {
        // The key doubles as its value, so a mix-up between two keys would show as the wrong text.
        sx_preferences::set(key, key);
        EXPECT_EQ(contents(file_of(key)), key);
        EXPECT_STREQ(sx_preferences::get(key), key);
    }
}

} // namespace
