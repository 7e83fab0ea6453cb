#pragma once
// A scripted stand-in for a UHD device: it records every call as a line of
// text and plays scripted receive results, send counts and device times.

#include <uhd_device_adapter.h>

#include <sx_types.h>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace sxtest {

// One step of the scripted receive stream: count samples (over as many
// receives as they take) with the given error code, the first at time, the
// others following at the receive rate; played repeat times.
struct rx_step {
    size_t count;
    uhd::rx_metadata_t::error_code_t code;
    uhd::time_spec_t time;
    size_t repeat = 1;
};

// What one send was given.
struct tx_send {
    size_t nsamps;
    size_t sent;
    bool null_buffers;
    uhd::tx_metadata_t metadata;
    double timeout;
    std::vector<sx_complex> samples; // channel 0's samples sent (host format fc32)
};

// Sample k of the receive stream on channel c (host format fc32).
inline sx_complex fake_rx_sample(size_t k, size_t c)
{
    return sx_complex(static_cast<float>(k), static_cast<float>(c));
}

// The device. Results of the control calls are fixed or follow from the
// arguments (see the source); rates are stored per side by set_rate. With
// free_run set, sends take everything at once and receives deliver all they
// are asked for while the device streams continuously, without a log.
class fake_uhd_device : public sigmill::detail::uhd_device_adapter {
  public:
    fake_uhd_device();
    ~fake_uhd_device() override;

    // Every call so far, in order; streaming calls too unless quiet.
    std::vector<std::string> log() const;
    void clear_log();
    std::atomic<bool> quiet_streaming{false};
    std::atomic<bool> free_run{false};

    // Appends to the receive script; with the script played out every
    // receive times out.
    void script_rx(const std::vector<rx_step>& steps);
    // Appends to the send counts: each send sends at most the next count;
    // with none left it sends all it is given.
    void script_tx(const std::vector<size_t>& counts);
    std::vector<tx_send> sends() const;
    // Receive streamers asked for so far.
    int rx_streamers_made() const;

    void set_time(const uhd::time_spec_t& t);

    // The owner of the device and daughterboard handles the fake returns.
    const std::shared_ptr<int> token = std::make_shared<int>(0);

    // uhd_device_adapter
    bool recv_async_msg(uhd::async_metadata_t& md, double timeout) override;
    uhd::usrp::multi_usrp::sptr multi_usrp() override;
    uhd::rx_streamer::sptr get_rx_stream(const uhd::stream_args_t& args) override;
    uhd::tx_streamer::sptr get_tx_stream(const uhd::stream_args_t& args) override;
    void issue_stream_cmd(const uhd::stream_cmd_t& cmd, size_t chan) override;

    uhd::dict<std::string, std::string> get_usrp_info(sigmill::detail::uhd_side s,
                                                      size_t chan) override;
    void set_subdev_spec(sigmill::detail::uhd_side s, const uhd::usrp::subdev_spec_t& spec,
                         size_t mboard) override;
    uhd::usrp::subdev_spec_t get_subdev_spec(sigmill::detail::uhd_side s, size_t mboard) override;
    void set_rate(sigmill::detail::uhd_side s, double rate, size_t chan) override;
    double get_rate(sigmill::detail::uhd_side s, size_t chan) override;
    uhd::meta_range_t get_rates(sigmill::detail::uhd_side s, size_t chan) override;
    uhd::tune_result_t set_freq(sigmill::detail::uhd_side s, const uhd::tune_request_t& request,
                                size_t chan) override;
    double get_freq(sigmill::detail::uhd_side s, size_t chan) override;
    uhd::freq_range_t get_freq_range(sigmill::detail::uhd_side s, size_t chan) override;
    void set_gain(sigmill::detail::uhd_side s, double gain, const std::string& name,
                  size_t chan) override;
    double get_gain(sigmill::detail::uhd_side s, const std::string& name, size_t chan) override;
    std::vector<std::string> get_gain_names(sigmill::detail::uhd_side s, size_t chan) override;
    uhd::gain_range_t get_gain_range(sigmill::detail::uhd_side s, const std::string& name,
                                     size_t chan) override;
    void set_antenna(sigmill::detail::uhd_side s, const std::string& ant, size_t chan) override;
    std::string get_antenna(sigmill::detail::uhd_side s, size_t chan) override;
    std::vector<std::string> get_antennas(sigmill::detail::uhd_side s, size_t chan) override;
    void set_bandwidth(sigmill::detail::uhd_side s, double bandwidth, size_t chan) override;
    void set_rx_auto_dc_offset(bool enable, size_t chan) override;
    void set_dc_offset(sigmill::detail::uhd_side s, const std::complex<double>& offset,
                       size_t chan) override;
    void set_iq_balance(sigmill::detail::uhd_side s, const std::complex<double>& correction,
                        size_t chan) override;
    uhd::sensor_value_t get_sensor(sigmill::detail::uhd_side s, const std::string& name,
                                   size_t chan) override;
    std::vector<std::string> get_sensor_names(sigmill::detail::uhd_side s, size_t chan) override;
    uhd::usrp::dboard_iface::sptr get_dboard_iface(sigmill::detail::uhd_side s,
                                                   size_t chan) override;

    uhd::sensor_value_t get_mboard_sensor(const std::string& name, size_t mboard) override;
    std::vector<std::string> get_mboard_sensor_names(size_t mboard) override;
    void set_time_source(const std::string& source, size_t mboard) override;
    std::string get_time_source(size_t mboard) override;
    std::vector<std::string> get_time_sources(size_t mboard) override;
    void set_clock_source(const std::string& source, size_t mboard) override;
    std::string get_clock_source(size_t mboard) override;
    std::vector<std::string> get_clock_sources(size_t mboard) override;
    double get_master_clock_rate(size_t mboard) override;
    void set_master_clock_rate(double rate, size_t mboard) override;
    uhd::time_spec_t get_time_now(size_t mboard) override;
    uhd::time_spec_t get_time_last_pps(size_t mboard) override;
    void set_time_now(const uhd::time_spec_t& time, size_t mboard) override;
    void set_time_next_pps(const uhd::time_spec_t& time, size_t mboard) override;
    void set_time_unknown_pps(const uhd::time_spec_t& time) override;
    void set_command_time(const uhd::time_spec_t& time, size_t mboard) override;
    void clear_command_time(size_t mboard) override;
    void set_user_register(uint8_t addr, uint32_t data, size_t mboard) override;

    // Called by the fake streamers.
    size_t play_recv(const uhd::rx_streamer::buffs_type& buffs, size_t nchan, size_t item_size,
                     size_t nsamps, uhd::rx_metadata_t& md, double timeout, bool one_packet);
    size_t play_send(const uhd::tx_streamer::buffs_type& buffs, size_t nchan, size_t item_size,
                     size_t nsamps, const uhd::tx_metadata_t& md, double timeout);

  private:
    void note(const std::string& line);

    mutable std::mutex d_mutex;
    std::vector<std::string> d_log;
    std::deque<rx_step> d_rx;
    size_t d_rx_done = 0;   // samples of the front step already delivered
    size_t d_rx_sample = 0; // index of the next sample delivered
    std::deque<size_t> d_tx;
    std::vector<tx_send> d_sends;
    double d_rate[2] = {1e6, 1e6};
    uhd::time_spec_t d_time{5.25};
    std::weak_ptr<uhd::rx_streamer> d_rx_stream;
    std::weak_ptr<uhd::tx_streamer> d_tx_stream;
    int d_rx_made = 0;
    std::atomic<bool> d_streaming{false}; // since a continuous start, until the next command
};

// Installs a library whose devices are one fake and whose ABI text is
// abi (the real one by default) for the scope's lifetime; make_device calls
// record their address text.
class scoped_fake_uhd {
  public:
    scoped_fake_uhd();
    ~scoped_fake_uhd();
    scoped_fake_uhd(const scoped_fake_uhd&) = delete;
    scoped_fake_uhd& operator=(const scoped_fake_uhd&) = delete;

    std::shared_ptr<fake_uhd_device> device;
    static std::string abi;
    static std::vector<std::string> made;
};

} // namespace sxtest
