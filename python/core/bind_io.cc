// Scripting bindings of the I/O blocks: files, descriptors, WAV files, UDP,
// message queues, the scope and histogram sinks.

#include "core_bindings.h"
#include "sx_python_blocks.h"

#include <sx_file_descriptor_sink.h>
#include <sx_file_descriptor_source.h>
#include <sx_file_sink.h>
#include <sx_file_source.h>
#include <sx_histo_sink_f.h>
#include <sx_message_sink.h>
#include <sx_message_source.h>
#include <sx_oscope_sink_f.h>
#include <sx_tagged_file_sink.h>
#include <sx_udp_sink.h>
#include <sx_udp_source.h>
#include <sx_wavfile_sink.h>
#include <sx_wavfile_source.h>

#include <pybind11/stl.h>

namespace py = sx_python::bind_api;
using namespace py::literals;

namespace sx_python {

// The sync block base must already be registered when this runs. Within the function, a class that
// serves as a base, such as sx_file_sink_base or sx_oscope_sink_x, has to be registered before the
// block that derives from it.
void bind_io(py::module_& m)
{
    // Raw item files and descriptors: items back to back in host order.
    py::class_<sx_file_sink_base, std::shared_ptr<sx_file_sink_base>>(m, "sx_file_sink_base")
        .def("open", &sx_file_sink_base::open, "filename"_a)
        .def("close", &sx_file_sink_base::close)
        .def("do_update", &sx_file_sink_base::do_update)
        .def("set_unbuffered", &sx_file_sink_base::set_unbuffered, "unbuffered"_a);
    // Both C++ bases are listed so that pybind11 can adjust the pointer when it moves between
    // them. open(), close(), do_update() and set_unbuffered() come from the second base; without
    // it they would be missing from file_sink.
    bind_block<sx_file_sink, sx_sync_block, sx_file_sink_base>(m, "file_sink", &sx_make_file_sink,
                                                               "itemsize"_a, "filename"_a);
    // The default for repeat is stated here because C++ defaults are lost through a factory
    // pointer. It must stay last, after the required arguments, so file_source(4, "x") runs with
    // repeat false.
    bind_block<sx_file_source, sx_sync_block>(m, "file_source", &sx_make_file_source, "itemsize"_a,
                                              "filename"_a, "repeat"_a = false)
        .def("seek", &sx_file_source::seek, "offset"_a, "whence"_a);
    bind_block<sx_file_descriptor_sink, sx_sync_block>(
        m, "file_descriptor_sink", &sx_make_file_descriptor_sink, "itemsize"_a, "fd"_a);
    bind_block<sx_file_descriptor_source, sx_sync_block>(m, "file_descriptor_source",
                                                         &sx_make_file_descriptor_source,
                                                         "itemsize"_a, "fd"_a, "repeat"_a = false);
    bind_block<sx_tagged_file_sink, sx_sync_block>(m, "tagged_file_sink", &sx_make_tagged_file_sink,
                                                   "itemsize"_a, "samp_rate"_a);

    // WAV files.
    bind_block<sx_wavfile_sink, sx_sync_block>(m, "wavfile_sink", &sx_make_wavfile_sink,
                                               "filename"_a, "n_channels"_a, "sample_rate"_a,
                                               "bits_per_sample"_a = 16)
        .def("open", &sx_wavfile_sink::open, "filename"_a)
        .def("close", &sx_wavfile_sink::close)
        .def("set_sample_rate", &sx_wavfile_sink::set_sample_rate, "sample_rate"_a)
        .def("set_bits_per_sample", &sx_wavfile_sink::set_bits_per_sample, "bits_per_sample"_a);
    // The three accessors are read-only, in contrast to the sink, where the rate and sample width
    // are arguments and have setters.
    bind_block<sx_wavfile_source, sx_sync_block>(m, "wavfile_source", &sx_make_wavfile_source,
                                                 "filename"_a, "repeat"_a = false)
        .def("sample_rate", &sx_wavfile_source::sample_rate)
        .def("bits_per_sample", &sx_wavfile_source::bits_per_sample)
        .def("channels", &sx_wavfile_source::channels);

    // UDP item datagrams. Connecting may wait on name resolution.
    bind_block<sx_udp_sink, sx_sync_block>(m, "udp_sink", &sx_make_udp_sink, "itemsize"_a, "host"_a,
                                           "port"_a, "payload_bytes"_a = 1472,
                                           "eof_datagrams"_a = true)
        .def("connect", &sx_udp_sink::connect, "host"_a, "port"_a,
             py::call_guard<py::gil_scoped_release>())
        .def("disconnect", &sx_udp_sink::disconnect, py::call_guard<py::gil_scoped_release>());
    // The defaults 1472 and true for payload_bytes and eof_datagrams repeat those of udp_sink.
    // Change them together, or a sink and a source made with defaults no longer agree.
    bind_block<sx_udp_source, sx_sync_block>(m, "udp_source", &sx_make_udp_source, "itemsize"_a,
                                             "host"_a, "port"_a, "payload_bytes"_a = 1472,
                                             "eof_datagrams"_a = true, "wait_forever"_a = true)
        .def("get_port", &sx_udp_source::get_port);

    // Message queues as streams.
    bind_block<sx_message_sink, sx_sync_block>(m, "message_sink", &sx_make_message_sink,
                                               "itemsize"_a, "msgq"_a, "dont_block"_a);
    // The class is declared by hand because two factories return it, while bind_block is given
    // one. msgq() hands the block's queue to the script, which matters when the script did not
    // supply the queue itself.
    py::class_<sx_message_source, sx_sync_block, std::shared_ptr<sx_message_source>>(
        m, "sx_message_source")
        .def("msgq", &sx_message_source::msgq);
    // The factory is overloaded, so overload_cast must pick one signature. pybind11 tries
    // overloads in order of registration: message_source(4) and message_source(4, 10) match here,
    // the first with a limit of 0.
    m.def("message_source", py::overload_cast<unsigned int, int>(&sx_make_message_source),
          "itemsize"_a, "msgq_limit"_a = 0);
    // This is reached when the second argument is a queue, since a queue does not convert to the
    // int above, or when it is passed as msgq=, a keyword the first overload lacks.
    m.def("message_source",
          py::overload_cast<unsigned int, sx_msg_queue_sptr>(&sx_make_message_source), "itemsize"_a,
          "msgq"_a);

    // The scope and histogram sinks send their records to a queue.
    m.attr("SX_TRIGGER_FREE_RUN") = SX_TRIGGER_FREE_RUN;
    // These are plain module attributes, not a registered enum like the test block's kinds. The
    // mode constants go to set_trigger_mode() and the two slope constants to set_trigger_slope().
    m.attr("SX_TRIGGER_AUTO") = SX_TRIGGER_AUTO;
    m.attr("SX_TRIGGER_NORMAL") = SX_TRIGGER_NORMAL;
    m.attr("SX_TRIGGER_STRIPCHART") = SX_TRIGGER_STRIPCHART;
    m.attr("SX_TRIGGER_SLOPE_POSITIVE") = SX_TRIGGER_SLOPE_POSITIVE;
    m.attr("SX_TRIGGER_SLOPE_NEGATIVE") = SX_TRIGGER_SLOPE_NEGATIVE;
    using scope = sx_oscope_sink_x;
    // No factory is bound for this class, so Python cannot create it directly. It carries the
    // scope controls for the sinks derived from it.
    py::class_<scope, sx_sync_block, std::shared_ptr<scope>>(m, "sx_oscope_sink_x")
        .def("set_update_rate", &scope::set_update_rate, "update_rate"_a)
        .def("set_decimation_count", &scope::set_decimation_count, "decimation_count"_a)
        .def("set_trigger_channel", &scope::set_trigger_channel, "channel"_a)
        .def("set_trigger_mode", &scope::set_trigger_mode, "mode"_a)
        .def("set_trigger_slope", &scope::set_trigger_slope, "slope"_a)
        .def("set_trigger_level", &scope::set_trigger_level, "trigger_level"_a)
        .def("set_trigger_level_auto", &scope::set_trigger_level_auto)
        .def("set_sample_rate", &scope::set_sample_rate, "sample_rate"_a)
        .def("set_num_channels", &scope::set_num_channels, "nchannels"_a)
        .def("num_channels", &scope::num_channels)
        .def("sample_rate", &scope::sample_rate)
        .def("update_rate", &scope::update_rate)
        .def("get_decimation_count", &scope::get_decimation_count)
        .def("get_trigger_channel", &scope::get_trigger_channel)
        .def("get_trigger_mode", &scope::get_trigger_mode)
        .def("get_trigger_slope", &scope::get_trigger_slope)
        .def("get_trigger_level", &scope::get_trigger_level)
        .def("get_samples_per_output_record", &scope::get_samples_per_output_record);
    // Deriving from the scope class supplies all the trigger and rate methods, so only the factory
    // is bound here.
    bind_block<sx_oscope_sink_f, scope>(m, "oscope_sink_f", &sx_make_oscope_sink_f,
                                        "sampling_rate"_a, "msgq"_a);
    // get_clean_num() is static and can be called before a sink exists; the other methods need
    // one.
    bind_block<sx_histo_sink_f, sx_sync_block>(m, "histo_sink_f", &sx_make_histo_sink_f, "msgq"_a)
        .def("set_num_bins", &sx_histo_sink_f::set_num_bins, "num_bins"_a)
        .def("set_frame_size", &sx_histo_sink_f::set_frame_size, "frame_size"_a)
        .def("get_num_bins", &sx_histo_sink_f::get_num_bins)
        .def("get_frame_size", &sx_histo_sink_f::get_frame_size)
        .def_static("get_clean_num", &sx_histo_sink_f::get_clean_num, "x"_a);
}

} // namespace sx_python
