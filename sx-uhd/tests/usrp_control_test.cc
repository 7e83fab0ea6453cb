// The UHD blocks' factories and their device-control table, against the
// fake device's call log; the real library's no-device path.

#include "fake_uhd_device.h"

#include <uhd_usrp_sink.h>
#include <uhd_usrp_source.h>

#include <error_text.h>
#include <gtest/gtest.h>

#include <uhd/exception.hpp>
#include <uhd/version.hpp>

#include <functional>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using sxtest::scoped_fake_uhd;

// Complex floats on the host side and 16-bit integers on the wire, for channel 0 unless told
// otherwise. The fake logs the default as fc32, sc16, "", [0].
uhd::stream_args_t fc32_args(std::vector<size_t> channels = {0})
{
    uhd::stream_args_t args("fc32", "sc16");
    args.channels = channels;
    return args;
}

// Results as text, for the table.
std::string show(double v)
{
    // Uses the same twelve digits as the fake's log, so 433920007 keeps its last digit and the
    // offset added by the fake can be seen.
    std::ostringstream os;
    os.precision(12);
    os << v;
    return os.str();
}
std::string show(const std::vector<std::string>& v)
{
    std::string s;
    for (const auto& e : v)
        s += (s.empty() ? "" : ",") + e;
    return s;
}
// Writes each range as start..stop/step with a space between ranges. A range made without a step
// shows /0, as in 70000000..6000000000/0.
std::string show(const uhd::meta_range_t& r)
{
    std::string s;
    for (const uhd::range_t& e : r)
        s +=
            (s.empty() ? "" : " ") + show(e.start()) + ".." + show(e.stop()) + "/" + show(e.step());
    return s;
}
std::string show(const uhd::time_spec_t& t)
{
    return show(double(t.get_full_secs())) + "+" + show(t.get_frac_secs());
}
// For a boolean sensor UHD keeps the state text in unit, so a locked lo_locked reads
// "lo_locked=true locked".
std::string show(const uhd::sensor_value_t& v)
{
    return v.name + "=" + v.value + " " + v.unit;
}
// Pairs come out in the order they were inserted, so the expected text depends on the order in
// which the fake fills its dict.
std::string show(const uhd::dict<std::string, std::string>& d)
{
    std::string s;
    for (const std::string& k : d.keys())
        s += (s.empty() ? "" : ",") + k + "=" + d[k];
    return s;
}
// Only the actual frequency is shown. The fake makes it differ from the target, which proves that
// the device's own result came back through the block.
std::string show(const uhd::tune_result_t& r)
{
    return show(r.actual_rf_freq);
}

// A handle the fake gave out: "token" when it shares the fake's token.
template <typename T> std::string owner(const std::shared_ptr<T>& p, const std::shared_ptr<int>& t)
{
    // Compares control blocks and not pointers, because the fake's handles hold a null pointer.
    // Neither handle ordering before the other means the same owner; the use count rules out two
    // empty handles, which would also compare as equal.
    return (!p.owner_before(t) && !t.owner_before(p) && p.use_count() > 0) ? "token" : "other";
}

// Only SIDE changes what the test expects, by rewriting the lines for the sink. A NOT_FORWARDED
// row has no lines, so both blocks must leave the log empty.
enum row_kind {
    NOT_FORWARDED, // the block answers itself
    SIDE,          // the block's side: rx lines for the source, the same with tx for the sink
    DEVICE,        // the whole device: the same lines for both blocks
};

// One control operation with the log lines and the result it must produce. The number names the
// test case and is checked for gaps and order by HasEveryRowButTheReceiveOnlyOne. The fake is
// passed to call so that a row can compare handles with its token.
struct control_row {
    int number;
    const char* name;
    row_kind kind;
    // Calls the operation; returns its result as text ("" for none).
    std::function<std::string(uhd_usrp_control&, const sxtest::fake_uhd_device&)> call;
    std::vector<std::string> lines;      // receive-side form
    std::vector<std::string> sink_extra; // logged by the sink after the lines
    std::string result;
};

// GoogleTest finds this by argument-dependent lookup when it prints a failing parameter, so it has
// to stay in the namespace of control_row.
void PrintTo(const control_row& r, std::ostream* os)
{
    *os << "row " << r.number << " " << r.name;
}

// Both parts are exact in binary, so the log shows precisely t=7+0.5.
const uhd::time_spec_t T(7, 0.5);

// Gives rows for void operations a value: in "return c.set_gain(20.5, 1), none()" the comma runs
// the setter first and then returns the empty text.
std::string none()
{
    return "";
}

const std::vector<control_row>& rows()
{
    using C = uhd_usrp_control;
    using F = const sxtest::fake_uhd_device;
    // Built on first use and kept for the whole run, so the reference handed out stays valid.
    // Where a row passes a channel or board index it is not zero, so a block that dropped the
    // argument and used 0 would be noticed. Expected results follow from the fake's answers: a
    // gain of 10 plus the three letters of "LNA" is 13. set_samp_rate has an extra line because
    // the sink reads its rate back after setting it.
    static const std::vector<control_row> table = {
        {1,
         "set_start_time",
         NOT_FORWARDED,
         [](C& c, F&) { return c.set_start_time(T), none(); },
         {},
         {},
         ""},
        {2,
         "get_usrp_info",
         SIDE,
         [](C& c, F&) { return show(c.get_usrp_info(3)); },
         {"get_usrp_rx_info(3)"},
         {},
         "mboard_id=fake,chan=3"},
        {3,
         "set_subdev_spec",
         SIDE,
         [](C& c, F&) { return c.set_subdev_spec("A:B", 1), none(); },
         {"set_rx_subdev_spec(\"A:B\", 1)"},
         {},
         ""},
        {4,
         "get_subdev_spec",
         SIDE,
         [](C& c, F&) { return c.get_subdev_spec(1); },
         {"get_rx_subdev_spec(1)"},
         {},
         "A:0 B:0"},
        {5,
         "set_samp_rate",
         SIDE,
         [](C& c, F&) { return c.set_samp_rate(2.5e6), none(); },
         {"set_rx_rate(2500000, all)"},
         {"get_tx_rate(0)"},
         ""},
        {6,
         "get_samp_rate",
         SIDE,
         [](C& c, F&) { return show(c.get_samp_rate()); },
         {"get_rx_rate(0)"},
         {},
         "1000000"},
        {7,
         "get_samp_rates",
         SIDE,
         [](C& c, F&) { return show(c.get_samp_rates()); },
         {"get_rx_rates(0)"},
         {},
         "100000..10000000/100000"},
        {8,
         "set_center_freq",
         SIDE,
         [](C& c, F&) { return show(c.set_center_freq(uhd::tune_request_t(433.92e6), 1)); },
         {"set_rx_freq(433920000, 1)"},
         {},
         "433920007"},
        {9,
         "get_center_freq",
         SIDE,
         [](C& c, F&) { return show(c.get_center_freq(2)); },
         {"get_rx_freq(2)"},
         {},
         "915000002"},
        {10,
         "get_freq_range",
         SIDE,
         [](C& c, F&) { return show(c.get_freq_range(1)); },
         {"get_rx_freq_range(1)"},
         {},
         "70000000..6000000000/0"},
        {11,
         "set_gain",
         SIDE,
         [](C& c, F&) { return c.set_gain(20.5, 1), none(); },
         {"set_rx_gain(20.5, \"\", 1)"},
         {},
         ""},
        {12,
         "set_gain(name)",
         SIDE,
         [](C& c, F&) { return c.set_gain(20.5, "LNA", 1), none(); },
         {"set_rx_gain(20.5, \"LNA\", 1)"},
         {},
         ""},
        {13,
         "get_gain",
         SIDE,
         [](C& c, F&) { return show(c.get_gain(1)); },
         {"get_rx_gain(\"\", 1)"},
         {},
         "10"},
        {14,
         "get_gain(name)",
         SIDE,
         [](C& c, F&) { return show(c.get_gain("LNA", 1)); },
         {"get_rx_gain(\"LNA\", 1)"},
         {},
         "13"},
        {15,
         "get_gain_names",
         SIDE,
         [](C& c, F&) { return show(c.get_gain_names(1)); },
         {"get_rx_gain_names(1)"},
         {},
         "PGA0,LNA"},
        {16,
         "get_gain_range",
         SIDE,
         [](C& c, F&) { return show(c.get_gain_range(1)); },
         {"get_rx_gain_range(\"\", 1)"},
         {},
         "0..70/0.5"},
        {17,
         "get_gain_range(name)",
         SIDE,
         [](C& c, F&) { return show(c.get_gain_range("LNA", 1)); },
         {"get_rx_gain_range(\"LNA\", 1)"},
         {},
         "0..73/0.5"},
        {18,
         "set_antenna",
         SIDE,
         [](C& c, F&) { return c.set_antenna("RX2", 1), none(); },
         {"set_rx_antenna(\"RX2\", 1)"},
         {},
         ""},
        {19,
         "get_antenna",
         SIDE,
         [](C& c, F&) { return c.get_antenna(1); },
         {"get_rx_antenna(1)"},
         {},
         "TX/RX"},
        {20,
         "get_antennas",
         SIDE,
         [](C& c, F&) { return show(c.get_antennas(1)); },
         {"get_rx_antennas(1)"},
         {},
         "TX/RX,RX2"},
        {21,
         "set_bandwidth",
         SIDE,
         [](C& c, F&) { return c.set_bandwidth(5e6, 1), none(); },
         {"set_rx_bandwidth(5000000, 1)"},
         {},
         ""},
        {23,
         "set_dc_offset",
         SIDE,
         [](C& c, F&) {
             // Different values and signs for the two parts make a swap of real and imaginary
             // visible in the log.
             return c.set_dc_offset({0.25, -0.5}, 1), none();
         },
         {"set_rx_dc_offset((0.25,-0.5), 1)"},
         {},
         ""},
        {24,
         "set_iq_balance",
         SIDE,
         [](C& c, F&) {
             // The two parts differ here as well, so the logged order (0.125,0.75) shows that they
             // were passed on unswapped.
             return c.set_iq_balance({0.125, 0.75}, 1), none();
         },
         {"set_rx_iq_balance((0.125,0.75), 1)"},
         {},
         ""},
        {25,
         "get_sensor",
         SIDE,
         [](C& c, F&) { return show(c.get_sensor("lo_locked", 1)); },
         {"get_rx_sensor(\"lo_locked\", 1)"},
         {},
         "lo_locked=true locked"},
        {26,
         "get_sensor_names",
         SIDE,
         [](C& c, F&) { return show(c.get_sensor_names(1)); },
         {"get_rx_sensor_names(1)"},
         {},
         "lo_locked"},
        {27,
         "get_mboard_sensor",
         DEVICE,
         [](C& c, F&) { return show(c.get_mboard_sensor("temp", 1)); },
         {"get_mboard_sensor(\"temp\", 1)"},
         {},
         "temp=42.500000 C"},
        {28,
         "get_mboard_sensor_names",
         DEVICE,
         [](C& c, F&) { return show(c.get_mboard_sensor_names(1)); },
         {"get_mboard_sensor_names(1)"},
         {},
         "ref_locked,temp"},
        {29,
         "set_clock_config",
         DEVICE,
         [](C& c, F&) { return c.set_clock_config(sx_uhd::clock_config_t::external(), 1), none(); },
         {"set_clock_source(\"external\", 1)", "set_time_source(\"external\", 1)"},
         {},
         ""},
        {30,
         "set_time_source",
         DEVICE,
         [](C& c, F&) { return c.set_time_source("gpsdo", 1), none(); },
         {"set_time_source(\"gpsdo\", 1)"},
         {},
         ""},
        {31,
         "get_time_source",
         DEVICE,
         [](C& c, F&) { return c.get_time_source(1); },
         {"get_time_source(1)"},
         {},
         "external"},
        {32,
         "get_time_sources",
         DEVICE,
         [](C& c, F&) { return show(c.get_time_sources(1)); },
         {"get_time_sources(1)"},
         {},
         "internal,external,gpsdo"},
        {33,
         "set_clock_source",
         DEVICE,
         [](C& c, F&) { return c.set_clock_source("gpsdo", 1), none(); },
         {"set_clock_source(\"gpsdo\", 1)"},
         {},
         ""},
        {34,
         "get_clock_source",
         DEVICE,
         [](C& c, F&) { return c.get_clock_source(1); },
         {"get_clock_source(1)"},
         {},
         "gpsdo"},
        {35,
         "get_clock_sources",
         DEVICE,
         [](C& c, F&) { return show(c.get_clock_sources(1)); },
         {"get_clock_sources(1)"},
         {},
         "internal,gpsdo"},
        {36,
         "get_clock_rate",
         DEVICE,
         [](C& c, F&) { return show(c.get_clock_rate(1)); },
         {"get_master_clock_rate(1)"},
         {},
         "32000000"},
        {37,
         "set_clock_rate",
         DEVICE,
         [](C& c, F&) { return c.set_clock_rate(16e6, 1), none(); },
         {"set_master_clock_rate(16000000, 1)"},
         {},
         ""},
        {38,
         "get_time_now",
         DEVICE,
         [](C& c, F&) { return show(c.get_time_now(1)); },
         {"get_time_now(1)"},
         {},
         "5+0.25"},
        {39,
         "get_time_last_pps",
         DEVICE,
         [](C& c, F&) { return show(c.get_time_last_pps(1)); },
         {"get_time_last_pps(1)"},
         {},
         "4+0"},
        {40,
         "set_time_now",
         DEVICE,
         [](C& c, F&) { return c.set_time_now(T, 1), none(); },
         {"set_time_now(t=7+0.5, 1)"},
         {},
         ""},
        {41,
         "set_time_next_pps",
         DEVICE,
         [](C& c, F&) { return c.set_time_next_pps(T), none(); },
         {"set_time_next_pps(t=7+0.5, all)"},
         {},
         ""},
        {42,
         "set_time_unknown_pps",
         DEVICE,
         [](C& c, F&) { return c.set_time_unknown_pps(T), none(); },
         {"set_time_unknown_pps(t=7+0.5)"},
         {},
         ""},
        {43,
         "set_command_time",
         DEVICE,
         [](C& c, F&) { return c.set_command_time(T, 1), none(); },
         {"set_command_time(t=7+0.5, 1)"},
         {},
         ""},
        {44,
         "clear_command_time",
         DEVICE,
         [](C& c, F&) { return c.clear_command_time(1), none(); },
         {"clear_command_time(1)"},
         {},
         ""},
        {45,
         "get_dboard_iface",
         SIDE,
         [](C& c, F& f) { return owner(c.get_dboard_iface(1), f.token); },
         {"get_rx_dboard_iface(1)"},
         {},
         "token"},
        {46,
         "get_device",
         NOT_FORWARDED,
         [](C& c, F& f) { return owner(c.get_device(), f.token); },
         {},
         {},
         "token"},
        {47,
         "set_user_register",
         DEVICE,
         [](C& c, F&) { return c.set_user_register(7, 0xdeadbeef, 1), none(); },
         {"set_user_register(7, 3735928559, 1)"},
         {},
         ""},
    };
    return table;
}

// The transmit-side form of a receive-side line.
std::string tx_form(const std::string& line)
{
    // Replaces the first match only, so set_rx_gain(20.5, "LNA", 1) becomes set_tx_gain(20.5,
    // "LNA", 1) and the arguments stay as they are. A line with no side in it comes back
    // unchanged.
    std::string s = line;
    for (const char* from : {"_rx_", "usrp_rx_"}) {
        size_t at = s.find(from);
        if (at != std::string::npos) {
            s.replace(at, std::string(from).size(),
                      std::string(from) == "_rx_" ? "_tx_" : "usrp_tx_");
            break;
        }
    }
    return s;
}

// Has no state of its own: each case makes its own fake and blocks, so no log carries over from
// row to row.
class ControlTable : public ::testing::TestWithParam<control_row> {};

// Runs the row's operation on a source and then on a sink that share one fake, and compares both
// the returned text and the complete log. Comparing whole logs also catches calls that were made
// in addition to the expected ones or in another order.
TEST_P(ControlTable, ForwardsUnchangedOnTheBlocksSide)
{
    const control_row& row = GetParam();
    // Declared before the blocks so that it is destroyed after them, and the fake library stays
    // installed for as long as they live.
    scoped_fake_uhd fake;
    uhd_usrp_source_sptr src = uhd_make_usrp_source(uhd::device_addr_t(""), fc32_args());
    uhd_usrp_sink_sptr sink = uhd_make_usrp_sink(uhd::device_addr_t(""), fc32_args());

    // Drops whatever making the two blocks logged, so that only the row's own calls are compared.
    fake.device->clear_log();
    EXPECT_EQ(row.result, row.call(*src, *fake.device)) << "source";
    EXPECT_EQ(row.lines, fake.device->log()) << "source";

    std::vector<std::string> want;
    // Device-wide lines are the same for both blocks. Only SIDE rows are turned into their
    // transmit form.
    for (const std::string& l : row.lines)
        want.push_back(row.kind == SIDE ? tx_form(l) : l);
    want.insert(want.end(), row.sink_extra.begin(), row.sink_extra.end());
    // Needed again because the source's lines are still in the shared log.
    fake.device->clear_log();
    EXPECT_EQ(row.result, row.call(*sink, *fake.device)) << "sink";
    EXPECT_EQ(want, fake.device->log()) << "sink";
}

// Cases are named by row number and not by position, since the numbering skips 22: set_iq_balance
// is row24 although it is the 23rd entry.
INSTANTIATE_TEST_SUITE_P(Rows, ControlTable, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<control_row>& info) {
                             return "row" + std::to_string(info.param.number);
                         });

// Comparing the full sequence 1 to 47 without 22 finds a missing row, a doubled one and one out of
// order. Number 22 is left to the test of the automatic DC offset below, which only the source
// has.
TEST(ControlTableShape, HasEveryRowButTheReceiveOnlyOne)
{
    std::vector<int> numbers;
    for (const control_row& r : rows())
        numbers.push_back(r.number);
    std::vector<int> want;
    for (int k = 1; k <= 47; k++)
        if (k != 22)
            want.push_back(k);
    EXPECT_EQ(want, numbers);
}

// The answer for types without a callable set_auto_dc_offset(bool, int). The specialization below
// takes over when that call compiles.
template <typename T, typename = void> struct has_auto_dc_offset : std::false_type {
};
// The cast to void makes the type match the default second argument whatever the method returns.
// If the call is ill-formed, substitution fails quietly and the primary template is used.
template <typename T>
struct has_auto_dc_offset<T, decltype(void(std::declval<T&>().set_auto_dc_offset(true, 0)))>
    : std::true_type {
};

// Presence and absence are checked at compile time, so adding the method to the sink would stop
// the build. The two calls vary both arguments, and the log shows the plain name set_rx_dc_offset
// for the boolean form.
TEST(ControlTableShape, AutomaticDcOffsetIsOnTheSourceOnly)
{
    static_assert(has_auto_dc_offset<uhd_usrp_source>::value, "source has it");
    static_assert(!has_auto_dc_offset<uhd_usrp_sink>::value, "sink has not");
    scoped_fake_uhd fake;
    auto src = uhd_make_usrp_source(uhd::device_addr_t(""), fc32_args());
    fake.device->clear_log();
    src->set_auto_dc_offset(true, 1);
    src->set_auto_dc_offset(false, 0);
    EXPECT_EQ((std::vector<std::string>{"set_rx_dc_offset(true, 1)", "set_rx_dc_offset(false, 0)"}),
              fake.device->log());
}

// Checks a refused clock configuration and an accepted one against a single log. The log is not
// cleared in between, so the final comparison also proves that the refused call set neither clock
// nor time source.
TEST(ControlTableShape, AClockConfigWithoutAClockSourceSetsNothing)
{
    scoped_fake_uhd fake;
    auto src = uhd_make_usrp_source(uhd::device_addr_t(""), fc32_args());
    fake.device->clear_log();
    sx_uhd::clock_config_t c;
    c.ref_source = sx_uhd::clock_config_t::REF_AUTO;
    EXPECT_THROW(src->set_clock_config(c, 0), std::invalid_argument);
    // Starts from a complete configuration and then replaces both sources, so the two mimo lines
    // can only come from the fields set here.
    c = sx_uhd::clock_config_t::internal();
    c.pps_source = sx_uhd::clock_config_t::PPS_MIMO;
    c.ref_source = sx_uhd::clock_config_t::REF_MIMO;
    src->set_clock_config(c, 2);
    EXPECT_EQ(
        (std::vector<std::string>{"set_clock_source(\"mimo\", 2)", "set_time_source(\"mimo\", 2)"}),
        fake.device->log());
}

// Factories.

struct factory_case {
    const char* name;
    std::function<sx_block_sptr()> make;
    const char* block_name;
    int inputs, outputs, item_size;
    const char* streamer_args; // the streamer the first start asks for
};

void PrintTo(const factory_case& c, std::ostream* os)
{
    *os << c.name;
}

// Brings sources and sinks to one pointer type by way of their common base sx_sync_block, so that
// the table can hold both.
sx_block_sptr as_block(const std::shared_ptr<sx_sync_block>& b)
{
    return b;
}

const std::vector<factory_case>& factory_cases()
{
    // Covers both ways of asking for a block: stream arguments, and the older pair of item type
    // and channel count. A count of 3 becomes the channel list [0 1 2], while a count of 0 gives
    // an empty list but still one stream.
    static const std::vector<factory_case> cases = {
        {"SourceFc32",
         [] { return as_block(uhd_make_usrp_source(uhd::device_addr_t("serial=1"), fc32_args())); },
         "sx uhd usrp source", 0, 1, 8, "get_rx_stream(fc32, sc16, \"\", [0])"},
        {"SourceSc16TwoChannels",
         [] {
             uhd::stream_args_t a("sc16", "sc8");
             // The order is deliberately not ascending: the streamer must be asked for [1 0], so
             // the list may not be sorted on the way.
             a.channels = {1, 0};
             return as_block(uhd_make_usrp_source(uhd::device_addr_t("serial=1"), a));
         },
         "sx uhd usrp source", 0, 2, 4, "get_rx_stream(sc16, sc8, \"\", [1 0])"},
        {"SourceNoChannelList",
         [] {
             // With only the host format given, the wire format stays empty, which leaves nothing
             // between the first two commas of the expected line.
             return as_block(
                 uhd_make_usrp_source(uhd::device_addr_t("serial=1"), uhd::stream_args_t("fc32")));
         },
         "sx uhd usrp source", 0, 1, 8, "get_rx_stream(fc32, , \"\", [])"},
        {"SourceOlderFloat",
         [] {
             return as_block(uhd_make_usrp_source(uhd::device_addr_t("serial=1"),
                                                  sx_uhd::io_type_t::COMPLEX_FLOAT32, 3));
         },
         "sx uhd usrp source", 0, 3, 8, "get_rx_stream(fc32, sc16, \"\", [0 1 2])"},
        {"SourceOlderShortsNoChannels",
         [] {
             return as_block(uhd_make_usrp_source(uhd::device_addr_t("serial=1"),
                                                  sx_uhd::io_type_t::COMPLEX_INT16, 0));
         },
         "sx uhd usrp source", 0, 1, 4, "get_rx_stream(sc16, sc16, \"\", [])"},
        {"SinkFc32",
         [] {
             return as_block(uhd_make_usrp_sink(uhd::device_addr_t("serial=1"), fc32_args({0, 1})));
         },
         "sx uhd usrp sink", 2, 0, 8, "get_tx_stream(fc32, sc16, \"\", [0 1])"},
        {"SinkOlderShorts",
         [] {
             return as_block(uhd_make_usrp_sink(uhd::device_addr_t("serial=1"),
                                                sx_uhd::io_type_t::COMPLEX_INT16, 1));
         },
         "sx uhd usrp sink", 1, 0, 4, "get_tx_stream(sc16, sc16, \"\", [0])"},
        {"SinkOlderFloatNoChannels",
         [] {
             return as_block(uhd_make_usrp_sink(uhd::device_addr_t("serial=1"),
                                                sx_uhd::io_type_t::COMPLEX_FLOAT32, 0));
         },
         "sx uhd usrp sink", 1, 0, 8, "get_tx_stream(fc32, sc16, \"\", [])"},
    };
    return cases;
}

class Factory : public ::testing::TestWithParam<factory_case> {};

// Checks a made block without running a graph: its name, the exact number and size of its streams,
// and the streamer it asks for when started.
TEST_P(Factory, NameSignaturesAndStreamerFollowTheArguments)
{
    const factory_case& c = GetParam();
    scoped_fake_uhd fake;
    sx_block_sptr b = c.make();
    // Comparing the whole list shows that the address arrived unchanged and that the device was
    // made exactly once.
    EXPECT_EQ(std::vector<std::string>{"serial=1"}, scoped_fake_uhd::made);
    EXPECT_EQ(c.block_name, b->name());
    const int in = c.inputs, out = c.outputs;
    EXPECT_EQ(in, b->input_signature()->min_stream_count());
    EXPECT_EQ(in, b->input_signature()->max_stream_count());
    EXPECT_EQ(out, b->output_signature()->min_stream_count());
    EXPECT_EQ(out, b->output_signature()->max_stream_count());
    // A side without streams has no item size worth asking for, so sources skip this check and
    // sinks skip the one below.
    if (in > 0) {
        EXPECT_EQ(c.item_size, b->input_signature()->sizeof_stream_item(0));
    }
    if (out > 0) {
        EXPECT_EQ(c.item_size, b->output_signature()->sizeof_stream_item(0));
    }
    fake.device->clear_log();
    // start is called directly, with no scheduler around it. The streamer request must be the
    // first device call it makes; later ones are not checked.
    b->start();
    // Stops the test here if nothing was logged, because front() on an empty vector is undefined.
    ASSERT_FALSE(fake.device->log().empty());
    EXPECT_EQ(c.streamer_args, fake.device->log().front());
}

// The table's names become test names as they are, so they must be unique and consist of letters
// and digits.
INSTANTIATE_TEST_SUITE_P(Cases, Factory, ::testing::ValuesIn(factory_cases()),
                         [](const ::testing::TestParamInfo<factory_case>& info) {
                             return std::string(info.param.name);
                         });

// Tries two named item types and one built from a bare size. The source and the sink must refuse
// each with the same text, and the empty lists at the end show that this happens before the device
// is made.
TEST(FactoryErrors, AnotherIoTypeIsRefusedBeforeAnyDeviceCall)
{
    scoped_fake_uhd fake;
    for (sx_uhd::io_type_t t :
         {sx_uhd::io_type_t(sx_uhd::io_type_t::COMPLEX_FLOAT64),
          sx_uhd::io_type_t(sx_uhd::io_type_t::COMPLEX_INT8), sx_uhd::io_type_t(size_t(6))}) {
        EXPECT_EQ("only complex float and shorts known to work",
                  sxtest::error_text<std::runtime_error>(
                      [&] { uhd_make_usrp_source(uhd::device_addr_t(""), t, 1); }));
        EXPECT_EQ("only complex float and shorts known to work",
                  sxtest::error_text<std::runtime_error>(
                      [&] { uhd_make_usrp_sink(uhd::device_addr_t(""), t, 1); }));
    }
    EXPECT_TRUE(scoped_fake_uhd::made.empty());
    EXPECT_TRUE(fake.device->log().empty());
}

// All four factories, with stream arguments and with the older item type, must give the same
// report and make no device. The check therefore has to come before the library's make function is
// called.
TEST(FactoryErrors, AnAbiMismatchThrowsTheReportBeforeAnythingIsMade)
{
    scoped_fake_uhd fake;
    // Changes what fake_abi reports for the rest of this test. The next scoped_fake_uhd sets it
    // back in its constructor.
    scoped_fake_uhd::abi = "3.4.0-3";
    // The build side comes from the macro and is not written out, so the expected text follows the
    // UHD version the tests are compiled with.
    const std::string want =
        std::string("\nSX-UHD detected ABI compatibility mismatch with UHD library.\n"
                    "SX-UHD was build against ABI: ") +
        UHD_VERSION_ABI_STRING +
        ",\n"
        "but UHD library reports ABI: 3.4.0-3\n"
        "Suggestion: install an ABI compatible version of UHD,\n"
        "or rebuild SX-UHD component against this ABI version.\n";
    EXPECT_EQ(want, sxtest::error_text<std::runtime_error>(
                        [] { uhd_make_usrp_source(uhd::device_addr_t(""), fc32_args()); }));
    EXPECT_EQ(want, sxtest::error_text<std::runtime_error>([] {
                  uhd_make_usrp_source(uhd::device_addr_t(""), sx_uhd::io_type_t::COMPLEX_INT16, 1);
              }));
    EXPECT_EQ(want, sxtest::error_text<std::runtime_error>(
                        [] { uhd_make_usrp_sink(uhd::device_addr_t(""), fc32_args()); }));
    EXPECT_EQ(want, sxtest::error_text<std::runtime_error>([] {
                  uhd_make_usrp_sink(uhd::device_addr_t(""), sx_uhd::io_type_t::COMPLEX_FLOAT32, 2);
              }));
    EXPECT_TRUE(scoped_fake_uhd::made.empty());
    EXPECT_TRUE(fake.device->log().empty());
}

// No scoped_fake_uhd here, so the factories reach the installed UHD. The exact exception type is
// expected, which means the blocks may not wrap or replace the library's error.
TEST(FactoryRealLibrary, NoDeviceLetsUhdsErrorThrough)
{
    // Discovery of B200 devices looks on USB only; there are none here.
    EXPECT_THROW(uhd_make_usrp_source(uhd::device_addr_t("type=b200"), fc32_args()),
                 uhd::key_error);
    EXPECT_THROW(uhd_make_usrp_sink(uhd::device_addr_t("type=b200"), fc32_args()), uhd::key_error);
    // The older form with an item type has to let the same error through. Its type is one of the
    // accepted ones, so the refusal of item types does not get in first.
    EXPECT_THROW(
        uhd_make_usrp_source(uhd::device_addr_t("type=b200"), sx_uhd::io_type_t::COMPLEX_INT16, 2),
        uhd::key_error);
}

// The library's no-device error is a std::runtime_error whose text names
// the address it looked for.
TEST(FactoryRealLibrary, NoDeviceTextNamesTheAddress)
{
    // This is UHD's own wording, with the exception's category in front and the address printed
    // one key to a line. A UHD release that words it differently would need this text changed.
    const std::string want = "LookupError: KeyError: No devices found for ----->\n"
                             "Device Address:\n    type: b200\n";
    EXPECT_EQ(want, sxtest::error_text<std::runtime_error>([] {
                  uhd_make_usrp_source(uhd::device_addr_t("type=b200"), fc32_args());
              }));
    // A channel count of 2 must not alter the text, which depends on the address alone.
    EXPECT_EQ(want, sxtest::error_text<std::runtime_error>([] {
                  uhd_make_usrp_source(uhd::device_addr_t("type=b200"),
                                       sx_uhd::io_type_t::COMPLEX_INT16, 2);
              }));
    EXPECT_EQ(want, sxtest::error_text<std::runtime_error>(
                        [] { uhd_make_usrp_sink(uhd::device_addr_t("type=b200"), fc32_args()); }));
    // The sink's older form completes the set: the same text is expected from all four factories.
    EXPECT_EQ(want, sxtest::error_text<std::runtime_error>([] {
                  uhd_make_usrp_sink(uhd::device_addr_t("type=b200"),
                                     sx_uhd::io_type_t::COMPLEX_FLOAT32, 1);
              }));
}

} // namespace
