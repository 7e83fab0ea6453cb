/*
 * Builds and runs single-precision FFTW engines that differ in the element types and lengths of
 * their buffers. Each constructor takes the planner mutex and goes through build_engine(), which
 * loads stored wisdom, makes the plan and saves the wisdom again. Destruction and set_nthreads()
 * take the same mutex because they also touch FFTW's planner state. Execution takes no lock and
 * works on the engine's own buffers, except for the two-array form of the complex engine, whose
 * arrays must first pass can_execute_on().
 */
#include <sx_fft.h>
#include <sx_sys_paths.h>

#include <fftw3.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace {

const char* wisdom_filename()
{
    // Static so that the returned pointer outlives the call. The next call rewrites the string, so
    // the pointer is good only until then; the import and export functions call this with the
    // planner mutex held.
    static std::string filename;
    filename = sx_appdata_path();
    if (!filename.empty() && filename.back() != '/')
        filename += '/';
    filename += ".sx_fftw_wisdom";
    return filename.c_str();
}

// Initialises the library's thread support once per process and sets the
// thread count for the plans made next. Called with the planner mutex held.
void sxi_fftw_config_threading(int nthreads)
{
    static bool fftw_threads_inited = false;
    // FFTW needs its thread support initialised before the thread count is set. The plain flag
    // relies on the planner mutex.
    if (!fftw_threads_inited) {
        fftw_threads_inited = true;
        fftwf_init_threads();
    }
    fftwf_plan_with_nthreads(nthreads);
}

// Called with the planner mutex held.
void sxi_fftw_import_wisdom()
{
    const char* filename = wisdom_filename();
    FILE* fp = std::fopen(filename, "r");
    // A file that can't be opened is passed over silently; planning then goes ahead without stored
    // wisdom.
    if (fp == nullptr)
        return;
    // A file FFTW rejects is only reported, since wisdom saves planning time but isn't needed for
    // a plan.
    int ok = fftwf_import_wisdom_from_file(fp);
    std::fclose(fp);
    if (!ok)
        std::fprintf(stderr, "sxi_fftw: can't import wisdom from %s\n", filename);
}

void report_wisdom_error(const char* filename, int err)
{
    std::fputs("sxi_fftw: ", stderr);
    // Set after fputs(), which may itself change errno, because perror() takes its text from
    // there. An err of 0 becomes EIO so that the message doesn't announce success.
    errno = err != 0 ? err : EIO;
    std::perror(filename);
}

// Writes the accumulated wisdom to a temporary file beside the wisdom file
// and renames it into place, so that another process reading the file never
// sees it half written. The planner mutex serialises writers of this
// process; the process id keeps the temporary names of processes apart.
// Called with the planner mutex held.
void sxi_fftw_export_wisdom()
{
    const char* filename = wisdom_filename();
    std::string tmpname = std::string(filename) + ".tmp." + std::to_string(::getpid());
    // O_TRUNC clears a leftover file of the same name, as an earlier process with the same id
    // could have left.
    int fd = ::open(tmpname.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        report_wisdom_error(filename, errno);
        return;
    }
    FILE* fp = ::fdopen(fd, "w");
    if (fp == nullptr) {
        // Saved at once, since close() and unlink() may overwrite errno.
        int err = errno;
        ::close(fd);
        ::unlink(tmpname.c_str());
        report_wisdom_error(filename, err);
        return;
    }
    fftwf_export_wisdom_to_file(fp);
    bool written = std::ferror(fp) == 0;
    int err = written ? 0 : errno;
    // Closing flushes buffered data, so a write error such as a full disk may show only here. The
    // file is closed in either case, but an earlier error keeps its own code.
    if (std::fclose(fp) != 0 && written) {
        written = false;
        err = errno;
    }
    // Reached as a rename only after a clean write and close, so a failed export leaves the
    // previous wisdom file in place.
    if (written && std::rename(tmpname.c_str(), filename) != 0) {
        written = false;
        err = errno;
    }
    if (!written) {
        ::unlink(tmpname.c_str());
        report_wisdom_error(filename, err);
    }
}

// The buffers of an engine under construction; frees those it still holds,
// so that a failed construction leaves nothing allocated.
template <typename In, typename Out> struct engine_parts {
    In* in = nullptr;
    Out* out = nullptr;
    ~engine_parts()
    {
        fftwf_free(in);
        fftwf_free(out);
    }
};

// The memory is uninitialised and must go back through fftwf_free(), not free() or delete. Null
// means the allocation failed.
template <typename T> T* fft_malloc(int n)
{
    return static_cast<T*>(fftwf_malloc(sizeof(T) * static_cast<size_t>(n)));
}

// The construction sequence shared by the three engines: check the size,
// allocate both buffers, set up threading, import wisdom, plan, export
// wisdom. Runs with the planner mutex held.
template <typename In, typename Out, typename MakePlan>
void build_engine(int fft_size, int nin, int nout, int nthreads, const char* engine_name,
                  const char* plan_call, MakePlan make_plan, In*& inbuf, Out*& outbuf, void*& plan)
{
    if (fft_size < 1)
        throw std::out_of_range("sxi_fftw: invalid fft_size");

    // From here on a throw frees whatever parts holds, so the error paths below need no cleanup of
    // their own.
    engine_parts<In, Out> parts;
    parts.in = fft_malloc<In>(nin);
    if (parts.in == nullptr)
        throw std::runtime_error("fftwf_malloc");
    parts.out = fft_malloc<Out>(nout);
    if (parts.out == nullptr)
        throw std::runtime_error("fftwf_malloc");

    // Both steps come before planning: FFTW fixes a plan's thread count when it makes the plan,
    // and consults the wisdom at that time.
    sxi_fftw_config_threading(nthreads);
    sxi_fftw_import_wisdom();

    // The engines plan with FFTW_MEASURE, which may overwrite both arrays while it times
    // candidates, so input data can be put in the buffers only after construction.
    fftwf_plan p = make_plan(parts.in, parts.out);
    if (p == nullptr) {
        std::fprintf(stderr, "%s: error creating plan\n", engine_name);
        throw std::runtime_error(std::string(plan_call) + " failed");
    }
    sxi_fftw_export_wisdom();

    // Ownership passes to the engine here. Clearing the pointers in parts keeps its destructor
    // from freeing buffers that the engine now uses.
    inbuf = parts.in;
    outbuf = parts.out;
    parts.in = nullptr;
    parts.out = nullptr;
    plan = p;
}

// Needs the lock because destroying a plan, unlike executing one, isn't thread-safe in FFTW.
void destroy_engine(void* plan, void* inbuf, void* outbuf)
{
    boost::mutex::scoped_lock lock(sxi_fft_planner::mutex());
    fftwf_destroy_plan(static_cast<fftwf_plan>(plan));
    fftwf_free(inbuf);
    fftwf_free(outbuf);
}

// Checks n before taking the lock, so a refused count changes neither FFTW's setting nor the
// stored value. The engine's existing plan isn't remade.
void set_engine_nthreads(int n, int& stored)
{
    if (n < 1)
        throw std::out_of_range("sxi_fftw: invalid number of threads");
    boost::mutex::scoped_lock lock(sxi_fft_planner::mutex());
    fftwf_plan_with_nthreads(n);
    stored = n;
}

// Relies on sx_complex being laid out as two floats, real part first, like fftwf_complex.
fftwf_complex* as_fftw(sx_complex* p)
{
    return reinterpret_cast<fftwf_complex*>(p);
}

} // namespace

sx_complex* sxi_fft_malloc_complex(int n)
{
    return fft_malloc<sx_complex>(n);
}

float* sxi_fft_malloc_float(int n)
{
    return fft_malloc<float>(n);
}

void sxi_fft_free(void* p)
{
    fftwf_free(p);
}

boost::mutex& sxi_fft_planner::mutex()
{
    // A function-local static is constructed on first use, and thread-safely, so an engine built
    // during static initialisation already finds a working mutex.
    static boost::mutex s_planning_mutex;
    return s_planning_mutex;
}

// ----------------------------------------------------------------------------

sxi_fft_complex::sxi_fft_complex(int fft_size, bool forward, int nthreads)
    : d_fft_size(0), d_nthreads(nthreads), d_inbuf(nullptr), d_outbuf(nullptr), d_plan(nullptr)
{
    // Held for the whole build, file access included. If build_engine() throws, the destructor
    // doesn't run, and the buffers have already been freed.
    boost::mutex::scoped_lock lock(sxi_fft_planner::mutex());
    build_engine(
        fft_size, fft_size, fft_size, nthreads, "sxi_fft_complex", "fftwf_plan_dft_1d",
        [&](sx_complex* in, sx_complex* out) {
            return fftwf_plan_dft_1d(fft_size, as_fftw(in), as_fftw(out),
                                     forward ? FFTW_FORWARD : FFTW_BACKWARD, FFTW_MEASURE);
        },
        d_inbuf, d_outbuf, d_plan);
    d_fft_size = fft_size;
}

sxi_fft_complex::~sxi_fft_complex()
{
    destroy_engine(d_plan, d_inbuf, d_outbuf);
}

void sxi_fft_complex::execute()
{
    // FFTW lets threads execute at the same time, but this plan works on the engine's own buffers,
    // so two threads must not share one engine here.
    fftwf_execute(static_cast<fftwf_plan>(d_plan));
}

bool sxi_fft_complex::can_execute_on(const sx_complex* in, const sx_complex* out) const
{
    // With N = 8, out may start at in + 8 but not at in + 4. Equal pointers fail too, as they
    // must: the plan was made for separate arrays and FFTW won't accept it in place.
    const bool apart = in + d_fft_size <= out || out + d_fft_size <= in;
    auto alignment = [](const sx_complex* p) {
        return fftwf_alignment_of(const_cast<float*>(reinterpret_cast<const float*>(p)));
    };
    return apart && alignment(in) == alignment(d_inbuf) && alignment(out) == alignment(d_outbuf);
}

void sxi_fft_complex::execute(const sx_complex* in, sx_complex* out)
{
    // An out-of-place complex plan does not write its input.
    fftwf_execute_dft(static_cast<fftwf_plan>(d_plan), as_fftw(const_cast<sx_complex*>(in)),
                      as_fftw(out));
}

void sxi_fft_complex::set_nthreads(int n)
{
    set_engine_nthreads(n, d_nthreads);
}

// ----------------------------------------------------------------------------

sxi_fft_real_fwd::sxi_fft_real_fwd(int fft_size, int nthreads)
    : d_fft_size(0), d_nthreads(nthreads), d_inbuf(nullptr), d_outbuf(nullptr), d_plan(nullptr)
{
    boost::mutex::scoped_lock lock(sxi_fft_planner::mutex());
    // The spectrum of real input is conjugate-symmetric, so N/2 + 1 values describe it: 5 for N =
    // 8, 4 for N = 7.
    build_engine(
        fft_size, fft_size, fft_size / 2 + 1, nthreads, "sxi_fft_real_fwd", "fftwf_plan_dft_r2c_1d",
        [&](float* in, sx_complex* out) {
            return fftwf_plan_dft_r2c_1d(fft_size, in, as_fftw(out), FFTW_MEASURE);
        },
        d_inbuf, d_outbuf, d_plan);
    d_fft_size = fft_size;
}

sxi_fft_real_fwd::~sxi_fft_real_fwd()
{
    destroy_engine(d_plan, d_inbuf, d_outbuf);
}

void sxi_fft_real_fwd::execute()
{
    fftwf_execute(static_cast<fftwf_plan>(d_plan));
}

void sxi_fft_real_fwd::set_nthreads(int n)
{
    set_engine_nthreads(n, d_nthreads);
}

// ----------------------------------------------------------------------------

sxi_fft_real_rev::sxi_fft_real_rev(int fft_size, int nthreads)
    : d_fft_size(0), d_nthreads(nthreads), d_inbuf(nullptr), d_outbuf(nullptr), d_plan(nullptr)
{
    boost::mutex::scoped_lock lock(sxi_fft_planner::mutex());
    build_engine(
        fft_size, fft_size / 2 + 1, fft_size, nthreads, "sxi_fft_real_rev", "fftwf_plan_dft_c2r_1d",
        [&](sx_complex* in, float* out) {
            return fftwf_plan_dft_c2r_1d(fft_size, as_fftw(in), out, FFTW_MEASURE);
        },
        d_inbuf, d_outbuf, d_plan);
    d_fft_size = fft_size;
}

sxi_fft_real_rev::~sxi_fft_real_rev()
{
    destroy_engine(d_plan, d_inbuf, d_outbuf);
}

void sxi_fft_real_rev::execute()
{
    // A complex-to-real plan may destroy its input by default, so the input buffer has to be
    // filled again before each call.
    fftwf_execute(static_cast<fftwf_plan>(d_plan));
}

void sxi_fft_real_rev::set_nthreads(int n)
{
    set_engine_nthreads(n, d_nthreads);
}
