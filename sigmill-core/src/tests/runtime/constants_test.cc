/*
 * Checks the strings the library reports about its installation and build. The directories are
 * compared with the configured prefix and with each other, while the build date and version, which
 * differ between builds, are checked for their form.
 */
#include <sx_constants.h>

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace {

// Whether s has the shape of pattern: 9 stands for a digit, A for a letter,
// any other character for itself.
bool has_shape(const std::string& s, const std::string& pattern)
{
    if (s.size() != pattern.size())
        return false;
    for (size_t i = 0; i < s.size(); i++) {
        // The character functions need a non-negative value, which a plain char may not hold.
        const unsigned char c = s[i];
        if (pattern[i] == '9'   ? !std::isdigit(c)
            : pattern[i] == 'A' ? !std::isalpha(c)
                                : c != pattern[i])
            return false;
    }
    return true;
}

bool is_one_of(const std::string& s, const std::string& list)
{
    // Names start at multiples of 4 in the list, so "Tue" at 4 passes while "on " at 1 does not.
    return s.size() == 3 && list.find(s) != std::string::npos && list.find(s) % 4 == 0;
}

} // namespace

// The prefix is the one the build was configured with: "/usr/local" unless
// CMAKE_INSTALL_PREFIX said otherwise.
TEST(Constants, InstallationDirectories)
{
    const std::string prefix = SX_INSTALL_PREFIX;
    EXPECT_EQ(prefix, sx_prefix());
    EXPECT_EQ(prefix + "/etc", sx_sysconfdir());
    EXPECT_EQ(prefix + "/etc/sigmill/conf.d", sx_prefsdir());
    EXPECT_EQ(sx_prefix() + "/etc", sx_sysconfdir());
    EXPECT_EQ(sx_sysconfdir() + "/sigmill/conf.d", sx_prefsdir());
}

TEST(Constants, BuildDateIsRfc2822WithoutZone)
{
    const std::string date = sx_build_date();
    // Must stop the test on a mismatch, because the fixed positions used below rely on this shape.
    ASSERT_TRUE(has_shape(date, "AAA, 99 AAA 9999 99:99:99")) << date;
    EXPECT_TRUE(is_one_of(date.substr(0, 3), "Mon Tue Wed Thu Fri Sat Sun")) << date;
    EXPECT_TRUE(is_one_of(date.substr(8, 3), "Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec"))
        << date;
    const int day = std::stoi(date.substr(5, 2));
    const int hour = std::stoi(date.substr(17, 2));
    const int minute = std::stoi(date.substr(20, 2));
    const int second = std::stoi(date.substr(23, 2));
    EXPECT_TRUE(day >= 1 && day <= 31) << date;
    // Second 60 allows for a leap second.
    EXPECT_TRUE(hour <= 23 && minute <= 59 && second <= 60) << date;
}

TEST(Constants, VersionNamesReleaseAndRevision)
{
    // v<major>.<minor>.<patch>-<revision>
    const std::string v = sx_version();
    ASSERT_GT(v.size(), 1u);
    EXPECT_EQ('v', v[0]) << v;
    size_t i = 1;
    // Each round takes a run of digits and its separator. For "v3.2.1-x", i goes from 1 to 3, 5
    // and 7, where the revision starts.
    for (int part = 0; part < 3; part++) {
        const size_t start = i;
        while (i < v.size() && std::isdigit(static_cast<unsigned char>(v[i])))
            i++;
        EXPECT_LT(start, i) << v;
        const char separator = part < 2 ? '.' : '-';
        // Digits may run to the end of the string, so this guards the access to v[i].
        ASSERT_LT(i, v.size()) << v;
        EXPECT_EQ(separator, v[i]) << v;
        i++;
    }
    EXPECT_LT(i, v.size()) << "no revision suffix: " << v;
}
