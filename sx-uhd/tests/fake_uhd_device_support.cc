/*
 * Stands in for a UHD device in tests: control calls are written to a log as text and answered
 * with fixed values, while receive and transmit calls play scripted steps. A scoped_fake_uhd
 * installs a library table whose make function hands out one shared fake, so a source and a sink
 * made in its lifetime write to the same log. The streamers hold no samples and pass recv and send
 * on to play_recv and play_send of the device. Log, scripts and sample counters share one mutex,
 * which note takes itself, so note must be called with that mutex free.
 */
#include "fake_uhd_device.h"

#include <uhd/convert.hpp>
#include <uhd/exception.hpp>
#include <uhd/version.hpp>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <iomanip>
#include <sstream>
#include <thread>

namespace sxtest {

namespace {

using sigmill::detail::uhd_side;

// The index that stands for all channels or all boards. Printed as a word, it gives
// set_rx_rate(2500000, all) and not a 20-digit number.
const size_t ALL = size_t(-1);

// Arguments as the log shows them.
void put(std::ostream& os, size_t v)
{
    if (v == ALL)
        os << "all";
    else
        os << v;
}
// Kept apart from the size_t form so that register data is printed as a number even at its highest
// value. This needs size_t and unsigned to be different types, as on 64-bit platforms.
void put(std::ostream& os, unsigned v)
{
    os << v;
}
// A string literal given to line would land here and be logged as true, because a pointer converts
// to bool before it converts to std::string. Text arguments must be std::string objects.
void put(std::ostream& os, bool v)
{
    os << (v ? "true" : "false");
}
// Twelve digits keep frequencies whole: 433920000 would come out as 4.3392e+08 at the stream's
// default of six.
void put(std::ostream& os, double v)
{
    os << std::setprecision(12) << v;
}
void put(std::ostream& os, const std::string& v)
{
    os << '"' << v << '"';
}
void put(std::ostream& os, const uhd::time_spec_t& t)
{
    os << "t=" << t.get_full_secs() << "+" << std::setprecision(12) << t.get_frac_secs();
}
void put(std::ostream& os, const std::complex<double>& v)
{
    os << "(" << v.real() << "," << v.imag() << ")";
}

// Ends the recursion below. New put overloads belong above this point: for built-in and UHD types,
// put_all finds only those declared before it.
void put_all(std::ostream&) {}
template <typename T, typename... R>
void put_all(std::ostream& os, const T& first, const R&... rest)
{
    put(os, first);
    if (sizeof...(rest) > 0)
        os << ", ";
    put_all(os, rest...);
}

// Builds one log line from a name and its arguments, so line("set_rx_gain", 20.5,
// std::string("LNA"), size_t(1)) gives set_rx_gain(20.5, "LNA", 1). Tests compare these lines
// literally, so a change of format here changes what they must expect.
template <typename... A> std::string line(const std::string& name, const A&... args)
{
    std::ostringstream os;
    os << name << "(";
    put_all(os, args...);
    os << ")";
    return os.str();
}

// The device's operation name of a side: "set_rx_rate", "get_tx_freq", ...
std::string sided(const char* verb, uhd_side s, const char* what)
{
    return std::string(verb) + (s == uhd_side::rx ? "_rx_" : "_tx_") + what;
}

class fake_rx_streamer : public uhd::rx_streamer {
  public:
    fake_rx_streamer(fake_uhd_device* dev, size_t nchan, size_t item_size)
        : d_dev(dev), d_nchan(nchan), d_item_size(item_size)
    {
    }
    size_t get_num_channels() const override { return d_nchan; }
    // A fixed answer that play_recv does not enforce: a single recv may return more samples than
    // this.
    size_t get_max_num_samps() const override { return 2000; }
    size_t recv(const buffs_type& buffs, const size_t nsamps, uhd::rx_metadata_t& md,
                const double timeout, const bool one_packet) override
    {
        return d_dev->play_recv(buffs, d_nchan, d_item_size, nsamps, md, timeout, one_packet);
    }
    // Stream commands count only when issued on the device itself. One issued here leaves no log
    // line and does not change d_streaming.
    void issue_stream_cmd(const uhd::stream_cmd_t&) override {}

  private:
    fake_uhd_device* d_dev; // outlives its streamers
    size_t d_nchan, d_item_size;
};

class fake_tx_streamer : public uhd::tx_streamer {
  public:
    fake_tx_streamer(fake_uhd_device* dev, size_t nchan, size_t item_size)
        : d_dev(dev), d_nchan(nchan), d_item_size(item_size)
    {
    }
    size_t get_num_channels() const override { return d_nchan; }
    size_t get_max_num_samps() const override { return 2000; }
    size_t send(const buffs_type& buffs, const size_t nsamps, const uhd::tx_metadata_t& md,
                const double timeout) override
    {
        return d_dev->play_send(buffs, d_nchan, d_item_size, nsamps, md, timeout);
    }
    bool recv_async_msg(uhd::async_metadata_t&, double) override { return false; }

  private:
    fake_uhd_device* d_dev; // outlives its streamers
    size_t d_nchan, d_item_size;
};

// An empty channel list still means one stream, so play_recv and play_send have at least one
// buffer to work on.
size_t channels_of(const uhd::stream_args_t& args)
{
    return args.channels.empty() ? 1 : args.channels.size();
}

std::string describe(const uhd::stream_args_t& args)
{
    std::ostringstream os;
    os << args.cpu_format << ", " << args.otw_format << ", \"" << args.args.to_string() << "\", [";
    for (size_t i = 0; i < args.channels.size(); i++)
        os << (i ? " " : "") << args.channels[i];
    os << "]";
    return os.str();
}

} // namespace

fake_uhd_device::fake_uhd_device() = default;
fake_uhd_device::~fake_uhd_device() = default;

// Takes d_mutex, which is not recursive: a caller that already holds it would deadlock. This is
// why the methods below log first and lock afterwards.
void fake_uhd_device::note(const std::string& l)
{
    std::lock_guard<std::mutex> lock(d_mutex);
    d_log.push_back(l);
}

// Returns a copy made under the lock, so a test can look at it while streaming threads go on
// logging.
std::vector<std::string> fake_uhd_device::log() const
{
    std::lock_guard<std::mutex> lock(d_mutex);
    return d_log;
}

void fake_uhd_device::clear_log()
{
    std::lock_guard<std::mutex> lock(d_mutex);
    d_log.clear();
}

// Appends to the steps still waiting, so several calls play one after the other. play_recv takes
// them from the front.
void fake_uhd_device::script_rx(const std::vector<rx_step>& steps)
{
    std::lock_guard<std::mutex> lock(d_mutex);
    d_rx.insert(d_rx.end(), steps.begin(), steps.end());
}

// Each count caps one later send, in order. A count of 0 makes that send accept nothing, and once
// the list is used up sends are accepted whole.
void fake_uhd_device::script_tx(const std::vector<size_t>& counts)
{
    std::lock_guard<std::mutex> lock(d_mutex);
    d_tx.insert(d_tx.end(), counts.begin(), counts.end());
}

std::vector<tx_send> fake_uhd_device::sends() const
{
    std::lock_guard<std::mutex> lock(d_mutex);
    return d_sends;
}

int fake_uhd_device::rx_streamers_made() const
{
    std::lock_guard<std::mutex> lock(d_mutex);
    return d_rx_made;
}

void fake_uhd_device::set_time(const uhd::time_spec_t& t)
{
    std::lock_guard<std::mutex> lock(d_mutex);
    d_time = t;
}

bool fake_uhd_device::recv_async_msg(uhd::async_metadata_t&, double timeout)
{
    note(line("recv_async_msg", timeout));
    return false;
}

// The handle shares ownership of token but points to null. Tests can tell by its owner where it
// came from, but it must not be dereferenced.
uhd::usrp::multi_usrp::sptr fake_uhd_device::multi_usrp()
{
    return uhd::usrp::multi_usrp::sptr(token, nullptr);
}

// The request is logged before the check, so a refused one shows in the log too, while d_rx_made
// counts only streamers really made.
uhd::rx_streamer::sptr fake_uhd_device::get_rx_stream(const uhd::stream_args_t& args)
{
    note("get_rx_stream(" + describe(args) + ")");
    std::lock_guard<std::mutex> lock(d_mutex);
    // As the library: one receive streamer of a device at a time.
    if (!d_rx_stream.expired())
        throw uhd::runtime_error("fake: a receive streamer exists already");
    auto s = std::make_shared<fake_rx_streamer>(this, channels_of(args),
                                                uhd::convert::get_bytes_per_item(args.cpu_format));
    // d_rx_stream only watches the streamer and the caller owns it. As soon as the caller lets go,
    // expired() is true and another may be made.
    d_rx_stream = s;
    d_rx_made++;
    return s;
}

uhd::tx_streamer::sptr fake_uhd_device::get_tx_stream(const uhd::stream_args_t& args)
{
    note("get_tx_stream(" + describe(args) + ")");
    std::lock_guard<std::mutex> lock(d_mutex);
    if (!d_tx_stream.expired())
        throw uhd::runtime_error("fake: a transmit streamer exists already");
    auto s = std::make_shared<fake_tx_streamer>(this, channels_of(args),
                                                uhd::convert::get_bytes_per_item(args.cpu_format));
    d_tx_stream = s;
    return s;
}

void fake_uhd_device::issue_stream_cmd(const uhd::stream_cmd_t& cmd, size_t chan)
{
    // Only a continuous start counts as streaming; any other mode, a finite request included,
    // clears the flag, and free-running receives then time out.
    d_streaming = cmd.stream_mode == uhd::stream_cmd_t::STREAM_MODE_START_CONTINUOUS;
    std::ostringstream os;
    // UHD's mode values are characters, so the cast prints a letter: a continuous start reads
    // issue_stream_cmd(a, now=true, ...) and a stop uses o.
    os << "issue_stream_cmd(" << char(cmd.stream_mode);
    if (cmd.stream_mode == uhd::stream_cmd_t::STREAM_MODE_NUM_SAMPS_AND_DONE)
        os << " " << cmd.num_samps;
    os << ", now=" << (cmd.stream_now ? "true" : "false");
    // A stop is logged without its time, so tests of a stop do not depend on what time_spec holds.
    if (cmd.stream_mode != uhd::stream_cmd_t::STREAM_MODE_STOP_CONTINUOUS) {
        os << ", ";
        put(os, cmd.time_spec);
    }
    os << ", ";
    put(os, chan);
    os << ")";
    note(os.str());
}

// Answers one recv from the front step of the script, or without the script when free_run is set.
// A step larger than nsamps is spread over several calls, with d_rx_done counting what has been
// delivered of it. one_packet is logged but has no effect on the result.
size_t fake_uhd_device::play_recv(const uhd::rx_streamer::buffs_type& buffs, size_t nchan,
                                  size_t item_size, size_t nsamps, uhd::rx_metadata_t& md,
                                  double timeout, bool one_packet)
{
    // Free running leaves the log, the script and the buffers untouched and takes no lock. Only
    // the error code of md is written, so the samples are whatever the buffers held.
    if (free_run.load(std::memory_order_relaxed)) {
        // Everything asked for while streaming; once stopped, nothing.
        if (!d_streaming.load(std::memory_order_relaxed)) {
            md.error_code = uhd::rx_metadata_t::ERROR_CODE_TIMEOUT;
            return 0;
        }
        md.error_code = uhd::rx_metadata_t::ERROR_CODE_NONE;
        return nsamps;
    }
    if (!quiet_streaming)
        note(line("recv", nsamps, timeout, one_packet));
    std::unique_lock<std::mutex> lock(d_mutex);
    // Clears what an earlier call left in the caller's metadata, so flags from a previous step do
    // not carry over.
    md = uhd::rx_metadata_t();
    if (d_rx.empty()) {
        // Nothing comes: a waiting receive waits a little, as the device would.
        lock.unlock();
        // One millisecond, however long the timeout, keeps a polling caller from spinning. The
        // lock is released first so that other threads can log or add steps meanwhile.
        if (timeout > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        md.error_code = uhd::rx_metadata_t::ERROR_CODE_TIMEOUT;
        return 0;
    }
    rx_step& step = d_rx.front();
    md.error_code = step.code;
    md.has_time_spec = true;
    // The time moves on with the part already delivered: at a rate of 1e6, a step at time 5 read
    // 60 samples at a time gives 5 and then 5.00006. A repeat starts again at step.time.
    md.time_spec = step.time + uhd::time_spec_t(0, static_cast<long>(d_rx_done), d_rate[0]);
    // A step of 100 read with nsamps 60 gives 60, then 40. A step with count 0 gives no samples
    // and just reports its code.
    const size_t n = std::min(nsamps, step.count - d_rx_done);
    for (size_t c = 0; c < nchan; c++) {
        for (size_t i = 0; i < n; i++) {
            // The value depends on the running index over all steps and on the channel, so a lost,
            // doubled or swapped sample shows up in a comparison.
            const sx_complex v = fake_rx_sample(d_rx_sample + i, c);
            char* at = static_cast<char*>(buffs[c]) + i * item_size;
            if (item_size == sizeof(sx_complex)) {
                std::memcpy(at, &v, sizeof(v));
            } else {
                const int16_t sc[2] = {static_cast<int16_t>(v.real()),
                                       static_cast<int16_t>(v.imag())};
                std::memcpy(at, sc, sizeof(sc));
            }
        }
    }
    d_rx_sample += n;
    d_rx_done += n;
    // A finished step is played again until its repeat count reaches zero, then dropped. After
    // pop_front the reference step is dead, so nothing may use it below.
    if (d_rx_done == step.count) {
        d_rx_done = 0;
        if (--step.repeat == 0)
            d_rx.pop_front();
    }
    return n;
}

// Accepts one send, capped by the next scripted count if there is one, and records it in d_sends
// with its metadata. In free run nothing is recorded or logged.
size_t fake_uhd_device::play_send(const uhd::tx_streamer::buffs_type& buffs, size_t nchan,
                                  size_t item_size, size_t nsamps, const uhd::tx_metadata_t& md,
                                  double timeout)
{
    if (free_run.load(std::memory_order_relaxed))
        return nsamps;
    tx_send s;
    s.nsamps = nsamps;
    s.metadata = md;
    s.timeout = timeout;
    s.null_buffers = true;
    for (size_t c = 0; c < nchan; c++)
        s.null_buffers = s.null_buffers && buffs[c] == nullptr;
    {
        std::lock_guard<std::mutex> lock(d_mutex);
        s.sent = nsamps;
        if (!d_tx.empty()) {
            s.sent = std::min(nsamps, d_tx.front());
            d_tx.pop_front();
        }
    }
    // Only channel 0 is kept, and only for complex float items. A send that transfers nothing,
    // such as a burst end with null buffers, never reads buffs.
    if (item_size == sizeof(sx_complex) && s.sent > 0) {
        const sx_complex* p = static_cast<const sx_complex*>(buffs[0]);
        s.samples.assign(p, p + s.sent);
    }
    // quiet_streaming drops only the log line; the send is still recorded. The line shows the
    // count asked for, not the count accepted.
    if (!quiet_streaming) {
        std::ostringstream os;
        os << "send(" << nsamps << (s.null_buffers ? " null" : "")
           << ", sob=" << (md.start_of_burst ? "true" : "false")
           << ", eob=" << (md.end_of_burst ? "true" : "false");
        if (md.has_time_spec) {
            os << ", ";
            put(os, md.time_spec);
        }
        os << ", " << timeout << ")";
        note(os.str());
    }
    std::lock_guard<std::mutex> lock(d_mutex);
    d_sends.push_back(s);
    return s.sent;
}

uhd::dict<std::string, std::string> fake_uhd_device::get_usrp_info(uhd_side s, size_t chan)
{
    note(line("get_usrp_" + std::string(s == uhd_side::rx ? "rx" : "tx") + "_info", chan));
    uhd::dict<std::string, std::string> d;
    d["mboard_id"] = "fake";
    d["chan"] = std::to_string(chan);
    return d;
}

void fake_uhd_device::set_subdev_spec(uhd_side s, const uhd::usrp::subdev_spec_t& spec,
                                      size_t mboard)
{
    note(line(sided("set", s, "subdev_spec"), spec.to_string(), mboard));
}

uhd::usrp::subdev_spec_t fake_uhd_device::get_subdev_spec(uhd_side s, size_t mboard)
{
    note(line(sided("get", s, "subdev_spec"), mboard));
    return uhd::usrp::subdev_spec_t("A:0 B:0");
}

// One of the few setters whose value is kept. There is one rate per side, whatever the channel,
// and the receive rate also drives the timestamps in play_recv.
void fake_uhd_device::set_rate(uhd_side s, double rate, size_t chan)
{
    note(line(sided("set", s, "rate"), rate, chan));
    std::lock_guard<std::mutex> lock(d_mutex);
    d_rate[s == uhd_side::rx ? 0 : 1] = rate;
}

double fake_uhd_device::get_rate(uhd_side s, size_t chan)
{
    note(line(sided("get", s, "rate"), chan));
    std::lock_guard<std::mutex> lock(d_mutex);
    return d_rate[s == uhd_side::rx ? 0 : 1];
}

uhd::meta_range_t fake_uhd_device::get_rates(uhd_side s, size_t chan)
{
    note(line(sided("get", s, "rates"), chan));
    return uhd::meta_range_t(1e5, 1e7, 1e5);
}

uhd::tune_result_t fake_uhd_device::set_freq(uhd_side s, const uhd::tune_request_t& request,
                                             size_t chan)
{
    note(line(sided("set", s, "freq"), request.target_freq, chan));
    uhd::tune_result_t r;
    r.target_rf_freq = request.target_freq;
    // The offset of 7 makes the device's answer differ from the request, so a block that merely
    // returned the requested frequency would be caught.
    r.actual_rf_freq = request.target_freq + 7;
    return r;
}

double fake_uhd_device::get_freq(uhd_side s, size_t chan)
{
    note(line(sided("get", s, "freq"), chan));
    // The channel is part of the answer, so channel 2 gives 915000002 and a wrong index shows in
    // the result.
    return 915e6 + static_cast<double>(chan);
}

uhd::freq_range_t fake_uhd_device::get_freq_range(uhd_side s, size_t chan)
{
    note(line(sided("get", s, "freq_range"), chan));
    return uhd::freq_range_t(70e6, 6e9);
}

void fake_uhd_device::set_gain(uhd_side s, double gain, const std::string& name, size_t chan)
{
    note(line(sided("set", s, "gain"), gain, name, chan));
}

double fake_uhd_device::get_gain(uhd_side s, const std::string& name, size_t chan)
{
    note(line(sided("get", s, "gain"), name, chan));
    // The length of the name is added, so "" gives 10 and "LNA" gives 13.
    return 10.0 + static_cast<double>(name.size());
}

std::vector<std::string> fake_uhd_device::get_gain_names(uhd_side s, size_t chan)
{
    note(line(sided("get", s, "gain_names"), chan));
    return {"PGA0", "LNA"};
}

uhd::gain_range_t fake_uhd_device::get_gain_range(uhd_side s, const std::string& name, size_t chan)
{
    note(line(sided("get", s, "gain_range"), name, chan));
    return uhd::gain_range_t(0.0, 70.0 + static_cast<double>(name.size()), 0.5);
}

void fake_uhd_device::set_antenna(uhd_side s, const std::string& ant, size_t chan)
{
    note(line(sided("set", s, "antenna"), ant, chan));
}

std::string fake_uhd_device::get_antenna(uhd_side s, size_t chan)
{
    note(line(sided("get", s, "antenna"), chan));
    return "TX/RX";
}

std::vector<std::string> fake_uhd_device::get_antennas(uhd_side s, size_t chan)
{
    note(line(sided("get", s, "antennas"), chan));
    return {"TX/RX", "RX2"};
}

void fake_uhd_device::set_bandwidth(uhd_side s, double bandwidth, size_t chan)
{
    note(line(sided("set", s, "bandwidth"), bandwidth, chan));
}

void fake_uhd_device::set_rx_auto_dc_offset(bool enable, size_t chan)
{
    note(line("set_rx_dc_offset", enable, chan));
}

void fake_uhd_device::set_dc_offset(uhd_side s, const std::complex<double>& offset, size_t chan)
{
    note(line(sided("set", s, "dc_offset"), offset, chan));
}

void fake_uhd_device::set_iq_balance(uhd_side s, const std::complex<double>& correction,
                                     size_t chan)
{
    note(line(sided("set", s, "iq_balance"), correction, chan));
}

uhd::sensor_value_t fake_uhd_device::get_sensor(uhd_side s, const std::string& name, size_t chan)
{
    note(line(sided("get", s, "sensor"), name, chan));
    return uhd::sensor_value_t(name, true, "locked", "unlocked");
}

std::vector<std::string> fake_uhd_device::get_sensor_names(uhd_side s, size_t chan)
{
    note(line(sided("get", s, "sensor_names"), chan));
    return {"lo_locked"};
}

uhd::usrp::dboard_iface::sptr fake_uhd_device::get_dboard_iface(uhd_side s, size_t chan)
{
    note(line(sided("get", s, "dboard_iface"), chan));
    return uhd::usrp::dboard_iface::sptr(token, nullptr);
}

uhd::sensor_value_t fake_uhd_device::get_mboard_sensor(const std::string& name, size_t mboard)
{
    note(line("get_mboard_sensor", name, mboard));
    return uhd::sensor_value_t(name, 42.5, "C");
}

std::vector<std::string> fake_uhd_device::get_mboard_sensor_names(size_t mboard)
{
    note(line("get_mboard_sensor_names", mboard));
    return {"ref_locked", "temp"};
}

void fake_uhd_device::set_time_source(const std::string& source, size_t mboard)
{
    note(line("set_time_source", source, mboard));
}

std::string fake_uhd_device::get_time_source(size_t mboard)
{
    note(line("get_time_source", mboard));
    return "external";
}

std::vector<std::string> fake_uhd_device::get_time_sources(size_t mboard)
{
    note(line("get_time_sources", mboard));
    return {"internal", "external", "gpsdo"};
}

void fake_uhd_device::set_clock_source(const std::string& source, size_t mboard)
{
    note(line("set_clock_source", source, mboard));
}

std::string fake_uhd_device::get_clock_source(size_t mboard)
{
    note(line("get_clock_source", mboard));
    return "gpsdo";
}

std::vector<std::string> fake_uhd_device::get_clock_sources(size_t mboard)
{
    note(line("get_clock_sources", mboard));
    return {"internal", "gpsdo"};
}

double fake_uhd_device::get_master_clock_rate(size_t mboard)
{
    note(line("get_master_clock_rate", mboard));
    return 32e6;
}

void fake_uhd_device::set_master_clock_rate(double rate, size_t mboard)
{
    note(line("set_master_clock_rate", rate, mboard));
}

uhd::time_spec_t fake_uhd_device::get_time_now(size_t mboard)
{
    note(line("get_time_now", mboard));
    std::lock_guard<std::mutex> lock(d_mutex);
    return d_time;
}

uhd::time_spec_t fake_uhd_device::get_time_last_pps(size_t mboard)
{
    note(line("get_time_last_pps", mboard));
    return uhd::time_spec_t(4, 0.0);
}

// Only logged: get_time_now goes on returning the time given through set_time.
void fake_uhd_device::set_time_now(const uhd::time_spec_t& time, size_t mboard)
{
    note(line("set_time_now", time, mboard));
}

void fake_uhd_device::set_time_next_pps(const uhd::time_spec_t& time, size_t mboard)
{
    note(line("set_time_next_pps", time, mboard));
}

void fake_uhd_device::set_time_unknown_pps(const uhd::time_spec_t& time)
{
    note(line("set_time_unknown_pps", time));
}

void fake_uhd_device::set_command_time(const uhd::time_spec_t& time, size_t mboard)
{
    note(line("set_command_time", time, mboard));
}

void fake_uhd_device::clear_command_time(size_t mboard)
{
    note(line("clear_command_time", mboard));
}

void fake_uhd_device::set_user_register(uint8_t addr, uint32_t data, size_t mboard)
{
    // The cast of addr is needed because uint8_t converts equally well to several put overloads,
    // and the call would be ambiguous.
    note(line("set_user_register", unsigned(addr), unsigned(data), mboard));
}

std::string scoped_fake_uhd::abi = UHD_VERSION_ABI_STRING;
std::vector<std::string> scoped_fake_uhd::made;

namespace {

// The device that fake_make hands out. It is set only while a scoped_fake_uhd lives, and there is
// one slot, so two of them must not overlap.
std::shared_ptr<fake_uhd_device> current_fake;

std::string fake_abi()
{
    return scoped_fake_uhd::abi;
}

// Notes the address even though it does not affect the choice of device, so tests can check both
// the address and the number of makes.
sigmill::detail::uhd_device_adapter_sptr fake_make(const uhd::device_addr_t& addr)
{
    scoped_fake_uhd::made.push_back(addr.to_string());
    return current_fake;
}

const sigmill::detail::uhd_library fake_library = {fake_abi, fake_make};

} // namespace

scoped_fake_uhd::scoped_fake_uhd() : device(std::make_shared<fake_uhd_device>())
{
    // Undoes an abi that an earlier test changed. The device is in place before the table is
    // installed, so a make through it finds one.
    abi = UHD_VERSION_ABI_STRING;
    made.clear();
    current_fake = device;
    sigmill::detail::set_uhd_library(&fake_library);
}

scoped_fake_uhd::~scoped_fake_uhd()
{
    // The table is withdrawn before current_fake is emptied, so no make can reach fake_make and
    // get a null device.
    sigmill::detail::set_uhd_library(nullptr);
    current_fake.reset();
    made.clear();
}

} // namespace sxtest
