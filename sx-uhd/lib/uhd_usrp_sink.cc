/*
 * Sends the block's input items to the device's transmit streamer, one send per work call. start
 * makes the streamer and opens a burst, work cuts its input at stream tags so that a tagged item
 * leads its send, and stop closes the burst. d_metadata carries the burst flags and the running
 * time between these calls, so each sets its flags before sending.
 */
#include <uhd_usrp_sink.h>
#include <uhd_usrp_sink_impl.h>

#include <uhd_device_adapter.h>

#include <sx_io_signature.h>

#include <algorithm>

using sigmill::detail::uhd_side;

namespace {

const pmt::pmt_handle TX_EOB_KEY = pmt::pmt_string_to_symbol("tx_eob");
const pmt::pmt_handle TX_SOB_KEY = pmt::pmt_string_to_symbol("tx_sob");
const pmt::pmt_handle TX_TIME_KEY = pmt::pmt_string_to_symbol("tx_time");

constexpr size_t ALL_CHANNELS = size_t(-1);
constexpr double SEND_TIMEOUT = 1.0;
// A timed first burst starts this long after the device time read at start.
constexpr double START_DELAY = 0.01;

} // namespace

uhd_usrp_sink::uhd_usrp_sink() = default;
uhd_usrp_sink::~uhd_usrp_sink() = default;

uhd_usrp_sink_impl::uhd_usrp_sink_impl(const uhd::device_addr_t& device_addr,
                                       const uhd::stream_args_t& stream_args)
    : sx_sync_block(
          "sx uhd usrp sink",
          sx_make_io_signature(static_cast<int>(sigmill::detail::uhd_channel_count(stream_args)),
                               static_cast<int>(sigmill::detail::uhd_channel_count(stream_args)),
                               sigmill::detail::uhd_item_size(stream_args)),
          sx_make_io_signature(0, 0, 0)),
      uhd_usrp_control_impl(device_addr, stream_args), d_samp_rate(d_dev->get_rate(uhd_side::tx, 0))
{
}

uhd_usrp_sink_impl::~uhd_usrp_sink_impl() = default;

void uhd_usrp_sink_impl::set_samp_rate(double rate)
{
    d_dev->set_rate(uhd_side::tx, rate, ALL_CHANNELS);
    // Reads the rate back because the device may settle on another than the one asked for; work
    // picks it up on its next call.
    d_new_samp_rate.set(get_samp_rate());
}

void uhd_usrp_sink_impl::send_empty()
{
    // Zero items, with one null buffer per channel: only the flags and time in d_metadata matter.
    std::vector<const void*> none(d_nchan, nullptr);
    d_tx_stream->send(none, 0, d_metadata, SEND_TIMEOUT);
}

bool uhd_usrp_sink_impl::start()
{
    // The device holds one transmit streamer at a time: the old one goes first.
    d_tx_stream.reset();
    d_tx_stream = d_dev->get_tx_stream(d_stream_args);
    // A rate set before the start is the device's rate now.
    d_new_samp_rate.take(d_samp_rate);
    // The take above clears the pending rate, so work won't apply it again; the device's own value
    // is kept.
    d_samp_rate = d_dev->get_rate(uhd_side::tx, 0);

    uhd::time_spec_t start_time;
    // Must come before stream_now is read: set_start_time clears that flag first, so in the other
    // order a time could be taken while the old flag leaves it unused.
    const bool timed = take_start_time(start_time);
    d_metadata.start_of_burst = true;
    d_metadata.end_of_burst = false;
    // One channel with no start time ever set streams at once; otherwise the burst is timed, by
    // default at 5.01 when the device reads 5.0.
    d_metadata.has_time_spec = !stream_now();
    d_metadata.time_spec =
        timed ? start_time : d_dev->get_time_now(0) + uhd::time_spec_t(START_DELAY);
    send_empty();
    return true;
}

bool uhd_usrp_sink_impl::stop()
{
    if (!d_tx_stream)
        return true;
    d_metadata.start_of_burst = false;
    d_metadata.end_of_burst = true;
    d_metadata.has_time_spec = false;
    send_empty();
    return true;
}

int uhd_usrp_sink_impl::work(int ninput_items, std::vector<const void*>& input_items,
                             std::vector<void*>&)
{
    d_new_samp_rate.take(d_samp_rate);
    int n = ninput_items;
    d_metadata.start_of_burst = false;
    d_metadata.end_of_burst = false;

    const uint64_t s0 = nitems_read(0);
    // Tags on input 0 alone steer the bursts of all channels.
    get_tags_in_range(d_tags, 0, s0, s0 + static_cast<uint64_t>(n));
    if (!d_tags.empty())
        tag_work(n);

    const size_t k =
        d_tx_stream->send(input_items, static_cast<size_t>(n), d_metadata, SEND_TIMEOUT);
    // Advances by the items accepted, which may be fewer than n: 500 items at 1e6 per second add
    // 0.0005 s.
    d_metadata.time_spec += uhd::time_spec_t(0, static_cast<long>(k), d_samp_rate);
    return static_cast<int>(k);
}

void uhd_usrp_sink_impl::tag_work(int& n)
{
    // Stable: tags on one item are visited in the order they were added.
    std::stable_sort(d_tags.begin(), d_tags.end(), sx_tag_t::offset_compare);
    const uint64_t t0 = d_tags.front().abs_offset;
    if (t0 != nitems_read(0)) {
        // Only the items before the first tag; the tag begins the next send.
        n = static_cast<int>(t0 - nitems_read(0));
        return;
    }
    d_metadata.has_time_spec = false;
    for (const sx_tag_t& tag : d_tags) {
        if (tag.abs_offset != t0) {
            // With tags on items 100 and 160 and reading at 100, this send takes 60 items.
            n = static_cast<int>(tag.abs_offset - t0);
            return;
        }
        if (pmt::pmt_equal(tag.key, TX_EOB_KEY)) {
            d_metadata.end_of_burst = pmt::pmt_to_bool(tag.value);
            // The tagged item ends its burst, so it is sent alone.
            n = 1;
            return;
        }
        if (pmt::pmt_equal(tag.key, TX_SOB_KEY)) {
            d_metadata.start_of_burst = pmt::pmt_to_bool(tag.value);
        } else if (pmt::pmt_equal(tag.key, TX_TIME_KEY)) {
            d_metadata.has_time_spec = true;
            // The value is a tuple of whole seconds and fraction: (3, 0.5) means 3.5 s.
            d_metadata.time_spec = uhd::time_spec_t(
                static_cast<int64_t>(pmt::pmt_to_uint64(pmt::pmt_tuple_ref(tag.value, 0))),
                pmt::pmt_to_double(pmt::pmt_tuple_ref(tag.value, 1)));
        }
    }
}

uhd_usrp_sink_sptr uhd_make_usrp_sink(const uhd::device_addr_t& device_addr,
                                      const uhd::stream_args_t& stream_args)
{
    sigmill::detail::check_uhd_abi();
    return uhd_usrp_sink_sptr(new uhd_usrp_sink_impl(device_addr, stream_args));
}

uhd_usrp_sink_sptr uhd_make_usrp_sink(const uhd::device_addr_t& device_addr,
                                      const sx_uhd::io_type_t& io_type, size_t num_channels)
{
    // An unsupported sample type throws here, before a device is made.
    return uhd_make_usrp_sink(device_addr, sigmill::detail::uhd_stream_args(io_type, num_channels));
}
