#include <sx_vmcircbuf_mmap_shm_open.h>

#include <sx_sys_paths.h>

#include "held_signals.h"
#include "region_failure.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <stdexcept>
#include <sys/mman.h>
#include <unistd.h>

namespace {

const char CLASS_NAME[] = "sx_vmcircbuf_mmap_shm_open";

// Numbers the object names of this process.
int s_seg_counter = 0;
// Once the plain "/sigmill-..." form has been refused for lack of
// permission, names live under the temporary directory for good.
bool portable_format = true;

// Releases what a construction holds and raises.
[[noreturn]] void fail(const char* what, int fd, void* map, size_t map_len)
{
    sx_report_region_failure(what);
    if (map)
        munmap(map, map_len);
    close(fd);
    throw std::runtime_error(CLASS_NAME);
}

} // namespace

sx_vmcircbuf_mmap_shm_open::sx_vmcircbuf_mmap_shm_open(int size)
{
    check_size(size, CLASS_NAME);
    // Until the name is gone, a signal that ends the process waits.
    held_signals held;

    const size_t bytes = static_cast<size_t>(size);
    char name[1024];
    int fd;
    for (;;) {
        if (portable_format)
            std::snprintf(name, sizeof(name), "/sigmill-%d-%d", int(getpid()), s_seg_counter);
        else
            std::snprintf(name, sizeof(name), "%s/sigmill-%d-%d", sx_tmp_path(), int(getpid()),
                          s_seg_counter);

        fd = shm_open(name, O_RDWR | O_CREAT | O_EXCL, 0600);
        if (fd != -1)
            break;
        int err = errno;
        if (err == EACCES && portable_format) {
            portable_format = false;
            continue;
        }
        s_seg_counter++;
        if (err == EEXIST)
            continue;
        char msg[1100];
        std::snprintf(msg, sizeof(msg), "sx_vmcircbuf_mmap_shm_open: shm_open [%s]", name);
        errno = err;
        sx_report_region_failure(msg);
        throw std::runtime_error(CLASS_NAME);
    }
    s_seg_counter++;

    // The object loses its name at once and lives on through the descriptor
    // and the mappings, so that no name outlives a process that dies at any
    // later step.
    if (shm_unlink(name) == -1)
        fail("sx_vmcircbuf_mmap_shm_open: shm_unlink", fd, nullptr, 0);

    if (ftruncate(fd, static_cast<off_t>(2 * bytes)) == -1)
        fail("sx_vmcircbuf_mmap_shm_open: ftruncate (1)", fd, nullptr, 0);

    // The first mapping reserves the whole range; its upper half is then
    // replaced in place (MAP_FIXED) by a second view of offset 0, so no other
    // mapping can land between the two copies.
    void* first = mmap(nullptr, 2 * bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (first == MAP_FAILED)
        fail("sx_vmcircbuf_mmap_shm_open: mmap (1)", fd, nullptr, 0);

    char* const want = static_cast<char*>(first) + bytes;
    void* second = mmap(want, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, fd, 0);
    if (second == MAP_FAILED)
        fail("sx_vmcircbuf_mmap_shm_open: mmap (2)", fd, first, 2 * bytes);
    if (second != want) {
        std::fprintf(stderr, "sx_vmcircbuf_mmap_shm_open: non-contiguous second copy\n");
        sx_note_region_failure("sx_vmcircbuf_mmap_shm_open: non-contiguous second copy");
        munmap(second, bytes);
        munmap(first, 2 * bytes);
        close(fd);
        throw std::runtime_error(CLASS_NAME);
    }

    close(fd);

    d_base = static_cast<char*>(first);
    d_size = size;
}

sx_vmcircbuf_mmap_shm_open::~sx_vmcircbuf_mmap_shm_open()
{
    if (munmap(d_base, 2 * static_cast<size_t>(d_size)) == -1)
        std::perror("sx_vmcircbuf_mmap_shm_open: munmap (2)");
}

sx_vmcircbuf_factory* sx_vmcircbuf_mmap_shm_open_factory::singleton()
{
    static sx_vmcircbuf_factory* const s_the_factory = new sx_vmcircbuf_mmap_shm_open_factory();
    return s_the_factory;
}

const char* sx_vmcircbuf_mmap_shm_open_factory::name() const
{
    return "sx_vmcircbuf_mmap_shm_open_factory";
}

int sx_vmcircbuf_mmap_shm_open_factory::granularity()
{
    return sx_pagesize();
}

sx_vmcircbuf* sx_vmcircbuf_mmap_shm_open_factory::make(int size)
{
    try {
        return new sx_vmcircbuf_mmap_shm_open(size);
    } catch (...) {
        return nullptr;
    }
}
