#pragma once
// The polymorphic value core: dynamically typed values (booleans, symbols,
// numbers, pairs and lists, tuples, vectors, dictionaries and uniform
// vectors) held through reference-counted handles.
//
// Every value derives from pmt_base and is held by a pmt_handle, an intrusive
// pointer whose count is atomic: handles may be copied and dropped on any
// thread. Symbols are interned process-wide, so two symbols of the same name
// are the very same value (pmt_eq). Values are immutable except pairs
// (pmt_set_car, pmt_set_cdr), vectors and uniform vectors, whose elements can
// be set; sharing a mutable value between threads needs the caller's locking.
//
// Operations applied to a value of the wrong kind raise pmt_wrong_type; an
// index not below the length raises pmt_out_of_range.

#if defined(__cplusplus) && __cplusplus < 201703L
#error "sigmill's headers need C++17 or later: compile with -std=c++17 or a later standard"
#endif

#include <atomic>
#include <boost/intrusive_ptr.hpp>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <stdexcept>
#include <string>

namespace pmt {

class pmt_base;

// A handle to a value; a null handle refers to no value and is accepted by no
// operation of the core.
typedef boost::intrusive_ptr<pmt_base> pmt_handle;

void intrusive_ptr_add_ref(pmt_base* p);
void intrusive_ptr_release(pmt_base* p);

// The base of every value: its reference count and its kind. The concrete
// kinds live inside the core and are reached only through the functions
// below.
class pmt_base {
  public:
    pmt_base(const pmt_base&) = delete;
    pmt_base& operator=(const pmt_base&) = delete;
    virtual ~pmt_base();

    virtual bool is_bool() const { return false; }
    virtual bool is_symbol() const { return false; }
    virtual bool is_number() const { return false; }
    virtual bool is_integer() const { return false; }
    virtual bool is_uint64() const { return false; }
    virtual bool is_real() const { return false; }
    virtual bool is_complex() const { return false; }
    virtual bool is_null() const { return false; }
    virtual bool is_pair() const { return false; }
    virtual bool is_tuple() const { return false; }
    virtual bool is_vector() const { return false; }
    virtual bool is_dict() const { return false; }
    virtual bool is_uniform_vector() const { return false; }

  protected:
    pmt_base() : d_refcount(0) {}

  private:
    friend void intrusive_ptr_add_ref(pmt_base* p);
    friend void intrusive_ptr_release(pmt_base* p);
    std::atomic<unsigned int> d_refcount;
};

// ---------------------------------------------------------------------------
// Exceptions. Each is built from a message and the offending value; what()
// is the message followed by the value's text form, joined by ": " unless the
// message already ends with a space ("pmt_deserialize: tag value = 8",
// "pmt_car: wrong type: 5"); the text of a large value is cut to its first
// 200 characters and "...".

class pmt_exception : public std::logic_error {
  public:
    pmt_exception(const std::string& msg, const pmt_handle& obj);
};

class pmt_wrong_type : public pmt_exception {
  public:
    pmt_wrong_type(const std::string& msg, const pmt_handle& obj);
};

class pmt_out_of_range : public pmt_exception {
  public:
    pmt_out_of_range(const std::string& msg, const pmt_handle& obj);
};

class pmt_notimplemented : public pmt_exception {
  public:
    pmt_notimplemented(const std::string& msg, const pmt_handle& obj);
};

// ---------------------------------------------------------------------------
// Constants: the booleans, the empty list and the end-of-input marker; four
// distinct values.

extern const pmt_handle PMT_T;
extern const pmt_handle PMT_F;
extern const pmt_handle PMT_NIL;
extern const pmt_handle PMT_EOF;

// ---------------------------------------------------------------------------
// Booleans

bool pmt_is_bool(const pmt_handle& obj);  // PMT_T or PMT_F
bool pmt_is_true(const pmt_handle& obj);  // only PMT_T
bool pmt_is_false(const pmt_handle& obj); // only PMT_F
pmt_handle pmt_from_bool(bool val);
bool pmt_to_bool(const pmt_handle& val); // raises pmt_wrong_type unless a boolean

// ---------------------------------------------------------------------------
// Symbols: one value per name, interned process-wide (thread-safe).

bool pmt_is_symbol(const pmt_handle& obj);
pmt_handle pmt_string_to_symbol(const std::string& s);
pmt_handle pmt_intern(const std::string& s); // same as pmt_string_to_symbol
std::string pmt_symbol_to_string(const pmt_handle& sym);

// ---------------------------------------------------------------------------
// Numbers. Integers (long), unsigned 64-bit integers, reals (double) and
// complex numbers (std::complex<double>) are distinct kinds, and all are
// numbers. The conversions widen where no value is lost: pmt_to_long accepts
// an unsigned 64-bit integer that fits, pmt_to_uint64 a non-negative integer,
// pmt_to_double any integer or real, pmt_to_complex any number.

bool pmt_is_number(const pmt_handle& obj);

bool pmt_is_integer(const pmt_handle& obj);
pmt_handle pmt_from_long(long x);
long pmt_to_long(const pmt_handle& x);

bool pmt_is_uint64(const pmt_handle& obj);
pmt_handle pmt_from_uint64(uint64_t x);
uint64_t pmt_to_uint64(const pmt_handle& x);

bool pmt_is_real(const pmt_handle& obj);
pmt_handle pmt_from_double(double x);
double pmt_to_double(const pmt_handle& x);

bool pmt_is_complex(const pmt_handle& obj);
pmt_handle pmt_make_rectangular(double re, double im);
pmt_handle pmt_from_complex(const std::complex<double>& z);
std::complex<double> pmt_to_complex(const pmt_handle& z);

// ---------------------------------------------------------------------------
// Pairs and lists. A list is a chain of pairs ending in PMT_NIL.

bool pmt_is_null(const pmt_handle& x); // PMT_NIL
bool pmt_is_pair(const pmt_handle& obj);
pmt_handle pmt_cons(const pmt_handle& x, const pmt_handle& y);
pmt_handle pmt_car(const pmt_handle& pair);
pmt_handle pmt_cdr(const pmt_handle& pair);
void pmt_set_car(const pmt_handle& pair, const pmt_handle& value);
void pmt_set_cdr(const pmt_handle& pair, const pmt_handle& value);

// ---------------------------------------------------------------------------
// Tuples: fixed, immutable sequences of values.

bool pmt_is_tuple(const pmt_handle& x);
pmt_handle pmt_make_tuple();
pmt_handle pmt_make_tuple(const pmt_handle& e0);
pmt_handle pmt_make_tuple(const pmt_handle& e0, const pmt_handle& e1);
pmt_handle pmt_make_tuple(const pmt_handle& e0, const pmt_handle& e1, const pmt_handle& e2);
pmt_handle pmt_make_tuple(const pmt_handle& e0, const pmt_handle& e1, const pmt_handle& e2,
                          const pmt_handle& e3);
pmt_handle pmt_to_tuple(const pmt_handle& x); // a tuple unchanged, or a vector's elements
pmt_handle pmt_tuple_ref(const pmt_handle& tuple, size_t k);

// ---------------------------------------------------------------------------
// Vectors: fixed-length sequences of values whose elements can be set.

bool pmt_is_vector(const pmt_handle& x);
pmt_handle pmt_make_vector(size_t k, const pmt_handle& fill);
pmt_handle pmt_vector_ref(const pmt_handle& vector, size_t k);
void pmt_vector_set(const pmt_handle& vector, size_t k, const pmt_handle& obj);
void pmt_vector_fill(const pmt_handle& vector, const pmt_handle& fill);

// ---------------------------------------------------------------------------
// Dictionaries: immutable maps from keys to values, keys compared with
// pmt_equal. pmt_dict_add and pmt_dict_delete return a new dictionary.

bool pmt_is_dict(const pmt_handle& obj);
pmt_handle pmt_make_dict();
pmt_handle pmt_dict_add(const pmt_handle& dict, const pmt_handle& key, const pmt_handle& value);
pmt_handle pmt_dict_delete(const pmt_handle& dict, const pmt_handle& key);
bool pmt_dict_has_key(const pmt_handle& dict, const pmt_handle& key);
pmt_handle pmt_dict_ref(const pmt_handle& dict, const pmt_handle& key, const pmt_handle& not_found);

// ---------------------------------------------------------------------------
// Uniform vectors: fixed-length arrays of one numeric type. The element
// pointers stay valid while the vector lives; len is set to the element
// count.

bool pmt_is_uniform_vector(const pmt_handle& x);

bool pmt_is_u8vector(const pmt_handle& obj);
pmt_handle pmt_make_u8vector(size_t k, uint8_t fill);
uint8_t pmt_u8vector_ref(const pmt_handle& v, size_t k);
void pmt_u8vector_set(const pmt_handle& v, size_t k, uint8_t x);
const uint8_t* pmt_u8vector_elements(const pmt_handle& v, size_t& len);
uint8_t* pmt_u8vector_writable_elements(const pmt_handle& v, size_t& len);

bool pmt_is_s8vector(const pmt_handle& obj);
pmt_handle pmt_make_s8vector(size_t k, int8_t fill);
int8_t pmt_s8vector_ref(const pmt_handle& v, size_t k);
void pmt_s8vector_set(const pmt_handle& v, size_t k, int8_t x);
const int8_t* pmt_s8vector_elements(const pmt_handle& v, size_t& len);
int8_t* pmt_s8vector_writable_elements(const pmt_handle& v, size_t& len);

bool pmt_is_u16vector(const pmt_handle& obj);
pmt_handle pmt_make_u16vector(size_t k, uint16_t fill);
uint16_t pmt_u16vector_ref(const pmt_handle& v, size_t k);
void pmt_u16vector_set(const pmt_handle& v, size_t k, uint16_t x);
const uint16_t* pmt_u16vector_elements(const pmt_handle& v, size_t& len);
uint16_t* pmt_u16vector_writable_elements(const pmt_handle& v, size_t& len);

bool pmt_is_s16vector(const pmt_handle& obj);
pmt_handle pmt_make_s16vector(size_t k, int16_t fill);
int16_t pmt_s16vector_ref(const pmt_handle& v, size_t k);
void pmt_s16vector_set(const pmt_handle& v, size_t k, int16_t x);
const int16_t* pmt_s16vector_elements(const pmt_handle& v, size_t& len);
int16_t* pmt_s16vector_writable_elements(const pmt_handle& v, size_t& len);

bool pmt_is_u32vector(const pmt_handle& obj);
pmt_handle pmt_make_u32vector(size_t k, uint32_t fill);
uint32_t pmt_u32vector_ref(const pmt_handle& v, size_t k);
void pmt_u32vector_set(const pmt_handle& v, size_t k, uint32_t x);
const uint32_t* pmt_u32vector_elements(const pmt_handle& v, size_t& len);
uint32_t* pmt_u32vector_writable_elements(const pmt_handle& v, size_t& len);

bool pmt_is_s32vector(const pmt_handle& obj);
pmt_handle pmt_make_s32vector(size_t k, int32_t fill);
int32_t pmt_s32vector_ref(const pmt_handle& v, size_t k);
void pmt_s32vector_set(const pmt_handle& v, size_t k, int32_t x);
const int32_t* pmt_s32vector_elements(const pmt_handle& v, size_t& len);
int32_t* pmt_s32vector_writable_elements(const pmt_handle& v, size_t& len);

bool pmt_is_u64vector(const pmt_handle& obj);
pmt_handle pmt_make_u64vector(size_t k, uint64_t fill);
uint64_t pmt_u64vector_ref(const pmt_handle& v, size_t k);
void pmt_u64vector_set(const pmt_handle& v, size_t k, uint64_t x);
const uint64_t* pmt_u64vector_elements(const pmt_handle& v, size_t& len);
uint64_t* pmt_u64vector_writable_elements(const pmt_handle& v, size_t& len);

bool pmt_is_s64vector(const pmt_handle& obj);
pmt_handle pmt_make_s64vector(size_t k, int64_t fill);
int64_t pmt_s64vector_ref(const pmt_handle& v, size_t k);
void pmt_s64vector_set(const pmt_handle& v, size_t k, int64_t x);
const int64_t* pmt_s64vector_elements(const pmt_handle& v, size_t& len);
int64_t* pmt_s64vector_writable_elements(const pmt_handle& v, size_t& len);

bool pmt_is_f32vector(const pmt_handle& obj);
pmt_handle pmt_make_f32vector(size_t k, float fill);
float pmt_f32vector_ref(const pmt_handle& v, size_t k);
void pmt_f32vector_set(const pmt_handle& v, size_t k, float x);
const float* pmt_f32vector_elements(const pmt_handle& v, size_t& len);
float* pmt_f32vector_writable_elements(const pmt_handle& v, size_t& len);

bool pmt_is_f64vector(const pmt_handle& obj);
pmt_handle pmt_make_f64vector(size_t k, double fill);
double pmt_f64vector_ref(const pmt_handle& v, size_t k);
void pmt_f64vector_set(const pmt_handle& v, size_t k, double x);
const double* pmt_f64vector_elements(const pmt_handle& v, size_t& len);
double* pmt_f64vector_writable_elements(const pmt_handle& v, size_t& len);

bool pmt_is_c32vector(const pmt_handle& obj);
pmt_handle pmt_make_c32vector(size_t k, const std::complex<float>& fill);
std::complex<float> pmt_c32vector_ref(const pmt_handle& v, size_t k);
void pmt_c32vector_set(const pmt_handle& v, size_t k, const std::complex<float>& x);
const std::complex<float>* pmt_c32vector_elements(const pmt_handle& v, size_t& len);
std::complex<float>* pmt_c32vector_writable_elements(const pmt_handle& v, size_t& len);

bool pmt_is_c64vector(const pmt_handle& obj);
pmt_handle pmt_make_c64vector(size_t k, const std::complex<double>& fill);
std::complex<double> pmt_c64vector_ref(const pmt_handle& v, size_t k);
void pmt_c64vector_set(const pmt_handle& v, size_t k, const std::complex<double>& x);
const std::complex<double>* pmt_c64vector_elements(const pmt_handle& v, size_t& len);
std::complex<double>* pmt_c64vector_writable_elements(const pmt_handle& v, size_t& len);

// ---------------------------------------------------------------------------
// General

// The very same value.
bool pmt_eq(const pmt_handle& x, const pmt_handle& y);
// pmt_eq, or numbers of the same kind and value.
bool pmt_eqv(const pmt_handle& x, const pmt_handle& y);
// pmt_eqv, or pairs, tuples, vectors, dictionaries and uniform vectors of the
// same kind whose elements are pmt_equal. Raises pmt_notimplemented for two
// cyclic lists and for containers nested more than 1000 deep.
bool pmt_equal(const pmt_handle& x, const pmt_handle& y);

// Element count of a tuple, vector or uniform vector.
size_t pmt_length(const pmt_handle& v);

// ---------------------------------------------------------------------------
// Byte format. Covers booleans, symbols (names up to 1024 bytes), integers
// within the signed 32-bit range, reals, complex numbers, the empty list and
// pairs (at most 1000 lists nested in one another's elements); the writer
// refuses any other value and cyclic lists, raising before it writes a byte,
// and the reader refuses what the writer would.

// Writes obj; true when the stream buffer accepted the output.
bool pmt_serialize(const pmt_handle& obj, std::streambuf& sink);
// Reads one value; PMT_EOF when the input ends before a value.
pmt_handle pmt_deserialize(std::streambuf& source);
std::string pmt_serialize_str(const pmt_handle& obj);
pmt_handle pmt_deserialize_str(const std::string& s);

// ---------------------------------------------------------------------------
// Text form, written only: #t, #f, (), (a b . c), {tuple}, #(vector), names of
// symbols, numbers through the stream's own formatting (complex as re+imi).
// A cyclic list and containers nested more than 1000 deep raise
// pmt_notimplemented, with what was written so far left in the stream.

void pmt_write(const pmt_handle& obj, std::ostream& port);
std::ostream& operator<<(std::ostream& port, const pmt_handle& obj);
std::string pmt_write_string(const pmt_handle& obj);
// Writes the text and a newline to standard output.
void pmt_print(const pmt_handle& obj);

// Not implemented; each raises pmt_notimplemented.
pmt_handle pmt_read(std::istream& port);
void pmt_serialize(const pmt_handle& obj, std::ostream& sink);
pmt_handle pmt_deserialize(std::istream& source);

} // namespace pmt
