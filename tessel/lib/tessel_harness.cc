/*
 * Takes a kernel's name apart into operand types, builds random buffers from them, runs every
 * listed implementation on the same inputs and compares each result with a reference.
 * run_tessel_tests drives this: the parsers come first, then allocation and filling, then the
 * timed calls, and only afterwards the comparisons and the choice of the fastest. Input data comes
 * from the process-wide rand() state, which nothing here seeds, so the values depend on earlier
 * draws. The buffer order, outputs before inputs, must stay the same in the type list, the pointer
 * lists and the kernel calls.
 */
#include <tessel_harness.h>
#include <tessel_qa_aligned_mem_pool.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <iostream>
#include <stdexcept>
#include <type_traits>

namespace {

// Limits the printing of one comparison call, not the checking: later failures still count towards
// the result but add no more lines.
const unsigned int MAX_PRINTED_FAILURES = 10;

// A whole decimal integer: an optional sign, then digits only.
long read_decimal(const std::string& text)
{
    // The sign is stepped over first so that text holding nothing else, like empty text, is
    // refused by the check that follows.
    size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        i++;
    if (i == text.size())
        throw std::invalid_argument("not a number: \"" + text + "\"");
    // Checking each character here makes the conversion strict, since std::stol alone would accept
    // leading spaces and ignore trailing letters, as in "32fc".
    for (size_t k = i; k < text.size(); k++)
        if (text[k] < '0' || text[k] > '9')
            throw std::invalid_argument("not a number: \"" + text + "\"");
    // Nine digits at most give 999999999, which fits even a 32-bit long, so std::stol below cannot
    // overflow. Leading zeros count towards the nine.
    if (text.size() - i > 9)
        throw std::invalid_argument("number out of range: \"" + text + "\"");
    return std::stol(text);
}

// Cuts the name at underscores and drops empty pieces, so doubled, leading or trailing underscores
// leave no trace. "tessel_32f_x2_add_32f" gives tessel, 32f, x2, add, 32f. Callers may therefore
// read the first character of a piece without checking its length.
std::vector<std::string> split_name(const std::string& name)
{
    std::vector<std::string> pieces;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('_', start);
        if (end == std::string::npos)
            end = name.size();
        if (end > start)
            pieces.push_back(name.substr(start, end - start));
        // Steps past the underscore. After the last piece this makes start one more than the size,
        // which ends the loop; start equal to the size is still a valid argument to find.
        start = end + 1;
    }
    return pieces;
}

// Integers are widened to long long or its unsigned form before printing, because a stream would
// write the 8-bit types as characters rather than numbers.
template <typename T> void print_failure(unsigned int i, T a, T b)
{
    typedef
        typename std::conditional<std::is_floating_point<T>::value, T,
                                  typename std::conditional<std::is_signed<T>::value, long long,
                                                            unsigned long long>::type>::type shown;
    std::cout << "offset " << i << " in1: " << static_cast<shown>(a)
              << " in2: " << static_cast<shown>(b) << std::endl;
}

// Relative comparison with in1 as the reference, so swapping the arguments can change the outcome.
// The tests run from special to ordinary values: the division is reached only when both numbers
// are finite and the reference is not close to zero. With a = 2 and b = 3 the error is 1 / 2 =
// 0.5, which fails at a tolerance of 0.4 but passes at 0.5, as the limit itself is allowed.
template <typename T> bool fcompare_t(const T* in1, const T* in2, unsigned int n, float tolerance)
{
    bool failed = false;
    unsigned int printed = 0;
    for (unsigned int i = 0; i < n; i++) {
        const T a = in1[i];
        const T b = in2[i];
        bool bad;
        // Any comparison with a NaN other than != is false, so without this branch a NaN would
        // reach the last test and pass unnoticed. Two NaNs count as a match.
        if (std::isnan(a) || std::isnan(b))
            bad = !(std::isnan(a) && std::isnan(b));
        else if (std::isinf(a) || std::isinf(b))
            bad = a != b;
        else if (std::fabs(static_cast<double>(a)) < 1e-30)
            bad = false;
        else {
            const T diff = std::fabs(a - b);
            bad = static_cast<double>(diff) / std::fabs(static_cast<double>(a)) > tolerance;
        }
        if (bad) {
            failed = true;
            if (printed++ < MAX_PRINTED_FAILURES)
                print_failure(i, a, b);
        }
    }
    return failed;
}

// Magnitude of a - b: narrow types widened to 32 bits, wide ones subtracted
// with wrap-around at their width and the difference read as signed.
template <typename T> unsigned long long difference_magnitude(T a, T b)
{
    // Both operands fit in int32_t here, so the subtraction cannot overflow: for int8_t, -128 and
    // 127 give -255 and a magnitude of 255.
    if (sizeof(T) < 4) {
        const int32_t d = int32_t(a) - int32_t(b);
        return static_cast<unsigned long long>(d < 0 ? -int64_t(d) : int64_t(d));
    }
    typedef typename std::make_unsigned<T>::type U;
    typedef typename std::make_signed<T>::type S;
    // Unsigned arithmetic wraps by definition, where a signed subtraction could overflow. The
    // distance is taken around the circle of values: uint32_t 1 and 4294967295 wrap to 2, so they
    // count as 2 apart.
    const U wrapped = static_cast<U>(static_cast<U>(a) - static_cast<U>(b));
    const S d = static_cast<S>(wrapped);
    // Negating in the unsigned type also covers the most negative difference, whose magnitude the
    // signed type cannot hold: for 32 bits it yields 2147483648.
    return d < 0 ? static_cast<unsigned long long>(U(0) - wrapped)
                 : static_cast<unsigned long long>(wrapped);
}

// The tolerance is an absolute distance, not a relative one as for floats, and a difference equal
// to it passes. Zero demands identical values.
template <typename T>
bool icompare_t(const T* in1, const T* in2, unsigned int n, unsigned int tolerance)
{
    bool failed = false;
    unsigned int printed = 0;
    for (unsigned int i = 0; i < n; i++) {
        if (difference_magnitude(in1[i], in2[i]) > tolerance) {
            failed = true;
            if (printed++ < MAX_PRINTED_FAILURES)
                print_failure(i, in1[i], in2[i]);
        }
    }
    return failed;
}

// One random integer, in [-M, M) scaled from rand() with M = 2^(8 size + 1),
// halved for signed types, toward zero and saturated to 32 bits.
int64_t random_integer(int size_bytes, bool is_signed)
{
    // For a signed 16-bit number M is 2^17 / 2 = 65536. A draw of 1610612735 less 1073741823 is
    // 2^29, scaled by 2^-30 to 0.5, so x is 32768. That exceeds the 16-bit range on purpose of the
    // scale; load_random_data keeps the low 16 bits, which read as -32768.
    const double m = std::ldexp(1.0, 8 * size_bytes + 1) / (is_signed ? 2.0 : 1.0);
    const float x = static_cast<float>(std::rand() - 1073741823) * 0x1p-30f * static_cast<float>(m);
    // Out-of-range values are caught before the casts because converting a float that the integer
    // type cannot hold is undefined. For 4-byte signed numbers M is 2^32, so about half of the
    // draws end at one of the two limits.
    if (is_signed) {
        if (x >= 2147483648.0f)
            return INT32_MAX;
        if (x <= -2147483648.0f)
            return INT32_MIN;
        return static_cast<int32_t>(x);
    }
    // The lower half of the scaled range is negative, so about half of all unsigned numbers come
    // out as zero.
    if (x <= 0.0f)
        return 0;
    if (x >= 4294967296.0f)
        return UINT32_MAX;
    return static_cast<uint32_t>(x);
}

// 64 random bits from three draws of rand() (31 bits each).
uint64_t random_bits64()
{
    // Each draw has its own statement so that their order is fixed; inside a single expression the
    // compiler could choose the order and the same seed could give other values.
    const uint64_t a = static_cast<uint64_t>(std::rand());
    const uint64_t b = static_cast<uint64_t>(std::rand());
    const uint64_t c = static_cast<uint64_t>(std::rand());
    // The shifts fill separate bit ranges: a takes bits 33 to 63, b bits 2 to 32, and c the lowest
    // two, 31 + 31 + 2 = 64 in all.
    return (a << 33) ^ (b << 2) ^ (c & 3);
}

// Converts elements to single numbers, the unit in which buffers are sized and compared: 100
// elements of 32fc are 200 numbers of 4 bytes, or 800 bytes. The cast comes first so that the
// product is formed in size_t.
size_t numbers_of(const tessel_type_t& type, int vlen)
{
    return static_cast<size_t>(vlen) * (type.is_complex ? 2 : 1);
}

// Compares one buffer of vlen elements by its type; true when it fails.
bool compare_buffer(const tessel_type_t& type, const void* ref, const void* test, unsigned int n,
                    float tolerance)
{
    // Integer types use the whole part of the tolerance: 0.5 becomes 0 and demands equality, 1.9
    // becomes 1. The count n is in numbers, so for complex types the caller has already doubled
    // it.
    const unsigned int itol = static_cast<unsigned int>(tolerance);
    if (type.is_float) {
        if (type.size_bytes == 4)
            return fcompare(static_cast<const float*>(ref), static_cast<const float*>(test), n,
                            tolerance);
        if (type.size_bytes == 8)
            return fcompare(static_cast<const double*>(ref), static_cast<const double*>(test), n,
                            tolerance);
        // A size with no comparison counts as a failure, here and in the default case below, so an
        // unsupported type cannot pass unchecked.
        return true;
    }
// The macro expands to a return statement, which is why the cases below need no break.
#define TESSEL_ICOMPARE(S, U)                                                                      \
    return type.is_signed                                                                          \
               ? icompare(static_cast<const S*>(ref), static_cast<const S*>(test), n, itol)        \
               : icompare(static_cast<const U*>(ref), static_cast<const U*>(test), n, itol)
    switch (type.size_bytes) {
    case 1:
        TESSEL_ICOMPARE(int8_t, uint8_t);
    case 2:
        TESSEL_ICOMPARE(int16_t, uint16_t);
    case 4:
        TESSEL_ICOMPARE(int32_t, uint32_t);
    case 8:
        TESSEL_ICOMPARE(int64_t, uint64_t);
    default:
        return true;
    }
#undef TESSEL_ICOMPARE
}

// How the scalar argument is passed to a kernel: not at all, as a float holding the real part, or
// as a complex value.
enum class scalar_kind { none, real, complex };

// Calls manual_func with the buffers, the scalar and the count, by the
// signature these describe.
void call_manual(tessel_untyped_fn manual_func, const std::vector<void*>& b, scalar_kind kind,
                 std::complex<float> scalar, unsigned int vlen, const char* impl)
{
    // The casts remove all compiler checks on the arguments, so kind and the number of buffers
    // must describe the kernel's real parameters. The order is fixed: outputs, inputs, the
    // optional scalar, the count, then the implementation name.
    typedef tessel_32fc_t C;
    switch (b.size()) {
    case 1:
        if (kind == scalar_kind::none)
            reinterpret_cast<void (*)(void*, unsigned int, const char*)>(manual_func)(b[0], vlen,
                                                                                      impl);
        else if (kind == scalar_kind::real)
            reinterpret_cast<void (*)(void*, float, unsigned int, const char*)>(manual_func)(
                b[0], scalar.real(), vlen, impl);
        else
            reinterpret_cast<void (*)(void*, C, unsigned int, const char*)>(manual_func)(
                b[0], scalar, vlen, impl);
        return;
    case 2:
        if (kind == scalar_kind::none)
            reinterpret_cast<void (*)(void*, void*, unsigned int, const char*)>(manual_func)(
                b[0], b[1], vlen, impl);
        else if (kind == scalar_kind::real)
            reinterpret_cast<void (*)(void*, void*, float, unsigned int, const char*)>(manual_func)(
                b[0], b[1], scalar.real(), vlen, impl);
        else
            reinterpret_cast<void (*)(void*, void*, C, unsigned int, const char*)>(manual_func)(
                b[0], b[1], scalar, vlen, impl);
        return;
    case 3:
        if (kind == scalar_kind::none)
            reinterpret_cast<void (*)(void*, void*, void*, unsigned int, const char*)>(manual_func)(
                b[0], b[1], b[2], vlen, impl);
        else if (kind == scalar_kind::real)
            reinterpret_cast<void (*)(void*, void*, void*, float, unsigned int, const char*)>(
                manual_func)(b[0], b[1], b[2], scalar.real(), vlen, impl);
        else
            reinterpret_cast<void (*)(void*, void*, void*, C, unsigned int, const char*)>(
                manual_func)(b[0], b[1], b[2], scalar, vlen, impl);
        return;
    case 4:
        // The kind is not examined for four buffers, because scalar_kind_for has already refused a
        // scalar in that case.
        reinterpret_cast<void (*)(void*, void*, void*, void*, unsigned int, const char*)>(
            manual_func)(b[0], b[1], b[2], b[3], vlen, impl);
        return;
    default:
        throw "no function handler for this signature";
    }
}

// The scalar passing that the buffer count and the scalar types allow.
scalar_kind scalar_kind_for(size_t buffers, const std::vector<tessel_type_t>& scalars)
{
    // This range check must come before the message lookup, whose index is the buffer count minus
    // one. With the later refusal of four buffers it leaves only indexes 0 to 2.
    if (buffers < 1 || buffers > 4)
        throw "no function handler for this signature";
    if (scalars.empty())
        return scalar_kind::none;
    if (buffers == 4)
        throw "no function handler for this signature";
    // One floating-point scalar is the most that call_manual can pass. An integer scalar is
    // refused here too, with the same message as a second scalar.
    if (scalars.size() > 1 || !scalars[0].is_float) {
        static const char* const messages[] = {"unsupported 1 arg function >1 scalars",
                                               "unsupported 2 arg function >1 scalars",
                                               "unsupported 3 arg function >1 scalars"};
        throw messages[buffers - 1];
    }
    return scalars[0].is_complex ? scalar_kind::complex : scalar_kind::real;
}

} // namespace

// Reads an optional s, a width in bits and then type letters. "s32fc" loses its s and becomes a
// scalar, 32 / 8 gives 4 bytes, and f and c mark it as a complex float. Ordinary words of a kernel
// name fail here by exception, which is how get_signatures_from_name tells them from operands.
tessel_type_t tessel_type_from_string(const std::string& token)
{
    tessel_type_t type;
    type.token = token;
    if (token.size() < 2)
        throw std::string("name too short to be a datatype");
    std::string rest = token;
    if (rest[0] == 's') {
        type.is_scalar = true;
        rest = rest.substr(1);
    }
    // Everything up to the last digit must be a number, so a word such as "log2" is refused by
    // read_decimal instead of being read as a type.
    const size_t last_digit = rest.find_last_of("0123456789");
    if (last_digit == std::string::npos)
        throw std::invalid_argument("not a datatype: \"" + token + "\"");
    type.size_bytes = static_cast<int>(read_decimal(rest.substr(0, last_digit + 1)) / 8);
    for (size_t i = last_digit + 1; i < rest.size(); i++) {
        switch (rest[i]) {
        case 'c':
            type.is_complex = true;
            break;
        case 'f':
            type.is_float = true;
            break;
        case 'i':
            type.is_signed = true;
            break;
        case 'u':
            type.is_signed = false;
            break;
        default:
            throw std::invalid_argument("not a datatype: \"" + token + "\"");
        }
    }
    return type;
}

// Walks the pieces through three states: inputs, the descriptive words, outputs. For
// "tessel_32f_x2_add_32f" the first piece is dropped, 32f is an input, x2 doubles it, add ends the
// inputs, and the last 32f becomes the output. The lists are appended to, not cleared. Scalars
// stay among the inputs, to be separated by the caller.
void get_signatures_from_name(std::vector<tessel_type_t>& inputs,
                              std::vector<tessel_type_t>& outputs, const std::string& name)
{
    enum { SIDE_INPUT, SIDE_NAME, SIDE_OUTPUT } side = SIDE_INPUT;
    std::vector<std::string> pieces = split_name(name);
    if (!pieces.empty())
        pieces.erase(pieces.begin());
    for (size_t p = 0; p < pieces.size(); p++) {
        const std::string& piece = pieces[p];
        tessel_type_t type;
        bool parsed = true;
        // Holds the parse error beyond its handler, since only the state and position tested
        // further down decide whether it matters.
        std::exception_ptr failure;
        try {
            type = tessel_type_from_string(piece);
        } catch (const std::string&) {
            parsed = false;
            failure = std::current_exception();
        } catch (const std::invalid_argument&) {
            parsed = false;
            failure = std::current_exception();
        }
        if (parsed) {
            // The first type found after the descriptive words opens the output side; no later
            // piece leads back to the inputs.
            if (side == SIDE_NAME)
                side = SIDE_OUTPUT;
            (side == SIDE_INPUT ? inputs : outputs).push_back(type);
        } else if (piece[0] == 'x') {
            // A piece that begins with x and is no type must be x and a number, or read_decimal
            // throws. In the middle state it refers to the outputs, which have to hold an operand
            // already.
            const long m = read_decimal(piece.substr(1));
            std::vector<tessel_type_t>& list = side == SIDE_INPUT ? inputs : outputs;
            if (list.empty())
                throw std::string("repeat without an operand before it: " + piece);
            // A copy is needed, because push_back may move the list's storage and leave a
            // reference dangling. The operand is already there once, so x3 adds two more and x1
            // adds none.
            const tessel_type_t last = list.back();
            for (long k = 1; k < m; k++)
                list.push_back(last);
        } else if (side == SIDE_INPUT) {
            side = SIDE_NAME;
        } else if (side == SIDE_OUTPUT && p + 1 != pieces.size()) {
            // After the outputs have begun, only the very last piece may be something other than a
            // type or repeat, and it is ignored. Further words while still in the middle state are
            // skipped as part of the description.
            std::rethrow_exception(failure);
        }
    }
}

// Scales a 31-bit draw to a fraction, then stretches and shifts it: 1610612736 gives 0.75, and 2 *
// (0.75 - 0.5) = 0.5.
float uniform()
{
    const float product = static_cast<float>(std::rand()) * 0x1p-31f;
    return static_cast<float>(2.0 * (static_cast<double>(product) - 0.5));
}

// The size is checked before anything is written, so a refused type leaves the buffer untouched.
// The buffer must have room for both parts of each complex element. Doubles are filled from
// uniform() and so carry only float precision.
void load_random_data(void* buffer, const tessel_type_t& type, unsigned int n)
{
    const size_t count = static_cast<size_t>(n) * (type.is_complex ? 2 : 1);
    if (type.size_bytes != 1 && type.size_bytes != 2 && type.size_bytes != 4 &&
        type.size_bytes != 8)
        throw "load_random_data: no support for data size > 8 or < 1";
    if (type.is_float) {
        for (size_t i = 0; i < count; i++) {
            if (type.size_bytes == 8)
                static_cast<double*>(buffer)[i] = uniform();
            else
                static_cast<float*>(buffer)[i] = uniform();
        }
        return;
    }
    for (size_t i = 0; i < count; i++) {
        switch (type.size_bytes) {
        case 8:
            static_cast<uint64_t*>(buffer)[i] = random_bits64();
            break;
        case 4:
            // Signed numbers are stored through the unsigned type of the same width: the
            // conversion keeps the low bits, and these read back as the signed value.
            static_cast<uint32_t*>(buffer)[i] =
                static_cast<uint32_t>(random_integer(4, type.is_signed));
            break;
        case 2:
            static_cast<uint16_t*>(buffer)[i] =
                static_cast<uint16_t>(random_integer(2, type.is_signed));
            break;
        default:
            static_cast<uint8_t*>(buffer)[i] =
                static_cast<uint8_t>(random_integer(1, type.is_signed));
            break;
        }
    }
}

// These overloads give the templates above a fixed set of element types. compare_buffer picks one
// through the pointer types it casts to.
bool fcompare(const float* in1, const float* in2, unsigned int n, float tolerance)
{
    return fcompare_t(in1, in2, n, tolerance);
}
bool fcompare(const double* in1, const double* in2, unsigned int n, float tolerance)
{
    return fcompare_t(in1, in2, n, tolerance);
}
bool icompare(const int8_t* in1, const int8_t* in2, unsigned int n, unsigned int tolerance)
{
    return icompare_t(in1, in2, n, tolerance);
}
bool icompare(const uint8_t* in1, const uint8_t* in2, unsigned int n, unsigned int tolerance)
{
    return icompare_t(in1, in2, n, tolerance);
}
bool icompare(const int16_t* in1, const int16_t* in2, unsigned int n, unsigned int tolerance)
{
    return icompare_t(in1, in2, n, tolerance);
}
bool icompare(const uint16_t* in1, const uint16_t* in2, unsigned int n, unsigned int tolerance)
{
    return icompare_t(in1, in2, n, tolerance);
}
bool icompare(const int32_t* in1, const int32_t* in2, unsigned int n, unsigned int tolerance)
{
    return icompare_t(in1, in2, n, tolerance);
}
bool icompare(const uint32_t* in1, const uint32_t* in2, unsigned int n, unsigned int tolerance)
{
    return icompare_t(in1, in2, n, tolerance);
}
bool icompare(const int64_t* in1, const int64_t* in2, unsigned int n, unsigned int tolerance)
{
    return icompare_t(in1, in2, n, tolerance);
}
bool icompare(const uint64_t* in1, const uint64_t* in2, unsigned int n, unsigned int tolerance)
{
    return icompare_t(in1, in2, n, tolerance);
}

bool run_tessel_tests(const tessel_func_desc& desc, tessel_untyped_fn manual_func,
                      const std::string& name, float tolerance, std::complex<float> scalar,
                      int vlen, int iterations, std::vector<std::string>* best_list)
{
    std::cout << "RUN_TESSEL_TESTS: " << name << std::endl;
    std::vector<std::string> archs(desc.arch_names, desc.arch_names + desc.arch_count);
    // With fewer than two implementations there is nothing to compare, so the run counts as not
    // failed, and best_list gets no entry.
    if (archs.size() < 2) {
        std::cout << "no architectures to test" << std::endl;
        return false;
    }

    std::vector<tessel_type_t> inputs, outputs, scalars;
    get_signatures_from_name(inputs, outputs, name);
    // Scalars get no buffer, so they are moved out of the inputs before allocation. erase returns
    // the next element, hence the iterator advances only when nothing was removed.
    for (auto it = inputs.begin(); it != inputs.end();) {
        if (it->is_scalar) {
            scalars.push_back(*it);
            it = inputs.erase(it);
        } else {
            ++it;
        }
    }

    // All buffers come from this pool and are never released individually, so it has to live until
    // the last comparison.
    tessel_qa_aligned_mem_pool pool;
    std::vector<void*> input_buffers;
    for (const tessel_type_t& type : inputs) {
        void* buffer = pool.allocate(numbers_of(type, vlen) * type.size_bytes);
        load_random_data(buffer, type, vlen);
        input_buffers.push_back(buffer);
    }

    // Index b must mean the same operand here and in each list of arch_buffers, so both put the
    // outputs first and the inputs after them.
    std::vector<tessel_type_t> buffer_types(outputs);
    buffer_types.insert(buffer_types.end(), inputs.begin(), inputs.end());
    std::vector<std::vector<void*>> arch_buffers;
    for (size_t a = 0; a < archs.size(); a++) {
        std::vector<void*> buffers;
        for (const tessel_type_t& type : outputs)
            buffers.push_back(pool.allocate(numbers_of(type, vlen) * type.size_bytes));
        // Each implementation gets its own outputs but the same input pointers. A kernel that
        // wrote to an input would change the data for those run after it.
        buffers.insert(buffers.end(), input_buffers.begin(), input_buffers.end());
        arch_buffers.push_back(buffers);
    }
    // Unsupported signatures throw here, before any kernel has been called.
    const scalar_kind kind = scalar_kind_for(buffer_types.size(), scalars);

    std::vector<double> times;
    for (size_t a = 0; a < archs.size(); a++) {
        // std::clock measures processor time, not elapsed time, and the divisor below matches the
        // CLOCKS_PER_SEC value that POSIX requires. All iterations write to the same outputs, so
        // the comparison sees the state after the last one.
        const clock_t start = std::clock();
        for (int k = 0; k < iterations; k++)
            call_manual(manual_func, arch_buffers[a], kind, scalar, static_cast<unsigned int>(vlen),
                        archs[a].c_str());
        const clock_t end = std::clock();
        const double seconds = static_cast<double>(end - start) / 1000000.0;
        times.push_back(seconds);
        std::cout << archs[a] << " completed in " << seconds << "s" << std::endl;
    }

    // The first implementation serves as reference when none is called generic.
    size_t reference = 0;
    for (size_t a = 0; a < archs.size(); a++) {
        if (archs[a] == "generic") {
            reference = a;
            break;
        }
    }

    bool any_failed = false;
    // The reference is skipped in the loop below and so stays marked as passed, which lets it
    // compete for the best time.
    std::vector<bool> passed(archs.size(), true);
    for (size_t a = 0; a < archs.size(); a++) {
        if (a == reference)
            continue;
        // A mismatch does not end the loop: every failing buffer gets its own message, and one is
        // enough to rule the implementation out.
        for (size_t b = 0; b < buffer_types.size(); b++) {
            const tessel_type_t& type = buffer_types[b];
            const unsigned int n = static_cast<unsigned int>(numbers_of(type, vlen));
            if (compare_buffer(type, arch_buffers[reference][b], arch_buffers[a][b], n,
                               tolerance)) {
                std::cout << name << ": fail on arch " << archs[a] << std::endl;
                passed[a] = false;
                any_failed = true;
            }
        }
    }

    std::string best_name = "generic";
    double best_time = DBL_MAX;
    for (size_t a = 0; a < archs.size(); a++) {
        // With times 0.8, 0.2 and 0.5 where the second failed its check, the third wins. The
        // strict comparison leaves a tie with the earlier entry.
        if (times[a] < best_time && passed[a]) {
            best_time = times[a];
            best_name = archs[a];
        }
    }
    std::cout << "Best arch: " << best_name << std::endl;
    if (best_list != nullptr)
        best_list->push_back(name + " " + best_name);
    return any_failed;
}
