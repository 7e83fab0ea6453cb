#include <pmt.h>

#include "pmt_walk.h"

#include <iostream>
#include <sstream>

namespace pmt {

namespace {

// How one text is written. A bounded walk writes into a sink that takes a
// few hundred characters and stops as soon as the sink refuses one: each
// level and each element writes at least one character, so the walk ends
// whatever the value, and it raises nothing of its own. An unbounded walk
// refuses a cyclic list and nesting deeper than detail::max_nesting.
struct text_walk {
    std::ostream& port;
    bool bounded;

    bool stopped() const { return bounded && !port; }
};

void write_value(const pmt_handle& obj, text_walk& walk, int depth);

// The depth of the elements of a container at depth; refuses a level past
// the bound in an unbounded walk.
int element_depth(const pmt_handle& container, const text_walk& walk, int depth)
{
    if (!walk.bounded && depth >= detail::max_nesting)
        throw pmt_notimplemented("pmt_write: nesting too deep", container);
    return depth + 1;
}

// Writes the elements of a list after its opening parenthesis, and the
// closing parenthesis; the chain is walked in a loop.
void pmt_write_list_tail(pmt_handle pair, text_walk& walk, int depth)
{
    const int inner = element_depth(pair, walk, depth);
    detail::chain_cycle_check cycle(pair);
    const pmt_handle first = pair;
    for (;;) {
        write_value(pmt_car(pair), walk, inner);
        if (walk.stopped())
            return;
        pmt_handle rest = pmt_cdr(pair);
        if (pmt_is_null(rest)) {
            walk.port << ")";
            return;
        }
        if (!pmt_is_pair(rest)) {
            walk.port << " . ";
            write_value(rest, walk, inner);
            walk.port << ")";
            return;
        }
        if (!walk.bounded && cycle.closes_cycle(rest))
            throw pmt_notimplemented("pmt_write: cyclic list", first);
        walk.port << " ";
        pair = std::move(rest);
    }
}

// Writes the n elements that ref gives, separated by single spaces.
template <typename Ref>
void write_elements(const pmt_handle& obj, Ref ref, text_walk& walk, int depth)
{
    const int inner = element_depth(obj, walk, depth);
    const size_t n = pmt_length(obj);
    for (size_t i = 0; i < n && !walk.stopped(); i++) {
        if (i != 0)
            walk.port << " ";
        write_value(ref(obj, i), walk, inner);
    }
}

void write_value(const pmt_handle& obj, text_walk& walk, int depth)
{
    std::ostream& port = walk.port;
    if (walk.stopped())
        return;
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
        pmt_write_list_tail(obj, walk, depth);
    } else if (pmt_is_tuple(obj)) {
        port << "{";
        write_elements(obj, pmt_tuple_ref, walk, depth);
        port << "}";
    } else if (pmt_is_vector(obj)) {
        port << "#(";
        write_elements(obj, pmt_vector_ref, walk, depth);
        port << ")";
    } else if (pmt_is_dict(obj)) {
        port << "#<dict>";
    } else if (pmt_is_uniform_vector(obj)) {
        port << "#<uniform-vector>";
    } else {
        port << "#<unknown>";
    }
}

// A sink that keeps the first limit characters and refuses the rest, so that
// the text of a large value in a message stays short.
class capped_text : public std::streambuf {
  public:
    explicit capped_text(size_t limit) : d_limit(limit) {}
    std::string text;
    bool cut = false;

  protected:
    int_type overflow(int_type c) override
    {
        if (text.size() >= d_limit) {
            cut = true;
            return traits_type::eof();
        }
        text.push_back(traits_type::to_char_type(c));
        return c;
    }

  private:
    size_t d_limit;
};

// The message of an exception: msg and the start of the value's text. Only
// what the message keeps is rendered, so a huge, deep or cyclic value is
// named as quickly as a small one.
std::string exception_text(const std::string& msg, const pmt_handle& obj)
{
    std::string value = "#<null>";
    if (obj) {
        capped_text sink(200);
        std::ostream port(&sink);
        text_walk walk{port, true};
        write_value(obj, walk, 0);
        value = sink.cut ? sink.text + "..." : sink.text;
    }
    if (!msg.empty() && msg.back() == ' ')
        return msg + value;
    return msg + ": " + value;
}

} // namespace

// ---------------------------------------------------------------------------
// Exceptions

pmt_exception::pmt_exception(const std::string& msg, const pmt_handle& obj)
    : std::logic_error(exception_text(msg, obj))
{
}

pmt_wrong_type::pmt_wrong_type(const std::string& msg, const pmt_handle& obj)
    : pmt_exception(msg, obj)
{
}

pmt_out_of_range::pmt_out_of_range(const std::string& msg, const pmt_handle& obj)
    : pmt_exception(msg, obj)
{
}

pmt_notimplemented::pmt_notimplemented(const std::string& msg, const pmt_handle& obj)
    : pmt_exception(msg, obj)
{
}

// ---------------------------------------------------------------------------
// Text form

void pmt_write(const pmt_handle& obj, std::ostream& port)
{
    text_walk walk{port, false};
    write_value(obj, walk, 0);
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
