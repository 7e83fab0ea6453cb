/*
 * Moves samples from a UHD receive streamer into a flow graph's output buffers, and captures fixed
 * sample counts on request. start makes the streamer and issues a continuous stream command, work
 * then receives into the buffers, and stop ends the stream and drains what is left. d_tag_now and
 * d_samples_flowed carry state from start through the calls of work: the first asks for a time
 * tag, the second decides whether time-outs end the stream. A fixed capture uses the same streamer
 * and metadata, and runs start and stop itself when no streamer exists yet.
 */
#include <uhd_usrp_source.h>
#include <uhd_usrp_source_impl.h>

#include <uhd_device_adapter.h>

#include <sx_io_signature.h>

#include <boost/thread/thread.hpp>

#include <cstdio>
#include <stdexcept>
#include <string>

using sigmill::detail::uhd_side;

namespace {

const pmt::pmt_handle RX_TIME_KEY = pmt::pmt_string_to_symbol("rx_time");

// The largest size_t, which UHD's multi_usrp takes to mean all channels, so a single command
// reaches the whole device.
constexpr size_t ALL_CHANNELS = size_t(-1);

// The first receive takes what is there; only when nothing is, the block
// waits for one packet.
constexpr double NO_WAIT = 0.0;
// In seconds. It also bounds the receive of a finite acquisition, so it has to stay longer than
// START_DELAY: 1.0 against 0.1.
constexpr double PACKET_WAIT = 1.0;
// Streaming starts this long after the device time read at the command.
constexpr double START_DELAY = 0.1;

// Bytes of each channel's scratch buffer of a flush.
constexpr size_t FLUSH_BYTES = 4096;

} // namespace

uhd_usrp_source::uhd_usrp_source() = default;
uhd_usrp_source::~uhd_usrp_source() = default;

// sx_sync_block is a virtual base, so this most derived class constructs it, and does so before
// the control base. That is why the signature is worked out from the stream_args parameter and not
// from a member. Equal minimum and maximum demand exactly one output per channel.
uhd_usrp_source_impl::uhd_usrp_source_impl(const uhd::device_addr_t& device_addr,
                                           const uhd::stream_args_t& stream_args)
    : sx_sync_block(
          "sx uhd usrp source", sx_make_io_signature(0, 0, 0),
          sx_make_io_signature(static_cast<int>(sigmill::detail::uhd_channel_count(stream_args)),
                               static_cast<int>(sigmill::detail::uhd_channel_count(stream_args)),
                               sigmill::detail::uhd_item_size(stream_args))),
      uhd_usrp_control_impl(device_addr, stream_args), d_tag_now(false), d_samples_flowed(false),
      d_id(pmt::pmt_string_to_symbol(name() + std::to_string(unique_id())))
{
}

uhd_usrp_source_impl::~uhd_usrp_source_impl() = default;

void uhd_usrp_source_impl::set_auto_dc_offset(bool enable, size_t chan)
{
    d_dev->set_rx_auto_dc_offset(enable, chan);
}

bool uhd_usrp_source_impl::start()
{
    // The device holds one receive streamer at a time: the old one goes first.
    d_rx_stream.reset();
    d_rx_stream = d_dev->get_rx_stream(d_stream_args);

    uhd::stream_cmd_t cmd(uhd::stream_cmd_t::STREAM_MODE_START_CONTINUOUS);
    uhd::time_spec_t start_time;
    const bool timed = take_start_time(start_time);
    cmd.stream_now = stream_now();
    // Without a start time that was set, streaming begins 0.1 s after the time of motherboard 0,
    // so that the command is there before its time comes: a clock at 5.25 s gives 5.35 s.
    cmd.time_spec = timed ? start_time : d_dev->get_time_now(0) + uhd::time_spec_t(START_DELAY);
    d_dev->issue_stream_cmd(cmd, ALL_CHANNELS);
    d_tag_now = true;
    // Cleared so that time-outs ahead of the new stream's first samples keep work waiting and do
    // not end the graph.
    d_samples_flowed = false;
    return true;
}

bool uhd_usrp_source_impl::stop()
{
    d_dev->issue_stream_cmd(uhd::stream_cmd_t(uhd::stream_cmd_t::STREAM_MODE_STOP_CONTINUOUS),
                            ALL_CHANNELS);
    // Only after the stop command: flush returns once a receive finds nothing, which a running
    // stream could put off again and again.
    flush();
    return true;
}

void uhd_usrp_source_impl::flush()
{
    // Before the first start there is no streamer, and so nothing to drop.
    if (!d_rx_stream)
        return;
    std::vector<std::vector<char>> scratch(d_nchan, std::vector<char>(FLUSH_BYTES));
    std::vector<void*> buffs;
    for (auto& b : scratch)
        buffs.push_back(b.data());
    // The count is in items, not bytes: 4-byte items give 1024 per receive, 8-byte items 512.
    const size_t nsamps =
        FLUSH_BYTES / static_cast<size_t>(sigmill::detail::uhd_item_size(d_stream_args));
    uhd::rx_metadata_t md;
    // Only a time-out ends the loop. Receives that report another error, such as an overflow, are
    // drained like those with samples.
    do {
        d_rx_stream->recv(buffs, nsamps, md, NO_WAIT, false);
    } while (md.error_code != uhd::rx_metadata_t::ERROR_CODE_TIMEOUT);
}

int uhd_usrp_source_impl::work(int noutput_items, std::vector<const void*>&,
                               std::vector<void*>& output_items)
{
    const size_t nsamps = static_cast<size_t>(noutput_items);
    // A loop, not a repeated call: any number of overflows in a row costs
    // no stack.
    for (;;) {
        size_t n = d_rx_stream->recv(output_items, nsamps, d_metadata, NO_WAIT, false);
        if (d_metadata.error_code == uhd::rx_metadata_t::ERROR_CODE_TIMEOUT) {
            // With one_packet true this returns at the first packet; waiting to fill the whole
            // buffer would hold back samples at low rates.
            n = d_rx_stream->recv(output_items, nsamps, d_metadata, PACKET_WAIT, true);
            if (d_metadata.error_code == uhd::rx_metadata_t::ERROR_CODE_TIMEOUT) {
                // Once samples have flowed the stream has ended. Before that
                // the start may be timed far ahead: wait on, where a stop of
                // the graph can end the wait.
                if (d_samples_flowed)
                    return SX_WORK_FINISHED;
                // Throws boost::thread_interrupted when an interruption of this thread is pending,
                // which is the way out of an otherwise endless wait.
                boost::this_thread::interruption_point();
                continue;
            }
        }
        switch (d_metadata.error_code) {
        case uhd::rx_metadata_t::ERROR_CODE_NONE:
            d_samples_flowed = true;
            if (d_tag_now) {
                d_tag_now = false;
                const uhd::time_spec_t& t = d_metadata.time_spec;
                sx_tag_t tag;
                // nitems_written does not yet count the items of this call, so the offset is that
                // of the first item just received. Each channel gets the tag at the same offset.
                tag.abs_offset = nitems_written(0);
                tag.key = RX_TIME_KEY;
                tag.value = pmt::pmt_make_tuple(
                    pmt::pmt_from_uint64(static_cast<uint64_t>(t.get_full_secs())),
                    pmt::pmt_from_double(t.get_frac_secs()));
                tag.source = d_id;
                for (size_t i = 0; i < d_nchan; i++)
                    add_item_tag(static_cast<unsigned>(i), tag);
            }
            return static_cast<int>(n);
        case uhd::rx_metadata_t::ERROR_CODE_OVERFLOW:
            // The device restarts its stream: the next items get a new time.
            d_tag_now = true;
            // Goes to the enclosing for loop, so the receive is repeated within the same call of
            // work.
            continue;
        default:
            // An error without samples does not count as flow, so a stream still waiting for its
            // start is not ended by the next time-outs.
            if (n > 0)
                d_samples_flowed = true;
            std::printf("UHD source block got error code 0x%x\n",
                        static_cast<unsigned>(d_metadata.error_code));
            return static_cast<int>(n);
        }
    }
}

std::vector<std::vector<sx_complex>> uhd_usrp_source_impl::finite_acquisition_v(size_t nsamps)
{
    // start makes the streamer and stop ends the continuous stream again, leaving the streamer
    // idle for the counted command below.
    if (!d_rx_stream) {
        start();
        stop();
    }
    flush();
    std::vector<std::vector<sx_complex>> samps(d_nchan, std::vector<sx_complex>(nsamps));
    // A block with the short host format receives short pairs; they are
    // captured apart and handed back with their integer values as floats.
    const bool shorts =
        sigmill::detail::uhd_item_size(d_stream_args) != static_cast<int>(sizeof(sx_complex));
    std::vector<std::vector<std::complex<int16_t>>> short_samps(
        shorts ? d_nchan : 0, std::vector<std::complex<int16_t>>(nsamps));
    std::vector<void*> buffs;
    for (size_t c = 0; c < d_nchan; c++)
        buffs.push_back(shorts ? static_cast<void*>(short_samps[c].data()) : samps[c].data());

    uhd::stream_cmd_t cmd(uhd::stream_cmd_t::STREAM_MODE_NUM_SAMPS_AND_DONE);
    cmd.num_samps = nsamps;
    cmd.stream_now = stream_now();
    cmd.time_spec = d_dev->get_time_now(0) + uhd::time_spec_t(START_DELAY);
    d_dev->issue_stream_cmd(cmd, ALL_CHANNELS);

    const size_t n = d_rx_stream->recv(buffs, nsamps, d_metadata, PACKET_WAIT, false);
    for (size_t c = 0; c < d_nchan; c++) {
        // recv returns one count for all channels, so the vectors stay equally long; 600 of 1000
        // samples received leaves 600 in each.
        samps[c].resize(n);
        if (shorts)
            for (size_t i = 0; i < n; i++)
                samps[c][i] = sx_complex(short_samps[c][i].real(), short_samps[c][i].imag());
    }
    return samps;
}

std::vector<sx_complex> uhd_usrp_source_impl::finite_acquisition(size_t nsamps)
{
    // Taking the front vector alone would silently lose the samples of the other channels.
    if (d_nchan != 1)
        throw std::runtime_error(
            "finite_acquisition: usrp source has multiple channels, call finite_acquisition_v");
    return finite_acquisition_v(nsamps).front();
}

uhd_usrp_source_sptr uhd_make_usrp_source(const uhd::device_addr_t& device_addr,
                                          const uhd::stream_args_t& stream_args)
{
    // Comes before the constructor, so that a mismatched library is reported before a device is
    // opened.
    sigmill::detail::check_uhd_abi();
    return uhd_usrp_source_sptr(new uhd_usrp_source_impl(device_addr, stream_args));
}

uhd_usrp_source_sptr uhd_make_usrp_source(const uhd::device_addr_t& device_addr,
                                          const sx_uhd::io_type_t& io_type, size_t num_channels)
{
    return uhd_make_usrp_source(device_addr,
                                sigmill::detail::uhd_stream_args(io_type, num_channels));
}
