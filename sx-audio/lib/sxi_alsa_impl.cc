/*
 * Prints what an ALSA configuration space permits, and narrows such a space to one sample format.
 * Both functions work on the caller's hwparams and read a zero from ALSA's test calls as accepted.
 * The dump only tests and reads, so the space stays as it was, while the picker commits its choice
 * with a set call, after which queries on the same hwparams see the smaller space. A dump of the
 * full range therefore has to come before the pick.
 */
#include <sxi_alsa_impl.h>

#include <algorithm>

namespace {

// The formats listed by the dump: S8 to GSM, then SPECIAL to U18_3BE.
bool dumped_format(int f)
{
    return (f >= 0 && f <= 24) || (f >= 31 && f <= 43);
}

} // namespace

void sxi_alsa_dump_hw_params(snd_pcm_t* pcm, snd_pcm_hw_params_t* hwparams, FILE* fp)
{
    fprintf(fp, "PCM name: %s\n", snd_pcm_name(pcm));

    fprintf(fp, "Access types:\n");
    for (int a = 0; a <= 4; a++) {
        snd_pcm_access_t access = static_cast<snd_pcm_access_t>(a);
        fprintf(fp, "    %-20s %s\n", snd_pcm_access_name(access),
                snd_pcm_hw_params_test_access(pcm, hwparams, access) == 0 ? "YES" : "NO");
    }

    fprintf(fp, "Formats:\n");
    for (int f = 0; f <= 43; f++) {
        if (!dumped_format(f))
            continue;
        snd_pcm_format_t format = static_cast<snd_pcm_format_t>(f);
        if (snd_pcm_hw_params_test_format(pcm, hwparams, format) == 0)
            fprintf(fp, "    %-20s YES\n", snd_pcm_format_name(format));
    }

    fprintf(fp, "Number of channels\n");
    unsigned min_chan = 0;
    unsigned max_chan = 0;
    snd_pcm_hw_params_get_channels_min(hwparams, &min_chan);
    snd_pcm_hw_params_get_channels_max(hwparams, &max_chan);
    fprintf(fp, "    min channels: %d\n", static_cast<int>(min_chan));
    fprintf(fp, "    max channels: %d\n", static_cast<int>(max_chan));
    // The cap of 16 bounds the list: a range of 2 to 32 prints the counts 2 to 16, and a range of
    // 20 to 24 prints none.
    for (unsigned c = min_chan; c <= std::min(max_chan, 16u); c++)
        fprintf(fp, "    %d channels\t%s\n", static_cast<int>(c),
                snd_pcm_hw_params_test_channels(pcm, hwparams, c) == 0 ? "YES" : "NO");

    fprintf(fp, "Sample Rates:\n");
    unsigned min_rate = 0;
    unsigned max_rate = 0;
    int min_dir = 0;
    int max_dir = 0;
    // The dir values tell where the exact limit lies against the printed integer: -1 below it, 0
    // on it, 1 above it.
    snd_pcm_hw_params_get_rate_min(hwparams, &min_rate, &min_dir);
    snd_pcm_hw_params_get_rate_max(hwparams, &max_rate, &max_dir);
    fprintf(fp, "    min rate: %7d (dir = %d)\n", static_cast<int>(min_rate), min_dir);
    fprintf(fp, "    max rate: %7d (dir = %d)\n", static_cast<int>(max_rate), max_dir);
    static const unsigned test_rates[] = {8000, 16000, 22050, 32000, 44100, 48000, 96000, 192000};
    for (unsigned rate : test_rates)
        fprintf(fp, "    %6u  %s\n", rate,
                snd_pcm_hw_params_test_rate(pcm, hwparams, rate, 0) == 0 ? "YES" : "NO");

    fflush(fp);
}

bool sxi_alsa_pick_acceptable_format(snd_pcm_t* pcm, snd_pcm_hw_params_t* hwparams,
                                     snd_pcm_format_t acceptable_formats[], unsigned nformats,
                                     snd_pcm_format_t* selected_format, const char* error_msg_tag,
                                     bool verbose)
{
    for (unsigned i = 0; i < nformats; i++) {
        // The test leaves hwparams alone, so a refused candidate has no effect and the order of
        // the array is the order of preference.
        if (snd_pcm_hw_params_test_format(pcm, hwparams, acceptable_formats[i]) != 0)
            continue;
        int err = snd_pcm_hw_params_set_format(pcm, hwparams, acceptable_formats[i]);
        // A format that passed the test but cannot be set ends the search: later candidates are
        // not tried and *selected_format stays unwritten.
        if (err < 0) {
            fprintf(stderr, "%s[%s]: failed to set format: %s\n", error_msg_tag, snd_pcm_name(pcm),
                    snd_strerror(err));
            return false;
        }
        if (verbose)
            fprintf(stdout, "%s[%s]: using %s\n", error_msg_tag, snd_pcm_name(pcm),
                    snd_pcm_format_name(acceptable_formats[i]));
        *selected_format = acceptable_formats[i];
        return true;
    }
    fprintf(stderr, "%s[%s]: failed to find acceptable format", error_msg_tag, snd_pcm_name(pcm));
    return false;
}
