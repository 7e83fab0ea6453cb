#pragma once
// The kernel test harness: runs every implementation of one kernel on the
// same pseudo-random input, times each, checks each against the generic
// implementation and reports the fastest that agrees. It works from the
// kernel's name alone, whose operand tokens give the buffers to make.
// Progress goes to the standard output; failures to run leave as
// exceptions of string type (std::string or C strings) or, for unreadable
// numbers in a name, std::invalid_argument.

#include <tessel.h>

#include <complex>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One operand type parsed from a token of a kernel name ("32fc", "s32f", "16u").
struct tessel_type_t {
    bool is_float = false;
    bool is_scalar = false; // a scalar argument rather than a buffer
    bool is_signed = false;
    bool is_complex = false; // each element a pair, real part first
    int size_bytes = 0;      // size of one number (one part of a complex)
    std::string token;
};

// Parses one token; throws std::string "name too short to be a datatype" for
// tokens below two characters and std::invalid_argument for the others that
// are no type.
tessel_type_t tessel_type_from_string(const std::string& token);

// Appends the input and the output operand types of kernel name.
void get_signatures_from_name(std::vector<tessel_type_t>& inputs,
                              std::vector<tessel_type_t>& outputs, const std::string& name);

// A float in [-1, 1) from the process's rand().
float uniform();

// Fills n numbers of type (2n for a complex type) from the process's rand().
void load_random_data(void* buffer, const tessel_type_t& type, unsigned int n);

// True when some element of in2 fails against the reference in1: a
// not-a-number or infinity that the other does not match, or a relative
// error |a - b| / |a| above tolerance where |a| is at least 1e-30. The first
// ten failures of a call are printed.
bool fcompare(const float* in1, const float* in2, unsigned int n, float tolerance);
bool fcompare(const double* in1, const double* in2, unsigned int n, float tolerance);

// True when some element differs from the reference by more than tolerance.
bool icompare(const int8_t* in1, const int8_t* in2, unsigned int n, unsigned int tolerance);
bool icompare(const uint8_t* in1, const uint8_t* in2, unsigned int n, unsigned int tolerance);
bool icompare(const int16_t* in1, const int16_t* in2, unsigned int n, unsigned int tolerance);
bool icompare(const uint16_t* in1, const uint16_t* in2, unsigned int n, unsigned int tolerance);
bool icompare(const int32_t* in1, const int32_t* in2, unsigned int n, unsigned int tolerance);
bool icompare(const uint32_t* in1, const uint32_t* in2, unsigned int n, unsigned int tolerance);
bool icompare(const int64_t* in1, const int64_t* in2, unsigned int n, unsigned int tolerance);
bool icompare(const uint64_t* in1, const uint64_t* in2, unsigned int n, unsigned int tolerance);

// An untyped kernel entry: the harness calls it with the signature that the
// kernel's name describes.
typedef void (*tessel_untyped_fn)();

// Runs, times and checks every implementation of desc through manual_func
// (the kernel's _manual entry); appends "name best" to best_list when one is
// given. True when some implementation failed its check.
bool run_tessel_tests(const tessel_func_desc& desc, tessel_untyped_fn manual_func,
                      const std::string& name, float tolerance, std::complex<float> scalar,
                      int vlen, int iterations, std::vector<std::string>* best_list);
