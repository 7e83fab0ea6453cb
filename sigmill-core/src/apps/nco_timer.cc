// Times eight ways of producing sine and cosine values (library calls on a
// double-precision oscillator, the fixed-point oscillator and its table, one
// by one and in vectors) and prints one line per way.
//
// Setting SX_NCO_TIMER_SHORT to a non-empty value runs a thousandth of the
// work, so that the program can be exercised quickly.

#include <sx_fxpt_nco.h>
#include <sx_nco.h>
#include <sx_sincos.h>
#include <sx_types.h>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Measures each variant by reading the process CPU time before and after it runs on a scratch
// buffer, with main starting the variants one after another. Scalar variants rewrite the same
// slots g_iterations times, while vector variants fill g_blocks blocks of BLOCK_SIZE values.
// benchmark divides g_iterations by the time for both kinds, so g_iterations must equal g_blocks *
// BLOCK_SIZE, here 2000 * 10000 = 20000000.
const int BLOCK_SIZE = 10000;
// A full cycle takes 2 pi / FREQ, about 5003 steps, so one block covers roughly two cycles.
const double FREQ = 0.0012558526558670627; // radians per step

int g_iterations = 20000000;
int g_blocks = 2000;

// Keeps a stored value from being optimised away without costing a call.
inline void keep(const void* p)
{
    // The memory clobber makes the compiler assume that memory is read and changed here, so stores
    // made through y are kept too, although callers pass only x.
    asm volatile("" : : "g"(p) : "memory");
}

__attribute__((noinline)) void nop_fct()
{
    asm volatile("");
}

// Makes a single empty call whatever g_iterations is, so its CPU time shows the overhead of the
// measurement itself.
void nop_loop(float*, float*, sx_complex*)
{
    nop_fct();
}

void native_sine(float* x, float*, sx_complex*)
{
    sx_nco<float, float> nco;
    nco.set_freq(FREQ);
    for (int i = 0; i < g_iterations; i++) {
        x[0] = nco.sin();
        keep(x);
        nco.step();
    }
}

void fxpt_sine(float* x, float*, sx_complex*)
{
    sx_fxpt_nco nco;
    nco.set_freq(static_cast<float>(FREQ));
    for (int i = 0; i < g_iterations; i++) {
        x[0] = nco.sin();
        keep(x);
        nco.step();
    }
}

void native_sincos(float* x, float* y, sx_complex*)
{
    sx_nco<float, float> nco;
    nco.set_freq(FREQ);
    for (int i = 0; i < g_iterations; i++) {
        nco.sincos(x, y);
        keep(x);
        nco.step();
    }
}

void fxpt_sincos(float* x, float* y, sx_complex*)
{
    sx_fxpt_nco nco;
    nco.set_freq(static_cast<float>(FREQ));
    for (int i = 0; i < g_iterations; i++) {
        x[0] = nco.sin();
        y[0] = nco.cos();
        keep(x);
        nco.step();
    }
}

void basic_sincos_vec(float*, float*, sx_complex* out)
{
    sx_nco<float, float> nco;
    nco.set_freq(FREQ);
    for (int b = 0; b < g_blocks; b++) {
        for (int i = 0; i < BLOCK_SIZE; i++) {
            // Views the complex item as two floats, so the results go straight into its real half,
            // parts[0], and its imaginary half, parts[1].
            float* parts = reinterpret_cast<float*>(&out[i]);
            sx_sincosf(static_cast<float>(nco.get_phase()), &parts[1], &parts[0]);
            nco.step();
        }
        keep(out);
    }
}

void native_sincos_vec(float*, float*, sx_complex* out)
{
    sx_nco<float, float> nco;
    nco.set_freq(FREQ);
    for (int b = 0; b < g_blocks; b++) {
        nco.sincos(out, BLOCK_SIZE);
        keep(out);
    }
}

void fxpt_sincos_vec(float*, float*, sx_complex* out)
{
    sx_fxpt_nco nco;
    nco.set_freq(static_cast<float>(FREQ));
    for (int b = 0; b < g_blocks; b++) {
        nco.sincos(out, BLOCK_SIZE, 1.0);
        keep(out);
    }
}

double cpu_seconds(const rusage& r)
{
    return r.ru_utime.tv_sec + r.ru_utime.tv_usec * 1e-6 + r.ru_stime.tv_sec +
           r.ru_stime.tv_usec * 1e-6;
}

typedef void (*test_fn)(float*, float*, sx_complex*);

void benchmark(test_fn test, const char* label)
{
    // Filling the vector touches its memory before the first usage reading, which keeps those page
    // faults out of the measured time. The 10000 complex items hold 20000 floats: x starts at the
    // first half and y at the second.
    std::vector<sx_complex> buffer(BLOCK_SIZE); // zeroed
    float* x = reinterpret_cast<float*>(buffer.data());
    float* y = x + BLOCK_SIZE;

    rusage before, after;
    if (getrusage(RUSAGE_SELF, &before) < 0) {
        perror("getrusage");
        exit(1);
    }
    test(x, y, buffer.data());
    if (getrusage(RUSAGE_SELF, &after) < 0) {
        perror("getrusage");
        exit(1);
    }
    double cpu = cpu_seconds(after) - cpu_seconds(before);
    printf("%18s:  cpu: %6.3f  steps/sec: %10.3e\n", label, cpu, g_iterations / cpu);
}

} // namespace

int main()
{
    const char* short_run = getenv("SX_NCO_TIMER_SHORT");
    // Both counts must shrink by the same factor before the first benchmark: 20000 steps match 2
    // blocks of 10000.
    if (short_run && *short_run) {
        g_iterations /= 1000;
        g_blocks /= 1000;
    }

    benchmark(nop_loop, "nop loop");
    benchmark(native_sine, "native sine");
    benchmark(fxpt_sine, "fxpt sine");
    benchmark(native_sincos, "native sin/cos");
    benchmark(fxpt_sincos, "fxpt sin/cos");
    benchmark(basic_sincos_vec, "basic sin/cos vec");
    benchmark(native_sincos_vec, "native sin/cos vec");
    benchmark(fxpt_sincos_vec, "fxpt sin/cos vec");
    return 0;
}
