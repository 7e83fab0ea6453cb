/*
 * Turns a stream of samples into displayed spectra: general_work gathers input 0 into d_residbuf,
 * fft weights a full run into the engine's input buffer and transforms it, and post_transform
 * hands the engine's output and the unweighted run to the bridge, d_main_gui. What differs by item
 * type sits in sink_traits, so one template serves both sinks. The size and window type chosen in
 * the window are not pushed to the sink; general_work asks the bridge for them before it touches
 * data, so buffer, weights and engine agree in length throughout a call.
 */
#include "qtgui_sink.h"

#include "SpectrumGUIClass.h"
#include "display_plot_setup.h"
#include "qtgui_application.h"

#include <sx_firdes.h>
#include <sx_io_signature.h>
#include <sx_sptr_magic.h>

#include <QCoreApplication>

#include <algorithm>
#include <stdexcept>

namespace {

template <typename T> struct sink_traits;

template <> struct sink_traits<sx_complex> {
    static constexpr const char* name = "sink_c";
    static constexpr int max_inputs = SX_IO_UNBOUNDED;
    // Only the complex sink pauses between transforms and refuses a
    // negative centre frequency.
    static constexpr bool pauses = true;
    static sx_complex weighted(sx_complex x, float w) { return x * w; }
    static void post(SpectrumGUIClass* gui, const sx_complex* spectrum, const sx_complex* samples,
                     int n, long long timestamp)
    {
        // The samples are passed as a float pointer, but the count stays n complex items, not 2n
        // floats.
        gui->UpdateWindow(true, spectrum, n, nullptr, 0, reinterpret_cast<const float*>(samples), n,
                          timestamp, true);
    }
};

template <> struct sink_traits<float> {
    static constexpr const char* name = "sink_f";
    static constexpr int max_inputs = 1;
    static constexpr bool pauses = false;
    // A zero imaginary part lets real input use the same full-size complex transform.
    static sx_complex weighted(float x, float w) { return sx_complex(x * w, 0); }
    static void post(SpectrumGUIClass* gui, const sx_complex* spectrum, const float* samples, int n,
                     long long timestamp)
    {
        gui->UpdateWindow(true, spectrum, n, samples, n, nullptr, 0, timestamp, true);
    }
};

constexpr int max_forecast = 8191;

} // namespace

qtgui_sink_c_sptr qtgui_make_sink_c(int fftsize, int wintype, double fc, double bw,
                                    const std::string& name, bool plotfreq, bool plotwaterfall,
                                    bool plottime, bool plotconst, QWidget* parent)
{
    return std::static_pointer_cast<qtgui_sink_c>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(new qtgui_sink_c(
            fftsize, wintype, fc, bw, name, plotfreq, plotwaterfall, plottime, plotconst, parent)));
}

qtgui_sink_f_sptr qtgui_make_sink_f(int fftsize, int wintype, double fc, double bw,
                                    const std::string& name, bool plotfreq, bool plotwaterfall,
                                    bool plottime, bool plotconst, QWidget* parent)
{
    return std::static_pointer_cast<qtgui_sink_f>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(new qtgui_sink_f(
            fftsize, wintype, fc, bw, name, plotfreq, plotwaterfall, plottime, plotconst, parent)));
}

template <typename T>
qtgui_sink<T>::qtgui_sink(int fftsize, int wintype, double fc, double bw, const std::string& name,
                          bool plotfreq, bool plotwaterfall, bool plottime, bool plotconst,
                          QWidget* parent)
    : sx_block(sink_traits<T>::name, sx_make_io_signature(1, sink_traits<T>::max_inputs, sizeof(T)),
               sx_make_io_signature(0, 0, 0)),
      d_fftsize(fftsize), d_wintype(wintype), d_center_freq(fc), d_bandwidth(bw), d_name(name),
      d_last_update(0), d_update_active(false), d_index(0), d_plotfreq(plotfreq),
      d_plotwaterfall(plotwaterfall), d_plottime(plottime), d_plotconst(plotconst),
      d_update_time(0), d_update_period(0), d_parent(parent), d_qApplication(nullptr)
{
    // Engine, buffer and weights come before initialize, so a failure in any of them leaves no
    // window behind.
    d_fft = std::make_unique<sxi_fft_complex>(d_fftsize, true, 1);
    d_residbuf.assign(static_cast<size_t>(d_fftsize), T());
    buildwindow();
    initialize();
}

// The bridge takes the window with it, on the GUI thread: the window may
// still be delivering updates that call the bridge.
template <typename T> qtgui_sink<T>::~qtgui_sink()
{
    // release() empties the pointer first; otherwise the member's own destructor would delete the
    // bridge on whichever thread drops the sink.
    SpectrumGUIClass::DestroyOnGUIThread(d_main_gui.release());
}

template <typename T> void qtgui_sink<T>::initialize()
{
    d_qApplication = sigmill::qtgui::ensure_application();
    if (sink_traits<T>::pauses && d_center_freq < 0)
        throw std::runtime_error("qtgui_sink_c: Received bad center frequency.\n");

    d_main_gui = std::make_unique<SpectrumGUIClass>(32768, d_fftsize, d_center_freq,
                                                    -d_bandwidth / 2.0, d_bandwidth / 2.0);
    d_main_gui->SetDisplayTitle(d_name);
    // The bridge starts with the sink's own size and window type, the values that fftresize and
    // windowreset later read back and compare with theirs.
    d_main_gui->SetFFTSize(d_fftsize);
    d_main_gui->SetWindowType(d_wintype);
    d_main_gui->OpenSpectrumWindow(d_parent, d_plotfreq, d_plotwaterfall, d_plottime, d_plotconst);
    set_update_time(sink_traits<T>::pauses ? 0.5 : 0.1);
    // Counting from now makes the complex sink drop its input for the first 0.5 s after
    // construction.
    d_last_update = sigmill::qtgui::monotonic_ns();
    d_update_active = false;
}

template <typename T> void qtgui_sink<T>::exec_()
{
    QCoreApplication::exec();
}

template <typename T> QWidget* qtgui_sink<T>::qwidget()
{
    return d_main_gui->qwidget();
}

template <typename T> PyObject* qtgui_sink<T>::pyqwidget()
{
    return sigmill::qtgui::widget_to_python(qwidget());
}

template <typename T>
void qtgui_sink<T>::set_frequency_range(const double centerfreq, const double bandwidth)
{
    // general_work reads neither of these two members, so they need no hand-over to the scheduler
    // thread.
    d_center_freq = centerfreq;
    d_bandwidth = bandwidth;
    d_main_gui->SetFrequencyRange(d_center_freq, -d_bandwidth / 2.0, d_bandwidth / 2.0);
}

template <typename T> void qtgui_sink<T>::set_time_domain_axis(double min, double max)
{
    d_main_gui->SetTimeDomainAxis(min, max);
}

template <typename T>
void qtgui_sink<T>::set_constellation_axis(double xmin, double xmax, double ymin, double ymax)
{
    d_main_gui->SetConstellationAxis(xmin, xmax, ymin, ymax);
}

template <typename T> void qtgui_sink<T>::set_constellation_pen_size(int size)
{
    d_main_gui->SetConstellationPenSize(size);
}

template <typename T> void qtgui_sink<T>::set_frequency_axis(double min, double max)
{
    d_main_gui->SetFrequencyAxis(min, max);
}

template <typename T> void qtgui_sink<T>::set_update_time(double t)
{
    d_update_time = t;
    // Converted to nanoseconds to match monotonic_ns: 0.5 s becomes 500000000. general_work picks
    // it up at the start of its next call.
    d_update_period_setting.set(static_cast<long long>(t * 1e9));
    d_main_gui->SetUpdateTime(t);
}

template <typename T> void qtgui_sink<T>::forecast(int, std::vector<int>& ninput_items_required)
{
    // With 32768 points each input is asked for 8191 items; if calls brought just that many, four
    // would gather 32764 and a fifth would complete the run.
    std::fill(ninput_items_required.begin(), ninput_items_required.end(),
              std::min(d_fftsize, max_forecast));
}

// Must run after every change of d_wintype or d_fftsize: fft reads one weight for each item of the
// run.
template <typename T> void qtgui_sink<T>::buildwindow()
{
    d_window = sx_firdes::window(static_cast<sx_firdes::win_type>(d_wintype), d_fftsize, 6.76);
}

template <typename T> void qtgui_sink<T>::fft(const T* data_in, int size)
{
    sx_complex* in = d_fft->input_buffer();
    // The weighted copy goes straight into the engine, so data_in keeps the plain samples that
    // post_transform shows beside the spectrum.
    for (int i = 0; i < size; i++)
        in[i] = sink_traits<T>::weighted(data_in[i], d_window[i]);
    d_fft->execute();
}

// A partly gathered run survives a change of window type, since weights are applied only once the
// run is full.
template <typename T> void qtgui_sink<T>::windowreset()
{
    const int newwintype = d_main_gui->GetWindowType();
    if (d_wintype != newwintype) {
        d_wintype = newwintype;
        buildwindow();
    }
}

template <typename T> void qtgui_sink<T>::fftresize()
{
    const int newfftsize = d_main_gui->GetFFTSize();
    if (newfftsize == d_fftsize)
        return;
    // A partly filled transform is discarded.
    auto engine = std::make_unique<sxi_fft_complex>(newfftsize, true, 1);
    // The new engine already exists here, so a failure to make it leaves the old size, buffer and
    // engine in place together. d_fftsize has to change before buildwindow, which takes its length
    // from it.
    d_residbuf.assign(static_cast<size_t>(newfftsize), T());
    d_fftsize = newfftsize;
    d_index = 0;
    buildwindow();
    d_fft = std::move(engine);
}

template <typename T> void qtgui_sink<T>::post_transform(long long data_timestamp)
{
    sink_traits<T>::post(d_main_gui.get(), d_fft->output_buffer(), d_residbuf.data(), d_fftsize,
                         data_timestamp);
}

template <typename T>
int qtgui_sink<T>::general_work(int noutput_items, std::vector<int>& ninput_items,
                                std::vector<const void*>& input_items, std::vector<void*>&)
{
    fftresize();
    windowreset();
    d_update_period_setting.take(d_update_period);

    // The scheduler sizes a sink's call by its fullest input; every input
    // is consumed alike, so none may be asked for more than it holds.
    for (int n : ninput_items)
        noutput_items = std::min(noutput_items, n);
    // The shortest input sets the limit: with 4096 and 1000 items on offer, 1000 are used. An
    // empty input means nothing is consumed.
    if (noutput_items <= 0) {
        consume_each(0);
        return 0;
    }

    const T* in = static_cast<const T*>(input_items[0]);
    int j = 0;
    // r counts whole transform lengths and j the items really copied; j never passes r, so no copy
    // reads beyond the input. With 1024 points, d_index 452 and 2000 items, the first pass takes
    // 572 and transforms, the second sees 976 available and stores them, and j ends at 1548. The
    // other 452 items stay in the input for the next call.
    for (int r = 0; r < noutput_items; r += d_fftsize) {
        if (sink_traits<T>::pauses) {
            // d_update_active is true while a run is being gathered, so a started run is finished
            // across calls without another pause check. When it is false, d_index is 0 and
            // dropping input cannot tear a run.
            if (!d_update_active &&
                sigmill::qtgui::monotonic_ns() - d_last_update < d_update_period) {
                // Between displayed transforms everything offered is dropped.
                consume_each(noutput_items);
                // Nothing was consumed earlier in this call, so the full count also covers items
                // that earlier passes copied.
                return noutput_items;
            }
            d_update_active = true;
            d_last_update = sigmill::qtgui::monotonic_ns();
        }
        const int avail = noutput_items - r;
        const int resid = d_fftsize - d_index;
        if (avail >= resid) {
            // Taken when the run's last items arrive, before the time spent on the transform.
            const long long timestamp = sigmill::qtgui::monotonic_ns();
            std::copy(in + j, in + j + resid, d_residbuf.begin() + d_index);
            j += resid;
            d_index = 0;
            fft(d_residbuf.data(), d_fftsize);
            post_transform(timestamp);
            d_update_active = false;
        } else {
            std::copy(in + j, in + j + avail, d_residbuf.begin() + d_index);
            j += avail;
            d_index += avail;
        }
    }
    consume_each(j);
    return j;
}

// The header declares these two instantiations extern, so their code has to be generated here;
// another item type would need its own traits and its own line.
template class qtgui_sink<sx_complex>;
template class qtgui_sink<float>;
