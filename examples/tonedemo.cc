// Plays a dial tone, 350 Hz on the first channel and 440 Hz on the second,
// through the default audio sink, until the program is stopped.

#include <audio_sink.h>
#include <sx_sig_source.h>
#include <sx_top_block.h>

int main()
{
    sx_top_block_sptr tb = sx_make_top_block("tonedemo");
    const double rate = 48000.0;
    const float ampl = 0.1f;
    sx_sig_source_f_sptr src0 = sx_make_sig_source_f(rate, SX_WAVE_SINE, 350.0, ampl, 0.0f);
    sx_sig_source_f_sptr src1 = sx_make_sig_source_f(rate, SX_WAVE_SINE, 440.0, ampl, 0.0f);
    audio_sink_sptr dst = audio_make_sink(48000, "", true);
    tb->connect(src0, 0, dst, 0);
    tb->connect(src1, 0, dst, 1);
    tb->run(100000);
    return 0;
}
