// tessel_profile: times every implementation of the profiled kernels on this
// machine and writes the kernel preference file that the library reads on
// its next start, one line per kernel naming the fastest implementation that
// agrees with the generic one. Takes no arguments; progress goes to the
// standard output.
//
// With TESSEL_PROFILE_QUICK set to a non-empty value other than "0", every
// kernel runs one iteration on at most 1024 points: a short run that checks
// the program end to end.

#include <tessel.h>
#include <tessel_harness.h>
#include <tessel_prefs.h>

#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

namespace {

// One kernel to time, with the settings its run needs. Rows are constant, and main adjusts its own
// copies of the length and iteration count.
struct profile_row {
    const char* name;
    // Stored as a function and called just before the row is run, so building the table queries no
    // processor features.
    tessel_func_desc (*get_func_desc)();
    // The kernels have different signatures, so the pointer is kept under one common type. It must
    // be cast back to the kernel's real type before it is called.
    tessel_untyped_fn manual;
    // Bounds how far an implementation may differ from the generic one; 0 asks for an exact match.
    float tolerance;
    // Becomes the real part of the complex scalar given to the harness, with an imaginary part of
    // 0.
    float scalar;
    int iterations;
};

// Derives the name string and both function addresses from one token, so they cannot drift apart.
// ROW(tessel_16u_byteswap_a, ...) yields "tessel_16u_byteswap_a",
// &tessel_16u_byteswap_a_get_func_desc and the cast address of tessel_16u_byteswap_a_manual. A
// kernel that the library does not declare fails to compile.
#define ROW(kernel, tolerance, scalar, iterations)                                                 \
    {                                                                                              \
#kernel, &kernel##_get_func_desc, reinterpret_cast < tessel_untyped_fn>(&kernel##_manual), \
            tolerance, scalar, iterations                                                          \
    }

// Kernels run in this order, and a kernel left out of the table is not timed at all. Slower
// kernels have fewer iterations, such as 50 for the complex power against 10000 for an addition,
// which keeps the whole run bounded.
const profile_row rows[] = {
    ROW(tessel_16ic_s32f_deinterleave_real_32f_a, 1e-5f, 32768.0f, 10000),
    ROW(tessel_16ic_deinterleave_real_8i_a, 0.0f, 0.0f, 10000),
    ROW(tessel_16ic_deinterleave_16i_x2_a, 0.0f, 0.0f, 10000),
    ROW(tessel_16ic_s32f_deinterleave_32f_x2_a, 1e-4f, 32768.0f, 1000),
    ROW(tessel_16ic_deinterleave_real_16i_a, 0.0f, 0.0f, 10000),
    ROW(tessel_16ic_magnitude_16i_a, 1.0f, 0.0f, 100),
    ROW(tessel_16ic_s32f_magnitude_32f_a, 1e-5f, 32768.0f, 1000),
    ROW(tessel_16i_s32f_convert_32f_a, 1e-4f, 32768.0f, 10000),
    ROW(tessel_16i_s32f_convert_32f_u, 1e-4f, 32768.0f, 10000),
    ROW(tessel_16i_convert_8i_a, 0.0f, 0.0f, 10000),
    ROW(tessel_16i_convert_8i_u, 0.0f, 0.0f, 10000),
    ROW(tessel_16u_byteswap_a, 0.0f, 0.0f, 10000),
    ROW(tessel_32f_accumulator_s32f_a, 1e-4f, 0.0f, 10000),
    ROW(tessel_32f_x2_add_32f_a, 1e-4f, 0.0f, 10000),
    ROW(tessel_32f_x2_add_32f_u, 1e-4f, 0.0f, 10000),
    ROW(tessel_32fc_32f_multiply_32fc_a, 1e-4f, 0.0f, 1000),
    ROW(tessel_32fc_s32f_power_32fc_a, 1e-4f, 0.0f, 50),
    ROW(tessel_32f_s32f_calc_spectral_noise_floor_32f_a, 1e-4f, 20.0f, 1000),
    ROW(tessel_32fc_s32f_atan2_32f_a, 1e-4f, 10.0f, 100),
    ROW(tessel_32fc_x2_conjugate_dot_prod_32fc_u, 1e-4f, 0.0f, 10000),
    ROW(tessel_32fc_deinterleave_32f_x2_a, 1e-4f, 0.0f, 1000),
    ROW(tessel_32fc_deinterleave_64f_x2_a, 1e-4f, 0.0f, 1000),
    ROW(tessel_32fc_s32f_deinterleave_real_16i_a, 0.0f, 32768.0f, 10000),
    ROW(tessel_32fc_deinterleave_imag_32f_a, 1e-4f, 0.0f, 5000),
    ROW(tessel_32fc_deinterleave_real_32f_a, 1e-4f, 0.0f, 5000),
    ROW(tessel_32fc_deinterleave_real_64f_a, 1e-4f, 0.0f, 1000),
    ROW(tessel_32fc_x2_dot_prod_32fc_a, 1e-4f, 0.0f, 10000),
    ROW(tessel_32fc_index_max_16u_a, 3.0f, 0.0f, 10000),
    ROW(tessel_32fc_s32f_magnitude_16i_a, 1.0f, 32768.0f, 100),
    ROW(tessel_32fc_magnitude_32f_a, 1e-4f, 0.0f, 1000),
    ROW(tessel_32fc_magnitude_32f_u, 1e-4f, 0.0f, 1000),
    ROW(tessel_32fc_magnitude_squared_32f_a, 1e-4f, 0.0f, 1000),
    ROW(tessel_32fc_magnitude_squared_32f_u, 1e-4f, 0.0f, 1000),
    ROW(tessel_32fc_x2_multiply_32fc_a, 1e-4f, 0.0f, 1000),
    ROW(tessel_32fc_x2_multiply_32fc_u, 1e-4f, 0.0f, 1000),
    ROW(tessel_32fc_x2_multiply_conjugate_32fc_a, 1e-4f, 0.0f, 1000),
    ROW(tessel_32fc_x2_multiply_conjugate_32fc_u, 1e-4f, 0.0f, 1000),
    ROW(tessel_32fc_conjugate_32fc_a, 1e-4f, 0.0f, 1000),
    ROW(tessel_32fc_conjugate_32fc_u, 1e-4f, 0.0f, 1000),
    ROW(tessel_32f_s32f_convert_16i_a, 1.0f, 32768.0f, 10000),
    ROW(tessel_32f_s32f_convert_16i_u, 1.0f, 32768.0f, 10000),
    ROW(tessel_32f_s32f_convert_32i_a, 1.0f, 0.0f, 10000),
    ROW(tessel_32f_s32f_convert_32i_u, 1.0f, 0.0f, 10000),
    ROW(tessel_32f_convert_64f_a, 1e-4f, 0.0f, 10000),
    ROW(tessel_32f_convert_64f_u, 1e-4f, 0.0f, 10000),
    ROW(tessel_32f_s32f_convert_8i_a, 1.0f, 128.0f, 10000),
    ROW(tessel_32f_s32f_convert_8i_u, 1.0f, 128.0f, 10000),
    ROW(tessel_32fc_s32f_power_spectrum_32f_a, 1e-4f, 0.0f, 100),
    ROW(tessel_32fc_x2_square_dist_32f_a, 1e-4f, 0.0f, 10000),
    ROW(tessel_32fc_x2_s32f_square_dist_scalar_mult_32f_a, 1e-4f, 10.0f, 10000),
    ROW(tessel_32f_x2_divide_32f_a, 1e-4f, 0.0f, 2000),
    ROW(tessel_32f_x2_dot_prod_32f_a, 1e-4f, 0.0f, 5000),
    ROW(tessel_32f_x2_dot_prod_32f_u, 1e-4f, 0.0f, 5000),
    ROW(tessel_32f_index_max_16u_a, 3.0f, 0.0f, 5000),
    ROW(tessel_32f_x2_s32f_interleave_16ic_a, 1.0f, 32768.0f, 3000),
    ROW(tessel_32f_x2_interleave_32fc_a, 0.0f, 0.0f, 5000),
    ROW(tessel_32f_x2_max_32f_a, 1e-4f, 0.0f, 2000),
    ROW(tessel_32f_x2_min_32f_a, 1e-4f, 0.0f, 2000),
    ROW(tessel_32f_x2_multiply_32f_a, 1e-4f, 0.0f, 10000),
    ROW(tessel_32f_x2_multiply_32f_u, 1e-4f, 0.0f, 10000),
    ROW(tessel_32f_s32f_normalize_a, 1e-4f, 100.0f, 10000),
    ROW(tessel_32f_s32f_power_32f_a, 1e-4f, 4.0f, 100),
    ROW(tessel_32f_sqrt_32f_a, 1e-4f, 0.0f, 100),
    ROW(tessel_32f_s32f_stddev_32f_a, 1e-4f, 100.0f, 3000),
    ROW(tessel_32f_stddev_and_mean_32f_x2_a, 1e-4f, 0.0f, 3000),
    ROW(tessel_32f_x2_subtract_32f_a, 1e-4f, 0.0f, 5000),
    ROW(tessel_32f_x3_sum_of_poly_32f_a, 1e-4f, 0.0f, 5000),
    ROW(tessel_32i_x2_and_32i_a, 0.0f, 0.0f, 10000),
    ROW(tessel_32i_s32f_convert_32f_a, 1e-4f, 100.0f, 10000),
    ROW(tessel_32i_s32f_convert_32f_u, 1e-4f, 100.0f, 10000),
    ROW(tessel_32i_x2_or_32i_a, 0.0f, 0.0f, 10000),
    ROW(tessel_32u_byteswap_a, 0.0f, 0.0f, 2000),
    ROW(tessel_64f_convert_32f_a, 1e-4f, 0.0f, 10000),
    ROW(tessel_64f_convert_32f_u, 1e-4f, 0.0f, 10000),
    ROW(tessel_64f_x2_max_64f_a, 1e-4f, 0.0f, 1000),
    ROW(tessel_64f_x2_min_64f_a, 1e-4f, 0.0f, 1000),
    ROW(tessel_64u_byteswap_a, 0.0f, 0.0f, 1000),
    ROW(tessel_8ic_deinterleave_16i_x2_a, 0.0f, 0.0f, 3000),
    ROW(tessel_8ic_s32f_deinterleave_32f_x2_a, 1e-4f, 100.0f, 3000),
    ROW(tessel_8ic_deinterleave_real_16i_a, 0.0f, 256.0f, 3000),
    ROW(tessel_8ic_s32f_deinterleave_real_32f_a, 1e-4f, 100.0f, 3000),
    ROW(tessel_8ic_deinterleave_real_8i_a, 0.0f, 0.0f, 10000),
    ROW(tessel_8ic_x2_multiply_conjugate_16ic_a, 0.0f, 0.0f, 400),
    ROW(tessel_8ic_x2_s32f_multiply_conjugate_32fc_a, 1e-4f, 100.0f, 400),
    ROW(tessel_8i_convert_16i_a, 0.0f, 0.0f, 20000),
    ROW(tessel_8i_convert_16i_u, 0.0f, 0.0f, 2000),
    ROW(tessel_8i_s32f_convert_32f_a, 1e-4f, 100.0f, 2000),
    ROW(tessel_8i_s32f_convert_32f_u, 1e-4f, 100.0f, 2000),
    ROW(tessel_32fc_s32fc_multiply_32fc_u, 1e-4f, 0.0f, 1000),
    ROW(tessel_32f_s32f_multiply_32f_a, 1e-4f, 1.0f, 10000),
    ROW(tessel_32f_s32f_multiply_32f_u, 1e-4f, 0.0f, 1000),
};

#undef ROW

const int PROFILE_VLEN = 204600;
// A tenth of the usual length, used for the power spectrum kernel alone.
const int POWER_SPECTRUM_VLEN = 20460;
const int QUICK_VLEN = 1024;

bool quick_run()
{
    const char* quick = std::getenv("TESSEL_PROFILE_QUICK");
    // The null test must come first, since the other two read the string. Unset, empty and "0"
    // give false; anything else, even "00" or "no", gives true.
    return quick != nullptr && quick[0] != '\0' && std::strcmp(quick, "0") != 0;
}

// The directory part of path (everything before the last '/').
std::string directory_of(const std::string& path)
{
    // For "a/b/conf" the last slash is at index 3, so the result is "a/b". A bare "conf" has no
    // slash and gives ".", the current directory.
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

} // namespace

// Times all kernels first and opens the preference file only afterwards, so a run stopped during
// the timing leaves an earlier file as it was. Failures to find, open or write the file are
// reported on standard output and return -1, which a POSIX shell sees as 255.
int main()
{
    const bool quick = quick_run();
    // Collects the preference lines across all the harness calls. They carry no newline; the
    // writing loop adds it.
    std::vector<std::string> results;
    for (const profile_row& row : rows) {
        // Compares the text, not the pointers. The compiler does not tie this literal to the
        // table, so renaming the kernel there means changing it here too.
        int vlen = std::strcmp(row.name, "tessel_32fc_s32f_power_spectrum_32f_a") == 0
                       ? POWER_SPECTRUM_VLEN
                       : PROFILE_VLEN;
        int iterations = row.iterations;
        if (quick) {
            // Taking the minimum means a quick run can shorten a vector but never lengthen it:
            // 204600 and 20460 both become 1024.
            vlen = std::min(vlen, QUICK_VLEN);
            iterations = 1;
        }
        run_tessel_tests(row.get_func_desc(), row.manual, row.name, row.tolerance,
                         std::complex<float>(row.scalar, 0.0f), vlen, iterations, &results);
    }

    char path[TESSEL_CONFIG_PATH_MAX];
    // Emptied beforehand so that a path still empty after the call can be recognised as no
    // location found.
    path[0] = '\0';
    get_config_path(path);
    std::cout << "filename: " << path << std::endl;
    if (path[0] == '\0') {
        std::cout << "Error opening file " << path << std::endl;
        return -1;
    }

    // Mode "w" discards the old contents, so the file holds the results of this run alone.
    FILE* file = std::fopen(path, "w");
    if (file == nullptr) {
        // The file's own directory, private to the user.
        const std::string directory = directory_of(path);
        // A failed open is taken to mean that the directory is missing. mkdir creates just the
        // last component, so its parent must exist, and it also fails when the directory is
        // already there, which ends the run here.
        if (mkdir(directory.c_str(), 0700) != 0) {
            std::cout << "Error creating directory " << directory << std::endl;
            return -1;
        }
        file = std::fopen(path, "w");
        if (file == nullptr) {
            std::cout << "Error opening file " << path << std::endl;
            return -1;
        }
    }

    std::fputs("#this file is generated by tessel_profile.\n"
               "#the function name is followed by the preferred architecture.\n",
               file);
    for (const std::string& line : results) {
        std::fputs(line.c_str(), file);
        std::fputs("\n", file);
        // Pushes each line out at once, so the lines already written survive if the program is
        // stopped midway.
        std::fflush(file);
    }
    // The error flag is sticky, so one test covers all the writes above. It has to be read before
    // fclose, after which the stream may not be used.
    const bool written = std::ferror(file) == 0;
    // fclose stands first in the condition so that the file is closed even when a write has
    // failed. Its own result matters too, as closing can still flush data.
    if (std::fclose(file) != 0 || !written) {
        std::cout << "Error writing file " << path << std::endl;
        return -1;
    }
    return 0;
}
