// Plays a dial tone, 350 Hz on the first channel and 440 Hz on the second,
// through the default audio sink, until the program is stopped.

#include <audio_sink.h>
#include <sx_sig_source.h>
#include <sx_top_block.h>

#include <exception>
#include <iostream>

int main()
{
    // A sink that cannot be opened, or a graph that cannot start, ends the
    // program with its reason and status 1 rather than an abort.
    try {
        sx_top_block_sptr tb = sx_make_top_block("tonedemo");
        const double rate = 48000.0;
        const float ampl = 0.1f;
        sx_sig_source_f_sptr src0 = sx_make_sig_source_f(rate, SX_WAVE_SINE, 350.0, ampl, 0.0f);
        sx_sig_source_f_sptr src1 = sx_make_sig_source_f(rate, SX_WAVE_SINE, 440.0, ampl, 0.0f);
        audio_sink_sptr dst = audio_make_sink(48000, "", true);
        tb->connect(src0, 0, dst, 0);
        tb->connect(src1, 0, dst, 1);
        tb->run(100000);
    } catch (const std::exception& e) {
        std::cerr << "tonedemo: " << e.what() << std::endl;
        return 1;
    } catch (...) {
        std::cerr << "tonedemo: unknown exception" << std::endl;
        return 1;
    }
    return 0;
}
