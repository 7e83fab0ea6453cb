// The choice of backend among registrations, by preference and priority.

#include "audio_fixture.h"

#include <audio_alsa_sink.h>
#include <audio_alsa_source.h>
#include <audio_oss_sink.h>
#include <audio_oss_source.h>
#include <audio_registry.h>

#include <error_text.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Fake factories record which one was called (and with what) and return no
// block; the "throwing" one fails the first time only.
std::vector<std::string> calls;
// How many coming throwing_sink calls still fail. It is shared by the whole program, so a test
// using throwing_sink sets it first.
int throws_left = 0;

// Each N instantiates a separate function with its own address, so a registration can be
// recognised by its pointer. A plain function pointer carries no state, which is why the record
// goes into the shared calls list.
template <int N> audio_sink_sptr fake_sink(int rate, const std::string& dev, bool block)
{
    // fake_sink<2>(48000, "devname", false) records "sink2 48000 devname 0". An empty device name
    // leaves two spaces in a row.
    calls.push_back("sink" + std::to_string(N) + " " + std::to_string(rate) + " " + dev + " " +
                    (block ? "1" : "0"));
    return nullptr;
}

template <int N> audio_source_sptr fake_source(int rate, const std::string& dev, bool block)
{
    calls.push_back("source" + std::to_string(N) + " " + std::to_string(rate) + " " + dev + " " +
                    (block ? "1" : "0"));
    return nullptr;
}

audio_sink_sptr throwing_sink(int, const std::string&, bool)
{
    // Recorded before the throw, so a failed attempt counts as a call too.
    calls.push_back("throwing");
    // The decrement happens whether or not it throws. Starting from 1, the first call sees 1 and
    // throws, the second sees 0 and returns null, leaving -1, which keeps later calls from
    // throwing.
    if (throws_left-- > 0)
        throw std::runtime_error("device busy");
    return nullptr;
}

// Compared for equality with everything captured from stderr, so the indentation and both newlines
// matter.
const char* const fallback_pulse = "Could not find audio architecture \"pulse\" in registry.\n"
                                   "    Defaulting to the first available architecture...\n";

// One row of the table: a set of registrations, a preference, and what must come of it for sinks
// and for sources.
struct registry_case {
    std::vector<sink_entry_t> sinks;
    std::string preferred;
    // Only the factory's tag, such as "sink1"; the test appends the arguments it passed.
    std::string sink_called;
    // Empty means that nothing at all may be printed.
    std::string sink_stderr;
    std::string source_called; // the same registrations as sources
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// registry_case. Without it a failing case would be shown as raw bytes.
void PrintTo(const registry_case& c, std::ostream* os)
{
    *os << "preferred \"" << c.preferred << "\"";
}

class RegistryChoice : public ::testing::TestWithParam<registry_case> {};

// The same registrations as sources: factory N of the sink list becomes
// source factory N.
std::vector<source_entry_t> as_sources(const std::vector<sink_entry_t>& sinks)
{
    std::vector<source_entry_t> out;
    for (const sink_entry_t& e : sinks) {
        // Stays null for a factory that is not matched below, so a row using a new fake_sink<N>
        // needs a branch here as well.
        source_factory_t f = nullptr;
        if (e.factory == fake_sink<1>)
            f = fake_source<1>;
        else if (e.factory == fake_sink<2>)
            f = fake_source<2>;
        else if (e.factory == fake_sink<3>)
            f = fake_source<3>;
        else if (e.factory == fake_sink<4>)
            f = fake_source<4>;
        // The order is kept along with priority and name, because among equal priorities the first
        // registration wins.
        out.push_back({e.prio, e.arch, f});
    }
    return out;
}

TEST_P(RegistryChoice, CallsTheChosenFactoryAndReportsExactly)
{
    const registry_case& c = GetParam();
    // The list outlives each test and each parameter, so it is emptied before both halves.
    calls.clear();
    std::string err = sxtest::stderr_of(
        [&] { sxi_audio_choose_sink(c.sinks, c.preferred, 48000, "devname", false); });
    // An ASSERT, since calls[0] is read next and must exist. It also catches a second factory
    // being tried.
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ(c.sink_called + " 48000 devname 0", calls[0]);
    EXPECT_EQ(c.sink_stderr, err);

    calls.clear();
    err = sxtest::stderr_of(
        [&] { sxi_audio_choose_source(as_sources(c.sinks), c.preferred, 8000, "", true); });
    ASSERT_EQ(1u, calls.size());
    // The two spaces surround the empty device name: "source1 8000  1".
    EXPECT_EQ(c.source_called + " 8000  1", calls[0]);
    EXPECT_EQ("", err); // the source falls back silently
}

// "alsa" is both first and highest, so these rows cannot tell order from priority; the later rows
// with their own lists do that. "oss" is last and lowest, which makes its selection by name
// conclusive.
const std::vector<sink_entry_t> four = {{300, "alsa", fake_sink<1>},
                                        {200, "jack", fake_sink<2>},
                                        {200, "portaudio", fake_sink<3>},
                                        {100, "oss", fake_sink<4>}};

INSTANTIATE_TEST_SUITE_P(
    Cases, RegistryChoice,
    ::testing::Values(
        // No preference: the highest priority, silently.
        registry_case{four, "auto", "sink1", "", "source1"},
        // A name beats priority.
        registry_case{four, "oss", "sink4", "", "source4"},
        registry_case{four, "jack", "sink2", "", "source2"},
        // An unknown name: two lines (sink only), then the highest priority.
        registry_case{four, "pulse", "sink1", fallback_pulse, "source1"},
        // The empty name is not "auto".
        registry_case{four, "", "sink1",
                      "Could not find audio architecture \"\" in registry.\n"
                      "    Defaulting to the first available architecture...\n",
                      "source1"},
        // Names are compared case-sensitively.
        registry_case{four, "ALSA", "sink1",
                      "Could not find audio architecture \"ALSA\" in registry.\n"
                      "    Defaulting to the first available architecture...\n",
                      "source1"},
        // Of equal priorities the first registered wins; a later, higher
        // one still replaces it.
        registry_case{{{200, "jack", fake_sink<2>}, {200, "portaudio", fake_sink<3>}},
                      "auto",
                      "sink2",
                      "",
                      "source2"},
        registry_case{{{100, "oss", fake_sink<4>},
                       {200, "portaudio", fake_sink<3>},
                       {200, "jack", fake_sink<2>}},
                      "auto",
                      "sink3",
                      "",
                      "source3"},
        // The first entry counts as best even when lower entries follow.
        registry_case{
            {{100, "oss", fake_sink<4>}, {-5, "x", fake_sink<1>}}, "auto", "sink4", "", "source4"}),
    [](const ::testing::TestParamInfo<registry_case>& info) {
        std::string tag;
        // Test names may not hold arbitrary characters, so others are dropped. The cast matters
        // because isalnum is undefined for negative char values.
        for (char c : info.param.preferred)
            if (std::isalnum(static_cast<unsigned char>(c)))
                tag += c;
        // The index keeps names unique where preferences repeat: "case0_auto" and "case6_auto".
        // The empty preference gives "case4_empty".
        return "case" + std::to_string(info.index) + "_" + (tag.empty() ? "empty" : tag);
    });

TEST(Registry, EmptyRegistriesThrowEvenWithAPreference)
{
    EXPECT_EQ("no available audio sink factories", sxtest::error_text<std::runtime_error>([] {
                  sxi_audio_choose_sink({}, "alsa", 48000, "", true);
              }));
    EXPECT_EQ("no available audio source factories", sxtest::error_text<std::runtime_error>([] {
                  sxi_audio_choose_source({}, "alsa", 48000, "", true);
              }));
}

TEST(Registry, AThrowingFactoryIsTriedAgainOnTheNextCall)
{
    // The working "oss" entry is there to be ignored: had the failure fallen through to it, a
    // "sink4" record would appear in calls.
    std::vector<sink_entry_t> reg = {{300, "alsa", throwing_sink}, {100, "oss", fake_sink<4>}};
    const size_t before = reg.size();
    calls.clear();
    throws_left = 1;
    EXPECT_EQ("device busy", sxtest::error_text<std::runtime_error>(
                                 [&] { sxi_audio_choose_sink(reg, "auto", 48000, "", true); }));
    EXPECT_EQ(before, reg.size());
    sxi_audio_choose_sink(reg, "auto", 48000, "", true);
    // The first record is the call that threw, the second the one that returned.
    EXPECT_EQ((std::vector<std::string>{"throwing", "throwing"}), calls);
}

TEST(Registry, RealBackendsAreRegisteredWithTheirPriorities)
{
    std::vector<std::pair<int, std::string>> sinks, sources;
    for (const sink_entry_t& e : get_sink_registry())
        sinks.push_back({e.prio, e.arch});
    for (const source_entry_t& e : get_source_registry())
        sources.push_back({e.prio, e.arch});
    // Searches for each pair instead of comparing whole lists, so further backends and any
    // registration order are accepted, but a changed priority is not.
    for (auto* list : {&sinks, &sources}) {
        EXPECT_NE(list->end(),
                  std::find(list->begin(), list->end(), std::make_pair(300, std::string("alsa"))));
        EXPECT_NE(list->end(),
                  std::find(list->begin(), list->end(), std::make_pair(100, std::string("oss"))));
    }
}

TEST(Registry, WithoutAPreferenceTheMakeFunctionsMakeAlsaBlocksSilently)
{
    // Declared before the blocks, so it is destroyed after them.
    sxtest::alsa_home home;
    audio_sink_sptr sink;
    audio_source_sptr source;
    std::string err = sxtest::stderr_of([&] {
        sink = audio_make_sink(48000, "sxfile");
        source = audio_make_source(48000, "sxfile_in");
    });
    EXPECT_EQ("", err);
    EXPECT_NE(nullptr, std::dynamic_pointer_cast<audio_alsa_sink>(sink));
    EXPECT_NE(nullptr, std::dynamic_pointer_cast<audio_alsa_source>(source));
    EXPECT_EQ("audio_alsa_sink", sink->name());
    EXPECT_EQ("audio_alsa_source", source->name());
}

TEST(Registry, TheMakeFunctionsReadThePreferenceOnEveryCall)
{
    sxtest::alsa_home home;
    sxtest::test_prefs prefs;
    prefs.set("audio", "audio_module", "pulse");
    audio_sink_sptr sink;
    audio_source_sptr source;
    std::string err = sxtest::stderr_of([&] {
        sink = audio_make_sink(48000, "sxfile");
        source = audio_make_source(48000, "sxfile_in");
    });
    // One message for two calls: the sink reports the fallback, the source adds nothing.
    EXPECT_EQ(fallback_pulse, err);
    EXPECT_NE(nullptr, std::dynamic_pointer_cast<audio_alsa_sink>(sink));
    EXPECT_NE(nullptr, std::dynamic_pointer_cast<audio_alsa_source>(source));

    // "oss" beats the higher priority of "alsa": the OSS sink is asked for
    // the (missing) device and fails with its own text.
    prefs.set("audio", "audio_module", "oss");
    // The inner capture keeps the backend's own output off the test log, while the exception
    // passes through it to error_text.
    EXPECT_EQ("audio_oss_sink", sxtest::error_text<std::runtime_error>([] {
                  sxtest::stderr_of([] { audio_make_sink(48000, "/nonexistent/dsp"); });
              }));
    EXPECT_EQ("audio_oss_source", sxtest::error_text<std::runtime_error>([] {
                  sxtest::stderr_of([] { audio_make_source(48000, "/nonexistent/dsp"); });
              }));
}

TEST(Registry, RatesBelowOneAreRefusedWhateverTheBackend)
{
    // The null device would take any rate it is given.
    sxtest::alsa_home home;
    sxtest::test_prefs prefs;
    for (const char* backend : {"auto", "oss"}) {
        prefs.set("audio", "audio_module", backend);
        // The OSS device is missing, so opening it would fail with "audio_oss_sink". Getting the
        // rate message instead shows that the rate is checked before the device is opened.
        const char* device = std::string(backend) == "oss" ? "/nonexistent/dsp" : "sxnull";
        // Zero is the nearest refused value and INT_MIN the farthest.
        for (int rate : {0, -1, -48000, INT_MIN}) {
            SCOPED_TRACE(std::string(backend) + " " + std::to_string(rate));
            const std::string tail =
                ": sampling rate must be at least 1, not " + std::to_string(rate);
            // The refusal comes only as an exception; nothing may be printed, for either backend.
            std::string err = sxtest::stderr_of([&] {
                EXPECT_EQ("audio_make_sink" + tail, sxtest::error_text<std::invalid_argument>(
                                                        [&] { audio_make_sink(rate, device); }));
                EXPECT_EQ("audio_make_source" + tail,
                          sxtest::error_text<std::invalid_argument>(
                              [&] { audio_make_source(rate, device); }));
            });
            EXPECT_EQ("", err);
        }
    }
    // The smallest rate that is not refused reaches the backend.
    prefs.set("audio", "audio_module", "auto");
    EXPECT_NO_THROW(sxtest::stderr_of([] { audio_make_sink(1, "sxnull"); }));
}

} // namespace
