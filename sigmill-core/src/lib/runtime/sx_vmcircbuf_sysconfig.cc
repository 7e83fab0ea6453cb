#include <sx_vmcircbuf_sysconfig.h>

#include <sx_local_sighandler.h>
#include <sx_preferences.h>
#include <sx_vmcircbuf_createfilemapping.h>
#include <sx_vmcircbuf_mmap_shm_open.h>
#include <sx_vmcircbuf_mmap_tmpfile.h>
#include <sx_vmcircbuf_sysv_shm.h>

#include "factory_fallback.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace {

const char FACTORY_KEY[] = "sx_vmcircbuf_default_factory";

// The chosen factory; null until the first choice, never reset. Written
// only under s_choice_mutex, read without it once set.
std::atomic<sx_vmcircbuf_factory*> s_default_factory{nullptr};
// Serialises the first choice (and the preference store, which is not
// thread-safe).
std::mutex s_choice_mutex;

// Byte counts for the self-test's messages, in one static string.
const char* memsize(int bytes)
{
    static char buf[64];
    if (bytes >= 1048576)
        std::snprintf(buf, sizeof(buf), "%dMB", bytes / 1048576);
    else if (bytes >= 1024)
        std::snprintf(buf, sizeof(buf), "%dKB", bytes / 1024);
    else
        std::snprintf(buf, sizeof(buf), "%d", bytes);
    return buf;
}

// Remembers the choice for later processes and makes it this process's.
// A home that cannot hold the preference costs only the memory of the
// choice: the failure is reported on one line and the next process tests
// again.
void store_default_factory(sx_vmcircbuf_factory* factory)
{
    try {
        sx_preferences::set(FACTORY_KEY, factory->name());
    } catch (const std::filesystem::filesystem_error& e) {
        std::fprintf(stderr, "%s: %s\n", e.path1().c_str(), e.code().message().c_str());
    }
    s_default_factory.store(factory, std::memory_order_release);
}

// The handlers under which a factory's regions are touched: a fault raises
// sx_signal instead of ending the process. Restored when it goes.
struct fault_handlers {
    sx_local_sighandler sigsegv{SIGSEGV, sx_local_sighandler::throw_signal};
    sx_local_sighandler sigbus{SIGBUS, sx_local_sighandler::throw_signal};
    sx_local_sighandler sigsys{SIGSYS, sx_local_sighandler::throw_signal};
};

// Fills and checks one region; runs under sx_run_trapping_faults, so it
// owns nothing that needs a destructor.
struct region_check {
    uint32_t* first;
    uint32_t* second;
    int nwords;
    uint32_t start;
    // Result of the check: -1 when equal, else the mismatching word.
    int bad_index;
    int bad_copy;
    uint32_t found;
};

void fill_region(void* arg)
{
    region_check* c = static_cast<region_check*>(arg);
    for (int j = 0; j < c->nwords; j++)
        c->first[j] = c->start + uint32_t(j);
}

void compare_region(void* arg)
{
    region_check* c = static_cast<region_check*>(arg);
    c->bad_index = -1;
    for (int j = 0; j < c->nwords; j++) {
        uint32_t expected = c->start + uint32_t(j);
        if (c->first[j] != expected) {
            c->bad_index = j, c->bad_copy = 1, c->found = c->first[j];
            return;
        }
        if (c->second[j] != expected) {
            c->bad_index = j, c->bad_copy = 2, c->found = c->second[j];
            return;
        }
    }
}

// Makes n regions of `size` bytes, fills each first copy with consecutive
// words counted from `start`, and checks both copies of each. A fault
// raises sx_signal after every region is released.
bool test_a_bunch(sx_vmcircbuf_factory* factory, int n, int size, int& start, bool verbose)
{
    std::vector<std::unique_ptr<sx_vmcircbuf>> regions(n);
    std::vector<region_check> checks(n);
    int cum = 0;

    for (int i = 0; i < n; i++) {
        checks[i].start = uint32_t(start);
        start += size;
        regions[i].reset(factory->make(size));
        if (!regions[i]) {
            if (verbose)
                std::fprintf(stderr,
                             "Failed to allocate sx_vmcircbuf number %d of size %d (cum = %s)\n",
                             i + 1, size, memsize(cum));
            return false;
        }
        cum += size;
        checks[i].first = reinterpret_cast<uint32_t*>(regions[i]->first_copy());
        checks[i].second = reinterpret_cast<uint32_t*>(regions[i]->second_copy());
        checks[i].nwords = size / 4;
        sx_run_trapping_faults(fill_region, &checks[i]);
    }

    bool ok = true;
    for (int i = 0; i < n; i++) {
        if (verbose) {
            char label[128];
            std::snprintf(label, sizeof(label), "test_a_bunch_%dx%s[%d]", n, memsize(size), i);
            std::fprintf(stderr, "... %s", label);
        }
        sx_run_trapping_faults(compare_region, &checks[i]);
        const region_check& c = checks[i];
        if (c.bad_index >= 0) {
            if (verbose)
                std::fprintf(stderr, "  p%d[%d] == %u, expected %u\n", c.bad_copy, c.bad_index,
                             c.found, c.start + uint32_t(c.bad_index));
            ok = false;
        } else if (verbose) {
            std::fprintf(stderr, "  OK\n");
        }
    }
    return ok;
}

// Whether the factory makes one mirrored region of one granule that reads
// back through both copies.
bool makes_one_region(sx_vmcircbuf_factory* factory)
{
    try {
        fault_handlers handlers;
        int start = 0;
        return test_a_bunch(factory, 1, factory->granularity(), start, false);
    } catch (...) {
        return false;
    }
}

} // namespace

std::vector<sx_vmcircbuf_factory*> sx_vmcircbuf_sysconfig::all_factories()
{
    return {sx_vmcircbuf_createfilemapping_factory::singleton(),
            sx_vmcircbuf_sysv_shm_factory::singleton(),
            sx_vmcircbuf_mmap_shm_open_factory::singleton(),
            sx_vmcircbuf_mmap_tmpfile_factory::singleton()};
}

sx_vmcircbuf_factory* sx_vmcircbuf_sysconfig::get_default_factory()
{
    if (sx_vmcircbuf_factory* chosen = s_default_factory.load(std::memory_order_acquire))
        return chosen;

    std::lock_guard<std::mutex> lock(s_choice_mutex);
    if (sx_vmcircbuf_factory* chosen = s_default_factory.load(std::memory_order_acquire))
        return chosen;

    // A factory named by the preference is trusted without the full test.
    // The whole file is the name: anything after it matches nothing.
    sx_vmcircbuf_factory* stored_failed = nullptr;
    if (const char* name = sx_preferences::get(FACTORY_KEY)) {
        for (sx_vmcircbuf_factory* factory : all_factories()) {
            if (std::strcmp(name, factory->name()) != 0)
                continue;
            // One region of one granule is cheap enough to check in every
            // process, and catches a choice stored on another system.
            if (makes_one_region(factory)) {
                s_default_factory.store(factory, std::memory_order_release);
                return factory;
            }
            std::fprintf(stderr,
                         "sx_vmcircbuf_sysconfig: the stored factory %s does not work here; "
                         "testing the factories again\n",
                         factory->name());
            stored_failed = factory;
            break;
        }
    }

    for (sx_vmcircbuf_factory* factory : all_factories()) {
        if (factory != stored_failed && test_factory(factory, 0)) {
            store_default_factory(factory);
            return factory;
        }
    }

    std::fprintf(stderr, "sx_vmcircbuf_sysconfig: unable to find a working factory!\n");
    throw std::runtime_error("sx_vmcircbuf_sysconfig");
}

void sx_vmcircbuf_sysconfig::set_default_factory(sx_vmcircbuf_factory* factory)
{
    std::lock_guard<std::mutex> lock(s_choice_mutex);
    store_default_factory(factory);
}

bool sx_vmcircbuf_sysconfig::test_factory(sx_vmcircbuf_factory* factory, int verbose)
{
    const char* name = factory->name();
    try {
        fault_handlers handlers;

        if (verbose > 0)
            std::fprintf(stderr, "Testing %s...\n", name);

        const int granularity = factory->granularity();
        int start = 0;
        const bool regions_verbose = verbose > 1;
        bool ok = test_a_bunch(factory, 1, granularity, start, regions_verbose);
        if (ok) {
            bool ok_small = test_a_bunch(factory, 64, 4 * granularity, start, regions_verbose);
            bool ok_large = test_a_bunch(factory, 4, 4194304, start, regions_verbose);
            ok = ok_small && ok_large;
        }

        if (verbose > 0)
            std::fprintf(stderr, "....... %s: %s", name, ok ? "OK\n" : "Doesn't work\n");
        return ok;
    } catch (const sx_signal& sig) {
        if (verbose) {
            std::fprintf(stderr, "....... %s: %s", name, "Doesn't work\n");
            std::fprintf(stderr, "sx_vmcircbuf_factory::test_factory (%s): caught %s\n", name,
                         sig.name().c_str());
        }
    } catch (...) {
        if (verbose) {
            std::fprintf(stderr, "....... %s: %s", name, "Doesn't work\n");
            std::fprintf(stderr,
                         "sx_vmcircbuf_factory::test_factory (%s): some kind of uncaught "
                         "exception\n",
                         name);
        }
    }
    return false;
}

bool sx_vmcircbuf_sysconfig::core_checks_factories(int verbose)
{
    bool ok = false;
    for (sx_vmcircbuf_factory* factory : all_factories())
        if (test_factory(factory, verbose))
            ok = true;
    return ok;
}

sx_vmcircbuf_factory* sx_next_working_factory(sx_vmcircbuf_factory* failed,
                                              const std::vector<sx_vmcircbuf_factory*>& tried)
{
    const std::vector<sx_vmcircbuf_factory*> all = sx_vmcircbuf_sysconfig::all_factories();
    const size_t at = size_t(std::find(all.begin(), all.end(), failed) - all.begin());
    // Serialised with the first choice: self-tests install process-wide
    // signal handlers.
    std::lock_guard<std::mutex> lock(s_choice_mutex);
    for (size_t k = 1; k <= all.size(); k++) {
        sx_vmcircbuf_factory* factory = all[(at + k) % all.size()];
        if (factory == failed || std::find(tried.begin(), tried.end(), factory) != tried.end())
            continue;
        if (sx_vmcircbuf_sysconfig::test_factory(factory, 0))
            return factory;
    }
    return nullptr;
}

void sx_replace_default_factory(sx_vmcircbuf_factory* failed, sx_vmcircbuf_factory* replacement)
{
    std::lock_guard<std::mutex> lock(s_choice_mutex);
    if (s_default_factory.load(std::memory_order_acquire) != failed)
        return;
    s_default_factory.store(replacement, std::memory_order_release);
    std::fprintf(stderr,
                 "sx_vmcircbuf_sysconfig: %s could not make a buffer; this process takes its "
                 "buffers from %s from now on\n",
                 failed->name(), replacement->name());
}
