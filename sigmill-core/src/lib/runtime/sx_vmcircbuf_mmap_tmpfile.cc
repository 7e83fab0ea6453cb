#include <sx_vmcircbuf_mmap_tmpfile.h>

#include <sx_sys_paths.h>

#include "held_signals.h"
#include "region_failure.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <sys/mman.h>
#include <unistd.h>

namespace {

const char CLASS_NAME[] = "sx_vmcircbuf_mmap_tmpfile";

// Numbers the file name templates of this process.
int s_seg_counter = 0;

// Releases what a construction holds and raises.
[[noreturn]] void fail(const char* what, int fd)
{
    sx_report_region_failure(what);
    close(fd);
    throw std::runtime_error(CLASS_NAME);
}

} // namespace

sx_vmcircbuf_mmap_tmpfile::sx_vmcircbuf_mmap_tmpfile(int size)
{
    check_size(size, CLASS_NAME);
    // Until the name is gone, a signal that ends the process waits.
    held_signals held;

    const size_t bytes = static_cast<size_t>(size);
    char name[1024];
    int fd;
    for (;;) {
        std::snprintf(name, sizeof(name), "%s/sigmill-%d-%d-XXXXXX", sx_tmp_path(), int(getpid()),
                      s_seg_counter);
        s_seg_counter++;
        // mkstemp replaces the X characters with an unpredictable suffix and
        // creates the file exclusively, with mode 0600.
        char pattern[sizeof(name)];
        std::memcpy(pattern, name, sizeof(name));
        fd = mkstemp(name);
        if (fd != -1)
            break;
        if (errno == EEXIST)
            continue;
        int err = errno;
        char msg[1100];
        std::snprintf(msg, sizeof(msg), "sx_vmcircbuf_mmap_tmpfile: open [%s]", pattern);
        errno = err;
        sx_report_region_failure(msg);
        throw std::runtime_error(CLASS_NAME);
    }

    // The file has no name while it is in use.
    if (unlink(name) == -1)
        fail("sx_vmcircbuf_mmap_tmpfile: unlink", fd);

    if (ftruncate(fd, static_cast<off_t>(2 * bytes)) == -1)
        fail("sx_vmcircbuf_mmap_tmpfile: ftruncate (1)", fd);

    void* first_v = mmap(nullptr, 2 * bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (first_v == MAP_FAILED)
        fail("sx_vmcircbuf_mmap_tmpfile: mmap (1)", fd);
    char* const first = static_cast<char*>(first_v);

    // The upper half of the first mapping is replaced in place (MAP_FIXED)
    // by a second view of offset 0. A mere address hint is not enough: the
    // kernel may place large file mappings elsewhere for alignment.
    void* second_v =
        mmap(first + bytes, bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, fd, 0);
    if (second_v == MAP_FAILED) {
        int err = errno;
        munmap(first, 2 * bytes);
        errno = err;
        fail("sx_vmcircbuf_mmap_tmpfile: mmap (2)", fd);
    }
    char* const second = static_cast<char*>(second_v);

    if (second != first + bytes) {
        munmap(first, 2 * bytes);
        munmap(second, bytes);
        std::fprintf(stderr, "sx_vmcircbuf_mmap_tmpfile: non-contiguous second copy\n");
        sx_note_region_failure("sx_vmcircbuf_mmap_tmpfile: non-contiguous second copy");
        close(fd);
        throw std::runtime_error(CLASS_NAME);
    }

    // The file shrinks to one copy, which both mappings show.
    if (ftruncate(fd, static_cast<off_t>(bytes)) == -1) {
        int err = errno;
        munmap(first, 2 * bytes);
        errno = err;
        fail("sx_vmcircbuf_mmap_tmpfile: ftruncate (2)", fd);
    }

    close(fd);
    d_base = first;
    d_size = size;
}

sx_vmcircbuf_mmap_tmpfile::~sx_vmcircbuf_mmap_tmpfile()
{
    if (munmap(d_base, 2 * static_cast<size_t>(d_size)) == -1)
        std::perror("sx_vmcircbuf_mmap_tmpfile: munmap (2)");
}

sx_vmcircbuf_factory* sx_vmcircbuf_mmap_tmpfile_factory::singleton()
{
    static sx_vmcircbuf_factory* const s_the_factory = new sx_vmcircbuf_mmap_tmpfile_factory();
    return s_the_factory;
}

const char* sx_vmcircbuf_mmap_tmpfile_factory::name() const
{
    return "sx_vmcircbuf_mmap_tmpfile_factory";
}

int sx_vmcircbuf_mmap_tmpfile_factory::granularity()
{
    return sx_pagesize();
}

sx_vmcircbuf* sx_vmcircbuf_mmap_tmpfile_factory::make(int size)
{
    try {
        return new sx_vmcircbuf_mmap_tmpfile(size);
    } catch (...) {
        return nullptr;
    }
}
