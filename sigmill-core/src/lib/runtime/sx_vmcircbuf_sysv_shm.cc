#include <sx_vmcircbuf_sysv_shm.h>

#include <sx_sys_paths.h>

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
        std::perror(what);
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
    sysv_attempt attempt;

    attempt.guard = shmget(IPC_PRIVATE, page, IPC_CREAT | 0400);
    if (attempt.guard == -1)
        attempt.fail("sx_vmcircbuf_sysv_shm: shmget (0)");

    // Only the address range of the placeholder is wanted: room for guard
    // page, two copies and guard page.
    const size_t range_len = 2 * (bytes + page);
    attempt.placeholder = shmget(IPC_PRIVATE, range_len, IPC_CREAT | 0700);
    if (attempt.placeholder == -1)
        attempt.fail("sx_vmcircbuf_sysv_shm: shmget (1)");

    attempt.data = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0700);
    if (attempt.data == -1)
        attempt.fail("sx_vmcircbuf_sysv_shm: shmget (2)");

    void* start = shmat(attempt.placeholder, nullptr, 0);
    if (start == reinterpret_cast<void*>(-1))
        attempt.fail("sx_vmcircbuf_sysv_shm: shmat (1)");
    attempt.range = start;
    attempt.range_len = range_len;
    // Marked now, the placeholder goes away with its last mapped page.
    shmctl(attempt.placeholder, IPC_RMID, nullptr);
    attempt.placeholder = -1;

    // Each attachment replaces its part of the placeholder in place
    // (SHM_REMAP), so the range is never free for another mapping to take.
    char* const s = static_cast<char*>(start);
    char* const targets[4] = {s, s + page, s + page + bytes, s + page + 2 * bytes};
    const int ids[4] = {attempt.guard, attempt.data, attempt.data, attempt.guard};
    const int flags[4] = {SHM_RDONLY, 0, 0, SHM_RDONLY};
    const char* const steps[4] = {
        "sx_vmcircbuf_sysv_shm: shmat (2)", "sx_vmcircbuf_sysv_shm: shmat (3)",
        "sx_vmcircbuf_sysv_shm: shmat (4)", "sx_vmcircbuf_sysv_shm: shmat (5)"};
    for (int i = 0; i < 4; i++) {
        void* got = shmat(ids[i], targets[i], flags[i] | SHM_REMAP);
        if (got == reinterpret_cast<void*>(-1))
            attempt.fail(steps[i]);
    }

    // The system frees both segments with the last detach.
    shmctl(attempt.data, IPC_RMID, nullptr);
    shmctl(attempt.guard, IPC_RMID, nullptr);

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
