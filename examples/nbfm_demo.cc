// A narrow-band FM receiver on the FunCube Dongle: tunes the dongle from
// the command line and plays the demodulated audio on the default sound
// output until the program is stopped.

#include <audio_sink.h>
#include <fcd_source_c.h>
#include <sx_fir_filter.h>
#include <sx_firdes.h>
#include <sx_quadrature_demod_cf.h>
#include <sx_top_block.h>

#include <boost/program_options.hpp>

#include <exception>
#include <iostream>
#include <string>
#include <vector>

namespace po = boost::program_options;

namespace {

// Parses the command line, then builds and runs the receiver; returns the
// program's status.
int receive(int argc, char** argv)
{
    std::string device;
    int freq;
    float gain;
    po::options_description desc("Command line options");
    desc.add_options()("help", "This help message")(
        "device", po::value<std::string>(&device)->default_value("hw:1"), "Audio input device")(
        "freq", po::value<int>(&freq)->default_value(145500), "RF frequency in kHz")(
        "gain", po::value<float>(&gain)->default_value(20), "LNA gain in dB");
    po::variables_map vm;
    po::store(po::parse_command_line(argc, argv, desc), vm);
    po::notify(vm);
    if (vm.count("help")) {
        std::cout << "Narrow band FM receiver example" << std::endl << desc << std::endl;
        return -1;
    }

    sx_top_block_sptr tb = sx_make_top_block("nbfm_demo");
    fcd_source_c_sptr src = fcd_make_source_c(device);
    src->set_freq_khz(freq);
    src->set_lna_gain(gain);
    // Unity gain, 5 kHz cut-off, 1 kHz transition at 96000 samples per second.
    std::vector<float> taps =
        sx_firdes::low_pass(1.0, 96000.0, 5000.0, 1000.0, sx_firdes::WIN_HAMMING, 6.76);
    auto filter = sx_make_fir_filter_ccf(2, taps);
    // 48000 / (2 pi 5000): a deviation of 5 kHz plays at amplitude 1.
    auto demod = sx_make_quadrature_demod_cf(1.5278875f);
    audio_sink_sptr sink = audio_make_sink(48000, "", true);
    tb->connect(src, 0, filter, 0);
    tb->connect(filter, 0, demod, 0);
    tb->connect(demod, 0, sink, 0);
    tb->run(100000);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // A command line the parser rejects, or a device that cannot be opened,
    // ends the program with its reason and status 1 rather than an abort.
    try {
        return receive(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "nbfm_demo: " << e.what() << std::endl;
        return 1;
    } catch (...) {
        std::cerr << "nbfm_demo: unknown exception" << std::endl;
        return 1;
    }
}
