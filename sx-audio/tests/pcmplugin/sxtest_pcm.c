/* A PCM device for the audio tests, on ALSA's ioplug interface. Its
 * configuration (in the test's .asoundrc) limits what it offers and scripts
 * what happens while it runs:
 *   formats "s16" | "s16s32" | "u8" | "float"  sample formats offered
 *                                 (default s16s32)
 *   channels_min, channels_max    channel range (default 1..32)
 *   periods_min, periods_max      period count range (default 2..64)
 *   rate                          the one rate offered (default 8000..192000)
 *   capture_only, mmap_only       refuse playback; offer no read/write access
 *   stalled                       playback never consumes: the buffer fills up
 *   paced                         the device moves at its rate by the clock,
 *                                 and waiters wake once per period
 *   xrun_after N                  one under/overrun after N frames
 *   xrun_state_after N            the device is left in the under/overrun
 *                                 state once N frames have been transferred
 *   suspend_after N               one suspend after N frames
 *   fail_prepare                  preparing after the under/overrun fails
 *   fail_transfer_after N         the transfer fails with EIO after N frames
 *   file PATH                     playback data is appended here; capture
 *                                 data is read from here (zeros after its end
 *                                 or when it does not exist)
 *   params_file PATH              each prepare appends "rate channels
 *                                 period_size buffer_size format" here
 * Once running, playback consumes everything at once; capture always has a
 * full buffer. */

#include <alsa/asoundlib.h>
#include <alsa/pcm_external.h>

#include <errno.h>
#include <poll.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

/* Implements an ioplug device whose position and faults are computed from a per-open sxtest_t
   instead of hardware. The open function at the end parses the configuration, fills that struct
   and registers the callbacks, which reach it again through io.private_data. Prepare zeroes the
   position, start stamps the clock, and pointer derives the position from appl_ptr or from the
   time since that stamp, so a paced device relies on prepare, start, pointer in that order.
   Transfer moves bytes to or from a file and advances the frame count that the scripted faults are
   compared with. Close frees the struct, and the ioplug handle embedded in it goes too. */
typedef struct {
    snd_pcm_ioplug_t io;
    /* Holds one unread byte, so that the read end polls readable and the write end writable; used
       for polling when the device is not paced. */
    int pipefd[2];
    int timerfd; /* paced: fires once per period */
    int paced;
    struct timespec started;
    snd_pcm_uframes_t base; /* position at the start */
    /* NULL when no file is configured or a capture file does not exist; playback is then discarded
       and capture reads zeros. */
    FILE* data;
    char* params_file;
    int stalled;
    /* The four *_after thresholds count frames, and a negative value means off, so 0 is a valid
       setting that strikes at the first check. */
    long xrun_after;
    long suspend_after;
    long xrun_state_after;
    long fail_transfer_after;
    int fail_prepare;
    /* Set when the xrun_after fault has struck; fail_prepare waits for it so that the first
       prepare still succeeds. */
    int xrun_done;
    snd_pcm_uframes_t hw; /* playback position, moving only while running */
    /* Frames moved since the device was opened. Prepare does not reset it, so the thresholds span
       recoveries. */
    long transferred;
} sxtest_t;

/* Remembers where the position stood when the clock was stamped. Later positions are base plus
   elapsed frames, so a start continues from hw. */
static int sxtest_start(snd_pcm_ioplug_t* io)
{
    sxtest_t* t = io->private_data;
    clock_gettime(CLOCK_MONOTONIC, &t->started);
    t->base = t->hw;
    return 0;
}

/* Frames the clock has moved since the start. */
static snd_pcm_uframes_t elapsed_frames(const sxtest_t* t)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    /* The nanosecond difference may be negative and the sum still comes out right: from 10.9 s to
       12.1 s it is 2 - 0.8 = 1.2 s. */
    double s = (double)(now.tv_sec - t->started.tv_sec) +
               (double)(now.tv_nsec - t->started.tv_nsec) * 1e-9;
    return (snd_pcm_uframes_t)(s * t->io.rate);
}

/* Translates the readiness of the timer or pipe into the direction ALSA's waiters ask about: a
   timer tick is POLLIN on the descriptor but means POLLOUT to a playback stream. */
static int sxtest_poll_revents(snd_pcm_ioplug_t* io, struct pollfd* pfd, unsigned int nfds,
                               unsigned short* revents)
{
    sxtest_t* t = io->private_data;
    uint64_t ticks;
    (void)nfds;
    if (pfd[0].revents & POLLIN) {
        /* Reading clears the timer's expiry count; left unread, the descriptor would stay readable
           and waiters would stop sleeping between periods. For an unpaced capture timerfd is -1,
           so the read fails and the byte in the pipe stays for the next poll. */
        if (read(t->timerfd, &ticks, sizeof(ticks)) < 0)
            ticks = 0;
        *revents = io->stream == SND_PCM_STREAM_PLAYBACK ? POLLOUT : POLLIN;
    } else {
        *revents = 0;
    }
    return 0;
}

/* Needs no work, because sxtest_pointer looks at io->state and holds the position once the stream
   is neither running nor draining. */
static int sxtest_stop(snd_pcm_ioplug_t* io)
{
    (void)io;
    return 0;
}

/* Reports a running frame position, not an offset into the buffer, as the BOUNDARY_WA flag set at
   open announces. The scripted faults are checked first, then the position is advanced for the
   direction and mode. */
static snd_pcm_sframes_t sxtest_pointer(snd_pcm_ioplug_t* io)
{
    sxtest_t* t = io->private_data;
    if (t->xrun_after >= 0 && t->transferred >= t->xrun_after) {
        /* Disarm before reporting: transferred stays above the threshold, so the fault would
           otherwise return right after recovery. The negative result is what makes ioplug enter
           the xrun state. */
        t->xrun_after = -1;
        t->xrun_done = 1;
        return -EPIPE;
    }
    if (t->suspend_after >= 0 && t->transferred >= t->suspend_after) {
        t->suspend_after = -1;
        snd_pcm_ioplug_set_state(io, SND_PCM_STATE_SUSPENDED);
    }
    /* Read after the suspend above, so that a suspend stops the position in this very call. */
    const int running = io->state == SND_PCM_STATE_RUNNING || io->state == SND_PCM_STATE_DRAINING;
    if (io->stream == SND_PCM_STREAM_PLAYBACK) {
        if (!t->stalled && running) {
            /* Unpaced playback has consumed whatever was written. Paced playback takes the smaller
               of that and the clock: at 48000 Hz with base 0 and appl_ptr 1024, 10 ms gives 480,
               while 30 ms would give 1440 and the target is 1024. */
            snd_pcm_uframes_t target = io->appl_ptr;
            if (t->paced && t->base + elapsed_frames(t) < target)
                target = t->base + elapsed_frames(t);
            /* The position must not run backwards, so a smaller target leaves hw where it is. */
            if (target > t->hw)
                t->hw = target;
        }
        return (snd_pcm_sframes_t)t->hw;
    }
    if (t->paced) {
        snd_pcm_uframes_t target = running ? t->base + elapsed_frames(t) : t->hw;
        /* Captured frames waiting are the position minus appl_ptr, so this cap keeps them within
           one buffer. A slow reader therefore finds a full buffer, not an overrun caused by the
           clock. */
        if (target > io->appl_ptr + io->buffer_size)
            target = io->appl_ptr + io->buffer_size;
        if (target > t->hw)
            t->hw = target;
        return (snd_pcm_sframes_t)t->hw;
    }
    /* One whole buffer ahead of the reader leaves exactly buffer_size frames available. */
    return (snd_pcm_sframes_t)(io->appl_ptr + io->buffer_size);
}

/* Moves size frames starting at offset, and counts them only after the file access has succeeded.
   Both access types offered at open are interleaved, so the area of channel 0 locates whole frames
   for all channels. */
static snd_pcm_sframes_t sxtest_transfer(snd_pcm_ioplug_t* io, const snd_pcm_channel_area_t* areas,
                                         snd_pcm_uframes_t offset, snd_pcm_uframes_t size)
{
    sxtest_t* t = io->private_data;
    /* Compares the count before this transfer, so the one that crosses the threshold still
       succeeds. With N = 1000 and transfers of 512, those at 0 and 512 pass and the one at 1024
       fails. */
    if (t->fail_transfer_after >= 0 && t->transferred >= t->fail_transfer_after)
        return -EIO;
    size_t frame_bytes = (size_t)io->channels * snd_pcm_format_physical_width(io->format) / 8;
    /* first and step are in bits. For 16-bit stereo the step is 32, so offset 10 lies 40 bytes
       into the buffer. */
    char* p = (char*)areas[0].addr + (areas[0].first + offset * areas[0].step) / 8;
    if (io->stream == SND_PCM_STREAM_PLAYBACK) {
        if (t->data && fwrite(p, frame_bytes, size, t->data) != size)
            return -EIO;
        if (t->data)
            fflush(t->data);
    } else {
        size_t got = t->data ? fread(p, frame_bytes, size, t->data) : 0;
        /* Zeroes whatever the file could not supply, from a partly read block up to the whole of
           it. */
        memset(p + got * frame_bytes, 0, (size - got) * frame_bytes);
    }
    t->transferred += (long)size;
    /* The frames of this transfer count as moved and are reported as such; the caller meets the
       xrun state on a later call. */
    if (t->xrun_state_after >= 0 && t->transferred >= t->xrun_state_after) {
        t->xrun_state_after = -1;
        snd_pcm_ioplug_set_state(io, SND_PCM_STATE_XRUN);
    }
    return (snd_pcm_sframes_t)size;
}

/* Resets the position, since ioplug restarts its own pointers at zero, arms the period timer and
   logs the negotiated parameters. The scripted failure comes last, so a failing prepare has also
   written its line. */
static int sxtest_prepare(snd_pcm_ioplug_t* io)
{
    sxtest_t* t = io->private_data;
    t->hw = 0;
    if (t->paced) {
        /* One period in nanoseconds, used for the first expiry and the repeat: 1024 frames at
           48000 Hz give 21333333 ns. It is split because tv_nsec must stay below one second; 12000
           frames at 8000 Hz become 1 s and 500000000 ns. */
        long ns = (long)((double)io->period_size * 1e9 / io->rate);
        struct itimerspec spec = {{ns / 1000000000L, ns % 1000000000L},
                                  {ns / 1000000000L, ns % 1000000000L}};
        timerfd_settime(t->timerfd, 0, &spec, NULL);
    }
    if (t->params_file) {
        FILE* f = fopen(t->params_file, "a");
        if (f) {
            fprintf(f, "%u %u %lu %lu %s\n", io->rate, io->channels, (unsigned long)io->period_size,
                    (unsigned long)io->buffer_size, snd_pcm_format_name(io->format));
            fclose(f);
        }
    }
    if (t->fail_prepare && t->xrun_done)
        return -EIO;
    return 0;
}

/* Returns to running without another prepare, so hw and the frame count keep their values. */
static int sxtest_resume(snd_pcm_ioplug_t* io)
{
    snd_pcm_ioplug_set_state(io, SND_PCM_STATE_RUNNING);
    return 0;
}

/* Call this only once pipe() has succeeded: before that the zeroed pipefd entries name descriptor
   0, which would be closed. */
static void sxtest_free(sxtest_t* t)
{
    if (t->data)
        fclose(t->data);
    free(t->params_file);
    close(t->pipefd[0]);
    close(t->pipefd[1]);
    if (t->timerfd >= 0)
        close(t->timerfd);
    free(t);
}

/* Ends the lifetime of io as well, because it is embedded in the freed struct. */
static int sxtest_close(snd_pcm_ioplug_t* io)
{
    sxtest_free(io->private_data);
    return 0;
}

static const snd_pcm_ioplug_callback_t sxtest_callback = {
    .start = sxtest_start,
    .stop = sxtest_stop,
    .pointer = sxtest_pointer,
    .transfer = sxtest_transfer,
    .close = sxtest_close,
    .prepare = sxtest_prepare,
    .resume = sxtest_resume,
    .poll_revents = sxtest_poll_revents,
};

/* Leaves *out untouched on failure, so the default stays in place; a value that is not an integer
   is refused. */
static long get_long(snd_config_t* n, long* out)
{
    long v;
    if (snd_config_get_integer(n, &v) < 0)
        return -EINVAL;
    *out = v;
    return 0;
}

/* Works in three stages: parse the fields into locals, build the sxtest_t, then create the ioplug
   and constrain it. Ownership changes at snd_pcm_ioplug_create: errors up to and including it free
   the struct directly, later ones go through the ioplug's delete. */
SND_PCM_PLUGIN_DEFINE_FUNC(sxtest)
{
    snd_config_iterator_t i, next;
    const char* formats = "s16s32";
    const char* file = NULL;
    const char* params_file = NULL;
    long channels_min = 1, channels_max = 32, periods_min = 2, periods_max = 64, rate = 0;
    long capture_only = 0, mmap_only = 0, stalled = 0, fail_prepare = 0, paced = 0;
    long xrun_after = -1, suspend_after = -1, fail_transfer_after = -1, xrun_state_after = -1;
    (void)root;

    snd_config_for_each(i, next, conf)
    {
        snd_config_t* n = snd_config_iterator_entry(i);
        const char* id;
        if (snd_config_get_id(n, &id) < 0)
            continue;
        /* Keys that a PCM definition may carry for ALSA itself, not settings of this plugin. */
        if (!strcmp(id, "comment") || !strcmp(id, "type") || !strcmp(id, "hint"))
            continue;
        /* Cleared for each key, so that a misspelt one ends as an error below instead of being
           ignored. */
        long* target = NULL;
        if (!strcmp(id, "formats")) {
            snd_config_get_string(n, &formats);
            continue;
        }
        if (!strcmp(id, "params_file")) {
            snd_config_get_string(n, &params_file);
            continue;
        }
        if (!strcmp(id, "file")) {
            snd_config_get_string(n, &file);
            continue;
        }
        if (!strcmp(id, "channels_min"))
            target = &channels_min;
        else if (!strcmp(id, "channels_max"))
            target = &channels_max;
        else if (!strcmp(id, "periods_min"))
            target = &periods_min;
        else if (!strcmp(id, "periods_max"))
            target = &periods_max;
        else if (!strcmp(id, "rate"))
            target = &rate;
        else if (!strcmp(id, "capture_only"))
            target = &capture_only;
        else if (!strcmp(id, "mmap_only"))
            target = &mmap_only;
        else if (!strcmp(id, "paced"))
            target = &paced;
        else if (!strcmp(id, "stalled"))
            target = &stalled;
        else if (!strcmp(id, "xrun_after"))
            target = &xrun_after;
        else if (!strcmp(id, "xrun_state_after"))
            target = &xrun_state_after;
        else if (!strcmp(id, "suspend_after"))
            target = &suspend_after;
        else if (!strcmp(id, "fail_prepare"))
            target = &fail_prepare;
        else if (!strcmp(id, "fail_transfer_after"))
            target = &fail_transfer_after;
        if (!target || get_long(n, target) < 0) {
            SNDERR("sxtest: bad field %s", id);
            return -EINVAL;
        }
    }
    /* Refused before anything is allocated; a program probing the device sees one without
       playback. */
    if (capture_only && stream == SND_PCM_STREAM_PLAYBACK)
        return -ENODEV;

    sxtest_t* t = calloc(1, sizeof(*t));
    if (!t)
        return -ENOMEM;
    /* Zero is a valid descriptor, so the zeroed struct needs -1 to mark the timer as absent. */
    t->timerfd = -1;
    if (pipe(t->pipefd) < 0) {
        free(t);
        return -errno;
    }
    /* Always ready: the poll descriptor never makes a waiter wait. */
    if (write(t->pipefd[1], "x", 1) != 1) {
        sxtest_free(t);
        return -EIO;
    }
    if (file) {
        t->data = fopen(file, stream == SND_PCM_STREAM_PLAYBACK ? "ab" : "rb");
        /* A capture file that does not exist holds no data. */
        if (!t->data && !(errno == ENOENT && stream == SND_PCM_STREAM_CAPTURE)) {
            int err = -errno;
            sxtest_free(t);
            return err;
        }
    }
    /* The parsed string belongs to the configuration tree, so the device keeps its own copy for
       later prepares. */
    t->params_file = params_file ? strdup(params_file) : NULL;
    t->paced = (int)paced;
    if (paced) {
        t->timerfd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
        if (t->timerfd < 0) {
            int err = -errno;
            sxtest_free(t);
            return err;
        }
    }
    t->stalled = (int)stalled;
    t->xrun_after = xrun_after;
    t->suspend_after = suspend_after;
    t->xrun_state_after = xrun_state_after;
    t->fail_transfer_after = fail_transfer_after;
    t->fail_prepare = (int)fail_prepare;

    t->io.version = SND_PCM_IOPLUG_VERSION;
    t->io.name = "sigmill test PCM";
    /* Lets sxtest_pointer return positions that grow past buffer_size instead of wrapping there. */
    t->io.flags = SND_PCM_IOPLUG_FLAG_BOUNDARY_WA;
    t->io.callback = &sxtest_callback;
    t->io.private_data = t;
    /* A paced device polls the timer in both directions, which is why sxtest_poll_revents has to
       translate the event. */
    if (paced) {
        t->io.poll_fd = t->timerfd;
        t->io.poll_events = POLLIN;
    } else if (stream == SND_PCM_STREAM_PLAYBACK) {
        t->io.poll_fd = t->pipefd[1];
        t->io.poll_events = POLLOUT;
    } else {
        t->io.poll_fd = t->pipefd[0];
        t->io.poll_events = POLLIN;
    }

    int err = snd_pcm_ioplug_create(&t->io, name, stream, mode);
    if (err < 0) {
        sxtest_free(t);
        return err;
    }

    /* Read/write access, and memory-mapped access as PortAudio asks for;
     * only the latter for mmap_only. */
    unsigned int access_list[2] = {SND_PCM_ACCESS_MMAP_INTERLEAVED, SND_PCM_ACCESS_RW_INTERLEAVED};
    unsigned int naccess = mmap_only ? 1 : 2;
    unsigned int format_list[2] = {SND_PCM_FORMAT_S16_LE, SND_PCM_FORMAT_S32_LE};
    /* "s16" and "u8" cut the list to its first entry, "float" does so below, and the default keeps
       both 16-bit and 32-bit samples. */
    unsigned int nformats = (strcmp(formats, "s16") == 0 || strcmp(formats, "u8") == 0) ? 1 : 2;
    if (strcmp(formats, "u8") == 0)
        format_list[0] = SND_PCM_FORMAT_U8;
    if (strcmp(formats, "float") == 0) {
        format_list[0] = SND_PCM_FORMAT_FLOAT_LE;
        nformats = 1;
    }
    /* The parameters can be set only now that the ioplug exists. A rate of 0 means none was
       configured and opens the range 8000 to 192000; otherwise minimum and maximum are the same
       rate. */
    if ((err = snd_pcm_ioplug_set_param_list(&t->io, SND_PCM_IOPLUG_HW_ACCESS, naccess,
                                             access_list)) < 0 ||
        (err = snd_pcm_ioplug_set_param_list(&t->io, SND_PCM_IOPLUG_HW_FORMAT, nformats,
                                             format_list)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(&t->io, SND_PCM_IOPLUG_HW_CHANNELS,
                                               (unsigned)channels_min, (unsigned)channels_max)) <
            0 ||
        (err = snd_pcm_ioplug_set_param_minmax(&t->io, SND_PCM_IOPLUG_HW_RATE,
                                               rate ? (unsigned)rate : 8000,
                                               rate ? (unsigned)rate : 192000)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(&t->io, SND_PCM_IOPLUG_HW_PERIODS,
                                               (unsigned)periods_min, (unsigned)periods_max)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(&t->io, SND_PCM_IOPLUG_HW_PERIOD_BYTES, 16,
                                               1 << 20)) < 0 ||
        (err = snd_pcm_ioplug_set_param_minmax(&t->io, SND_PCM_IOPLUG_HW_BUFFER_BYTES, 32,
                                               1 << 24)) < 0) {
        /* Deleting closes the PCM, which runs sxtest_close and frees t. Calling sxtest_free here
           too would free it twice. */
        snd_pcm_ioplug_delete(&t->io);
        return err;
    }
    *pcmp = t->io.pcm;
    return 0;
}

/* Exports the versioned symbol through which ALSA finds the open function for "type sxtest". */
SND_PCM_PLUGIN_SYMBOL(sxtest);
