/*
 * Implements reference-counted, dynamically typed values: booleans, symbols, numbers, pairs,
 * tuples, vectors, dictionaries and uniform numeric vectors. Each kind is a private subclass of
 * pmt_base; the public functions take handles, test the kind by a virtual predicate and then cast,
 * throwing pmt_wrong_type on a mismatch. Booleans, nil and symbols are unique objects, so
 * comparing them means comparing addresses. Containers do not accept empty handles, which lets
 * code that walks them dereference elements freely. Equality comes in three strengths: pmt_eq on
 * identity, pmt_eqv adding numbers, and pmt_equal descending into containers.
 */
#include <pmt.h>

#include "pmt_walk.h"

#include <cstring>
#include <limits>
#include <mutex>
#include <ostream>
#include <unordered_map>
#include <utility>
#include <vector>

namespace pmt {

// ---------------------------------------------------------------------------
// Reference counting

void intrusive_ptr_add_ref(pmt_base* p)
{
    // Relaxed order is enough: the caller already holds a reference, so the value cannot be freed
    // meanwhile and nothing is published by the count.
    p->d_refcount.fetch_add(1, std::memory_order_relaxed);
}

// Drops one reference and frees the value when it was the last. Deleting a container releases its
// elements, which comes back into this function on the same thread; such calls only queue their
// value, and the outermost call does the deleting.
void intrusive_ptr_release(pmt_base* p)
{
    // acq_rel: the thread that frees the value sees every write made through
    // the other handles before they were dropped.
    if (p->d_refcount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // Values freed while another is being freed on this thread are queued
    // and freed by the outermost call, one after another, so that long
    // lists and deeply nested values of any kind cannot overflow the stack.
    thread_local std::vector<pmt_base*>* freeing = nullptr;
    if (freeing) {
        freeing->push_back(p);
        return;
    }
    std::vector<pmt_base*> queued;
    // From here until the reset below, nested calls on this thread see the queue and take the
    // short way out.
    freeing = &queued;
    delete p;
    // A delete in this loop may append further values, so the queue is tested again each time, and
    // q is taken off before it is deleted.
    while (!queued.empty()) {
        pmt_base* q = queued.back();
        queued.pop_back();
        delete q;
    }
    // The queue is a local that dies on return, so the pointer must be cleared or the next release
    // would push into a dead vector.
    freeing = nullptr;
}

pmt_base::~pmt_base() = default;

// ---------------------------------------------------------------------------
// The concrete kinds

namespace {

// Carries no value: true and false are two objects of this class, told apart by address alone.
class pmt_bool : public pmt_base {
  public:
    bool is_bool() const override { return true; }
};

class pmt_null : public pmt_base {
  public:
    bool is_null() const override { return true; }
};

// The end-of-input marker is a kind of its own, answering no predicate.
class pmt_eof : public pmt_base {};

// Instances are made only by pmt_string_to_symbol, which keeps one per name; equality of symbols
// relies on that.
class pmt_symbol : public pmt_base {
  public:
    explicit pmt_symbol(std::string name) : d_name(std::move(name)) {}
    bool is_symbol() const override { return true; }
    const std::string& name() const { return d_name; }

  private:
    const std::string d_name;
};

// Kept apart from pmt_uint64: the two never compare equal, though the conversion functions accept
// either where the value fits.
class pmt_integer : public pmt_base {
  public:
    explicit pmt_integer(long v) : d_value(v) {}
    bool is_number() const override { return true; }
    bool is_integer() const override { return true; }
    long value() const { return d_value; }

  private:
    const long d_value;
};

class pmt_uint64 : public pmt_base {
  public:
    explicit pmt_uint64(uint64_t v) : d_value(v) {}
    bool is_number() const override { return true; }
    bool is_uint64() const override { return true; }
    uint64_t value() const { return d_value; }

  private:
    const uint64_t d_value;
};

class pmt_real : public pmt_base {
  public:
    explicit pmt_real(double v) : d_value(v) {}
    bool is_number() const override { return true; }
    bool is_real() const override { return true; }
    double value() const { return d_value; }

  private:
    const double d_value;
};

class pmt_complex : public pmt_base {
  public:
    explicit pmt_complex(std::complex<double> v) : d_value(v) {}
    bool is_number() const override { return true; }
    bool is_complex() const override { return true; }
    std::complex<double> value() const { return d_value; }

  private:
    const std::complex<double> d_value;
};

// The fields can be changed after construction through pmt_set_car and pmt_set_cdr, so chains of
// pairs may become cyclic.
class pmt_pair : public pmt_base {
  public:
    pmt_pair(const pmt_handle& car, const pmt_handle& cdr) : d_car(car), d_cdr(cdr) {}
    bool is_pair() const override { return true; }

    pmt_handle d_car;
    pmt_handle d_cdr;
};

// The element list is const, so a tuple keeps its elements for life; an element that is itself a
// pair or vector can still change.
class pmt_tuple : public pmt_base {
  public:
    explicit pmt_tuple(std::vector<pmt_handle> elements) : d_elements(std::move(elements)) {}
    bool is_tuple() const override { return true; }
    const std::vector<pmt_handle> d_elements;
};

// The length is fixed at construction, and all slots start out sharing the one fill value rather
// than copies of it.
class pmt_vector : public pmt_base {
  public:
    pmt_vector(size_t k, const pmt_handle& fill) : d_elements(k, fill) {}
    bool is_vector() const override { return true; }
    std::vector<pmt_handle> d_elements;
};

// An association list in order of insertion. The entries are const: adding or deleting builds a
// new dictionary, and holders of the old one see no change.
class pmt_dict : public pmt_base {
  public:
    explicit pmt_dict(std::vector<std::pair<pmt_handle, pmt_handle>> entries)
        : d_entries(std::move(entries))
    {
    }
    bool is_dict() const override { return true; }
    const std::vector<std::pair<pmt_handle, pmt_handle>> d_entries;
};

// The element types of the uniform vectors, in the order of their kinds.
enum class uvec_kind { u8, s8, u16, s16, u32, s32, u64, s64, f32, f64, c32, c64 };

// The base common to all element types, through which a vector's kind and length can be read
// before its element type is known.
class pmt_uniform_vector : public pmt_base {
  public:
    bool is_uniform_vector() const override { return true; }
    virtual uvec_kind kind() const = 0;
    virtual size_t length() const = 0;
    virtual bool same_elements(const pmt_uniform_vector& other) const = 0;
};

// K is what identifies the element type at run time, so each kind must be used with one T only.
template <typename T, uvec_kind K> class pmt_uvector : public pmt_uniform_vector {
  public:
    pmt_uvector(size_t k, const T& fill) : d_elements(k, fill) {}
    uvec_kind kind() const override { return K; }
    size_t length() const override { return d_elements.size(); }
    bool same_elements(const pmt_uniform_vector& other) const override
    {
        // The cast is unchecked: the caller must have compared the kinds first. Floating-point
        // elements compare with ==, so a vector holding NaN differs from a copy of itself.
        return d_elements == static_cast<const pmt_uvector&>(other).d_elements;
    }
    std::vector<T> d_elements;
};

// Values of the constants are made on first use, so that they are ready for
// static initialisers of other translation units.
const pmt_handle& true_value()
{
    static const pmt_handle v(new pmt_bool);
    return v;
}
const pmt_handle& false_value()
{
    static const pmt_handle v(new pmt_bool);
    return v;
}
const pmt_handle& nil_value()
{
    static const pmt_handle v(new pmt_null);
    return v;
}
const pmt_handle& eof_value()
{
    static const pmt_handle v(new pmt_eof);
    return v;
}

// The table of interned symbols; never destroyed, so that symbols can be
// made and compared during static destruction too.
struct symbol_table {
    // Guards the map; it is held over both lookup and insertion.
    std::mutex lock;
    // The handles here keep each symbol alive for the life of the process.
    std::unordered_map<std::string, pmt_handle> symbols;
};

symbol_table& symbols()
{
    static symbol_table* table = new symbol_table;
    return *table;
}

// Never returning, it lets functions with a result end in this call without a return statement.
[[noreturn]] void wrong_type(const char* op, const pmt_handle& obj)
{
    throw pmt_wrong_type(std::string(op) + ": wrong type", obj);
}

[[noreturn]] void out_of_range(const char* op, const pmt_handle& obj)
{
    throw pmt_out_of_range(std::string(op) + ": index out of range", obj);
}

// The value behind a handle as kind T, or pmt_wrong_type naming op.
template <typename T>
T* as(const pmt_handle& obj, const char* op, bool (pmt_base::*is_kind)() const)
{
    // The empty handle is tested first, since the predicate call dereferences it. The predicate
    // passed in must be the one that belongs to T, as the cast below trusts it.
    if (!obj || !((*obj).*is_kind)())
        wrong_type(op, obj);
    return static_cast<T*>(obj.get());
}

} // namespace

// Copies of the same handles, so they have the same addresses as the function results. Code here
// calls the functions instead, because these globals may not be initialised yet when other static
// initialisers run.
const pmt_handle PMT_T = true_value();
const pmt_handle PMT_F = false_value();
const pmt_handle PMT_NIL = nil_value();
const pmt_handle PMT_EOF = eof_value();

// ---------------------------------------------------------------------------
// Booleans

bool pmt_is_bool(const pmt_handle& obj)
{
    return obj && obj->is_bool();
}
// True for the one true object only. Numbers, nil and empty handles are neither true nor false, so
// a negative answer here does not imply pmt_is_false.
bool pmt_is_true(const pmt_handle& obj)
{
    return obj.get() == true_value().get();
}
bool pmt_is_false(const pmt_handle& obj)
{
    return obj.get() == false_value().get();
}
pmt_handle pmt_from_bool(bool val)
{
    return val ? true_value() : false_value();
}

// Strict: a value that is not one of the two booleans raises pmt_wrong_type instead of counting as
// true.
bool pmt_to_bool(const pmt_handle& val)
{
    if (pmt_is_true(val))
        return true;
    if (pmt_is_false(val))
        return false;
    wrong_type("pmt_to_bool", val);
}

// ---------------------------------------------------------------------------
// Symbols

bool pmt_is_symbol(const pmt_handle& obj)
{
    return obj && obj->is_symbol();
}

// Returns the one symbol of that name, making it at the first request. Two calls with "freq" give
// the same object, so pmt_eq is enough to compare symbols.
pmt_handle pmt_string_to_symbol(const std::string& s)
{
    symbol_table& table = symbols();
    // Were the lock dropped between find and emplace, two threads could each make a symbol for the
    // same name and the two would compare unequal.
    std::lock_guard<std::mutex> guard(table.lock);
    auto it = table.symbols.find(s);
    if (it != table.symbols.end())
        return it->second;
    pmt_handle sym(new pmt_symbol(s));
    table.symbols.emplace(s, sym);
    return sym;
}

pmt_handle pmt_intern(const std::string& s)
{
    return pmt_string_to_symbol(s);
}

std::string pmt_symbol_to_string(const pmt_handle& sym)
{
    return as<pmt_symbol>(sym, "pmt_symbol_to_string", &pmt_base::is_symbol)->name();
}

// ---------------------------------------------------------------------------
// Numbers

bool pmt_is_number(const pmt_handle& obj)
{
    return obj && obj->is_number();
}
bool pmt_is_integer(const pmt_handle& obj)
{
    return obj && obj->is_integer();
}
bool pmt_is_uint64(const pmt_handle& obj)
{
    return obj && obj->is_uint64();
}
bool pmt_is_real(const pmt_handle& obj)
{
    return obj && obj->is_real();
}
bool pmt_is_complex(const pmt_handle& obj)
{
    return obj && obj->is_complex();
}

pmt_handle pmt_from_long(long x)
{
    return pmt_handle(new pmt_integer(x));
}

// Also takes an unsigned value that fits a long: 5 made by pmt_from_uint64 gives 5, while a value
// above the maximum of long raises pmt_wrong_type.
long pmt_to_long(const pmt_handle& x)
{
    if (pmt_is_integer(x))
        return static_cast<pmt_integer*>(x.get())->value();
    if (pmt_is_uint64(x)) {
        uint64_t v = static_cast<pmt_uint64*>(x.get())->value();
        // The limit is cast to unsigned so that the comparison is made without sign conversion of
        // v.
        if (v <= static_cast<uint64_t>(std::numeric_limits<long>::max()))
            return static_cast<long>(v);
    }
    wrong_type("pmt_to_long", x);
}

pmt_handle pmt_from_uint64(uint64_t x)
{
    return pmt_handle(new pmt_uint64(x));
}

// The mirror of pmt_to_long: a signed 7 gives 7, a signed -1 raises pmt_wrong_type rather than
// wrapping to a huge number.
uint64_t pmt_to_uint64(const pmt_handle& x)
{
    if (pmt_is_uint64(x))
        return static_cast<pmt_uint64*>(x.get())->value();
    if (pmt_is_integer(x)) {
        long v = static_cast<pmt_integer*>(x.get())->value();
        if (v >= 0)
            return static_cast<uint64_t>(v);
    }
    wrong_type("pmt_to_uint64", x);
}

pmt_handle pmt_from_double(double x)
{
    return pmt_handle(new pmt_real(x));
}

// Widens both integer kinds, rounding where a double lacks the bits: 2^53 + 1 becomes 2^53. A
// complex value is refused even when its imaginary part is 0.
double pmt_to_double(const pmt_handle& x)
{
    if (pmt_is_real(x))
        return static_cast<pmt_real*>(x.get())->value();
    if (pmt_is_integer(x))
        return static_cast<double>(static_cast<pmt_integer*>(x.get())->value());
    if (pmt_is_uint64(x))
        return static_cast<double>(static_cast<pmt_uint64*>(x.get())->value());
    wrong_type("pmt_to_double", x);
}

pmt_handle pmt_make_rectangular(double re, double im)
{
    return pmt_handle(new pmt_complex(std::complex<double>(re, im)));
}

pmt_handle pmt_from_complex(const std::complex<double>& z)
{
    return pmt_handle(new pmt_complex(z));
}

std::complex<double> pmt_to_complex(const pmt_handle& z)
{
    // Complex has to be tested first: it is a number too, but pmt_to_double would throw on it. The
    // kinds left for the branch below all convert, so 3 becomes 3 + 0i.
    if (pmt_is_complex(z))
        return static_cast<pmt_complex*>(z.get())->value();
    if (pmt_is_number(z))
        return std::complex<double>(pmt_to_double(z), 0.0);
    wrong_type("pmt_to_complex", z);
}

// ---------------------------------------------------------------------------
// Pairs

bool pmt_is_null(const pmt_handle& x)
{
    // Tests for the nil object that ends lists. An empty handle is something else and gives false.
    return x.get() == nil_value().get();
}
bool pmt_is_pair(const pmt_handle& obj)
{
    return obj && obj->is_pair();
}

pmt_handle pmt_cons(const pmt_handle& x, const pmt_handle& y)
{
    // Reports the empty argument, or the first when both are empty.
    if (!x || !y)
        wrong_type("pmt_cons", x ? y : x);
    return pmt_handle(new pmt_pair(x, y));
}

pmt_handle pmt_car(const pmt_handle& pair)
{
    return as<pmt_pair>(pair, "pmt_car", &pmt_base::is_pair)->d_car;
}

pmt_handle pmt_cdr(const pmt_handle& pair)
{
    return as<pmt_pair>(pair, "pmt_cdr", &pmt_base::is_pair)->d_cdr;
}

void pmt_set_car(const pmt_handle& pair, const pmt_handle& value)
{
    pmt_pair* p = as<pmt_pair>(pair, "pmt_set_car", &pmt_base::is_pair);
    // Checked before the assignment, so a refused call leaves the pair as it was.
    if (!value)
        wrong_type("pmt_set_car", value);
    p->d_car = value;
}

// Linking the last pair of a list back to an earlier one makes the list cyclic; equal_lists is
// written to cope with that.
void pmt_set_cdr(const pmt_handle& pair, const pmt_handle& value)
{
    pmt_pair* p = as<pmt_pair>(pair, "pmt_set_cdr", &pmt_base::is_pair);
    if (!value)
        wrong_type("pmt_set_cdr", value);
    p->d_cdr = value;
}

// ---------------------------------------------------------------------------
// Tuples

namespace {

// The one place where tuples are made, so the check here covers the pmt_make_tuple overloads and
// pmt_to_tuple.
pmt_handle make_tuple(std::vector<pmt_handle> elements)
{
    for (const pmt_handle& e : elements)
        if (!e)
            wrong_type("pmt_make_tuple", e);
    return pmt_handle(new pmt_tuple(std::move(elements)));
}

} // namespace

bool pmt_is_tuple(const pmt_handle& x)
{
    return x && x->is_tuple();
}
pmt_handle pmt_make_tuple()
{
    return make_tuple({});
}
pmt_handle pmt_make_tuple(const pmt_handle& e0)
{
    return make_tuple({e0});
}
pmt_handle pmt_make_tuple(const pmt_handle& e0, const pmt_handle& e1)
{
    return make_tuple({e0, e1});
}
pmt_handle pmt_make_tuple(const pmt_handle& e0, const pmt_handle& e1, const pmt_handle& e2)
{
    return make_tuple({e0, e1, e2});
}
pmt_handle pmt_make_tuple(const pmt_handle& e0, const pmt_handle& e1, const pmt_handle& e2,
                          const pmt_handle& e3)
{
    return make_tuple({e0, e1, e2, e3});
}

// A tuple comes back as the same object. A vector has its handles copied, so a later
// pmt_vector_set on it does not show in the tuple, though the elements themselves are shared.
pmt_handle pmt_to_tuple(const pmt_handle& x)
{
    if (pmt_is_tuple(x))
        return x;
    return make_tuple(as<pmt_vector>(x, "pmt_to_tuple", &pmt_base::is_vector)->d_elements);
}

pmt_handle pmt_tuple_ref(const pmt_handle& tuple, size_t k)
{
    const pmt_tuple* t = as<pmt_tuple>(tuple, "pmt_tuple_ref", &pmt_base::is_tuple);
    // The offending index goes into the exception as a PMT value.
    if (k >= t->d_elements.size())
        out_of_range("pmt_tuple_ref", pmt_from_uint64(k));
    return t->d_elements[k];
}

// ---------------------------------------------------------------------------
// Vectors

bool pmt_is_vector(const pmt_handle& x)
{
    return x && x->is_vector();
}

pmt_handle pmt_make_vector(size_t k, const pmt_handle& fill)
{
    // Checked even when k is 0 and the fill would not be stored.
    if (!fill)
        wrong_type("pmt_make_vector", fill);
    return pmt_handle(new pmt_vector(k, fill));
}

pmt_handle pmt_vector_ref(const pmt_handle& vector, size_t k)
{
    const pmt_vector* v = as<pmt_vector>(vector, "pmt_vector_ref", &pmt_base::is_vector);
    if (k >= v->d_elements.size())
        out_of_range("pmt_vector_ref", pmt_from_uint64(k));
    return v->d_elements[k];
}

// Changes the vector in place, so each holder of a handle to it sees the new element. Kind, index
// and value are checked before the write.
void pmt_vector_set(const pmt_handle& vector, size_t k, const pmt_handle& obj)
{
    pmt_vector* v = as<pmt_vector>(vector, "pmt_vector_set", &pmt_base::is_vector);
    if (k >= v->d_elements.size())
        out_of_range("pmt_vector_set", pmt_from_uint64(k));
    if (!obj)
        wrong_type("pmt_vector_set", obj);
    v->d_elements[k] = obj;
}

void pmt_vector_fill(const pmt_handle& vector, const pmt_handle& fill)
{
    pmt_vector* v = as<pmt_vector>(vector, "pmt_vector_fill", &pmt_base::is_vector);
    if (!fill)
        wrong_type("pmt_vector_fill", fill);
    for (pmt_handle& e : v->d_elements)
        e = fill;
}

// ---------------------------------------------------------------------------
// Dictionaries

bool pmt_is_dict(const pmt_handle& obj)
{
    return obj && obj->is_dict();
}

pmt_handle pmt_make_dict()
{
    return pmt_handle(new pmt_dict({}));
}

// Returns a new dictionary and leaves dict alone. An equal key keeps its position and gets the new
// value: adding a = 3 to {a: 1, b: 2} gives {a: 3, b: 2}. A new key goes to the end. The search is
// linear and the whole list is copied on each call.
pmt_handle pmt_dict_add(const pmt_handle& dict, const pmt_handle& key, const pmt_handle& value)
{
    const pmt_dict* d = as<pmt_dict>(dict, "pmt_dict_add", &pmt_base::is_dict);
    if (!key || !value)
        wrong_type("pmt_dict_add", key ? value : key);
    std::vector<std::pair<pmt_handle, pmt_handle>> entries = d->d_entries;
    for (auto& entry : entries) {
        // Keys match by content, so two separately built tuples with equal elements are the same
        // key.
        if (pmt_equal(entry.first, key)) {
            entry.second = value;
            return pmt_handle(new pmt_dict(std::move(entries)));
        }
    }
    entries.emplace_back(key, value);
    return pmt_handle(new pmt_dict(std::move(entries)));
}

// Copies the entries whose key differs. With an absent key the result is a new dictionary with the
// same entries, not an error.
pmt_handle pmt_dict_delete(const pmt_handle& dict, const pmt_handle& key)
{
    const pmt_dict* d = as<pmt_dict>(dict, "pmt_dict_delete", &pmt_base::is_dict);
    std::vector<std::pair<pmt_handle, pmt_handle>> entries;
    for (const auto& entry : d->d_entries)
        if (!pmt_equal(entry.first, key))
            entries.push_back(entry);
    return pmt_handle(new pmt_dict(std::move(entries)));
}

bool pmt_dict_has_key(const pmt_handle& dict, const pmt_handle& key)
{
    const pmt_dict* d = as<pmt_dict>(dict, "pmt_dict_has_key", &pmt_base::is_dict);
    for (const auto& entry : d->d_entries)
        if (pmt_equal(entry.first, key))
            return true;
    return false;
}

// Hands back not_found unchecked when the key is absent, so a caller can pass a value of its own
// to tell absence from a stored nil.
pmt_handle pmt_dict_ref(const pmt_handle& dict, const pmt_handle& key, const pmt_handle& not_found)
{
    const pmt_dict* d = as<pmt_dict>(dict, "pmt_dict_ref", &pmt_base::is_dict);
    for (const auto& entry : d->d_entries)
        if (pmt_equal(entry.first, key))
            return entry.second;
    return not_found;
}

// ---------------------------------------------------------------------------
// Uniform vectors

bool pmt_is_uniform_vector(const pmt_handle& x)
{
    return x && x->is_uniform_vector();
}

namespace {

// The operations behind the functions generated below, written once for the element types. The op
// argument carries the public function's name into the error messages.
template <typename T, uvec_kind K> struct uvector_ops {
    typedef pmt_uvector<T, K> type;

    static bool is(const pmt_handle& obj)
    {
        // Both tests are needed: the first makes the cast to the common base valid, the second
        // makes the later cast to the exact type valid.
        return pmt_is_uniform_vector(obj) &&
               static_cast<const pmt_uniform_vector*>(obj.get())->kind() == K;
    }
    static type* get(const pmt_handle& obj, const char* op)
    {
        if (!is(obj))
            wrong_type(op, obj);
        return static_cast<type*>(obj.get());
    }
    static pmt_handle make(size_t k, const T& fill) { return pmt_handle(new type(k, fill)); }
    static T ref(const pmt_handle& v, size_t k, const char* op)
    {
        type* u = get(v, op);
        if (k >= u->d_elements.size())
            out_of_range(op, pmt_from_uint64(k));
        return u->d_elements[k];
    }
    // Writes in place, so the change shows through the other handles to this vector.
    static void set(const pmt_handle& v, size_t k, const T& x, const char* op)
    {
        type* u = get(v, op);
        if (k >= u->d_elements.size())
            out_of_range(op, pmt_from_uint64(k));
        u->d_elements[k] = x;
    }
    // The pointer leads into the vector's own storage and owns nothing, so the caller must keep a
    // handle to v while using it. The length never changes, so writes do not move the storage. len
    // is set only once the kind has matched.
    static T* elements(const pmt_handle& v, size_t& len, const char* op)
    {
        type* u = get(v, op);
        len = u->d_elements.size();
        return u->d_elements.data();
    }
};

} // namespace

// Defines the seven public functions for one element type. TAG serves as the uvec_kind enumerator,
// as part of the function names and, as a string, in the messages, for example "pmt_u8vector_ref".
// ARG is how an element is passed in.
#define SX_PMT_UVECTOR_FUNCTIONS(TAG, TYPE, ARG)                                                   \
    bool pmt_is_##TAG##vector(const pmt_handle& obj)                                               \
    {                                                                                              \
        return uvector_ops<TYPE, uvec_kind::TAG>::is(obj);                                         \
    }                                                                                              \
    pmt_handle pmt_make_##TAG##vector(size_t k, ARG fill)                                          \
    {                                                                                              \
        return uvector_ops<TYPE, uvec_kind::TAG>::make(k, fill);                                   \
    }                                                                                              \
    TYPE pmt_##TAG##vector_ref(const pmt_handle& v, size_t k)                                      \
    {                                                                                              \
        return uvector_ops<TYPE, uvec_kind::TAG>::ref(v, k, "pmt_" #TAG "vector_ref");             \
    }                                                                                              \
    void pmt_##TAG##vector_set(const pmt_handle& v, size_t k, ARG x)                               \
    {                                                                                              \
        uvector_ops<TYPE, uvec_kind::TAG>::set(v, k, x, "pmt_" #TAG "vector_set");                 \
    }                                                                                              \
    const TYPE* pmt_##TAG##vector_elements(const pmt_handle& v, size_t& len)                       \
    {                                                                                              \
        return uvector_ops<TYPE, uvec_kind::TAG>::elements(v, len, "pmt_" #TAG "vector_elements"); \
    }                                                                                              \
    TYPE* pmt_##TAG##vector_writable_elements(const pmt_handle& v, size_t& len)                    \
    {                                                                                              \
        return uvector_ops<TYPE, uvec_kind::TAG>::elements(                                        \
            v, len, "pmt_" #TAG "vector_writable_elements");                                       \
    }

// TYPE has to fit the kind named by TAG. The complex types are passed by const reference, the
// others by value.
SX_PMT_UVECTOR_FUNCTIONS(u8, uint8_t, uint8_t)
SX_PMT_UVECTOR_FUNCTIONS(s8, int8_t, int8_t)
SX_PMT_UVECTOR_FUNCTIONS(u16, uint16_t, uint16_t)
SX_PMT_UVECTOR_FUNCTIONS(s16, int16_t, int16_t)
SX_PMT_UVECTOR_FUNCTIONS(u32, uint32_t, uint32_t)
SX_PMT_UVECTOR_FUNCTIONS(s32, int32_t, int32_t)
SX_PMT_UVECTOR_FUNCTIONS(u64, uint64_t, uint64_t)
SX_PMT_UVECTOR_FUNCTIONS(s64, int64_t, int64_t)
SX_PMT_UVECTOR_FUNCTIONS(f32, float, float)
SX_PMT_UVECTOR_FUNCTIONS(f64, double, double)
SX_PMT_UVECTOR_FUNCTIONS(c32, std::complex<float>, const std::complex<float>&)
SX_PMT_UVECTOR_FUNCTIONS(c64, std::complex<double>, const std::complex<double>&)

#undef SX_PMT_UVECTOR_FUNCTIONS

// ---------------------------------------------------------------------------
// General

bool pmt_eq(const pmt_handle& x, const pmt_handle& y)
{
    // Identity only: two numbers made separately from the same value are not eq, while two
    // requests for one symbol are. Two empty handles are eq.
    return x.get() == y.get();
}

// Adds equality of numbers to identity, but only within one kind: integer 1 and uint64 1 differ,
// as do integer 1 and real 1.0. A real NaN equals itself through the same handle and no other.
bool pmt_eqv(const pmt_handle& x, const pmt_handle& y)
{
    if (x.get() == y.get())
        return true;
    if (!x || !y)
        return false;
    if (x->is_integer() && y->is_integer())
        return static_cast<pmt_integer*>(x.get())->value() ==
               static_cast<pmt_integer*>(y.get())->value();
    if (x->is_uint64() && y->is_uint64())
        return static_cast<pmt_uint64*>(x.get())->value() ==
               static_cast<pmt_uint64*>(y.get())->value();
    if (x->is_real() && y->is_real())
        return static_cast<pmt_real*>(x.get())->value() == static_cast<pmt_real*>(y.get())->value();
    if (x->is_complex() && y->is_complex())
        return static_cast<pmt_complex*>(x.get())->value() ==
               static_cast<pmt_complex*>(y.get())->value();
    return false;
}

namespace {

bool equal_at(const pmt_handle& x, const pmt_handle& y, int depth);

// The depth of the elements of x, a container at depth; refuses a level past
// the bound.
int element_depth(const pmt_handle& x, int depth)
{
    // Bounds the recursion, so that deeply nested values, or a vector that contains itself, end in
    // an exception instead of a stack overflow.
    if (depth >= detail::max_nesting)
        throw pmt_notimplemented("pmt_equal: nesting too deep", x);
    return depth + 1;
}

bool equal_sequences(const std::vector<pmt_handle>& a, const std::vector<pmt_handle>& b, int depth)
{
    // Comparing sizes first makes the indexing of b below valid.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); i++)
        if (!equal_at(a[i], b[i], depth))
            return false;
    return true;
}

// Two chains compared element by element in a loop; only the first elements
// recurse. Where one chain ends the loop ends, so a cycle is refused only
// when both chains are cyclic.
bool equal_lists(const pmt_handle& x, const pmt_handle& y, int depth)
{
    // The pairs of one chain are all at the same level: a long list counts as one level of
    // nesting, and only its elements go one deeper.
    const int inner = element_depth(x, depth);
    detail::chain_cycle_check x_cycle(x), y_cycle(y);
    bool x_cyclic = false, y_cyclic = false;
    pmt_handle a = x, b = y;
    while (pmt_is_pair(a) && pmt_is_pair(b)) {
        if (!equal_at(static_cast<pmt_pair*>(a.get())->d_car,
                      static_cast<pmt_pair*>(b.get())->d_car, inner))
            return false;
        pmt_handle na = static_cast<pmt_pair*>(a.get())->d_cdr;
        pmt_handle nb = static_cast<pmt_pair*>(b.get())->d_cdr;
        // A shared tail equals itself, so the rest need not be walked. This also ends the
        // comparison of two lists that run into the same cycle.
        if (pmt_eq(na, nb))
            return true;
        // A flag stays set once a cycle is found, and its checker is not asked again. The end of a
        // chain is not a pair and cannot close a cycle.
        x_cyclic = x_cyclic || (pmt_is_pair(na) && x_cycle.closes_cycle(na));
        y_cyclic = y_cyclic || (pmt_is_pair(nb) && y_cycle.closes_cycle(nb));
        if (x_cyclic && y_cyclic)
            throw pmt_notimplemented("pmt_equal: cyclic list", x);
        a = std::move(na);
        b = std::move(nb);
    }
    // At least one side is no longer a pair, so this does not come back to equal_lists. It
    // compares the ends: nil with nil for (1 2) and (1 2), but nil with a pair for (1 2) and (1 2
    // 3), which gives false.
    return equal_at(a, b, inner);
}

// The value of key in the entries, compared at depth; null when absent.
const pmt_handle* dict_find(const std::vector<std::pair<pmt_handle, pmt_handle>>& entries,
                            const pmt_handle& key, int depth)
{
    // The pointer returned leads into entries and is good only as long as they are.
    for (const auto& entry : entries)
        if (equal_at(entry.first, key, depth))
            return &entry.second;
    return nullptr;
}

// The recursive core of pmt_equal. Identity and numbers are settled first; then containers of the
// same kind are compared through their elements, with depth counting the levels. Values of
// different kinds fall through to false.
bool equal_at(const pmt_handle& x, const pmt_handle& y, int depth)
{
    // Symbols and booleans need no case of their own further down: being unique objects, they are
    // equal here or not at all.
    if (pmt_eqv(x, y))
        return true;
    if (!x || !y)
        return false;
    if (x->is_pair() && y->is_pair())
        return equal_lists(x, y, depth);
    if (x->is_tuple() && y->is_tuple())
        return equal_sequences(static_cast<pmt_tuple*>(x.get())->d_elements,
                               static_cast<pmt_tuple*>(y.get())->d_elements,
                               element_depth(x, depth));
    if (x->is_vector() && y->is_vector())
        return equal_sequences(static_cast<pmt_vector*>(x.get())->d_elements,
                               static_cast<pmt_vector*>(y.get())->d_elements,
                               element_depth(x, depth));
    if (x->is_dict() && y->is_dict()) {
        const auto& a = static_cast<pmt_dict*>(x.get())->d_entries;
        const auto& b = static_cast<pmt_dict*>(y.get())->d_entries;
        if (a.size() != b.size())
            return false;
        // Order does not matter: {a: 1, b: 2} equals {b: 2, a: 1}. pmt_dict_add replaces equal
        // keys instead of repeating them, so with equal sizes it is enough to look up the entries
        // of one side in the other.
        const int inner = element_depth(x, depth);
        for (const auto& entry : a) {
            const pmt_handle* value = dict_find(b, entry.first, inner);
            if (!value || !equal_at(*value, entry.second, inner))
                return false;
        }
        return true;
    }
    if (x->is_uniform_vector() && y->is_uniform_vector()) {
        const auto* a = static_cast<const pmt_uniform_vector*>(x.get());
        const auto* b = static_cast<const pmt_uniform_vector*>(y.get());
        // The kinds must be compared first, since same_elements casts to its own type. Vectors of
        // different element types are unequal even when both are empty.
        return a->kind() == b->kind() && a->same_elements(*b);
    }
    return false;
}

} // namespace

bool pmt_equal(const pmt_handle& x, const pmt_handle& y)
{
    return equal_at(x, y, 0);
}

// Counts elements, not bytes. Pairs and dictionaries are refused with pmt_wrong_type, so the
// length of a list cannot be had from here.
size_t pmt_length(const pmt_handle& v)
{
    if (pmt_is_tuple(v))
        return static_cast<pmt_tuple*>(v.get())->d_elements.size();
    if (pmt_is_vector(v))
        return static_cast<pmt_vector*>(v.get())->d_elements.size();
    if (pmt_is_uniform_vector(v))
        return static_cast<pmt_uniform_vector*>(v.get())->length();
    wrong_type("pmt_length", v);
}

} // namespace pmt
