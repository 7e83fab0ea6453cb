#include <pmt.h>

#include "pmt_walk.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <sstream>

namespace pmt {

namespace {

// Tag bytes of the byte format.
enum : unsigned char {
    PST_TRUE = 0x00,
    PST_FALSE = 0x01,
    PST_SYMBOL = 0x02,
    PST_INT32 = 0x03,
    PST_DOUBLE = 0x04,
    PST_COMPLEX = 0x05,
    PST_NULL = 0x06,
    PST_PAIR = 0x07,
    PST_VECTOR = 0x08,
    PST_DICT = 0x09,
    PST_UNIFORM_VECTOR = 0x0A,
    PST_COMMENT = 0x3B,
};

// The longest symbol name the reader accepts, hence the writer writes.
const size_t max_symbol_length = 1024;

// The most lists a value may hold nested one inside another's elements. The
// reader and the writer recurse once per level, so the bound keeps hostile
// input from exhausting the stack.
const int max_list_nesting = detail::max_nesting;

bool put_byte(unsigned int c, std::streambuf& sink)
{
    return sink.sputc(static_cast<char>(c & 0xff)) != std::streambuf::traits_type::eof();
}

// Puts the n low bytes of x, most significant first; the result is the
// acceptance of the last byte.
bool put_big_endian(uint64_t x, int n, std::streambuf& sink)
{
    bool ok = true;
    for (int i = n - 1; i >= 0; i--)
        ok = put_byte(static_cast<unsigned int>(x >> (8 * i)), sink);
    return ok;
}

bool serialize_untagged_f64(double d, std::streambuf& sink)
{
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    return put_big_endian(bits, 8, sink);
}

// Raises what the writer would raise for obj, before any byte is written:
// kinds outside the format, names longer than the reader takes, integers
// outside the 32-bit field, lists nested too deep and cyclic lists; depth
// counts the lists that enclose obj. Values are visited in writing order.
void check_serializable(pmt_handle obj, int depth)
{
    const pmt_handle top = obj;
    detail::chain_cycle_check cycle(obj);
    for (bool in_chain = false;; in_chain = true) {
        if (pmt_is_bool(obj) || pmt_is_null(obj))
            return;
        if (pmt_is_symbol(obj)) {
            if (pmt_symbol_to_string(obj).size() > max_symbol_length)
                throw pmt_notimplemented("pmt_serialize: very long symbol", obj);
            return;
        }
        if (pmt_is_pair(obj)) {
            if (depth >= max_list_nesting)
                throw pmt_notimplemented("pmt_serialize: nesting too deep", obj);
            if (in_chain && cycle.closes_cycle(obj))
                throw pmt_notimplemented("pmt_serialize: cyclic list", top);
            check_serializable(pmt_car(obj), depth + 1);
            obj = pmt_cdr(obj);
            continue;
        }
        if (pmt_is_number(obj)) {
            if (pmt_is_integer(obj)) {
                long v = pmt_to_long(obj);
                if (v < std::numeric_limits<int32_t>::min() ||
                    v > std::numeric_limits<int32_t>::max())
                    throw pmt_out_of_range("pmt_serialize: integer out of 32-bit range", obj);
                return;
            }
            if (pmt_is_real(obj) || pmt_is_complex(obj))
                return;
        }
        if (pmt_is_vector(obj))
            throw pmt_notimplemented("pmt_serialize (vector)", obj);
        if (pmt_is_uniform_vector(obj))
            throw pmt_notimplemented("pmt_serialize (uniform-vector)", obj);
        if (pmt_is_dict(obj))
            throw pmt_notimplemented("pmt_serialize (dict)", obj);
        throw pmt_notimplemented("pmt_serialize (?)", obj);
    }
}

// Writes a value already checked by check_serializable.
bool serialize_checked(pmt_handle obj, std::streambuf& sink)
{
    bool ok = true;
    for (;;) {
        if (pmt_is_bool(obj))
            return put_byte(pmt_eq(obj, PMT_T) ? PST_TRUE : PST_FALSE, sink) && ok;
        if (pmt_is_null(obj))
            return put_byte(PST_NULL, sink) && ok;
        if (pmt_is_symbol(obj)) {
            std::string name = pmt_symbol_to_string(obj);
            ok = put_byte(PST_SYMBOL, sink) && ok;
            ok = put_big_endian(name.size(), 2, sink) && ok;
            for (char c : name)
                ok = put_byte(static_cast<unsigned char>(c), sink) && ok;
            return ok;
        }
        if (pmt_is_pair(obj)) {
            // The chain is walked in a loop: each first element, then the
            // rest as the next value, whose own step writes the chain's end.
            ok = put_byte(PST_PAIR, sink) && ok;
            if (!ok || !serialize_checked(pmt_car(obj), sink))
                return false;
            obj = pmt_cdr(obj);
            continue;
        }
        if (pmt_is_integer(obj)) {
            ok = put_byte(PST_INT32, sink) && ok;
            uint32_t v = static_cast<uint32_t>(static_cast<int32_t>(pmt_to_long(obj)));
            return put_big_endian(v, 4, sink) && ok;
        }
        if (pmt_is_real(obj)) {
            ok = put_byte(PST_DOUBLE, sink) && ok;
            return serialize_untagged_f64(pmt_to_double(obj), sink) && ok;
        }
        // complex: check_serializable let nothing else through.
        std::complex<double> z = pmt_to_complex(obj);
        ok = put_byte(PST_COMPLEX, sink) && ok;
        ok = serialize_untagged_f64(z.real(), sink) && ok;
        return serialize_untagged_f64(z.imag(), sink) && ok;
    }
}

[[noreturn]] void malformed()
{
    throw pmt_exception("pmt_deserialize: malformed input stream", PMT_F);
}

// Takes n bytes as a big-endian number; end of input is looked for at the
// last byte only, as an ended stream buffer stays ended.
bool take_big_endian(uint64_t& x, int n, std::streambuf& source)
{
    x = 0;
    int c = 0;
    for (int i = 0; i < n; i++) {
        c = source.sbumpc();
        x = (x << 8) | static_cast<uint64_t>(c & 0xff);
    }
    return c != std::streambuf::traits_type::eof();
}

// False when the input ended at the last byte.
bool deserialize_untagged_f64(double* d, std::streambuf& source)
{
    uint64_t bits;
    bool ok = take_big_endian(bits, 8, source);
    std::memcpy(d, &bits, sizeof bits);
    return ok;
}

// Reads a symbol's length and name. Kept out of the recursive reader, so
// that the name buffer is not part of every level's frame.
__attribute__((noinline)) pmt_handle deserialize_symbol(std::streambuf& source)
{
    uint64_t len;
    if (!take_big_endian(len, 2, source))
        malformed();
    if (len > max_symbol_length)
        throw pmt_notimplemented("pmt_deserialize: very long symbol", PMT_F);
    char buf[max_symbol_length];
    if (source.sgetn(buf, static_cast<std::streamsize>(len)) != static_cast<std::streamsize>(len))
        malformed();
    return pmt_intern(std::string(buf, len));
}

pmt_handle deserialize_tagged(int tag, std::streambuf& source, int depth);

// Reads one value that must be there: the end of input is malformed.
pmt_handle deserialize_required(std::streambuf& source, int depth)
{
    int tag = source.sbumpc();
    if (tag == std::streambuf::traits_type::eof())
        malformed();
    return deserialize_tagged(tag, source, depth);
}

// Reads the value whose tag byte was taken; depth counts the lists that
// enclose it.
pmt_handle deserialize_tagged(int tag, std::streambuf& source, int depth)
{
    switch (tag) {
    case PST_TRUE:
        return PMT_T;
    case PST_FALSE:
        return PMT_F;
    case PST_NULL:
        return PMT_NIL;

    case PST_SYMBOL:
        return deserialize_symbol(source);

    case PST_INT32: {
        uint64_t bits;
        if (!take_big_endian(bits, 4, source))
            malformed();
        return pmt_from_long(static_cast<int32_t>(static_cast<uint32_t>(bits)));
    }

    case PST_DOUBLE: {
        double d;
        if (!deserialize_untagged_f64(&d, source))
            malformed();
        return pmt_from_double(d);
    }

    case PST_COMPLEX: {
        double re, im;
        if (!deserialize_untagged_f64(&re, source) || !deserialize_untagged_f64(&im, source))
            malformed();
        return pmt_make_rectangular(re, im);
    }

    case PST_PAIR: {
        if (depth >= max_list_nesting)
            throw pmt_notimplemented("pmt_deserialize: nesting too deep", PMT_F);
        pmt_handle list = pmt_cons(deserialize_required(source, depth + 1), PMT_NIL);
        pmt_handle last = list;
        for (;;) {
            int c = source.sbumpc();
            if (c == std::streambuf::traits_type::eof())
                malformed();
            if (c == PST_PAIR) {
                pmt_handle next = pmt_cons(deserialize_required(source, depth + 1), PMT_NIL);
                pmt_set_cdr(last, next);
                last = next;
            } else if (c == PST_NULL) {
                return list;
            } else {
                // A dotted end: the byte just taken is the tag of the rest.
                pmt_set_cdr(last, deserialize_tagged(c, source, depth));
                return list;
            }
        }
    }

    case PST_VECTOR:
    case PST_DICT:
    case PST_UNIFORM_VECTOR:
    case PST_COMMENT:
        throw pmt_notimplemented("pmt_deserialize: tag value = ", pmt_from_long(tag));

    default:
        throw pmt_exception("pmt_deserialize: malformed input stream, tag value = ",
                            pmt_from_long(tag));
    }
}

} // namespace

bool pmt_serialize(const pmt_handle& obj, std::streambuf& sink)
{
    check_serializable(obj, 0);
    return serialize_checked(obj, sink);
}

pmt_handle pmt_deserialize(std::streambuf& source)
{
    int tag = source.sbumpc();
    if (tag == std::streambuf::traits_type::eof())
        return PMT_EOF;
    return deserialize_tagged(tag, source, 0);
}

std::string pmt_serialize_str(const pmt_handle& obj)
{
    std::stringbuf sb;
    pmt_serialize(obj, sb);
    return sb.str();
}

pmt_handle pmt_deserialize_str(const std::string& s)
{
    std::stringbuf sb(s);
    return pmt_deserialize(sb);
}

} // namespace pmt
