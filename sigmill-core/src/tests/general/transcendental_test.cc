/*
 * Checks the blocks made by sx_make_transcendental from a function name and a type name against
 * the standard math library. The helper run() hands a vector to a block's work call and returns
 * the output; check_real and check_complex put sample points through it and compare each result
 * with a long double reference from a table keyed by function name. The remaining tests cover
 * refused name and type pairs, exact or edge values, and a work call of zero items.
 */
#include <sx_transcendental.h>

#include <sx_io_signature.h>
#include <sx_types.h>

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <limits>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

typedef std::complex<long double> cl;

// Runs the block's work on the items and returns what it wrote.
template <typename T>
std::vector<T> run(const sx_transcendental_sptr& block, const std::vector<T>& in)
{
    std::vector<T> out(in.size());
    std::vector<const void*> ins{in.data()};
    std::vector<void*> outs{out.data()};
    // The buffers reach the block as untyped pointers, so T must match the type name the block was
    // made with. A wrong return count fails the test but does not stop it, and out is still
    // returned.
    EXPECT_EQ(block->work(static_cast<int>(in.size()), ins, outs), static_cast<int>(in.size()));
    return out;
}

// Reference values in long double.
const std::map<std::string, std::function<long double(long double)>>& real_refs()
{
    static const std::map<std::string, std::function<long double(long double)>> m = {
        {"cos", [](long double x) { return std::cos(x); }},
        {"sin", [](long double x) { return std::sin(x); }},
        {"tan", [](long double x) { return std::tan(x); }},
        {"acos", [](long double x) { return std::acos(x); }},
        {"asin", [](long double x) { return std::asin(x); }},
        {"atan", [](long double x) { return std::atan(x); }},
        {"cosh", [](long double x) { return std::cosh(x); }},
        {"sinh", [](long double x) { return std::sinh(x); }},
        {"tanh", [](long double x) { return std::tanh(x); }},
        {"exp", [](long double x) { return std::exp(x); }},
        {"log", [](long double x) { return std::log(x); }},
        {"log10", [](long double x) { return std::log10(x); }},
        {"sqrt", [](long double x) { return std::sqrt(x); }},
    };
    return m;
}

const std::map<std::string, std::function<cl(cl)>>& complex_refs()
{
    // acos, asin and atan have no entry here, which leaves 10 names against 13 in the real table.
    // log10 is taken as ln(x) / ln(10).
    static const std::map<std::string, std::function<cl(cl)>> m = {
        {"cos", [](cl x) { return std::cos(x); }},
        {"sin", [](cl x) { return std::sin(x); }},
        {"tan", [](cl x) { return std::tan(x); }},
        {"cosh", [](cl x) { return std::cosh(x); }},
        {"sinh", [](cl x) { return std::sinh(x); }},
        {"tanh", [](cl x) { return std::tanh(x); }},
        {"exp", [](cl x) { return std::exp(x); }},
        {"log", [](cl x) { return std::log(x); }},
        {"log10", [](cl x) { return std::log(x) / std::log(10.0L); }},
        {"sqrt", [](cl x) { return std::sqrt(x); }},
    };
    return m;
}

// rel serves both as the relative and as the absolute tolerance, so the allowed error does not
// shrink to nothing where the reference is near zero. With rel 2e-6 and a reference of 1 the limit
// is 4e-6.
template <typename T> void check_real(const std::string& fn, const std::string& type, double rel)
{
    SCOPED_TRACE(fn + "_" + type);
    sx_transcendental_sptr b = sx_make_transcendental(fn, type);
    EXPECT_EQ(b->input_signature()->sizeof_stream_item(0), int(sizeof(T)));
    EXPECT_EQ(b->output_signature()->sizeof_stream_item(0), int(sizeof(T)));
    EXPECT_EQ(b->name(), "transcendental");
    // Inside every function's domain.
    std::vector<T> in;
    // The points run from 0.049 to 0.931: above 0 for log and log10, below 1 for acos and asin.
    for (int i = 1; i < 20; ++i)
        in.push_back(static_cast<T>(i * 0.049));
    std::vector<T> out = run(b, in);
    for (size_t i = 0; i < in.size(); ++i) {
        // The reference is computed from the input already rounded to T, so that rounding does not
        // count as an error of the block.
        const long double want = real_refs().at(fn)(in[i]);
        EXPECT_NEAR(out[i], want, rel * std::fabs(double(want)) + rel) << "x=" << in[i];
    }
}

template <typename T> void check_complex(const std::string& fn, const std::string& type, double rel)
{
    SCOPED_TRACE(fn + "_" + type);
    sx_transcendental_sptr b = sx_make_transcendental(fn, type);
    EXPECT_EQ(b->input_signature()->sizeof_stream_item(0), int(sizeof(T)));
    std::vector<T> in;
    // The points go from (-1.5, 1.2) to (1.65, -1.35) and pass close to the origin, at (-0.03,
    // 0.01) for i = 7. None lies on the negative real axis, where log and sqrt jump.
    for (int i = 0; i < 16; ++i)
        in.push_back(T(-1.5 + 0.21 * i, 1.2 - 0.17 * i));
    std::vector<T> out = run(b, in);
    for (size_t i = 0; i < in.size(); ++i) {
        const cl x(in[i].real(), in[i].imag());
        const cl want = complex_refs().at(fn)(x);
        const cl got(out[i].real(), out[i].imag());
        // The error is the distance in the complex plane, so a small real or imaginary part is
        // judged against the magnitude of the whole value.
        EXPECT_LE(double(std::abs(got - want)), rel * double(std::abs(want)) + rel)
            << "x=" << in[i];
    }
}

} // namespace

TEST(Transcendental, EveryRegisteredKeyMatchesTheMathLibrary)
{
    int keys = 0;
    for (const auto& f : real_refs()) {
        check_real<float>(f.first, "float", 2e-6);
        check_real<double>(f.first, "double", 1e-14);
        keys += 2;
    }
    for (const auto& f : complex_refs()) {
        check_complex<sx_complex>(f.first, "complex_float", 4e-6);
        check_complex<sx_complexd>(f.first, "complex_double", 1e-14);
        keys += 2;
    }
    // Two types for each of 13 real and 10 complex names: 26 + 20. A name added to either table
    // changes this sum.
    EXPECT_EQ(keys, 46);
}

TEST(Transcendental, UnknownKeysAreRefused)
{
    // Names and types are case-sensitive, and the inverse functions are refused for complex types.
    const std::pair<const char*, const char*> missing[] = {
        {"acos", "complex_float"}, {"asin", "complex_double"},
        {"atan", "complex_float"}, {"Sin", "float"},
        {"sin", "Float"},          {"sin", "int"},
        {"pow", "double"},         {"", ""},
    };
    for (const auto& m : missing) {
        try {
            sx_make_transcendental(m.first, m.second);
            ADD_FAILURE() << m.first << "_" << m.second << " was found";
        } catch (const std::runtime_error& e) {
            // The message ends in the joined pair, for instance acos_complex_float.
            EXPECT_EQ(std::string(e.what()),
                      std::string("could not find transcendental function for ") + m.first + "_" +
                          m.second);
        }
    }
}

TEST(Transcendental, KnownValuesAndDomainEdges)
{
    const float pi = static_cast<float>(M_PI);
    std::vector<float> s =
        run(sx_make_transcendental("sin", "float"), std::vector<float>{0, pi / 2});
    EXPECT_EQ(s[0], 0.0f);
    // pi / 2 is rounded to float, so this result gets a few units of rounding slack, while sin(0)
    // must be exact.
    EXPECT_FLOAT_EQ(s[1], 1.0f);
    EXPECT_EQ(sx_make_transcendental("sin", "double")->input_signature()->sizeof_stream_item(0), 8);

    std::vector<sx_complexd> l = run(sx_make_transcendental("log10", "complex_double"),
                                     std::vector<sx_complexd>{{100, 0}, {-1, 0}});
    EXPECT_NEAR(l[0].real(), 2, 1e-15);
    EXPECT_EQ(l[0].imag(), 0);
    EXPECT_NEAR(l[1].real(), 0, 1e-15);
    // ln(-1) is i*pi, so log10(-1) has the imaginary part pi / ln(10), about 1.364.
    EXPECT_NEAR(l[1].imag(), M_PI / std::log(10.0), 1e-15);

    std::vector<sx_complex> q =
        run(sx_make_transcendental("sqrt", "complex_float"), std::vector<sx_complex>{{-4, 0}});
    EXPECT_EQ(q[0], sx_complex(0, 2));
    // The real sqrt gives NaN for the same -4 that the complex one turns into 2i.
    std::vector<float> r = run(sx_make_transcendental("sqrt", "float"), std::vector<float>{-4});
    EXPECT_TRUE(std::isnan(r[0]));
    std::vector<double> a = run(sx_make_transcendental("acos", "double"), std::vector<double>{2});
    EXPECT_TRUE(std::isnan(a[0]));
    std::vector<double> z = run(sx_make_transcendental("log", "double"), std::vector<double>{0});
    EXPECT_EQ(z[0], -std::numeric_limits<double>::infinity());
}

TEST(Transcendental, ZeroItemsProduceNothing)
{
    sx_transcendental_sptr b = sx_make_transcendental("exp", "complex_double");
    sx_complexd sentinel(7, 7);
    std::vector<const void*> ins{&sentinel};
    // Input and output are the same item, so a stray write would replace 7+7i by its exponential
    // and show up below.
    std::vector<void*> outs{&sentinel};
    EXPECT_EQ(b->work(0, ins, outs), 0);
    EXPECT_EQ(sentinel, sx_complexd(7, 7));
}
