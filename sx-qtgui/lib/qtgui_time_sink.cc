/*
 * Collects fixed-length runs of samples as curves of doubles and posts them to a time display.
 * work appends to all curves at one shared fill index, d_index, and a full run is posted only when
 * the update time has passed and the window has finished with the previous update. That second
 * condition is a flag shared with the posted event: work sets it and the event's destructor clears
 * it. Settings reach the window as functions given to d_main_gui, while the update time also goes
 * to work through d_update_time_setting.
 */
#include "qtgui_time_sink.h"

#include "TimeDisplayForm.h"
#include "display_plot_setup.h"
#include "display_update_events.h"
#include "qtgui_application.h"
#include "sink_window.h"

#include <sx_io_signature.h>
#include <sx_sptr_magic.h>

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <memory>
#include <utility>

namespace {

// Says how many curves an input item type needs and how to split its items into them.
template <typename T> struct time_sink_traits;

template <> struct time_sink_traits<sx_complex> {
    static constexpr const char* name = "time_sink_c";
    static constexpr int curves_per_input = 2;
    static void convert(const sx_complex* in, int n, double* re, double* im)
    {
        for (int i = 0; i < n; i++) {
            re[i] = static_cast<double>(in[i].real());
            im[i] = static_cast<double>(in[i].imag());
        }
    }
};

template <> struct time_sink_traits<float> {
    static constexpr const char* name = "time_sink_f";
    static constexpr int curves_per_input = 1;
    // The last argument goes unused, and fill_buffers passes null for it, because a float input
    // has a single curve.
    static void convert(const float* in, int n, double* out, double*)
    {
        std::copy(in, in + n, out);
    }
};

// The unchecked cast holds because initialize gives d_main_gui a TimeDisplayForm and nothing else.
TimeDisplayForm* form(QWidget* w)
{
    return static_cast<TimeDisplayForm*>(w);
}

// An update that tells its sink when Qt is done with it: delivered, or
// dropped together with a window that went away.
class posted_update : public TimeUpdateEvent {
  public:
    posted_update(const std::vector<double*>& data, int npoints,
                  std::shared_ptr<std::atomic<bool>> pending)
        : TimeUpdateEvent(data, static_cast<unsigned long long>(npoints)),
          d_pending(std::move(pending))
    {
    }
    // The release store pairs with the acquire load in work, so work sees the GUI side's use of
    // the event as over before it posts again.
    ~posted_update() override { d_pending->store(false, std::memory_order_release); }

  private:
    // Shared ownership keeps the flag alive for an event that is still queued when the sink has
    // gone.
    std::shared_ptr<std::atomic<bool>> d_pending;
};

} // namespace

qtgui_time_sink_c_sptr qtgui_make_time_sink_c(int size, double bw, const std::string& name,
                                              int nconnections, QWidget* parent)
{
    return std::static_pointer_cast<qtgui_time_sink_c>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(
            new qtgui_time_sink_c(size, bw, name, nconnections, parent)));
}

qtgui_time_sink_f_sptr qtgui_make_time_sink_f(int size, double bw, const std::string& name,
                                              int nconnections, QWidget* parent)
{
    return std::static_pointer_cast<qtgui_time_sink_f>(
        sigmill::detail::sptr_magic::fetch_initial_sptr(
            new qtgui_time_sink_f(size, bw, name, nconnections, parent)));
}

template <typename T>
qtgui_time_sink<T>::qtgui_time_sink(int size, double bw, const std::string& name, int nconnections,
                                    QWidget* parent)
    : sx_sync_block(time_sink_traits<T>::name,
                    sx_make_io_signature(nconnections, nconnections, sizeof(T)),
                    sx_make_io_signature(0, 0, 0)),
      d_size(size), d_bandwidth(bw), d_name(name),
      d_nconnections(time_sink_traits<T>::curves_per_input * nconnections), d_index(0),
      d_update_time(0.1), d_parent(parent),
      d_main_gui(std::make_unique<sigmill::qtgui::sink_window>()),
      d_update_pending(std::make_shared<std::atomic<bool>>(false)), d_current_time(0),
      d_last_time(0), d_posted_any(false), d_qApplication(nullptr)
{
    // d_nconnections counts curves, not inputs: three complex inputs give six buffers. The lower
    // bound of 1 keeps the allocation valid for a size of zero or less.
    for (int i = 0; i < d_nconnections; i++)
        d_residbufs.push_back(new double[std::max(d_size, 1)]);
    // A constructor that throws never runs the class's destructor, so the raw buffers have to be
    // freed here; the smart pointer members release themselves.
    try {
        initialize();
        set_output_multiple(d_size);
    } catch (...) {
        for (double* p : d_residbufs)
            delete[] p;
        throw;
    }
}

// The window goes with d_main_gui.
template <typename T> qtgui_time_sink<T>::~qtgui_time_sink()
{
    for (double* p : d_residbufs)
        delete[] p;
}

template <typename T> void qtgui_time_sink<T>::initialize()
{
    d_qApplication = sigmill::qtgui::ensure_application();
    // The application object has to exist before this line, since Qt allows no widget without one.
    d_main_gui->adopt(new TimeDisplayForm(d_nconnections, d_parent));
    set_update_time(0.1);
    d_last_time = 0;
    d_posted_any = false;
}

template <typename T> void qtgui_time_sink<T>::exec_()
{
    QCoreApplication::exec();
}

template <typename T> QWidget* qtgui_time_sink<T>::qwidget()
{
    return d_main_gui->get();
}

template <typename T> PyObject* qtgui_time_sink<T>::pyqwidget()
{
    return sigmill::qtgui::widget_to_python(d_main_gui->get());
}

template <typename T> void qtgui_time_sink<T>::set_time_domain_axis(double min, double max)
{
    // The values are captured by copy, so the function does not depend on this call's arguments
    // staying alive.
    d_main_gui->call([min, max](QWidget* w) { form(w)->setTimeDomainAxis(min, max); });
}

template <typename T> void qtgui_time_sink<T>::set_update_time(double t)
{
    // Two users need the value: work, to space its posts, and the form.
    d_update_time_setting.set(t);
    d_main_gui->call([t](QWidget* w) { form(w)->setUpdateTime(t); });
}

template <typename T> void qtgui_time_sink<T>::set_title(int which, const std::string& title)
{
    // Each byte of the title becomes one character here, whereas set_color reads its text as
    // UTF-8.
    const QString q = QString::fromLatin1(title.c_str());
    d_main_gui->call([which, q](QWidget* w) { form(w)->setTitle(which, q); });
}

template <typename T> void qtgui_time_sink<T>::set_color(int which, const std::string& color)
{
    const QString q = QString::fromStdString(color);
    d_main_gui->call([which, q](QWidget* w) { form(w)->setColor(which, q); });
}

// Appends n items of every input, starting at item offset, to the curves at d_index; the caller
// keeps d_index + n within d_size. For complex items, input 1 fills curves 2 and 3.
template <typename T>
void qtgui_time_sink<T>::fill_buffers(const std::vector<const void*>& input_items, int offset,
                                      int n)
{
    constexpr int per_input = time_sink_traits<T>::curves_per_input;
    for (size_t k = 0; k < input_items.size(); k++) {
        const T* in = static_cast<const T*>(input_items[k]) + offset;
        double* second = per_input == 2 ? d_residbufs[per_input * k + 1] + d_index : nullptr;
        time_sink_traits<T>::convert(in, n, d_residbufs[per_input * k] + d_index, second);
    }
}

template <typename T>
int qtgui_time_sink<T>::work(int noutput_items, std::vector<const void*>& input_items,
                             std::vector<void*>&)
{
    if (noutput_items <= 0)
        return noutput_items;
    d_update_time_setting.take(d_update_time);
    // The output multiple normally hands in whole runs; a call capped below
    // it hands in part of one, which the fill index carries to the next call.
    int done = 0;
    // With d_size 1000 and two calls of 600 items, the first leaves d_index at 600; the second
    // adds 400, completes the run, then starts the next one with 200.
    while (done < noutput_items) {
        // Marks when the run began. The update time is measured from the start of the last posted
        // run to the end of the present one.
        if (d_index == 0)
            d_current_time = sigmill::qtgui::monotonic_ns();
        const int n = std::min(d_size - d_index, noutput_items - done);
        fill_buffers(input_items, done, n);
        d_index += n;
        done += n;
        if (d_index < d_size)
            break;
        // Reset whether or not the run is posted, so a run that is not shown is simply overwritten
        // by the next.
        d_index = 0;
        const long long now = sigmill::qtgui::monotonic_ns();
        // The first run goes out at once even when the clock's reading is
        // still below the update time (shortly after boot). While the window
        // has not taken the previous update, runs are not shown: a GUI thread
        // that does not deliver events holds one update, not a growing queue.
        if ((!d_posted_any || static_cast<double>(now - d_last_time) > d_update_time * 1e9) &&
            !d_update_pending->load(std::memory_order_acquire)) {
            d_posted_any = true;
            d_last_time = d_current_time;
            // Set before posting: the GUI thread may deliver and destroy the event before post
            // returns, and a later store would undo its clearing of the flag and stop all further
            // updates.
            d_update_pending->store(true, std::memory_order_relaxed);
            d_main_gui->post(new posted_update(d_residbufs, d_size, d_update_pending));
        }
    }
    // All input counts as used even when no run was shown, so a slow or closed window does not
    // hold up the graph.
    return noutput_items;
}

template class qtgui_time_sink<sx_complex>;
template class qtgui_time_sink<float>;
