/*
 * Pins the order in which environment variables decide the temporary and application data paths,
 * and compares the page size with sysconf.
 */
#include "child_process.h"

#include <sx_sys_paths.h>

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

namespace {

TEST(SysPaths, TemporaryDirectoryIsTmpWhenSetEvenEmptyElseSlashTmp)
{
    {
        sxtest::scoped_env env;
        env.unset("TMP");
        EXPECT_STREQ(sx_tmp_path(), "/tmp");
    }
    {
        sxtest::scoped_env env;
        env.set("TMP", "/var/tmp");
        EXPECT_STREQ(sx_tmp_path(), "/var/tmp");
    }
    {
        sxtest::scoped_env env;
        // An empty value counts as set, so the fallback to /tmp must not apply.
        env.set("TMP", "");
        EXPECT_STREQ(sx_tmp_path(), "");
    }
}

TEST(SysPaths, AppDataIsHomeThenAppdataThenTheTemporaryDirectory)
{
    // A null pointer means the variable is unset and "" means set but empty. That is why the
    // second row expects "" and not /appdata.
    struct {
        const char* home;
        const char* appdata;
        const char* tmp;
        const char* expected;
    } cases[] = {
        {"/home/u", "/appdata", "/t", "/home/u"}, {"", "/appdata", "/t", ""},
        {nullptr, "/appdata", "/t", "/appdata"},  {nullptr, nullptr, "/t", "/t"},
        {nullptr, nullptr, nullptr, "/tmp"},
    };
    for (const auto& c : cases) {
        sxtest::scoped_env env;
        // Each row sets or clears all three variables, so that none inherited from the calling
        // process can decide the result.
        for (auto [name, value] : {std::pair{"HOME", c.home}, std::pair{"APPDATA", c.appdata},
                                   std::pair{"TMP", c.tmp}}) {
            if (value)
                env.set(name, value);
            else
                env.unset(name);
        }
        EXPECT_STREQ(sx_appdata_path(), c.expected);
    }
}

TEST(SysPaths, PageSizeIsTheSystemsAndStaysTheSame)
{
    int first = sx_pagesize();
    EXPECT_EQ(first, int(sysconf(_SC_PAGESIZE)));
    EXPECT_EQ(first, 4096);
    EXPECT_EQ(sx_pagesize(), first);
}

} // namespace
