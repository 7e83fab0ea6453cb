/*
 * Passes the settings and readings of a scope sink to its trigger engine, one caller at a time. A
 * macro generates the forwarding methods, which share d_lock and d_guts. The constructor leaves
 * d_guts null and the forwarders don't test it, so a derived class must set it before one of them
 * is called.
 */
#include "sx_oscope_sink_x.h"

sx_oscope_sink_x::sx_oscope_sink_x(const std::string& name, sx_io_signature_sptr input_signature,
                                   double sampling_rate)
    : sx_sync_block(name, input_signature, sx_make_io_signature(0, 0, 0)),
      d_sampling_rate(sampling_rate), d_guts(nullptr)
{
}

sx_oscope_sink_x::~sx_oscope_sink_x()
{
    // Deleting null does nothing, so this also holds when a derived constructor throws before it
    // has made the engine.
    delete d_guts;
}

// The guard lives until the engine's result has been computed. std::mutex is not recursive, so
// code already holding d_lock must call d_guts directly instead of these methods.
#define SX_OSCOPE_FORWARD(result, name, params, args, qual)                                        \
    result sx_oscope_sink_x::name params qual                                                      \
    {                                                                                              \
        std::lock_guard<std::mutex> guard(d_lock);                                                 \
        return d_guts->name args;                                                                  \
    }

// This entry becomes set_update_rate(double v), which locks and returns
// d_guts->set_update_rate(v).
SX_OSCOPE_FORWARD(bool, set_update_rate, (double v), (v), )
SX_OSCOPE_FORWARD(bool, set_decimation_count, (int v), (v), )
SX_OSCOPE_FORWARD(bool, set_trigger_channel, (int v), (v), )
SX_OSCOPE_FORWARD(bool, set_trigger_mode, (sx_trigger_mode v), (v), )
SX_OSCOPE_FORWARD(bool, set_trigger_slope, (sx_trigger_slope v), (v), )
SX_OSCOPE_FORWARD(bool, set_trigger_level, (double v), (v), )
SX_OSCOPE_FORWARD(bool, set_trigger_level_auto, (), (), )
SX_OSCOPE_FORWARD(bool, set_sample_rate, (double v), (v), )
SX_OSCOPE_FORWARD(bool, set_num_channels, (int v), (v), )
SX_OSCOPE_FORWARD(int, num_channels, (), (), const)
SX_OSCOPE_FORWARD(double, sample_rate, (), (), const)
SX_OSCOPE_FORWARD(double, update_rate, (), (), const)
SX_OSCOPE_FORWARD(int, get_decimation_count, (), (), const)
SX_OSCOPE_FORWARD(int, get_trigger_channel, (), (), const)
SX_OSCOPE_FORWARD(sx_trigger_mode, get_trigger_mode, (), (), const)
SX_OSCOPE_FORWARD(sx_trigger_slope, get_trigger_slope, (), (), const)
SX_OSCOPE_FORWARD(double, get_trigger_level, (), (), const)
SX_OSCOPE_FORWARD(int, get_samples_per_output_record, (), (), const)

#undef SX_OSCOPE_FORWARD
