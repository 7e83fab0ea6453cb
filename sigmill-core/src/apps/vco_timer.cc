// Times the voltage-controlled oscillators against a plain double-precision
// loop and an empty one, and prints one line per variant: its CPU time and
// the oscillator steps per second.

#include <sx_fixed_vco.h>
#include <sx_vco.h>

#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Runs each variant over the same sine-shaped input and reports its speed from the CPU time used
// between two usage readings. main owns one input and one output buffer, which benchmark refills
// before every variant so that all start from equal data. A variant must process BLOCK_SIZE
// samples PASSES times, since the rate is worked out from that product.
const int BLOCK_SIZE = 10000;
const int PASSES = 500;
const double AMPLITUDE = 2.444444444;
const double SENSITIVITY = 4.9999999;

__attribute__((noinline)) void nop_fct()
{
    // The empty asm statement counts as a side effect, which together with noinline keeps the call
    // from being removed.
    asm volatile("");
}

void nop_loop(float*, const float*)
{
    nop_fct();
}

void basic_vco(float* output, const float* input)
{
    const double two_pi = 6.283185307179586;
    double phase = 0;
    double c = 1;
    for (int pass = 0; pass < PASSES; pass++) {
        for (int i = 0; i < BLOCK_SIZE; i++) {
            // The sample is written before the phase advances, so the first output is AMPLITUDE *
            // cos(0) = 2.444444444.
            output[i] = float(c * AMPLITUDE);
            phase = phase + double(input[i]) * SENSITIVITY;
            // Inputs lie within -1 to 1, so a step moves the phase by less than 5 and one
            // correction is enough: 6 + 4 = 10 becomes about 3.717.
            while (phase > two_pi)
                phase -= two_pi;
            while (phase < -two_pi)
                phase += two_pi;
            c = std::cos(phase);
        }
        asm volatile("" : : "g"(output) : "memory");
    }
}

void native_vco(float* output, const float* input)
{
    // One oscillator object serves all passes, so its construction is paid for once.
    sx_vco<float, float> vco;
    for (int pass = 0; pass < PASSES; pass++) {
        vco.modulate(output, input, BLOCK_SIZE, SENSITIVITY, AMPLITUDE);
        asm volatile("" : : "g"(output) : "memory");
    }
}

void fxpt_vco(float* output, const float* input)
{
    sx_fixed_vco vco;
    for (int pass = 0; pass < PASSES; pass++) {
        vco.modulate(output, input, BLOCK_SIZE, float(SENSITIVITY), float(AMPLITUDE));
        asm volatile("" : : "g"(output) : "memory");
    }
}

double seconds(const struct timeval& t)
{
    return double(t.tv_sec) + double(t.tv_usec) * 1e-6;
}

void benchmark(void (*f)(float*, const float*), const char* label, std::vector<float>& input,
               std::vector<float>& output)
{
    // Writing both buffers here also brings their memory in before the timed section.
    for (int i = 0; i < BLOCK_SIZE; i++)
        input[size_t(i)] = float(std::sin(double(i)));
    std::fill(output.begin(), output.end(), 0.0f);

    struct rusage before, after;
    if (getrusage(RUSAGE_SELF, &before) < 0) {
        perror("getrusage");
        exit(1);
    }
    f(output.data(), input.data());
    if (getrusage(RUSAGE_SELF, &after) < 0) {
        perror("getrusage");
        exit(1);
    }
    const double cpu = (seconds(after.ru_utime) - seconds(before.ru_utime)) +
                       (seconds(after.ru_stime) - seconds(before.ru_stime));
    // 10000 * 500 gives 5000000 steps, the figure used for the empty variant as well, although
    // that makes just one call.
    const double steps = double(BLOCK_SIZE) * PASSES;
    printf("%18s:  cpu: %6.3f  steps/sec: %10.3e\n", label, cpu, steps / cpu);
}

} // namespace

int main()
{
    std::vector<float> input(BLOCK_SIZE), output(BLOCK_SIZE);
    benchmark(nop_loop, "nop loop", input, output);
    benchmark(basic_vco, "basic vco", input, output);
    benchmark(native_vco, "native vco", input, output);
    benchmark(fxpt_vco, "fxpt vco", input, output);
    return 0;
}
