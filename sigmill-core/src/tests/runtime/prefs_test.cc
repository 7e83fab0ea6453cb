/*
 * Checks which provider answers preference queries through sx_prefs::singleton(), a pointer shared
 * by the whole process. One helper holds the answers expected of the built-in provider, and the
 * tests apply it before another provider is installed and after the built-in one is put back.
 * Because the pointer outlives each test, a test that installs a provider has to restore the old
 * one before it returns.
 */
#include <sx_prefs.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

// A provider that knows one option.
class one_option_prefs : public sx_prefs {
  public:
    bool has_section(std::string section) override { return section == "audio"; }
    bool has_option(std::string section, std::string option) override
    {
        return section == "audio" && option == "audio_module";
    }
    std::string get_string(std::string section, std::string option,
                           std::string default_val) override
    {
        return has_option(section, option) ? "alsa" : default_val;
    }
};

void expect_builtin_answers(sx_prefs* p)
{
    // Each query passes a default and expects it back. The bool is asked with both defaults, since
    // a fixed answer would pass one of them.
    EXPECT_EQ("auto", p->get_string("audio", "audio_module", "auto"));
    EXPECT_EQ(4, p->get_long("audio", "nperiods", 4));
    EXPECT_TRUE(p->get_bool("audio", "verbose", true));
    EXPECT_FALSE(p->get_bool("audio", "verbose", false));
    EXPECT_EQ(0.75, p->get_double("clock", "gain", 0.75));
    EXPECT_FALSE(p->has_section("audio"));
    EXPECT_FALSE(p->has_section(""));
    EXPECT_FALSE(p->has_option("audio", "audio_module"));
}

} // namespace

TEST(Prefs, BuiltInProviderAnswersWithTheDefaults)
{
    ASSERT_NE(nullptr, sx_prefs::singleton());
    expect_builtin_answers(sx_prefs::singleton());
}

TEST(Prefs, InstalledProviderAnswersUntilTheBuiltInOneIsBack)
{
    sx_prefs* builtin = sx_prefs::singleton();
    one_option_prefs provider;
    sx_prefs::set_singleton(&provider);
    EXPECT_EQ(&provider, sx_prefs::singleton());
    EXPECT_TRUE(sx_prefs::singleton()->has_section("audio"));
    EXPECT_EQ("alsa", sx_prefs::singleton()->get_string("audio", "audio_module", "auto"));
    // What the provider does not override keeps the built-in answer.
    EXPECT_EQ(4, sx_prefs::singleton()->get_long("audio", "nperiods", 4));

    // The provider lives on this function's stack, so the singleton must stop pointing at it
    // before the test returns.
    sx_prefs::set_singleton(builtin);
    EXPECT_EQ(builtin, sx_prefs::singleton());
    expect_builtin_answers(sx_prefs::singleton());
}

TEST(Prefs, NullProviderIsRefused)
{
    sx_prefs* before = sx_prefs::singleton();
    try {
        sx_prefs::set_singleton(nullptr);
        FAIL() << "installed a null provider";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ("sx_prefs::set_singleton", e.what());
    }
    // The refusal must come before the pointer is changed, so the former provider still answers.
    EXPECT_EQ(before, sx_prefs::singleton());
}
