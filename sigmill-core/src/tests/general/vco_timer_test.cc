#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

// The timing program prints one line per variant; each line's rate is its
// own step count over its own CPU time.
TEST(VcoTimer, FourLinesOfCpuTimeAndRate)
{
    const std::string cmd = std::string("'") + SX_BINARY_DIR + "/sigmill-core/vco_timer'";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(nullptr, p);
    std::string text;
    char buf[256];
    while (fgets(buf, sizeof buf, p))
        text += buf;
    ASSERT_EQ(0, pclose(p));

    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    ASSERT_EQ(4u, lines.size()) << text;
    const char* labels[] = {"nop loop", "basic vco", "native vco", "fxpt vco"};
    const std::regex form(R"(^ *(.+):  cpu: +([0-9.]+)  steps/sec: +(\S+)$)");
    for (size_t i = 0; i < 4; i++) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(lines[i], m, form)) << lines[i];
        EXPECT_EQ(labels[i], m[1].str());
        const double cpu = std::stod(m[2].str());
        const double rate = std::stod(m[3].str());
        char want[128];
        std::snprintf(want, sizeof want, "%18s:  cpu: %6.3f  steps/sec: %10.3e", labels[i], cpu,
                      rate);
        EXPECT_EQ(std::string(want), lines[i]);
        if (i > 0) {
            ASSERT_GT(cpu, 0.0);
            // cpu is printed to three decimals, the rate to four digits.
            EXPECT_NEAR(5e6, rate * cpu, 5e6 * (0.0006 / cpu + 0.001)) << lines[i];
        }
    }
}
