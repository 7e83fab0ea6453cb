// The core scripting surface: signatures, the block tree, hierarchical and
// top blocks, message queues, preferences, callbacks and the core blocks
// that scripts use to build, run and reconfigure graphs. Names drop the
// sx_make_ prefix; factories keep their C++ argument names as keywords.

#include "core_bindings.h"
#include "interruptible_wait.h"
#include "sx_python_holders.h"
#include "sx_python_module.h"
#include "sx_python_module_docs.h"

#include <sx_basic_block.h>
#include <sx_bin_statistics_f.h>
#include <sx_block.h>
#include <sx_block_detail.h>
#include <sx_buffer.h>
#include <sx_buffer_reader.h>
#include <sx_channel_model.h>
#include <sx_constants.h>
#include <sx_copy.h>
#include <sx_dispatcher.h>
#include <sx_feval.h>
#include <sx_flat_flowgraph.h>
#include <sx_flowgraph.h>
#include <sx_head.h>
#include <sx_hier_block2.h>
#include <sx_io_signature.h>
#include <sx_keep_one_in_n.h>
#include <sx_message.h>
#include <sx_msg_queue.h>
#include <sx_noise_source.h>
#include <sx_null_sink.h>
#include <sx_null_source.h>
#include <sx_preferences.h>
#include <sx_prefs.h>
#include <sx_realtime.h>
#include <sx_select_handler.h>
#include <sx_sig_source.h>
#include <sx_single_threaded_scheduler.h>
#include <sx_skiphead.h>
#include <sx_sptr_magic.h>
#include <sx_stream_to_vector.h>
#include <sx_sys_paths.h>
#include <sx_tags.h>
#include <sx_throttle.h>
#include <sx_top_block.h>
#include <sx_vec_test.h>
#include <sx_vector_sink.h>
#include <sx_vector_source.h>
#include <sx_vector_to_stream.h>

#include <pybind11/complex.h>
#include <pybind11/operators.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace py = sx_python::bind_api;
using namespace py::literals;

namespace {

// Every Python override is reached through sx_python::python_callback, so
// that a thread interruption that reaches Python during the call ends the
// C++ side as an interruption.
#define SX_CALLBACK(ret, ...) return sx_python::python_callback([&]() -> ret { __VA_ARGS__; })

// Overridable callbacks: compiled code calls calleval, which calls eval;
// a Python subclass's eval is reached with the GIL taken.
class py_feval_dd : public sx_feval_dd {
  public:
    // The GIL is taken inside the override lookup, not by the caller, so calleval may come from a
    // thread that does not hold it, such as a scheduler thread. If that thread holds the GIL
    // already, the nested acquire does no harm.
    double eval(double x) override
    {
        // The macro looks for a Python method by the name of the C++ function, so renaming eval
        // here also changes what scripts have to define. When a subclass defines no eval, the call
        // falls back to sx_feval_dd::eval. An override that calls super().eval(x) reaches the C++
        // body as well, because pybind11 notices that the call comes from the override itself and
        // does not recurse.
        SX_CALLBACK(double, PYBIND11_OVERRIDE(double, sx_feval_dd, eval, x));
    }
};
class py_feval_cc : public sx_feval_cc {
  public:
    sx_complex eval(sx_complex x) override
    {
        // The value that Python returns is converted to sx_complex before it leaves the callback.
        // A result that cannot be converted, such as None, raises pybind11's cast error here and
        // does not turn into a zero.
        SX_CALLBACK(sx_complex, PYBIND11_OVERRIDE(sx_complex, sx_feval_cc, eval, x));
    }
};
class py_feval_ll : public sx_feval_ll {
  public:
    // The result has to be an integer that fits in a long. pybind11 does not round a float, so an
    // eval that returns 2.5 ends in a cast error, while one that returns 2 passes.
    long eval(long x) override { SX_CALLBACK(long, PYBIND11_OVERRIDE(long, sx_feval_ll, eval, x)); }
};
class py_feval : public sx_feval {
  public:
    // The comma after the name leaves an empty argument for the macro's variadic part, which a
    // function without parameters still has to supply. Whatever the Python method returns is
    // dropped.
    void eval() override { SX_CALLBACK(void, PYBIND11_OVERRIDE(void, sx_feval, eval, )); }
};

// A descriptor handler written in Python, called from the dispatcher's loop.
class py_select_handler : public sx_select_handler {
  public:
    using sx_select_handler::sx_select_handler;
    void handle_read() override
    {
        // The PURE form has no C++ body to fall back on. A Python handler without handle_read
        // therefore raises an error when the event arrives, not when the object is made.
        SX_CALLBACK(void, PYBIND11_OVERRIDE_PURE(void, sx_select_handler, handle_read, ));
    }
    void handle_write() override
    {
        // This follows the same rule as handle_read: a handler that may be called for writing has
        // to define handle_write, even if its body does nothing.
        SX_CALLBACK(void, PYBIND11_OVERRIDE_PURE(void, sx_select_handler, handle_write, ));
    }
    bool readable() override
    {
        // The base class has a body for this one, so a Python handler may leave readable out and
        // keep the base's answer. When it is defined, it runs under the GIL and should stay short.
        SX_CALLBACK(bool, PYBIND11_OVERRIDE(bool, sx_select_handler, readable, ));
    }
    bool writable() override
    {
        SX_CALLBACK(bool, PYBIND11_OVERRIDE(bool, sx_select_handler, writable, ));
    }
};

// The printed form of a flow-graph value: name(id), name(id):port, a->b.
template <typename T> std::string printed(const T& value)
{
    std::ostringstream os;
    // This needs an operator<< that fits T exactly. A shared_ptr type without its own operator
    // would silently match the standard one and print an address, so callers convert to the type
    // whose printed form they want.
    os << value;
    return os.str();
}

// A preference provider written in Python.
class py_prefs : public sx_prefs {
  public:
    bool has_section(std::string section) override
    {
        // The section goes to Python as a str decoded from UTF-8, so bytes that are not valid
        // UTF-8 raise an error before the override is entered.
        SX_CALLBACK(bool, PYBIND11_OVERRIDE(bool, sx_prefs, has_section, section));
    }
    bool has_option(std::string section, std::string option) override
    {
        SX_CALLBACK(bool, PYBIND11_OVERRIDE(bool, sx_prefs, has_option, section, option));
    }
    std::string get_string(std::string section, std::string option,
                           std::string default_val) override
    {
        // The default travels to Python with the names, so the override itself decides when to
        // return it; nothing here puts it in place of a missing answer. Arguments are passed by
        // position, so a subclass may name its parameters freely.
        SX_CALLBACK(std::string, PYBIND11_OVERRIDE(std::string, sx_prefs, get_string, section,
                                                   option, default_val));
    }
    bool get_bool(std::string section, std::string option, bool default_val) override
    {
        // The conversion to bool follows Python truth for None and numbers: None gives false and 2
        // gives true. A str has no such conversion, so an override that passes on the raw text
        // "False" raises a cast error and has to parse it first.
        SX_CALLBACK(bool,
                    PYBIND11_OVERRIDE(bool, sx_prefs, get_bool, section, option, default_val));
    }
    long get_long(std::string section, std::string option, long default_val) override
    {
        // As in py_feval_ll, a float result is refused and a Python int too large for a long is an
        // error, not a wrapped value.
        SX_CALLBACK(long,
                    PYBIND11_OVERRIDE(long, sx_prefs, get_long, section, option, default_val));
    }
    double get_double(std::string section, std::string option, double default_val) override
    {
        // A Python int is accepted here as well as a float, so an override that returns 48000
        // gives 48000.0.
        SX_CALLBACK(double,
                    PYBIND11_OVERRIDE(double, sx_prefs, get_double, section, option, default_val));
    }
};

// The bin statistics sink with its tune callback: the block itself keeps
// the Python object alive, as long as any holder (the graph included) has it.
class py_bin_statistics_f : public sx_bin_statistics_f {
  public:
    // None becomes a null callback pointer; anything else has to be an sx_feval_dd, or the cast
    // throws before the base is built and no block comes into being. The pointer given to the base
    // and the reference stored in d_tune come from the same argument and have to stay paired,
    // since the pointer by itself owns nothing. For that reason tune is copied into d_tune after
    // the base has used it.
    py_bin_statistics_f(unsigned int vlen, sx_msg_queue_sptr msgq, py::object tune,
                        size_t tune_delay, size_t dwell_delay)
        : sx_bin_statistics_f(vlen, std::move(msgq),
                              tune.is_none() ? nullptr : tune.cast<sx_feval_dd*>(), tune_delay,
                              dwell_delay),
          d_tune(tune)
    {
    }

  private:
    // Holding a reference to the Python object, and not just to its C++ part, also preserves the
    // subclass's eval. Without it, a script that passes a temporary callback would leave the base
    // with a pointer to a deleted object.
    sx_python::kept_object d_tune;
};

// The top blocks that scripts have made and that still exist.
std::mutex& live_top_blocks_mutex()
{
    // The function-local static makes the first use from several threads safe under C++11 rules,
    // and the heap object has no destructor run at exit that a late top block could trip over.
    static std::mutex* m = new std::mutex(); // never destroyed: used at exit
    return *m;
}
// Callers have to hold live_top_blocks_mutex for as long as they use the returned reference. The
// set stores plain pointers without ownership: a shared pointer here would keep each graph alive
// for good, and the destructor that removes the entry could not run.
std::set<sx_top_block*>& live_top_blocks()
{
    static std::set<sx_top_block*>* s = new std::set<sx_top_block*>();
    return *s;
}

// The top block for scripts. Its destructor stops the graph and joins the
// scheduler threads; one of them may be waiting for the GIL to call a
// Python callback, so a top block dropped from Python lets the GIL go
// while it waits.
class py_top_block : public sx_top_block {
  public:
    // Registration happens before any shared_ptr owns the object. During that short time
    // weak_from_this().lock() gives null, so stop_live_top_blocks passes over a block that is
    // still being built.
    explicit py_top_block(const std::string& name) : sx_top_block(name)
    {
        std::lock_guard<std::mutex> guard(live_top_blocks_mutex());
        live_top_blocks().insert(this);
    }
    // The graph is stopped here, while the sx_top_block part is still whole. By the time this runs
    // the last shared_ptr is gone, so stop_live_top_blocks can no longer obtain a reference to
    // this block, and stopping it is left to this destructor alone.
    ~py_top_block() override
    {
        {
            // The inner braces give the mutex back before the wait below. If it were kept, a
            // Python thread making another top block would wait for the mutex with the GIL held, a
            // scheduler thread would wait for that GIL inside a callback, and this thread would
            // wait for the scheduler thread: a deadlock of three.
            std::lock_guard<std::mutex> guard(live_top_blocks_mutex());
            live_top_blocks().erase(this);
        }
        // The last reference may be dropped by a thread without the GIL or after the interpreter
        // has gone, and releasing a GIL that is not held is a fatal error in Python.
        // Py_IsInitialized comes first so that the GIL question is put only to a live interpreter.
        if (Py_IsInitialized() && PyGILState_Check()) {
            // The guard's scope ends after wait(), so the GIL is held again before the base
            // destructors run and before control returns to the Python code that dropped the
            // block.
            py::gil_scoped_release nogil;
            // stop() has to come before wait(): waiting alone would last until the graph ended by
            // itself, which a graph with an endless source does not do.
            stop();
            wait();
        } else {
            // This thread holds no GIL here, so a callback in progress can finish and the wait
            // needs no release around it.
            stop();
            wait();
        }
    }
};

// Run when the interpreter begins to shut down, while scheduler threads may
// still take the GIL: a graph left running by a script is stopped here, as
// its threads could no longer call into Python once finalization begins.
// The blocking calls of other threads end first, so that those threads do
// not come back to Python from a graph's end.
void stop_live_top_blocks()
{
    sx_python::end_blocking_calls_at_exit();
    // This vector is declared before the GIL release below, so it is destroyed after it, with the
    // GIL held again. If one of these references turns out to be the last, ~py_top_block then runs
    // in its normal state and takes its releasing branch. Swapping the two declarations would
    // change that.
    std::vector<sx_basic_block_sptr> running;
    {
        // Only the collecting is done under the mutex. lock() turns a plain pointer into an owning
        // one, or gives null for a block whose destructor has begun and is waiting for this mutex.
        // Moving the reference into the vector keeps it from being dropped inside the loop, where
        // the destructor would try to lock the same non-recursive mutex again.
        std::lock_guard<std::mutex> guard(live_top_blocks_mutex());
        for (sx_top_block* tb : live_top_blocks())
            if (sx_basic_block_sptr held = tb->weak_from_this().lock())
                running.push_back(std::move(held));
    }
    // A scheduler thread may be inside a Python callback or about to enter one. With the GIL kept
    // here it could not finish, and the wait() below would not return.
    py::gil_scoped_release nogil;
    for (const sx_basic_block_sptr& b : running) {
        // The downcast is valid because each entry was obtained from a registered sx_top_block.
        // Graphs are ended one after another: with two of them, the first is stopped and joined
        // before the second is told to stop.
        auto tb = std::static_pointer_cast<sx_top_block>(b);
        tb->stop();
        tb->wait();
    }
}

// This builds a py_top_block but returns it as an sx_top_block, the type that Python knows. A top
// block made any other way would be missing from the live set and would not get the GIL handling
// of ~py_top_block.
sx_top_block_sptr make_top_block(const std::string& name)
{
    // The raw pointer goes straight to fetch_initial_sptr and is not kept. Wrapping it in a
    // second, separate shared_ptr would give the block two reference counts and delete it twice.
    return std::static_pointer_cast<sx_top_block>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(new py_top_block(name)));
}

// The Python object of the installed provider, kept alive while installed.
py::object& installed_prefs()
{
    // The object starts as an empty handle and is filled by set_singleton. It is a Python
    // reference, so reading or assigning it requires the GIL.
    static py::object* held = new py::object(); // never destroyed: outlives the interpreter
    return *held;
}

// One call adds two classes and two factories. With source_name "vector_source_f" the class
// becomes sx_vector_source_f and the factory keeps the name vector_source_f, so the prefix must
// not be part of the names passed in.
template <typename T>
void bind_vector_pair(py::module_& m, const char* source_name, const char* sink_name)
{
    using source = sx_vector_source<T>;
    using sink = sx_vector_sink<T>;
    // The joined name is a temporary string that lives until the end of this full expression,
    // which is long enough for the registration. Storing the c_str() pointer in a variable first
    // would leave it dangling.
    py::class_<source, sx_sync_block, std::shared_ptr<source>>(
        m, ("sx_" + std::string(source_name)).c_str());
    m.def(source_name, &sx_make_vector_source<T>, "data"_a, "repeat"_a, "vlen"_a);
    // The same temporary-string rule holds here, and the chained def calls belong to the same
    // expression.
    py::class_<sink, sx_sync_block, std::shared_ptr<sink>>(m,
                                                           ("sx_" + std::string(sink_name)).c_str())
        .def("data", &sink::data);
    m.def(sink_name, &sx_make_vector_sink<T>, "vlen"_a);
}

// Each instance type needs its own class, since pybind11 registers a C++ type once and templates
// have no common Python form. The setters act on the shared C++ block, so a change made from
// Python also reaches a block that already sits in a graph.
template <typename T> void bind_sig_source(py::module_& m, const char* name)
{
    using block = sx_sig_source<T>;
    py::class_<block, sx_sync_block, std::shared_ptr<block>>(m, ("sx_" + std::string(name)).c_str())
        .def("set_sampling_freq", &block::set_sampling_freq, "sampling_freq"_a)
        .def("set_frequency", &block::set_frequency, "frequency"_a)
        .def("set_waveform", &block::set_waveform, "waveform"_a)
        .def("set_amplitude", &block::set_amplitude, "amplitude"_a)
        .def("set_offset", &block::set_offset, "offset"_a)
        .def("frequency", &block::frequency);
    m.def(name, &sx_make_sig_source<T>, "sampling_freq"_a, "waveform"_a, "frequency"_a,
          "amplitude"_a, "offset"_a);
}

// The amplitude can be read and changed later, whereas the noise type and the seed have no setter
// here and are fixed when the factory is called.
template <typename T> void bind_noise_source(py::module_& m, const char* name)
{
    using block = sx_noise_source<T>;
    py::class_<block, sx_sync_block, std::shared_ptr<block>>(m, ("sx_" + std::string(name)).c_str())
        .def("amplitude", &block::amplitude)
        .def("set_amplitude", &block::set_amplitude, "amplitude"_a);
    m.def(name, &sx_make_noise_source<T>, "type"_a, "amplitude"_a, "seed"_a);
}

} // namespace

// The order of the registrations below matters. class_ looks up its base types immediately, so a
// base has to be registered before the classes that name it, and an unknown base raises an error
// that makes the import fail. Default arguments are also converted to Python objects while the
// function is being defined.
SX_PYTHON_MODULE(_sigmill_core_hier, module)
{
    // Note that py is an alias for sx_python::bind_api, not for pybind11 itself, so the module_,
    // class_ and def used below are the ones that namespace provides.
    py::module_ m(module, sx_python::module_docs());
    m.doc() = "sigmill core: flow graphs, hierarchical and top blocks, core blocks";
    // Python runs atexit handlers in reverse order of registration. This one is registered during
    // import, so handlers that a script adds afterwards run earlier and still find their graphs
    // running.
    py::module_::import("atexit").attr("register")(py::cpp_function(&stop_live_top_blocks));

    // Signatures.
    py::class_<sx_io_signature, std::shared_ptr<sx_io_signature>>(m, "sx_io_signature")
        .def("min_stream_count", &sx_io_signature::min_stream_count)
        .def("max_stream_count", &sx_io_signature::max_stream_count)
        .def("sizeof_stream_item", &sx_io_signature::sizeof_stream_item, "index"_a)
        .def("sizeof_stream_items", &sx_io_signature::sizeof_stream_items);
    m.def("io_signature", &sx_make_io_signature, "min_streams"_a, "max_streams"_a,
          "sizeof_stream_item"_a);
    m.def("io_signature2", &sx_make_io_signature2, "min_streams"_a, "max_streams"_a,
          "sizeof_stream_item1"_a, "sizeof_stream_item2"_a);
    m.def("io_signature3", &sx_make_io_signature3, "min_streams"_a, "max_streams"_a,
          "sizeof_stream_item1"_a, "sizeof_stream_item2"_a, "sizeof_stream_item3"_a);
    m.def("io_signaturev", &sx_make_io_signaturev, "min_streams"_a, "max_streams"_a,
          "sizeof_stream_items"_a);
    m.attr("IO_UNBOUNDED") = SX_IO_UNBOUNDED;

    // The block tree: every module's blocks derive from these.
    py::class_<sx_basic_block, std::shared_ptr<sx_basic_block>>(m, "sx_basic_block")
        .def("name", &sx_basic_block::name)
        .def("unique_id", &sx_basic_block::unique_id)
        .def("input_signature", &sx_basic_block::input_signature)
        .def("output_signature", &sx_basic_block::output_signature)
        .def("to_basic_block", &sx_basic_block::to_basic_block)
        .def("__repr__", [](const sx_basic_block& b) {
            // A block named "head" with id 7 shows as <head (7)>. The flow-graph types below print
            // through operator<< instead, so the two forms differ.
            return "<" + b.name() + " (" + std::to_string(b.unique_id()) + ")>";
        });
    // The holder is std::shared_ptr throughout the block tree. pybind11 wants a derived class to
    // use the same kind of holder as its base, and a block is owned jointly by Python and the
    // graph, so a new block class with the default unique_ptr holder would not fit in.
    py::class_<sx_block, sx_basic_block, std::shared_ptr<sx_block>>(m, "sx_block")
        .def("history", &sx_block::history)
        .def("output_multiple", &sx_block::output_multiple)
        .def("relative_rate", &sx_block::relative_rate)
        .def("nitems_read", &sx_block::nitems_read, "which_input"_a)
        .def("nitems_written", &sx_block::nitems_written, "which_output"_a);
    // It has no methods of its own to add, but it has to be registered because most blocks below
    // name it as their base. Through it they inherit name(), history() and the other methods bound
    // above.
    py::class_<sx_sync_block, sx_block, std::shared_ptr<sx_sync_block>>(m, "sx_sync_block");
    py::class_<sx_sync_decimator, sx_sync_block, std::shared_ptr<sx_sync_decimator>>(
        m, "sx_sync_decimator");
    py::class_<sx_sync_interpolator, sx_sync_block, std::shared_ptr<sx_sync_interpolator>>(
        m, "sx_sync_interpolator");
    // Here putting sx_ in front of the Python name would give sx_block_ncurrently_allocated, which
    // is not the function bound, so the real C++ name is stated explicitly.
    m.def("block_ncurrently_allocated", &sx_basic_block_ncurrently_allocated,
          sx_python::cpp_name("sx_basic_block_ncurrently_allocated"));

    // Stream tags as blocks record them: the offset, and the key, value and
    // source in their printed form.
    py::class_<sx_tag_t>(m, "sx_tag_t")
        .def_readonly("abs_offset", &sx_tag_t::abs_offset)
        .def_property_readonly("key",
                               [](const sx_tag_t& t) { return pmt::pmt_write_string(t.key); })
        .def_property_readonly("value",
                               [](const sx_tag_t& t) { return pmt::pmt_write_string(t.value); })
        .def_property_readonly("source",
                               [](const sx_tag_t& t) { return pmt::pmt_write_string(t.source); });

    // Hierarchical blocks: a script may subclass hier_block2 and wire its
    // inner graph in __init__, naming its own ports through self.
    py::class_<sx_hier_block2, sx_basic_block, std::shared_ptr<sx_hier_block2>>(m, "hier_block2")
        .def(py::init(&sx_make_hier_block2), "name"_a, "input_signature"_a, "output_signature"_a,
             sx_python::cpp_name("sx_make_hier_block2"))
        .def("primitive_connect", py::overload_cast<sx_basic_block_sptr>(&sx_hier_block2::connect),
             "block"_a, sx_python::cpp_name("sx_hier_block2::connect"))
        .def("primitive_connect",
             py::overload_cast<sx_basic_block_sptr, int, sx_basic_block_sptr, int>(
                 &sx_hier_block2::connect),
             "src"_a, "src_port"_a, "dst"_a, "dst_port"_a,
             sx_python::cpp_name("sx_hier_block2::connect"))
        .def("primitive_disconnect",
             py::overload_cast<sx_basic_block_sptr>(&sx_hier_block2::disconnect), "block"_a,
             sx_python::cpp_name("sx_hier_block2::disconnect"))
        .def("primitive_disconnect",
             py::overload_cast<sx_basic_block_sptr, int, sx_basic_block_sptr, int>(
                 &sx_hier_block2::disconnect),
             "src"_a, "src_port"_a, "dst"_a, "dst_port"_a,
             sx_python::cpp_name("sx_hier_block2::disconnect"))
        .def("disconnect_all", &sx_hier_block2::disconnect_all)
        .def("lock", &sx_hier_block2::lock, py::call_guard<py::gil_scoped_release>())
        .def("unlock", &sx_hier_block2::unlock, py::call_guard<py::gil_scoped_release>())
        .def("to_hier_block2", &sx_hier_block2::to_hier_block2)
        .def("self", &sx_hier_block2::self);

    // Running a graph waits on scheduler threads, which may call back into
    // Python: the GIL is released for every call that can block, and the
    // waits of wait() and run() end at a signal (interruptible_wait.h).
    py::class_<sx_top_block, sx_hier_block2, std::shared_ptr<sx_top_block>>(m, "top_block")
        .def(py::init(&make_top_block), "name"_a, sx_python::cpp_name("sx_make_top_block"))
        .def("start", &sx_top_block::start, "max_noutput_items"_a = 100000,
             py::call_guard<py::gil_scoped_release>())
        .def("stop", &sx_top_block::stop, py::call_guard<py::gil_scoped_release>())
        .def("wait", &sx_python::top_block_wait)
        .def("run", &sx_python::top_block_run, "max_noutput_items"_a = 100000)
        .def("lock", &sx_top_block::lock, py::call_guard<py::gil_scoped_release>())
        .def("unlock", &sx_top_block::unlock, py::call_guard<py::gil_scoped_release>())
        .def("max_noutput_items", &sx_top_block::max_noutput_items)
        .def("set_max_noutput_items", &sx_top_block::set_max_noutput_items, "nmax"_a)
        .def("dump", &sx_top_block::dump)
        .def("to_top_block", &sx_top_block::to_top_block);

    // Messages and queues.
    py::class_<sx_message, std::shared_ptr<sx_message>>(m, "sx_message")
        .def("code", &sx_message::code)
        .def("param1", &sx_message::param1)
        .def("param2", &sx_message::param2)
        .def("length", &sx_message::length)
        .def("to_string", [](const sx_message& msg) { return py::bytes(msg.to_string()); });
    m.def("message", &sx_make_message, "code"_a, "param1"_a, "param2"_a, "length"_a);
    // The payload is taken as bytes, and to_string above gives bytes back, so binary data makes
    // the round trip without any text decoding. A str is refused, so a script has to encode it
    // first.
    m.def(
        "message_from_string",
        [](py::bytes s, long code, double param1, double param2) {
            // The conversion copies by length and does not stop at a zero byte: b"\x00\x01"
            // arrives as a string of two characters. The copy also means that the message does not
            // depend on the Python object afterwards.
            return sx_make_message_from_string(std::string(s), code, param1, param2);
        },
        "s"_a, "code"_a, "param1"_a, "param2"_a);
    // insert_tail and delete_head go through sx_python wrappers instead of the queue's own
    // methods. The others are bound directly without a call guard, so they run with the GIL held.
    // A method that can wait must not be added in that direct form, since the Python thread that
    // would end the wait could not run.
    py::class_<sx_msg_queue, std::shared_ptr<sx_msg_queue>>(m, "sx_msg_queue")
        .def("insert_tail", &sx_python::msg_queue_insert_tail, "msg"_a)
        .def("delete_head", &sx_python::msg_queue_delete_head)
        .def("delete_head_nowait", &sx_msg_queue::delete_head_nowait)
        .def("flush", &sx_msg_queue::flush)
        .def("count", &sx_msg_queue::count)
        .def("empty_p", &sx_msg_queue::empty_p)
        .def("full_p", &sx_msg_queue::full_p)
        .def("limit", &sx_msg_queue::limit);
    m.def("msg_queue", &sx_make_msg_queue, "limit"_a = 0);

    // Preferences: a Python subclass installed with set_singleton answers
    // every block's preference reads, and is kept alive while installed.
    py::class_<sx_prefs, py_prefs>(m, "sx_prefs")
        .def(py::init<>())
        .def("has_section", &sx_prefs::has_section, "section"_a)
        .def("has_option", &sx_prefs::has_option, "section"_a, "option"_a)
        .def("get_string", &sx_prefs::get_string, "section"_a, "option"_a, "default_val"_a)
        .def("get_bool", &sx_prefs::get_bool, "section"_a, "option"_a, "default_val"_a)
        .def("get_long", &sx_prefs::get_long, "section"_a, "option"_a, "default_val"_a)
        .def("get_double", &sx_prefs::get_double, "section"_a, "option"_a, "default_val"_a)
        .def_static("singleton", &sx_prefs::singleton, py::return_value_policy::reference)
        .def_static(
            "set_singleton",
            [](py::object p) {
                // A wrong type throws in this cast, before anything has changed, so the provider
                // installed earlier stays in place with its reference intact.
                sx_prefs* raw = p.is_none() ? nullptr : p.cast<sx_prefs*>();
                // The pointer is switched before the old object is released below. In the opposite
                // order, dropping the last reference would delete the old provider while compiled
                // code could still reach it through the singleton.
                sx_prefs::set_singleton(raw);
                // The assignment takes a reference to the new object and gives up the old one.
                // Passing None stores None, which lets a provider installed earlier be freed.
                installed_prefs() = p;
            },
            "p"_a);

    // Callbacks.
    py::class_<sx_feval_dd, py_feval_dd>(m, "sx_feval_dd")
        .def(py::init<>())
        .def("eval", &sx_feval_dd::eval, "x"_a)
        .def("calleval", &sx_feval_dd::calleval, "x"_a);
    // The second template argument is what makes overriding work: for a Python subclass pybind11
    // builds a py_feval_cc, so calleval in compiled code reaches the Python eval through the
    // virtual call. A subclass with its own __init__ has to call the base __init__, or there is no
    // C++ object behind it and pybind11 raises a TypeError.
    py::class_<sx_feval_cc, py_feval_cc>(m, "sx_feval_cc")
        .def(py::init<>())
        .def("eval", &sx_feval_cc::eval, "x"_a)
        .def("calleval", &sx_feval_cc::calleval, "x"_a);
    py::class_<sx_feval_ll, py_feval_ll>(m, "sx_feval_ll")
        .def(py::init<>())
        .def("eval", &sx_feval_ll::eval, "x"_a)
        .def("calleval", &sx_feval_ll::calleval, "x"_a);
    py::class_<sx_feval, py_feval>(m, "sx_feval")
        .def(py::init<>())
        .def("eval", &sx_feval::eval)
        .def("calleval", &sx_feval::calleval);
    m.def("sx_feval_dd_example", &sx_feval_dd_example, "f"_a, "x"_a);
    m.def("sx_feval_cc_example", &sx_feval_cc_example, "f"_a, "x"_a);
    m.def("sx_feval_ll_example", &sx_feval_ll_example, "f"_a, "x"_a);
    m.def("sx_feval_example", &sx_feval_example, "f"_a);

    // Echo functions that check the conversions of vectors and complex numbers.
    m.def("complex_vec_test0", &complex_vec_test0);
    m.def("complex_vec_test1", &complex_vec_test1, "v"_a);
    m.def("complex_scalar_test0", &complex_scalar_test0);
    m.def("complex_scalar_test1", &complex_scalar_test1, "c"_a);
    m.def("float_vec_test0", &float_vec_test0);
    m.def("float_vec_test1", &float_vec_test1, "v"_a);
    m.def("int_vec_test0", &int_vec_test0);
    m.def("int_vec_test1", &int_vec_test1, "v"_a);

    // Waveforms and noise kinds.
    py::enum_<sx_waveform_t>(m, "sx_waveform_t")
        .value("SX_WAVE_CONSTANT", SX_WAVE_CONSTANT)
        .value("SX_WAVE_SINE", SX_WAVE_SINE)
        .value("SX_WAVE_COSINE", SX_WAVE_COSINE)
        .value("SX_WAVE_SQUARE", SX_WAVE_SQUARE)
        .value("SX_WAVE_TRIANGLE", SX_WAVE_TRIANGLE)
        .value("SX_WAVE_SAWTOOTH", SX_WAVE_SAWTOOTH)
        .export_values();
    // export_values also places the names in the module itself, so SX_NOISE_GAUSSIAN can be
    // written with or without sx_noise_type_t in front. Names exported this way share one
    // namespace with everything else in the module and have to stay distinct.
    py::enum_<sx_noise_type_t>(m, "sx_noise_type_t")
        .value("SX_NOISE_UNIFORM", SX_NOISE_UNIFORM)
        .value("SX_NOISE_GAUSSIAN", SX_NOISE_GAUSSIAN)
        .value("SX_NOISE_LAPLACIAN", SX_NOISE_LAPLACIAN)
        .value("SX_NOISE_IMPULSE", SX_NOISE_IMPULSE)
        .export_values();

    // Core blocks.
    py::class_<sx_null_source, sx_sync_block, std::shared_ptr<sx_null_source>>(m, "sx_null_source");
    m.def("null_source", &sx_make_null_source, "sizeof_stream_item"_a);
    py::class_<sx_null_sink, sx_sync_block, std::shared_ptr<sx_null_sink>>(m, "sx_null_sink");
    m.def("null_sink", &sx_make_null_sink, "sizeof_stream_item"_a);
    py::class_<sx_head, sx_sync_block, std::shared_ptr<sx_head>>(m, "sx_head");
    m.def("head", &sx_make_head, "sizeof_stream_item"_a, "nitems"_a);
    // The base named here is sx_block, not sx_sync_block as for sx_head. The bases given to class_
    // have to be real C++ bases, because pybind11 uses them to convert pointers and to answer
    // isinstance.
    py::class_<sx_skiphead, sx_block, std::shared_ptr<sx_skiphead>>(m, "sx_skiphead");
    m.def("skiphead", &sx_make_skiphead, "sizeof_stream_item"_a, "nitems_to_skip"_a);
    py::class_<sx_copy, sx_block, std::shared_ptr<sx_copy>>(m, "sx_copy")
        .def("set_enabled", &sx_copy::set_enabled, "enable"_a)
        .def("enabled", &sx_copy::enabled);
    m.def("copy", &sx_make_copy, "sizeof_stream_item"_a);
    py::class_<sx_keep_one_in_n, sx_block, std::shared_ptr<sx_keep_one_in_n>>(m, "sx_keep_one_in_n")
        .def("set_n", &sx_keep_one_in_n::set_n, "n"_a);
    m.def("keep_one_in_n", &sx_make_keep_one_in_n, "sizeof_stream_item"_a, "n"_a);
    // A virtual base: pybind11 must apply the cast rather than assume the
    // pointer is the same.
    py::class_<sx_throttle, sx_sync_block, std::shared_ptr<sx_throttle>>(m, "sx_throttle",
                                                                         py::multiple_inheritance())
        .def("set_sample_rate", &sx_throttle::set_sample_rate, "rate"_a);
    m.def("throttle", &sx_make_throttle, "itemsize"_a, "samples_per_sec"_a);
    py::class_<sx_stream_to_vector, sx_sync_decimator, std::shared_ptr<sx_stream_to_vector>>(
        m, "sx_stream_to_vector");
    m.def("stream_to_vector", &sx_make_stream_to_vector, "itemsize"_a, "nitems"_a);
    py::class_<sx_vector_to_stream, sx_sync_interpolator, std::shared_ptr<sx_vector_to_stream>>(
        m, "sx_vector_to_stream");
    m.def("vector_to_stream", &sx_make_vector_to_stream, "itemsize"_a, "nitems"_a);

    // The last letter of the name gives the item type: b for unsigned char, s for short, i for
    // int, f for float and c for sx_complex. The letter and the template argument are written
    // separately, so nothing but care keeps them in agreement.
    bind_vector_pair<unsigned char>(m, "vector_source_b", "vector_sink_b");
    bind_vector_pair<short>(m, "vector_source_s", "vector_sink_s");
    bind_vector_pair<int>(m, "vector_source_i", "vector_sink_i");
    bind_vector_pair<float>(m, "vector_source_f", "vector_sink_f");
    bind_vector_pair<sx_complex>(m, "vector_source_c", "vector_sink_c");
    // The signal and noise sources come in four item types, without the unsigned char form that
    // the vector blocks have.
    bind_sig_source<short>(m, "sig_source_s");
    bind_sig_source<int>(m, "sig_source_i");
    bind_sig_source<float>(m, "sig_source_f");
    bind_sig_source<sx_complex>(m, "sig_source_c");
    bind_noise_source<short>(m, "noise_source_s");
    bind_noise_source<int>(m, "noise_source_i");
    bind_noise_source<float>(m, "noise_source_f");
    bind_noise_source<sx_complex>(m, "noise_source_c");

    // The channel simulator, a hierarchical block with live settings.
    namespace cmd = sx_channel_model_defaults;
    py::class_<sx_channel_model, sx_hier_block2, std::shared_ptr<sx_channel_model>>(
        m, "sx_channel_model")
        .def("set_noise_voltage", &sx_channel_model::set_noise_voltage, "noise_voltage"_a)
        .def("noise_voltage", &sx_channel_model::noise_voltage)
        .def("set_frequency_offset", &sx_channel_model::set_frequency_offset, "frequency_offset"_a)
        .def("frequency_offset", &sx_channel_model::frequency_offset)
        .def("set_timing_offset", &sx_channel_model::set_timing_offset, "epsilon"_a)
        .def("timing_offset", &sx_channel_model::timing_offset)
        .def("set_taps", &sx_channel_model::set_taps, "taps"_a)
        .def("taps", &sx_channel_model::taps);
    // The defaults are evaluated and converted once, during import, so cmd::taps() is not called
    // again for later calls. Changing a default at run time would therefore have no effect on
    // scripts.
    m.def("channel_model", &sx_make_channel_model, cmd::description,
          "noise_voltage"_a = cmd::noise_voltage, "frequency_offset"_a = cmd::frequency_offset,
          "epsilon"_a = cmd::epsilon, "taps"_a = cmd::taps(), "noise_seed"_a = cmd::noise_seed);

    // The sink calls `tune` from its scheduler thread through a plain
    // pointer: the block's holders keep the Python callback alive.
    py::class_<sx_bin_statistics_f, sx_sync_block, std::shared_ptr<sx_bin_statistics_f>>(
        m, "sx_bin_statistics_f");
    // tune is accepted as a plain Python object and not as an sx_feval_dd pointer, since the block
    // needs the object itself to hold a reference. The type check thus happens in the constructor
    // of py_bin_statistics_f, and None is let through as "no callback".
    m.def(
        "bin_statistics_f",
        [](unsigned int vlen, sx_msg_queue_sptr msgq, py::object tune, size_t tune_delay,
           size_t dwell_delay) -> std::shared_ptr<sx_bin_statistics_f> {
            // The cast keeps the same reference count and only changes the pointer's type, so the
            // object stays a py_bin_statistics_f and d_tune lives until the last holder lets go.
            // Python sees it as sx_bin_statistics_f, the type that is registered.
            return std::dynamic_pointer_cast<sx_bin_statistics_f>(
                sigmill::detail::sptr_magic::fetch_initial_sptr(
                    new py_bin_statistics_f(vlen, std::move(msgq), tune, tune_delay, dwell_delay)));
        },
        "vlen"_a, "msgq"_a, "tune"_a, "tune_delay"_a, "dwell_delay"_a);

    // The run-time layer under the top block: buffers and readers, flow
    // graphs and their flat form, the single-threaded loop and the
    // descriptor dispatcher, for scripts that drive the pieces themselves.
    py::class_<sx_buffer, std::shared_ptr<sx_buffer>>(m, "sx_buffer")
        .def("space_available", &sx_buffer::space_available)
        .def("update_write_pointer", &sx_buffer::update_write_pointer, "nitems"_a)
        .def("set_done", &sx_buffer::set_done, "done"_a)
        .def("is_done", &sx_buffer::is_done)
        .def("capacity", &sx_buffer::capacity)
        .def("item_size", &sx_buffer::item_size)
        .def("items_written", &sx_buffer::items_written)
        .def("writer", &sx_buffer::writer)
        .def("reader_count", &sx_buffer::reader_count);
    // The bound methods of a buffer move its write position and report counts, but none of them
    // gives access to the item memory. A script can thus exercise the bookkeeping without reading
    // or writing samples.
    m.def("buffer", &sx_make_buffer, "nitems"_a, "sizeof_item"_a, sx_python::may_be_none("link"));
    m.def("buffer_ncurrently_allocated", &sx_buffer_ncurrently_allocated);
    py::class_<sx_buffer_reader, std::shared_ptr<sx_buffer_reader>>(m, "sx_buffer_reader")
        .def("items_available", &sx_buffer_reader::items_available)
        .def("update_read_pointer", &sx_buffer_reader::update_read_pointer, "nitems"_a)
        .def("upstream", &sx_buffer_reader::upstream)
        .def("items_read", &sx_buffer_reader::items_read)
        .def("block", &sx_buffer_reader::block)
        .def("item_size", &sx_buffer_reader::item_size)
        .def("is_done", &sx_buffer_reader::is_done);
    using detail = sx_block_detail;
    py::class_<detail, std::shared_ptr<detail>>(m, "sx_block_detail")
        .def("ninputs", &detail::ninputs)
        .def("noutputs", &detail::noutputs)
        .def("done", &detail::done)
        .def("set_done", &detail::set_done, "done"_a)
        .def("set_input", &detail::set_input, "which_input"_a, "reader"_a)
        .def("input", &detail::input, "which_input"_a)
        .def("set_output", &detail::set_output, "which_output"_a, "buffer"_a)
        .def("output", &detail::output, "which_output"_a)
        .def("consume", &detail::consume, "which_input"_a, "how_many_items"_a)
        .def("consume_each", &detail::consume_each, "how_many_items"_a)
        .def("produce", &detail::produce, "which_output"_a, "how_many_items"_a)
        .def("produce_each", &detail::produce_each, "how_many_items"_a)
        .def("nitems_read", &detail::nitems_read, "which_input"_a)
        .def("nitems_written", &detail::nitems_written, "which_output"_a);
    // The pieces fit together in one order: make a buffer, add a reader to it with
    // buffer_add_reader, then hand the buffer to set_output of the writing side's detail and the
    // reader to set_input of the reading side's.
    m.def("block_detail", &sx_make_block_detail, "ninputs"_a, "noutputs"_a);
    m.def("block_detail_ncurrently_allocated", &sx_block_detail_ncurrently_allocated);
    m.def("buffer_add_reader", &sx_buffer_add_reader, "buf"_a, "nzero_preload"_a,
          sx_python::may_be_none("link"));
    m.def("buffer_reader_ncurrently_allocated", &sx_buffer_reader_ncurrently_allocated);

    // With == bound, two endpoints built separately can compare equal by value. Python 3 derives
    // != from it, so that needs no binding of its own.
    py::class_<sx_endpoint>(m, "sx_endpoint")
        .def(py::init<sx_basic_block_sptr, int>(), "block"_a, "port"_a)
        .def("block", &sx_endpoint::block)
        .def("port", &sx_endpoint::port)
        .def(py::self == py::self)
        .def("__repr__", &printed<sx_endpoint>);
    // No == is bound for edges, so Python compares them by identity. To test whether two edge
    // objects join the same ports, compare their src() and dst() endpoints.
    py::class_<sx_edge>(m, "sx_edge")
        .def(py::init<const sx_endpoint&, const sx_endpoint&>(), "src"_a, "dst"_a)
        .def("src", &sx_edge::src)
        .def("dst", &sx_edge::dst)
        .def("__repr__", &printed<sx_edge>);
    using fg = sx_flowgraph;
    // The two forms of calc_downstream_blocks are told apart by the number of arguments: with a
    // port or without one. overload_cast with const_ is needed because the bare name of an
    // overloaded const member is ambiguous in C++.
    py::class_<fg, std::shared_ptr<fg>>(m, "sx_flowgraph")
        .def("connect", &fg::connect, "src"_a, "dst"_a)
        .def("disconnect", &fg::disconnect, "src"_a, "dst"_a)
        .def("clear", &fg::clear)
        .def("edges", &fg::edges)
        .def("has_block_p", &fg::has_block_p, "block"_a)
        .def("source_p", &fg::source_p, "block"_a)
        .def("calc_upstream_edge", &fg::calc_upstream_edge, "block"_a, "port"_a)
        .def("calc_upstream_edges", &fg::calc_upstream_edges, "block"_a)
        .def("calc_used_ports", &fg::calc_used_ports, "block"_a, "check_inputs"_a)
        .def("calc_used_blocks", &fg::calc_used_blocks)
        .def("calc_downstream_blocks",
             py::overload_cast<sx_basic_block_sptr, int>(&fg::calc_downstream_blocks, py::const_),
             "block"_a, "port"_a)
        .def("calc_downstream_blocks",
             py::overload_cast<sx_basic_block_sptr>(&fg::calc_downstream_blocks, py::const_),
             "block"_a)
        .def("validate", &fg::validate)
        .def("topological_sort", &fg::topological_sort, "blocks"_a)
        .def("partition", &fg::partition);
    m.def("flowgraph", &sx_make_flowgraph);
    py::class_<sx_flat_flowgraph, fg, std::shared_ptr<sx_flat_flowgraph>>(m, "sx_flat_flowgraph")
        .def("setup_connections", &sx_flat_flowgraph::setup_connections)
        .def("merge_connections", &sx_flat_flowgraph::merge_connections, "old"_a)
        .def("dump", &sx_flat_flowgraph::dump)
        .def_static("make_block_vector", &sx_flat_flowgraph::make_block_vector, "blocks"_a);
    // A script that runs a graph without a top block connects its blocks here, calls
    // setup_connections and then passes the block list to single_threaded_scheduler, which refuses
    // blocks that skipped the middle step.
    m.def("flat_flowgraph", &sx_make_flat_flowgraph);
    py::class_<sx_single_threaded_scheduler, std::shared_ptr<sx_single_threaded_scheduler>>(
        m, "sx_single_threaded_scheduler")
        .def("run", &sx_python::single_threaded_scheduler_run)
        .def("stop", &sx_single_threaded_scheduler::stop);
    // The loop runs the blocks through their details, which only a flattened
    // graph's wiring (sx_flat_flowgraph::setup_connections) gives them.
    m.def(
        "single_threaded_scheduler",
        [](const sx_block_vector_t& blocks) {
            // The first block without a detail ends the call with a ValueError that names it,
            // before a scheduler exists. The test of b keeps detail() from being called through a
            // null entry. The conversion to sx_basic_block_sptr picks the printed form name(id),
            // and an empty list passes the loop unchanged.
            for (const sx_block_sptr& b : blocks)
                if (b && !b->detail())
                    throw py::value_error("single_threaded_scheduler: block " +
                                          printed(sx_basic_block_sptr(b)) +
                                          " has no block detail: wire its graph first");
            return sx_make_single_threaded_scheduler(blocks);
        },
        "blocks"_a);

    // The dispatcher keeps each Python handler alive while it holds it.
    py::class_<sx_select_handler, py_select_handler, std::shared_ptr<sx_select_handler>>(
        m, "sx_select_handler")
        .def(py::init<int>(), "fd"_a)
        .def("fd", &sx_select_handler::fd)
        .def("handle_read", &sx_select_handler::handle_read)
        .def("handle_write", &sx_select_handler::handle_write)
        .def("readable", &sx_select_handler::readable)
        .def("writable", &sx_select_handler::writable);
    // A shared_ptr to the handler keeps its C++ part but not its Python part, and without that
    // part handle_read would find no override and fail. keep_alive<1, 2> therefore ties the
    // handler's Python object to the dispatcher's. The tie lasts as long as the dispatcher's
    // Python object, even after del_handler. loop gives up the GIL, which the overrides in
    // py_select_handler take back for each call.
    py::class_<sx_dispatcher, std::shared_ptr<sx_dispatcher>>(m, "sx_dispatcher")
        .def("add_handler", &sx_dispatcher::add_handler, sx_python::may_be_none("handler"),
             py::keep_alive<1, 2>())
        .def("del_handler", py::overload_cast<sx_select_handler_sptr>(&sx_dispatcher::del_handler),
             sx_python::may_be_none("handler"))
        .def("loop", &sx_dispatcher::loop, "timeout"_a, py::call_guard<py::gil_scoped_release>());
    m.def("dispatcher", &sx_make_dispatcher);
    m.def("dispatcher_singleton", &sx_dispatcher_singleton);

    // Installation facts, directories, real-time priority and the per-key
    // preference files.
    m.def("prefix", &sx_prefix);
    m.def("sysconfdir", &sx_sysconfdir);
    m.def("prefsdir", &sx_prefsdir);
    m.def("build_date", &sx_build_date);
    m.def("version", &sx_version);
    m.def("tmp_path", &sx_tmp_path);
    m.def("appdata_path", &sx_appdata_path);
    m.def("pagesize", &sx_pagesize);
    py::enum_<sxutil::rt_status_t>(m, "rt_status_t")
        .value("RT_STATUS_OK", sxutil::RT_STATUS_OK)
        .value("RT_STATUS_NO_PRIVILEGE", sxutil::RT_STATUS_NO_PRIVILEGE)
        .value("RT_STATUS_FAILED", sxutil::RT_STATUS_FAILED)
        .export_values();
    m.def("enable_realtime_scheduling", &sx_enable_realtime_scheduling);
    // No constructor is bound, so scripts call get and set on the class itself. This is separate
    // from sx_prefs above: a provider installed with set_singleton is a different class from this
    // one.
    py::class_<sx_preferences>(m, "sx_preferences")
        .def_static("get", &sx_preferences::get, "key"_a)
        .def_static("set", &sx_preferences::set, "key"_a, "value"_a);

    // The parts come last so that the block tree and the other types above are already registered
    // when they name them as bases. All of them add to the same module: a function name used twice
    // becomes an overload of the first, while a class name used twice raises an error during
    // import.
    sx_python::bind_general(m);
    sx_python::bind_filter(m);
    sx_python::bind_families(m);
    sx_python::bind_io(m);
}
