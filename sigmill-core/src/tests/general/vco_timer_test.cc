#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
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
    for (size_t i = 0; i < 4; i++) {
        // "<label>:  cpu: <seconds>  steps/sec: <rate>", the label padded left.
        const size_t colon = lines[i].find(":  cpu: ");
        ASSERT_NE(std::string::npos, colon) << lines[i];
        const std::string label = lines[i].substr(lines[i].find_first_not_of(' '));
        EXPECT_EQ(labels[i], label.substr(0, label.find(":  cpu: ")));
        double cpu = 0, rate = 0;
        ASSERT_EQ(2,
                  std::sscanf(lines[i].c_str() + colon, ":  cpu: %lf  steps/sec: %lf", &cpu, &rate))
            << lines[i];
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
