/*
 * Splits one input stream into files, one for each burst marked by tags. work walks the sorted
 * tags in two states: outside a burst it looks for a start tag, inside one for an end tag, and it
 * writes the items between them. The state, the open file and the newest time tag are kept in
 * members, so a burst can span several calls. Write failures are noted as they happen and reported
 * when the file is closed or the graph stops.
 */
#include "sx_tagged_file_sink.h"

#include <file_open.h>
#include <sx_sptr_magic.h>

#include <algorithm>
#include <cerrno>

sx_tagged_file_sink_sptr sx_make_tagged_file_sink(size_t itemsize, double samp_rate)
{
    return std::dynamic_pointer_cast<sx_tagged_file_sink>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(
            new sx_tagged_file_sink(itemsize, samp_rate)));
}

sx_tagged_file_sink::sx_tagged_file_sink(size_t itemsize, double samp_rate)
    : sx_sync_block("tagged_file_sink", sx_make_io_signature(1, 1, static_cast<int>(itemsize)),
                    sx_make_io_signature(0, 0, 0)),
      d_itemsize(itemsize), d_state(0), d_file(nullptr), d_file_count(0), d_sample_rate(samp_rate),
      d_last_burst_offset(0), d_burst_time(0.0), d_file_error(0), d_file_reported(false),
      d_have_time(false), d_time_offset(0)
{
}

sx_tagged_file_sink::~sx_tagged_file_sink()
{
    if (d_state == 1 && d_file)
        end_burst();
}

bool sx_tagged_file_sink::stop()
{
    // Only flushes: the file and d_state stay as they are, so work can carry on with the same
    // burst after a restart.
    if (d_state == 1 && d_file) {
        const int error = sx_flush_output(d_file);
        if (error != 0 || d_file_error != 0)
            note_failure(error, true);
    }
    return sx_sync_block::stop();
}

void sx_tagged_file_sink::note_failure(int error, bool report_now)
{
    // The first error is kept because later ones tend to be its consequences. A short write that
    // left errno at 0 is stored as EIO, since 0 here means no failure.
    if (d_file_error == 0)
        d_file_error = error != 0 ? error : EIO;
    if (report_now && !d_file_reported) {
        sx_report_output_error(d_file_name, d_file_error);
        d_file_reported = true;
    }
}

void sx_tagged_file_sink::end_burst()
{
    const int error = sx_close_output(d_file);
    d_file = nullptr;
    d_state = 0;
    // Closing writes what the stream still buffers: on a full disk a short
    // burst is lost only here.
    if (error != 0 || d_file_error != 0)
        note_failure(error, true);
}

void sx_tagged_file_sink::write_run(const char* in, int first, int end)
{
    // An empty run occurs when a burst ends on the item where it starts, or on the first item of a
    // call.
    if (end <= first)
        return;
    const size_t want = size_t(end - first);
    // Cleared so that a short write which sets no errno isn't blamed on an older error.
    errno = 0;
    size_t n = fwrite(in + size_t(first) * d_itemsize, d_itemsize, want, d_file);
    if (n < want) {
        // Saved first, because perror may change errno.
        const int error = errno;
        if (n == 0 && ferror(d_file))
            perror("sx_tagged_file_sink: error writing file");
        note_failure(error, false);
    }
}

bool sx_tagged_file_sink::start_burst(uint64_t offset)
{
    // A time tag older than the previous burst start already went into d_burst_time. For example,
    // at 1000 items per second a tag (5, 0.25) at item 2000 gives a burst at item 2500 the time
    // 5.25 + 500/1000 = 5.75. With no newer tag, a burst at item 4500 gets 5.75 + 2000/1000 =
    // 7.75.
    if (d_have_time && d_time_offset >= d_last_burst_offset) {
        double secs = double(pmt::pmt_to_long(pmt::pmt_tuple_ref(d_time_value, 0)));
        double frac = pmt::pmt_to_double(pmt::pmt_tuple_ref(d_time_value, 1));
        d_burst_time = (frac + secs) + double(offset - d_time_offset) / d_sample_rate;
    } else {
        d_burst_time += double(offset - d_last_burst_offset) / d_sample_rate;
    }
    d_last_burst_offset = offset;

    char name[256];
    snprintf(name, sizeof name, "file%d_%.8f.dat", d_file_count, d_burst_time);
    d_file_count++;

    int fd = sx_create_output_fd(name);
    if (fd < 0)
        return false;
    d_file = sx_output_stream(fd, name, "wb");
    if (!d_file)
        return false;
    d_file_name = name;
    // Failure notes belong to one file, so a new burst starts without those of the last.
    d_file_error = 0;
    d_file_reported = false;
    d_state = 1;
    return true;
}

int sx_tagged_file_sink::work(int noutput_items, std::vector<const void*>& input_items,
                              std::vector<void*>&)
{
    const char* in = static_cast<const char*>(input_items[0]);
    const uint64_t start = nitems_read(0);
    const uint64_t end = start + uint64_t(noutput_items);
    const pmt::pmt_handle burst_key = pmt::pmt_string_to_symbol("burst");
    const pmt::pmt_handle time_key = pmt::pmt_string_to_symbol("time");

    std::vector<sx_tag_t> tags;
    get_tags_in_range(tags, 0, start, end);
    // Stable: tags on one item keep their order (a start before an end).
    std::stable_sort(tags.begin(), tags.end(), sx_tag_t::offset_compare);

    // Remembers the "time" tags before the given offset.
    size_t time_scan = 0;
    auto pass_time_tags = [&](uint64_t before) {
        for (; time_scan < tags.size() && tags[time_scan].abs_offset < before; time_scan++) {
            if (pmt::pmt_eqv(tags[time_scan].key, time_key)) {
                d_have_time = true;
                d_time_offset = tags[time_scan].abs_offset;
                d_time_value = tags[time_scan].value;
            }
        }
    };

    // Moves only forward through the sorted tags. With start 100, a start tag at 103 and an end
    // tag at 107, items 3 to 6 of the call are written and the rest skipped.
    size_t cursor = 0;
    int idx = 0;
    while (idx < noutput_items) {
        if (d_state == 0) {
            while (cursor < tags.size() && !(pmt::pmt_eqv(tags[cursor].key, burst_key) &&
                                             pmt::pmt_is_true(tags[cursor].value)))
                cursor++;
            if (cursor == tags.size())
                break; // the rest lies outside any burst
            const uint64_t offset = tags[cursor].abs_offset;
            idx = int(offset - start);
            // Must precede start_burst, which reads the remembered time tag.
            pass_time_tags(offset);
            if (!start_burst(offset))
                return SX_WORK_FINISHED;
        } else {
            while (cursor < tags.size() && !(pmt::pmt_eqv(tags[cursor].key, burst_key) &&
                                             pmt::pmt_is_false(tags[cursor].value)))
                cursor++;
            // No end tag in this call: the burst takes the remaining items and d_state stays 1 for
            // the next call.
            if (cursor == tags.size()) {
                write_run(in, idx, noutput_items);
                break;
            }
            const int e = int(tags[cursor].abs_offset - start);
            write_run(in, idx, e);
            end_burst();
            idx = e;
            cursor++;
        }
    }
    // Remembers the time tags that no burst start in this call has passed, for bursts in later
    // calls.
    pass_time_tags(end);
    return noutput_items;
}
