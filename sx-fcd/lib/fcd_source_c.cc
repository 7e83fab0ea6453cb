/*
 * Presents the dongle as a source block with two separate paths. Samples come from a 96 kHz audio
 * device, whose two channels are joined into one complex stream, while tuning, gains and
 * corrections go out as fcdApp commands. The requested frequency and its ppm correction are shared
 * by the tuning setters under d_mutex; out-of-range arguments are ignored without an error.
 */
#include <fcd_source_c_impl.h>

#include <fcd.h>
#include <sx_float_to_complex.h>
#include <sx_io_signature.h>
#include <sx_sptr_magic.h>
#include <sx_types.h>

#include <cmath>
#include <cstdint>

namespace {

constexpr uint8_t FCD_CMD_APP_SET_DC_CORR = 106;
constexpr uint8_t FCD_CMD_APP_SET_IQ_CORR = 108;
constexpr uint8_t FCD_CMD_APP_SET_LNA_GAIN = 110;
constexpr uint8_t FCD_CMD_APP_SET_MIXER_GAIN = 114;

// A correction within [-1, 1] as the dongle's 16-bit value: x * 32768
// truncated, with +1.0 held at 32767 rather than wrapping to -32768.
void put_correction(uint8_t* p, double x)
{
    int32_t v = static_cast<int32_t>(x * 32768.0);
    if (v > 32767)
        v = 32767;
    // Going through unsigned keeps the low 16 bits of a negative value: -0.5 gives -16384, sent as
    // 0x00 0xC0, low byte first.
    const uint16_t u = static_cast<uint16_t>(static_cast<uint32_t>(v));
    p[0] = static_cast<uint8_t>(u & 0xff);
    p[1] = static_cast<uint8_t>(u >> 8);
}

bool in_unit_range(double x)
{
    // NaN fails both comparisons, so it never reaches the integer cast.
    return x >= -1.0 && x <= 1.0;
}

} // namespace

fcd_source_c::fcd_source_c() = default;

fcd_source_c::~fcd_source_c() = default;

fcd_source_c_impl::fcd_source_c_impl(const std::string& device_name)
    : sx_hier_block2("fcd_source_c", sx_make_io_signature(0, 0, sizeof(sx_complex)),
                     sx_make_io_signature(1, 1, sizeof(sx_complex))),
      d_freq_corr(-120), d_freq_req(0)
{
    d_audio_src = audio_make_source(96000, device_name, true);
    auto f2c = sx_make_float_to_complex(1);
    connect(d_audio_src, 0, f2c, 0);
    connect(d_audio_src, 1, f2c, 1);
    connect(f2c, 0, self(), 0);
}

fcd_source_c_impl::~fcd_source_c_impl() = default;

double fcd_source_c_impl::correction_factor() const
{
    return 1.0 + double(d_freq_corr) / 1e6;
}

void fcd_source_c_impl::set_freq(int freq)
{
    if (freq < 50000000 || freq > 2000000000)
        return;
    std::lock_guard<std::mutex> guard(d_mutex);
    d_freq_req = freq;
    // The uncorrected request is what is stored, so a later correction does not pile up on this
    // one. At -120 ppm the factor is 0.99988.
    fcdAppSetFreq(static_cast<int>((double(d_freq_corr) / 1e6 + 1.0) * double(freq)));
}

void fcd_source_c_impl::set_freq(float freq)
{
    // Written as a negated range so that NaN is refused too.
    if (!(freq >= 5.0e7f && freq <= 2.0e9f))
        return;
    std::lock_guard<std::mutex> guard(d_mutex);
    d_freq_req = static_cast<int>(freq);
    fcdAppSetFreq(static_cast<int>(correction_factor() * double(freq)));
}

void fcd_source_c_impl::set_freq_khz(int freq)
{
    if (freq < 50000 || freq > 2000000)
        return;
    std::lock_guard<std::mutex> guard(d_mutex);
    // Kept in Hz like the other setters; the largest, 2000000 * 1000, still fits a 32-bit int.
    d_freq_req = freq * 1000;
    fcdAppSetFreqkHz(static_cast<int>(correction_factor() * (double(freq) * 1000.0) / 1000.0));
}

void fcd_source_c_impl::set_freq_corr(int ppm)
{
    int freq;
    {
        // The lock must end before set_freq takes it again, as std::mutex is not recursive. Before
        // the first tuning the request is 0, which set_freq refuses, so only the ppm is stored.
        std::lock_guard<std::mutex> guard(d_mutex);
        d_freq_corr = ppm;
        freq = d_freq_req;
    }
    set_freq(freq);
}

void fcd_source_c_impl::set_lna_gain(float gain)
{
    // NaN would fall through every row to the lowest code.
    if (!std::isfinite(gain))
        return;
    // Picks the nearest gain step, the limits lying midway between steps: 20 exceeds 18.75 and
    // gives 12. A value exactly on a limit takes the lower code, and codes 2 and 3 are not used.
    uint8_t g;
    if (gain > 27.5f)
        g = 14;
    else if (gain > 22.5f)
        g = 13;
    else if (gain > 18.75f)
        g = 12;
    else if (gain > 16.25f)
        g = 11;
    else if (gain > 13.75f)
        g = 10;
    else if (gain > 11.25f)
        g = 9;
    else if (gain > 8.75f)
        g = 8;
    else if (gain > 6.25f)
        g = 7;
    else if (gain > 3.75f)
        g = 6;
    else if (gain > 1.25f)
        g = 5;
    else if (gain > -1.25f)
        g = 4;
    else if (gain > -3.75f)
        g = 1;
    else
        g = 0;
    fcdAppSetParam(FCD_CMD_APP_SET_LNA_GAIN, &g, 1);
}

void fcd_source_c_impl::set_mixer_gain(float gain)
{
    if (!std::isfinite(gain))
        return;
    const uint8_t g = gain > 4.0f ? 1 : 0;
    fcdAppSetParam(FCD_CMD_APP_SET_MIXER_GAIN, &g, 1);
}

void fcd_source_c_impl::set_dc_corr(double dci, double dcq)
{
    if (!in_unit_range(dci) || !in_unit_range(dcq))
        return;
    uint8_t d[4];
    put_correction(d, dci);
    put_correction(d + 2, dcq);
    fcdAppSetParam(FCD_CMD_APP_SET_DC_CORR, d, 4);
}

void fcd_source_c_impl::set_iq_corr(double gain, double phase)
{
    if (!in_unit_range(gain) || !in_unit_range(phase))
        return;
    // The second value first.
    uint8_t d[4];
    put_correction(d, phase);
    put_correction(d + 2, gain);
    fcdAppSetParam(FCD_CMD_APP_SET_IQ_CORR, d, 4);
}

fcd_source_c_sptr fcd_make_source_c(const std::string& device_name)
{
    return std::dynamic_pointer_cast<fcd_source_c>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(new fcd_source_c_impl(device_name)));
}
