// Prints facts about the installed core library: its prefix, its system
// configuration and preferences directories, its build date and version.

#include <sx_constants.h>

#include <boost/program_options.hpp>

#include <iostream>

namespace po = boost::program_options;

// Declares the switches, parses the command line into a map and prints one line for each fact
// requested. The exit status is 0 after printing facts, 1 after the help text and 2 when parsing
// fails.
int main(int argc, char** argv)
{
    po::options_description desc("Program options: sigmill [options]",
                                 po::options_description::m_default_line_length,
                                 po::options_description::m_default_line_length / 2);
    // clang-format off
    desc.add_options()
        ("help,h", "print help message")
        ("prefix", "print sigmill installation prefix")
        ("sysconfdir", "print sigmill system configuration directory")
        ("prefsdir", "print sigmill preferences directory")
        ("builddate", "print sigmill build date (RFC2822 format)")
        ("version,v", "print sigmill version");
    // clang-format on

    po::variables_map vm;
    // Unknown options and stray positional arguments both arrive here as po::error, since no
    // positional options are declared.
    try {
        po::store(po::parse_command_line(argc, argv, desc), vm);
        po::notify(vm);
    } catch (const po::error& e) {
        std::cerr << "sigmill-config-info: " << e.what() << std::endl;
        return 2;
    }

    // Help wins over the other switches: with --help --prefix only the option list is printed.
    if (vm.empty() || vm.count("help")) {
        std::cout << desc << std::endl;
        return 1;
    }

    // The tests are independent, so several facts can be requested at once; they appear in this
    // fixed order, not in command-line order.
    if (vm.count("prefix"))
        std::cout << sx_prefix() << std::endl;
    if (vm.count("sysconfdir"))
        std::cout << sx_sysconfdir() << std::endl;
    if (vm.count("prefsdir"))
        std::cout << sx_prefsdir() << std::endl;
    if (vm.count("builddate"))
        std::cout << sx_build_date() << std::endl;
    if (vm.count("version"))
        std::cout << sx_version() << std::endl;
    return 0;
}
