#include <pmt.h>

#include <iostream>
#include <sstream>

namespace pmt {

namespace {

// Writes the elements of a list after its opening parenthesis, and the
// closing parenthesis; the chain is walked in a loop.
void pmt_write_list_tail(pmt_handle pair, std::ostream& port)
{
    for (;;) {
        pmt_write(pmt_car(pair), port);
        pmt_handle rest = pmt_cdr(pair);
        if (pmt_is_null(rest)) {
            port << ")";
            return;
        }
        if (!pmt_is_pair(rest)) {
            port << " . ";
            pmt_write(rest, port);
            port << ")";
            return;
        }
        port << " ";
        pair = std::move(rest);
    }
}

} // namespace

void pmt_write(const pmt_handle& obj, std::ostream& port)
{
    if (pmt_is_bool(obj)) {
        port << (pmt_is_true(obj) ? "#t" : "#f");
    } else if (pmt_is_symbol(obj)) {
        port << pmt_symbol_to_string(obj);
    } else if (pmt_is_number(obj)) {
        if (pmt_is_integer(obj))
            port << pmt_to_long(obj);
        else if (pmt_is_uint64(obj))
            port << pmt_to_uint64(obj);
        else if (pmt_is_real(obj))
            port << pmt_to_double(obj);
        else if (pmt_is_complex(obj)) {
            std::complex<double> z = pmt_to_complex(obj);
            port << z.real() << '+' << z.imag() << 'i';
        } else
            port << "#<unknown>";
    } else if (pmt_is_null(obj)) {
        port << "()";
    } else if (pmt_is_pair(obj)) {
        port << "(";
        pmt_write_list_tail(obj, port);
    } else if (pmt_is_tuple(obj)) {
        port << "{";
        size_t n = pmt_length(obj);
        for (size_t i = 0; i < n; i++) {
            if (i != 0)
                port << " ";
            port << pmt_tuple_ref(obj, i);
        }
        port << "}";
    } else if (pmt_is_vector(obj)) {
        port << "#(";
        size_t n = pmt_length(obj);
        for (size_t i = 0; i < n; i++) {
            if (i != 0)
                port << " ";
            port << pmt_vector_ref(obj, i);
        }
        port << ")";
    } else if (pmt_is_dict(obj)) {
        port << "#<dict>";
    } else if (pmt_is_uniform_vector(obj)) {
        port << "#<uniform-vector>";
    } else {
        port << "#<unknown>";
    }
}

std::ostream& operator<<(std::ostream& port, const pmt_handle& obj)
{
    pmt_write(obj, port);
    return port;
}

std::string pmt_write_string(const pmt_handle& obj)
{
    std::ostringstream s;
    pmt_write(obj, s);
    return s.str();
}

void pmt_print(const pmt_handle& obj)
{
    std::cout << pmt_write_string(obj) << std::endl;
}

pmt_handle pmt_read(std::istream&)
{
    throw pmt_notimplemented("notimplemented: pmt_read", PMT_NIL);
}

void pmt_serialize(const pmt_handle& obj, std::ostream&)
{
    throw pmt_notimplemented("notimplemented: pmt_serialize", obj);
}

pmt_handle pmt_deserialize(std::istream&)
{
    throw pmt_notimplemented("notimplemented: pmt_deserialize", PMT_NIL);
}

} // namespace pmt
