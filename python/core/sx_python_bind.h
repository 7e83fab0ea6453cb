#pragma once
// The module and class objects through which every extension module binds
// its functions and methods (as py::module_, py::class_ and py::enum_ of
// the namespace bind_api). Each one they define
//  - shows in help() the description of its C++ declaration, taken from the
//    module's doc table (the public headers' comments), after any
//    description the binding gives itself;
//  - refuses None with TypeError for every parameter that takes a bound
//    class (a block, queue, buffer, endpoint, callback or enumerator),
//    unless the binding names it with may_be_none(), and a list of such
//    objects holding None;
//  - refuses with ValueError a text holding a NUL character: the C++ side
//    hands texts on as C strings (file, device and host names, keys,
//    thread names), which would end at the NUL.
// Every parameter must be named, so that these rules reach each one. Real
// parameters refuse complex values (sx_python_casters.h), and the C++
// exceptions of every module reach Python with their texts
// (sx_python_errors.h).

#include "sx_python_casters.h"
#include "sx_python_docs.h"
#include "sx_python_errors.h"

#include <pybind11/pybind11.h>

#include <cstddef>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace sx_python {

// A parameter that may be None, the C++ side accepting an empty pointer.
struct may_be_none : pybind11::arg {
    explicit may_be_none(const char* name) : pybind11::arg(name) {}
};

// The C++ declaration whose description a binding shows where its Python
// name differs: "class::method", or a function's name.
struct cpp_name {
    explicit cpp_name(const char* n) : name(n) {}
    const char* name;
};

namespace detail {

template <typename... T> struct types {
    static constexpr size_t size = sizeof...(T);
};

template <typename L> struct drop_first {
    using type = types<>;
};
template <typename S, typename... A> struct drop_first<types<S, A...>> {
    using type = types<A...>;
};

// The result and parameters of a callable; `member` for a pointer to a
// member function, whose object is not among the parameters.
template <typename F, typename = void> struct callable;
template <typename R, typename... A> struct callable<R (*)(A...)> {
    using result = R;
    using params = types<A...>;
    static constexpr bool member = false;
};
template <typename R, typename... A> struct callable<R (*)(A...) noexcept> : callable<R (*)(A...)> {
};
template <typename R, typename C, typename... A> struct callable<R (C::*)(A...)> {
    using result = R;
    using params = types<A...>;
    static constexpr bool member = true;
};
template <typename R, typename C, typename... A>
struct callable<R (C::*)(A...) const> : callable<R (C::*)(A...)> {
};
template <typename R, typename C, typename... A>
struct callable<R (C::*)(A...) noexcept> : callable<R (C::*)(A...)> {
};
template <typename R, typename C, typename... A>
struct callable<R (C::*)(A...) const noexcept> : callable<R (C::*)(A...)> {
};
// A function object: the parameters of its call operator.
template <typename F>
struct callable<F, std::void_t<decltype(&F::operator())>> : callable<decltype(&F::operator())> {
    static constexpr bool member = false;
};

// The parameters that Python passes to a method: without the object.
template <typename F, bool method> struct python_params {
    using c = callable<std::decay_t<F>>;
    using type = std::conditional_t<!method || c::member, typename c::params,
                                    typename drop_first<typename c::params>::type>;
};

template <typename L, size_t I> struct nth {
    using type = void;
};
template <typename P, typename... A> struct nth<types<P, A...>, 0> {
    using type = P;
};
template <typename P, typename... A, size_t I> struct nth<types<P, A...>, I> {
    using type = typename nth<types<A...>, I - 1>::type;
};

template <typename P> using bare = std::remove_cv_t<std::remove_reference_t<P>>;

// A parameter converted by pybind11's class caster (bound classes, their
// holders, pointers and enumerations): None would reach C++ as an empty
// pointer or fail as a cast error.
template <typename P, typename = void> struct takes_object : std::false_type {
};
template <typename P>
struct takes_object<P, std::enable_if_t<!std::is_void<P>::value>>
    : std::is_base_of<pybind11::detail::type_caster_generic, pybind11::detail::make_caster<P>> {
};

template <typename T> struct is_vector : std::false_type {
};
template <typename T, typename A> struct is_vector<std::vector<T, A>> : std::true_type {
};
template <typename T> struct is_shared_ptr : std::false_type {
};
template <typename T> struct is_shared_ptr<std::shared_ptr<T>> : std::true_type {
};

template <typename E>
constexpr bool is_pointer_like = std::is_pointer<E>::value || is_shared_ptr<E>::value;

// Whether a parameter is checked when called: a text, or a list of texts
// or of objects. A C string parameter is checked as a std::string, which
// the wrapper hands on as its c_str().
template <typename P> constexpr bool checked_param()
{
    using D = bare<P>;
    if constexpr (std::is_same<D, std::string>::value || std::is_same<D, const char*>::value)
        return true;
    else if constexpr (is_vector<D>::value)
        return std::is_same<typename D::value_type, std::string>::value ||
               is_pointer_like<typename D::value_type>;
    else
        return false;
}
template <typename L> struct any_checked;
template <typename... A> struct any_checked<types<A...>> {
    static constexpr bool value = (false || ... || checked_param<A>());
};

// The parameter type that the wrapper takes for a parameter of the bound
// callable, and how it hands the value on.
template <typename A> struct facing {
    using type = A;
    static A&& pass(std::remove_reference_t<A>& a) { return static_cast<A&&>(a); }
};
template <> struct facing<const char*> {
    using type = const std::string&;
    static const char* pass(const std::string& a) { return a.c_str(); }
};
template <typename A> using facing_t = typename facing<A>::type;

inline void check_text(const std::string& s, const std::string& where, const std::string& param)
{
    if (s.find('\0') != std::string::npos)
        throw pybind11::value_error(where + ": " + param + " contains a NUL character");
}

template <typename P>
void check_value(const P& value, const std::string& where, const std::string& param)
{
    using D = bare<P>;
    if constexpr (std::is_same<D, std::string>::value) {
        check_text(value, where, param);
    } else if constexpr (is_vector<D>::value) {
        using E = typename D::value_type;
        for (size_t k = 0; k < value.size(); ++k) {
            if constexpr (std::is_same<E, std::string>::value)
                check_text(value[k], where, param + "[" + std::to_string(k) + "]");
            else if constexpr (is_pointer_like<E>)
                if (!value[k])
                    throw pybind11::type_error(where + ": " + param + "[" + std::to_string(k) +
                                               "] is None");
        }
    }
}

struct call_site {
    std::string where; // the Python name, for the error texts
    std::vector<std::string> names;

    template <typename... A> void check(const A&... a) const
    {
        size_t k = 0;
        (check_value(a, where, names[k++]), ...);
    }
};

// `f`, called with its parameters checked first; the object of a method
// (a pointer to a member function, or the first parameter of any other
// callable) goes unchecked.
template <typename R, typename... A, typename F>
auto checked_function(types<A...>, F f, call_site site)
{
    return [f = std::move(f), site = std::move(site)](facing_t<A>... a) -> R {
        site.check(a...);
        return f(facing<A>::pass(a)...);
    };
}
template <typename T, typename R, typename... A, typename M>
auto checked_member(types<A...>, M f, call_site site)
{
    return [f, site = std::move(site)](T& self, facing_t<A>... a) -> R {
        site.check(a...);
        return (self.*f)(facing<A>::pass(a)...);
    };
}
template <typename R, typename S, typename... A, typename F>
auto checked_self_first(types<S, A...>, F f, call_site site)
{
    return [f = std::move(f), site = std::move(site)](S self, facing_t<A>... a) -> R {
        site.check(a...);
        return f(std::forward<S>(self), facing<A>::pass(a)...);
    };
}

template <typename E>
constexpr bool is_arg =
    std::is_same<E, pybind11::arg>::value || std::is_same<E, pybind11::arg_v>::value ||
    std::is_same<E, may_be_none>::value;
template <typename E> constexpr bool is_doc = std::is_convertible<const E&, const char*>::value;

template <typename... E> struct arg_positions {
    static constexpr bool arg[sizeof...(E) + 1] = {is_arg<E>..., false};
    static constexpr size_t before(size_t i)
    {
        size_t n = 0;
        for (size_t k = 0; k < i; ++k)
            n += arg[k] ? 1 : 0;
        return n;
    }
    static constexpr size_t count = before(sizeof...(E));
};

// One extra as pybind11 gets it: a parameter name, with None refused where
// the parameter takes an object; descriptions and C++ names are taken out.
template <typename Params, size_t I, typename E> auto pass_on(const E& e)
{
    if constexpr (std::is_same<E, may_be_none>::value) {
        return std::make_tuple(pybind11::arg(e));
    } else if constexpr (is_arg<E>) {
        E copy = e;
        if constexpr (takes_object<typename nth<Params, I>::type>::value)
            copy.none(false);
        return std::make_tuple(copy);
    } else if constexpr (is_doc<E> || std::is_same<E, cpp_name>::value) {
        return std::tuple<>();
    } else {
        return std::make_tuple(e);
    }
}

template <typename Params, typename... E, size_t... I>
auto pass_on_all(std::index_sequence<I...>, const E&... e)
{
    return std::tuple_cat(pass_on<Params, arg_positions<E...>::before(I)>(e)...);
}

// What the extras of one binding say besides pybind11's attributes.
struct binding_info {
    std::vector<std::string> names;
    std::string doc;
    const char* cpp = nullptr;

    template <typename E> void take(const E& e)
    {
        if constexpr (is_arg<E>) {
            names.emplace_back(e.name);
        } else if constexpr (is_doc<E>) {
            const char* d = e;
            if (d && *d)
                doc = d;
        } else if constexpr (std::is_same<E, cpp_name>::value) {
            cpp = e.name;
        }
    }
};

template <typename Params, typename... E> binding_info read_extras(const E&... e)
{
    static_assert(arg_positions<E...>::count == Params::size,
                  "name every parameter of a binding (\"name\"_a or may_be_none(\"name\"))");
    binding_info info;
    (info.take(e), ...);
    return info;
}

inline std::string with_header_doc(const std::string& own, const std::string& header)
{
    if (own.empty() || header.empty())
        return own + header;
    return own + "\n\n" + header;
}

} // namespace detail

class module_ : public pybind11::module_ {
  public:
    module_(pybind11::module_ m, const doc_table& docs)
        : pybind11::module_(std::move(m)), d_docs(&docs)
    {
        register_exception_translators();
    }

    const doc_table& docs() const { return *d_docs; }

    template <typename F, typename... Extra>
    module_& def(const char* name, F&& f, const Extra&... extra)
    {
        using params = typename detail::python_params<F, false>::type;
        using result = typename detail::callable<std::decay_t<F>>::result;
        detail::binding_info info = detail::read_extras<params>(extra...);
        std::string doc = detail::with_header_doc(
            info.doc, info.cpp ? d_docs->function_doc_of(info.cpp, info.names)
                               : d_docs->function_doc(name, info.names));
        auto pass = detail::pass_on_all<params>(std::index_sequence_for<Extra...>(), extra...);
        if constexpr (detail::any_checked<params>::value)
            finish(name,
                   detail::checked_function<result>(params(), std::forward<F>(f),
                                                    detail::call_site{name, info.names}),
                   pass, doc);
        else
            finish(name, std::forward<F>(f), pass, doc);
        return *this;
    }

  private:
    template <typename G, typename Tuple>
    void finish(const char* name, G&& g, const Tuple& pass, const std::string& doc)
    {
        const char* text = doc.empty() ? nullptr : doc.c_str();
        std::apply(
            [this, name, &g, text](const auto&... a) {
                this->pybind11::module_::def(name, std::forward<G>(g), a..., text);
            },
            pass);
    }

    const doc_table* d_docs;
};

template <typename T, typename... Options> class class_ : public pybind11::class_<T, Options...> {
    using base = pybind11::class_<T, Options...>;
    struct with_doc {};

  public:
    template <typename... Extra>
    class_(module_& m, const char* name, const Extra&... extra)
        : class_(with_doc(), m, name, m.docs().class_name(name), extra...)
    {
    }

    template <typename F, typename... Extra>
    class_& def(const char* name, F&& f, const Extra&... extra)
    {
        return define<true>(name, std::forward<F>(f), extra...);
    }

    template <typename F, typename... Extra>
    class_& def_static(const char* name, F&& f, const Extra&... extra)
    {
        return define<false>(name, std::forward<F>(f), extra...);
    }

    // pybind11::init<Args...>(): the parameters only get None refused.
    template <typename... Args, typename... Extra>
    class_& def(const pybind11::detail::initimpl::constructor<Args...>& init, const Extra&... extra)
    {
        using params = detail::types<Args...>;
        static_assert(!detail::any_checked<params>::value,
                      "bind a constructor of texts or lists through pybind11::init(factory)");
        std::string doc = init_doc<params>(extra...);
        finish<true>(
            init, detail::pass_on_all<params>(std::index_sequence_for<Extra...>(), extra...), doc);
        return *this;
    }

    // pybind11::init(factory): the factory called with its parameters checked.
    template <typename Func, typename Return, typename... Args, typename... Extra>
    class_&
    def(pybind11::detail::initimpl::factory<Func, pybind11::detail::void_type (*)(),
                                            Return(Args...), pybind11::detail::void_type()>&& init,
        const Extra&... extra)
    {
        using params = detail::types<Args...>;
        std::string doc = init_doc<params>(extra...);
        detail::binding_info info = detail::read_extras<params>(extra...);
        auto pass = detail::pass_on_all<params>(std::index_sequence_for<Extra...>(), extra...);
        if constexpr (detail::any_checked<params>::value)
            finish<true>(pybind11::init(detail::checked_function<Return>(
                             params(), std::move(init.class_factory),
                             detail::call_site{d_python, std::move(info.names)})),
                         pass, doc);
        else
            finish<true>(std::move(init), pass, doc);
        return *this;
    }

    // Operators (pybind11::self == pybind11::self).
    template <pybind11::detail::op_id id, pybind11::detail::op_type ot, typename L, typename R,
              typename... Extra>
    class_& def(const pybind11::detail::op_<id, ot, L, R>& op, const Extra&... extra)
    {
        base::def(op, extra...);
        return *this;
    }

    const doc_table& docs() const { return *d_docs; }
    const std::string& cpp_class() const { return d_cpp; }

  private:
    template <typename... Extra>
    class_(with_doc, module_& m, const char* name, const std::string& cpp, const Extra&... extra)
        : base(m, name, doc_or_null(m.docs().class_doc(cpp)), extra...), d_docs(&m.docs()),
          d_cpp(cpp), d_python(name)
    {
    }

    static const char* doc_or_null(const std::string& doc)
    {
        return doc.empty() ? nullptr : doc.c_str();
    }

    // base::def(name, g, pass..., doc), or def_static.
    template <bool method, typename G, typename Tuple>
    void finish(const char* name, G&& g, const Tuple& pass, const std::string& doc)
    {
        const char* text = doc_or_null(doc);
        std::apply(
            [this, name, &g, text](const auto&... a) {
                if constexpr (method)
                    this->base::def(name, std::forward<G>(g), a..., text);
                else
                    this->base::def_static(name, std::forward<G>(g), a..., text);
            },
            pass);
    }

    // base::def(init, pass..., doc) for a constructor.
    template <bool method, typename Init, typename Tuple>
    void finish(Init&& init, const Tuple& pass, const std::string& doc)
    {
        const char* text = doc_or_null(doc);
        std::apply([this, &init, text](
                       const auto&... a) { this->base::def(std::forward<Init>(init), a..., text); },
                   pass);
    }

    std::string doc_of(const detail::binding_info& info, const std::string& method) const
    {
        std::string header;
        if (info.cpp == nullptr) {
            header = d_docs->method_doc(d_cpp, method, info.names);
        } else {
            std::string cpp = info.cpp;
            size_t sep = cpp.rfind("::");
            header = sep == std::string::npos
                         ? d_docs->function_doc_of(cpp, info.names)
                         : d_docs->method_doc(cpp.substr(0, sep), cpp.substr(sep + 2), info.names);
        }
        return detail::with_header_doc(info.doc, header);
    }

    // A constructor's description: its C++ constructor's, or that of the
    // declaration named with cpp_name (the factory it calls).
    template <typename Params, typename... Extra> std::string init_doc(const Extra&... extra) const
    {
        detail::binding_info info = detail::read_extras<Params>(extra...);
        std::string name =
            d_cpp.substr(d_cpp.rfind(':') == std::string::npos ? 0 : d_cpp.rfind(':') + 1);
        return doc_of(info, name);
    }

    template <bool method, typename F, typename... Extra>
    class_& define(const char* name, F&& f, const Extra&... extra)
    {
        using params = typename detail::python_params<F, method>::type;
        using c = detail::callable<std::decay_t<F>>;
        detail::binding_info info = detail::read_extras<params>(extra...);
        std::string doc = doc_of(info, name);
        auto pass = detail::pass_on_all<params>(std::index_sequence_for<Extra...>(), extra...);
        detail::call_site site{d_python + "." + name, std::move(info.names)};
        if constexpr (!detail::any_checked<params>::value)
            finish<method>(name, std::forward<F>(f), pass, doc);
        else if constexpr (method && c::member)
            finish<method>(name, detail::checked_member<T, typename c::result>(params(), f, site),
                           pass, doc);
        else if constexpr (method)
            finish<method>(name,
                           detail::checked_self_first<typename c::result>(typename c::params(),
                                                                          std::forward<F>(f), site),
                           pass, doc);
        else
            finish<method>(
                name,
                detail::checked_function<typename c::result>(params(), std::forward<F>(f), site),
                pass, doc);
        return *this;
    }

    const doc_table* d_docs;
    std::string d_cpp;
    std::string d_python;
};

// An enumeration, with the descriptions of its type and of each value (the
// comment above or beside each enumerator).
template <typename E> class enum_ : public pybind11::enum_<E> {
    using base = pybind11::enum_<E>;

  public:
    enum_(module_& m, const char* name) : enum_(m, name, m.docs(), m.docs().class_name(name)) {}
    // A member of a class: named after it in the C++ (sx_firdes::win_type).
    template <typename T, typename... Options>
    enum_(class_<T, Options...>& scope, const char* name)
        : enum_(scope, name, scope.docs(), scope.cpp_class() + "::" + name)
    {
    }

    enum_& value(const char* name, E v)
    {
        std::string doc = d_docs->method_doc(d_cpp, name, {});
        base::value(name, v, doc.empty() ? nullptr : doc.c_str());
        return *this;
    }

    enum_& export_values()
    {
        base::export_values();
        return *this;
    }

  private:
    enum_(pybind11::handle scope, const char* name, const doc_table& docs, const std::string& cpp)
        : enum_(scope, name, docs, cpp, docs.class_doc(cpp))
    {
    }
    enum_(pybind11::handle scope, const char* name, const doc_table& docs, const std::string& cpp,
          const std::string& doc)
        : base(scope, name, doc.empty() ? nullptr : doc.c_str()), d_docs(&docs), d_cpp(cpp)
    {
    }

    const doc_table* d_docs;
    std::string d_cpp;
};

// What the binding sources call py: pybind11, with its module, class and
// enumeration objects replaced by the ones above, so that every binding
// written with py::class_, py::enum_ and m.def gets them.
namespace bind_api {
using namespace pybind11;
using sx_python::class_;
using sx_python::enum_;
using sx_python::module_;
} // namespace bind_api

} // namespace sx_python
