/*
 * Builds blocks that apply a mathematical function chosen at run time by a string key. Static
 * registrants fill a map from key to work function and item size before the factory is used. The
 * factory looks the key up once and hands both values to an implementation block, whose work then
 * calls straight through the stored pointer. Each work function is an instance of one template
 * loop, fixed at compile time for an operation and an item type.
 */
#include <sx_transcendental.h>

#include <sx_io_signature.h>
#include <sx_types.h>

#include <cmath>
#include <complex>
#include <map>
#include <stdexcept>
#include <utility>

namespace {

typedef std::pair<sx_transcendental_work_fcn, size_t> entry_t;
typedef std::map<std::string, entry_t> registry_t;

// Filled by the registrants during static initialisation, read-only after.
registry_t& get_map()
{
    // Being local, the map is built on first use, so a registrant in another source file can add
    // to it whatever the order of static initialisation.
    static registry_t map;
    return map;
}

// The implementation: calls the work function found at construction.
class sx_transcendental_impl : public sx_transcendental {
  public:
    // One size serves both signatures because the function maps items of a type to items of the
    // same type. It must be the size of the type that work_fcn casts to, or the loop would step
    // through the buffers wrongly.
    sx_transcendental_impl(sx_transcendental_work_fcn work_fcn, size_t item_size)
        : sx_sync_block("transcendental", sx_make_io_signature(1, 1, static_cast<int>(item_size)),
                        sx_make_io_signature(1, 1, static_cast<int>(item_size))),
          d_work_fcn(work_fcn)
    {
    }

    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override
    {
        return d_work_fcn(noutput_items, input_items, output_items);
    }

  private:
    sx_transcendental_work_fcn d_work_fcn;
};

// Applies Op to every item of type T.
template <typename T, typename Op>
int apply(int noutput_items, std::vector<const void*>& input_items,
          std::vector<void*>& output_items)
{
    const T* in = static_cast<const T*>(input_items[0]);
    T* out = static_cast<T*>(output_items[0]);
    // Op holds no state, so one const object serves the whole call and nothing carries over
    // between calls.
    const Op op;
    for (int i = 0; i < noutput_items; ++i)
        out[i] = op(in[i]);
    return noutput_items;
}

// Each operation takes the C library's function of the item's precision.
#define SX_TRANSCENDENTAL_OP(fn)                                                                   \
    struct op_##fn {                                                                               \
        template <typename T> T operator()(T x) const { return std::fn(x); }                       \
    };

// The argument type selects the std overload, so a float stays in single precision and a complex
// item gets the complex function.
SX_TRANSCENDENTAL_OP(cos)
SX_TRANSCENDENTAL_OP(sin)
SX_TRANSCENDENTAL_OP(tan)
SX_TRANSCENDENTAL_OP(acos)
SX_TRANSCENDENTAL_OP(asin)
SX_TRANSCENDENTAL_OP(atan)
SX_TRANSCENDENTAL_OP(cosh)
SX_TRANSCENDENTAL_OP(sinh)
SX_TRANSCENDENTAL_OP(tanh)
SX_TRANSCENDENTAL_OP(exp)
SX_TRANSCENDENTAL_OP(log)
SX_TRANSCENDENTAL_OP(sqrt)
#undef SX_TRANSCENDENTAL_OP

// The complex base-10 logarithm: the natural logarithm with both parts
// divided by ln 10.
struct op_log10 {
    float operator()(float x) const { return std::log10(x); }
    double operator()(double x) const { return std::log10(x); }
    sx_complex operator()(sx_complex x) const
    {
        // For x = -10 + 0i the natural logarithm is about 2.3026 + 3.1416i, which gives 1 +
        // 1.3644i.
        const float ln10 = 2.302585092994046f;
        sx_complex l = std::log(x);
        return sx_complex(l.real() / ln10, l.imag() / ln10);
    }
    sx_complexd operator()(sx_complexd x) const
    {
        const double ln10 = 2.302585092994046;
        sx_complexd l = std::log(x);
        return sx_complexd(l.real() / ln10, l.imag() / ln10);
    }
};

// SX_REGISTER(sin, complex_float, sx_complex) defines sin_complex_float_registrant with the key
// "sin_complex_float". The type argument only forms the names, while T sets both the loop and the
// item size, which keeps the two in agreement.
#define SX_REGISTER(fn, type, T)                                                                   \
    const sx_transcendental_registrant fn##_##type##_registrant(#fn "_" #type, &apply<T, op_##fn>, \
                                                                sizeof(T));

#define SX_REGISTER_REAL(fn)                                                                       \
    SX_REGISTER(fn, float, float)                                                                  \
    SX_REGISTER(fn, double, double)

#define SX_REGISTER_ALL(fn)                                                                        \
    SX_REGISTER_REAL(fn)                                                                           \
    SX_REGISTER(fn, complex_float, sx_complex)                                                     \
    SX_REGISTER(fn, complex_double, sx_complexd)

// The inverse trigonometric functions are registered for float and double only, so asking for
// "acos" with "complex_float" makes the factory throw.
SX_REGISTER_ALL(cos)
SX_REGISTER_ALL(sin)
SX_REGISTER_ALL(tan)
SX_REGISTER_REAL(acos)
SX_REGISTER_REAL(asin)
SX_REGISTER_REAL(atan)
SX_REGISTER_ALL(cosh)
SX_REGISTER_ALL(sinh)
SX_REGISTER_ALL(tanh)
SX_REGISTER_ALL(exp)
SX_REGISTER_ALL(log)
SX_REGISTER_ALL(log10)
SX_REGISTER_ALL(sqrt)

#undef SX_REGISTER_ALL
#undef SX_REGISTER_REAL
#undef SX_REGISTER

} // namespace

// sx_sync_block is a virtual base, so the most-derived class builds it. For an
// sx_transcendental_impl these one-byte signatures are ignored and those of its own initialiser
// apply.
sx_transcendental::sx_transcendental()
    : sx_sync_block("transcendental", sx_make_io_signature(1, 1, 1), sx_make_io_signature(1, 1, 1))
{
}

sx_transcendental_registrant::sx_transcendental_registrant(const std::string& key,
                                                           sx_transcendental_work_fcn work_fcn,
                                                           size_t item_size)
{
    get_map()[key] = entry_t(work_fcn, item_size);
}

sx_transcendental_sptr sx_make_transcendental(const std::string& name, const std::string& type)
{
    // Only the joined string is matched, with the same underscore that SX_REGISTER puts between
    // function and type.
    const std::string key = name + "_" + type;
    registry_t& map = get_map();
    registry_t::const_iterator it = map.find(key);
    // A lookup with find leaves the map unchanged on a miss, where operator[] would insert an
    // entry with a null function pointer.
    if (it == map.end())
        throw std::runtime_error("could not find transcendental function for " + key);
    return sx_transcendental_sptr(new sx_transcendental_impl(it->second.first, it->second.second));
}
