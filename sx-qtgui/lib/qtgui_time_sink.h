#pragma once
// Time sinks: show their inputs as time traces in a TimeDisplayForm.
// qtgui_time_sink_c draws the real and imaginary part of every complex input
// (curves 2k and 2k + 1), qtgui_time_sink_f one curve per float input.
// The scheduler thread cuts the inputs into runs of plot size samples and,
// at most once per update time, posts a copy of the latest run to the window
// on the Qt GUI thread; runs in between are overwritten.

#include <pending_update.h>
#include <sx_sync_block.h>
#include <sx_types.h>

#include <QString>

#include <memory>
#include <string>
#include <vector>

struct _object;
typedef struct _object PyObject;
class QApplication;
class QCoreApplication;
class QWidget;
class TimeDisplayForm;

template <typename T> class qtgui_time_sink;
typedef qtgui_time_sink<sx_complex> qtgui_time_sink_c;
typedef qtgui_time_sink<float> qtgui_time_sink_f;
typedef std::shared_ptr<qtgui_time_sink_c> qtgui_time_sink_c_sptr;
typedef std::shared_ptr<qtgui_time_sink_f> qtgui_time_sink_f_sptr;

// Arguments: plot size (samples per run and curve), bandwidth (stored only),
// name (stored only), number of inputs, parent of the window (may be null).
// Where no Qt application exists and no Qt platform can start,
// std::runtime_error carries Qt's reason.
qtgui_time_sink_c_sptr qtgui_make_time_sink_c(int size, double bw, const std::string& name,
                                              int nconnections = 1, QWidget* parent = nullptr);
qtgui_time_sink_f_sptr qtgui_make_time_sink_f(int size, double bw, const std::string& name,
                                              int nconnections = 1, QWidget* parent = nullptr);

template <typename T> class qtgui_time_sink : public sx_sync_block {
  public:
    ~qtgui_time_sink() override;

    // Runs the Qt event loop on the calling thread.
    void exec_();
    QWidget* qwidget();
    // A new Python integer holding qwidget()'s address (call with the GIL held).
    PyObject* pyqwidget();

    void set_time_domain_axis(double min, double max);
    // Seconds between posted updates, also the window's repaint period.
    void set_update_time(double t);
    void set_title(int which, const std::string& title);
    void set_color(int which, const std::string& color);

    int work(int noutput_items, std::vector<const void*>& input_items,
             std::vector<void*>& output_items) override;

  private:
    friend qtgui_time_sink_c_sptr qtgui_make_time_sink_c(int, double, const std::string&, int,
                                                         QWidget*);
    friend qtgui_time_sink_f_sptr qtgui_make_time_sink_f(int, double, const std::string&, int,
                                                         QWidget*);
    qtgui_time_sink(int size, double bw, const std::string& name, int nconnections,
                    QWidget* parent);

    void initialize();
    // Converts n samples from `offset` of every input into the buffers at the
    // fill index.
    void fill_buffers(const std::vector<const void*>& input_items, int offset, int n);

    int d_size;
    double d_bandwidth;
    std::string d_name;
    int d_nconnections;
    int d_index; // samples of the current run already in the buffers
    std::vector<double*> d_residbufs;
    // Written by set_update_time on any thread, read by work.
    pending_update<double> d_update_time_setting{0.1};
    double d_update_time;
    QWidget* d_parent;
    TimeDisplayForm* d_main_gui;
    long long d_current_time;
    long long d_last_time;
    bool d_posted_any;
    QCoreApplication* d_qApplication;
};

extern template class qtgui_time_sink<sx_complex>;
extern template class qtgui_time_sink<float>;
