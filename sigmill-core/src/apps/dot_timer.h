#pragma once
// Shared body of the dot_timer_* programs: times every implementation of one
// FIR kernel kind, one output per filter call, and prints one line per
// implementation. The environment variable SX_DOT_TIMER_ROUNDS, when set to
// a positive number, replaces the 800 rounds (for quick runs in tests).

#include <sx_fir_util.h>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace dot_timer {

const int ntaps = 256;
const int npositions = 50000;
const int ninputs = npositions + ntaps;
const int default_rounds = 800;

inline int rounds()
{
    const char* s = std::getenv("SX_DOT_TIMER_ROUNDS");
    if (s && *s) {
        char* end = nullptr;
        const long v = std::strtol(s, &end, 10);
        if (*end == '\0' && v > 0 && v <= default_rounds)
            return static_cast<int>(v);
    }
    return default_rounds;
}

// Whole numbers from -1073741823 to 1073741824 from the unseeded generator.
inline float value()
{
    return static_cast<float>(random() - 1073741823);
}

inline void fill(float& v)
{
    v = value();
}
inline void fill(sx_complex& v)
{
    const float re = value();
    const float im = value();
    v = sx_complex(re, im);
}
inline void fill(short& v)
{
    v = static_cast<short>(random() - 1073741823);
}

inline double seconds(const timeval& t)
{
    return t.tv_sec + t.tv_usec * 1e-6;
}

inline void read_usage(rusage* usage)
{
    if (getrusage(RUSAGE_SELF, usage) < 0) {
        perror("getrusage");
        std::exit(1);
    }
}

template <class K> void benchmark(typename sx_fir_info<K>::create_t create, const char* name)
{
    typedef typename K::input_type X;
    typedef typename K::tap_type Z;

    std::vector<Z> taps(ntaps);
    std::vector<X> input(ninputs);
    for (Z& t : taps)
        fill(t);
    for (X& x : input)
        fill(x);

    K* kernel = create(taps);
    const int nrounds = rounds();

    rusage start, end;
    read_usage(&start);
    for (int r = 0; r < nrounds; r++)
        for (int i = 0; i < npositions; i++)
            kernel->filter(&input[i]);
    read_usage(&end);

    const double cpu = (seconds(end.ru_utime) - seconds(start.ru_utime)) +
                       (seconds(end.ru_stime) - seconds(start.ru_stime));
    const double calls = static_cast<double>(nrounds) * npositions;
    printf("%10s: taps: %4d  input: %4g  cpu: %6.3f  taps/sec: %10.4g  \n", name, ntaps, calls, cpu,
           ntaps * calls / cpu);
    delete kernel;
}

template <class K> int run(void (*list)(std::vector<sx_fir_info<K>>*))
{
    std::vector<sx_fir_info<K>> info;
    list(&info);
    for (const sx_fir_info<K>& impl : info)
        benchmark<K>(impl.create, impl.name);
    return 0;
}

} // namespace dot_timer
