#include <sx_vmcircbuf_sysv_shm.h>

#include <sx_sys_paths.h>

#include "held_signals.h"
#include "region_failure.h"

#include <cstddef>
#include <cstdio>
#include <stdexcept>
#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>

namespace {

const char CLASS_NAME[] = "sx_vmcircbuf_sysv_shm";

// What a construction has acquired so far, released when a step fails.
struct sysv_attempt {
    int guard = -1;
    int placeholder = -1;
    int data = -1;
    // The reserved address range; every attachment lies inside it.
    void* range = nullptr;
    size_t range_len = 0;

    [[noreturn]] void fail(const char* what)
    {
        sx_report_region_failure(what);
        if (range)
            munmap(range, range_len);
        for (int id : {placeholder, data, guard})
            if (id != -1)
                shmctl(id, IPC_RMID, nullptr);
        throw std::runtime_error(CLASS_NAME);
    }
};

} // namespace

sx_vmcircbuf_sysv_shm::sx_vmcircbuf_sysv_shm(int size)
{
    check_size(size, CLASS_NAME);

    const size_t page = sx_pagesize();
    const size_t bytes = static_cast<size_t>(size);
    // Declared before the attempt: a failed step releases the segments
    // before the signals held meanwhile are let through.
    held_signals held;
    sysv_attempt attempt;

    // Every segment is attached right after it is made and marked for
    // removal as soon as it is attached (Linux keeps a marked segment
    // attachable while it is attached somewhere), so a process that dies at
    // any later step leaves no segment behind. Hence the order: the
    // placeholder first, then guard and data, each straight into its place.

    // The system frees a marked segment with its last detach.
    auto mark = [](int& id) {
        shmctl(id, IPC_RMID, nullptr);
        id = -1;
    };

    // Only the address range of the placeholder is wanted: room for guard
    // page, two copies and guard page.
    const size_t range_len = 2 * (bytes + page);
    attempt.placeholder = shmget(IPC_PRIVATE, range_len, IPC_CREAT | 0700);
    if (attempt.placeholder == -1)
        attempt.fail("sx_vmcircbuf_sysv_shm: shmget (1)");
    void* start = shmat(attempt.placeholder, nullptr, 0);
    if (start == reinterpret_cast<void*>(-1))
        attempt.fail("sx_vmcircbuf_sysv_shm: shmat (1)");
    attempt.range = start;
    attempt.range_len = range_len;
    // Marked now, the placeholder goes away with its last mapped page.
    mark(attempt.placeholder);

    // Each attachment replaces its part of the placeholder in place
    // (SHM_REMAP), so the range is never free for another mapping to take.
    char* const s = static_cast<char*>(start);
    auto attach = [&attempt](int id, char* at, int flags, const char* step) {
        if (shmat(id, at, flags | SHM_REMAP) == reinterpret_cast<void*>(-1))
            attempt.fail(step);
    };

    const int guard = shmget(IPC_PRIVATE, page, IPC_CREAT | 0400);
    attempt.guard = guard;
    if (guard == -1)
        attempt.fail("sx_vmcircbuf_sysv_shm: shmget (0)");
    attach(guard, s, SHM_RDONLY, "sx_vmcircbuf_sysv_shm: shmat (2)");
    mark(attempt.guard);

    const int data = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0700);
    attempt.data = data;
    if (data == -1)
        attempt.fail("sx_vmcircbuf_sysv_shm: shmget (2)");
    attach(data, s + page, 0, "sx_vmcircbuf_sysv_shm: shmat (3)");
    mark(attempt.data);

    attach(data, s + page + bytes, 0, "sx_vmcircbuf_sysv_shm: shmat (4)");
    attach(guard, s + page + 2 * bytes, SHM_RDONLY, "sx_vmcircbuf_sysv_shm: shmat (5)");

    d_size = size;
    d_base = s + page;
}

sx_vmcircbuf_sysv_shm::~sx_vmcircbuf_sysv_shm()
{
    const size_t page = sx_pagesize();
    char* const addrs[4] = {d_base - page, d_base, d_base + d_size, d_base + 2 * size_t(d_size)};
    for (char* addr : addrs) {
        if (shmdt(addr) == -1) {
            std::perror("sx_vmcircbuf_sysv_shm: shmdt (2)");
            break;
        }
    }
}

sx_vmcircbuf_factory* sx_vmcircbuf_sysv_shm_factory::singleton()
{
    static sx_vmcircbuf_factory* const s_the_factory = new sx_vmcircbuf_sysv_shm_factory();
    return s_the_factory;
}

const char* sx_vmcircbuf_sysv_shm_factory::name() const
{
    return "sx_vmcircbuf_sysv_shm_factory";
}

int sx_vmcircbuf_sysv_shm_factory::granularity()
{
    return sx_pagesize();
}

sx_vmcircbuf* sx_vmcircbuf_sysv_shm_factory::make(int size)
{
    try {
        return new sx_vmcircbuf_sysv_shm(size);
    } catch (...) {
        return nullptr;
    }
}
