/*
 * Maps a file and uses the part after its header as a ring whose size and write offset live in the
 * mapping itself. The writer copies bytes in at that offset, wraps at the end and stores the new
 * offset when done. The offset also marks the oldest byte, so the reader starts there and keeps
 * only a private count of the bytes it has taken. Because the mapping is shared, writer and reader
 * can be different processes.
 */
#include "sx_circular_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const int HEADER_BYTES = 4096;
const unsigned MAGIC = 0xEB021026;
enum {
    MAGIC_WORD = 0,
    HEADER_BYTES_WORD = 1,
    RING_BYTES_WORD = 2,
    RING_OFFSET_WORD = 3,
    WRITE_OFFSET_WORD = 4
};

[[noreturn]] void fail_errno(const std::string& label)
{
    // Saved before perror, which may change errno, so that the exception carries the original
    // reason.
    int saved = errno;
    perror(label.c_str());
    throw std::runtime_error(label + ": " + std::strerror(saved));
}

[[noreturn]] void fail_text(const std::string& text)
{
    fputs((text + "\n").c_str(), stderr);
    throw std::runtime_error(text);
}

} // namespace

sx_circular_file::sx_circular_file(const char* filename, bool writable, int size)
    : d_fd(-1), d_map(nullptr), d_ring(nullptr), d_map_bytes(0), d_read_count(0),
      d_writable(writable)
{
    // Releases what was made so far when a step fails.
    struct cleanup {
        sx_circular_file& f;
        // A constructor that throws skips the destructor, so this guard cleans up instead;
        // clearing the flag as the last step hands both resources to the destructor.
        bool armed = true;
        ~cleanup()
        {
            if (!armed)
                return;
            if (f.d_map)
                munmap(f.d_map, size_t(f.d_map_bytes));
            if (f.d_fd >= 0)
                ::close(f.d_fd);
            f.d_map = nullptr;
            f.d_fd = -1;
        }
    } guard{*this};

    int mprot;
    if (writable) {
        mprot = PROT_READ | PROT_WRITE;
        d_fd = ::open(filename, O_CREAT | O_RDWR | O_TRUNC, 0664);
        if (d_fd < 0)
            fail_errno(filename);
        if (ftruncate(d_fd, off_t(size) + HEADER_BYTES) < 0)
            fail_errno(filename);
        // The disk space is taken now: a store into a page of the shared
        // mapping that the file system cannot back (a full disk) would
        // otherwise kill the process with SIGBUS.
        if (size > 0) {
            // posix_fallocate returns its error and does not set errno, where fail_errno looks for
            // it.
            if (int error = posix_fallocate(d_fd, 0, off_t(size) + HEADER_BYTES)) {
                errno = error;
                fail_errno(filename);
            }
        }
    } else {
        mprot = PROT_READ;
        d_fd = ::open(filename, O_RDONLY);
        if (d_fd < 0)
            fail_errno(filename);
    }

    struct stat st;
    if (fstat(d_fd, &st) < 0)
        fail_errno(filename);
    // Checked before the header words are used, since touching a mapped page beyond the end of the
    // file raises SIGBUS.
    if (st.st_size < HEADER_BYTES)
        fail_text(std::string(filename) + ": file too small to be circular buffer");
    // The length is kept in an int, and this is the largest value that fits.
    if (st.st_size > 0x7fffffff)
        fail_text(std::string(filename) + ": file too large to be circular buffer");

    d_map_bytes = int(st.st_size);
    void* p = mmap(nullptr, size_t(d_map_bytes), mprot, MAP_SHARED, d_fd, 0);
    if (p == MAP_FAILED)
        fail_errno("sx_circular_file: mmap failed");
    d_map = static_cast<int*>(p);

    if (writable) {
        if (size <= 0)
            fail_text("sx_circular_buffer: size must be > 0 when writable");
        d_map[RING_OFFSET_WORD] = HEADER_BYTES;
        d_map[MAGIC_WORD] = int(MAGIC);
        d_map[HEADER_BYTES_WORD] = HEADER_BYTES;
        d_map[RING_BYTES_WORD] = size;
        d_map[WRITE_OFFSET_WORD] = 0;
    } else {
        // The reader must not go outside the mapping, whatever the file says.
        const int ring_bytes = d_map[RING_BYTES_WORD];
        const int write_offset = d_map[WRITE_OFFSET_WORD];
        // A file of 5096 bytes, for example, allows a ring of at most 1000 bytes, and a ring of
        // 1000 allows write offsets 0 to 999.
        if (unsigned(d_map[MAGIC_WORD]) != MAGIC || d_map[HEADER_BYTES_WORD] != HEADER_BYTES ||
            d_map[RING_OFFSET_WORD] != HEADER_BYTES || ring_bytes <= 0 ||
            ring_bytes > d_map_bytes - HEADER_BYTES || write_offset < 0 ||
            write_offset >= ring_bytes)
            fail_text(std::string(filename) + ": not a valid circular buffer file");
    }

    d_read_count = 0;
    d_ring = reinterpret_cast<char*>(d_map) + d_map[RING_OFFSET_WORD];
    guard.armed = false;
}

sx_circular_file::~sx_circular_file()
{
    if (munmap(d_map, size_t(d_map_bytes)) < 0)
        perror("sx_circular_file: munmap");
    ::close(d_fd);
}

bool sx_circular_file::write(const void* data, int len)
{
    // The mapping of a file opened for reading is read-only.
    if (!d_writable)
        throw std::runtime_error("sx_circular_file: write on a file opened for reading");
    const char* p = static_cast<const char*>(data);
    int pos = d_map[WRITE_OFFSET_WORD];
    const int n = d_map[RING_BYTES_WORD];
    // Each pass copies up to the ring's end. With n = 10, pos = 8 and len = 5, 2 bytes go to
    // offset 8 and 3 to offset 0, leaving pos at 3. Input longer than the ring overwrites its own
    // start, so its last n bytes remain.
    while (len > 0) {
        int k = std::min(n - pos, len);
        std::memcpy(d_ring + pos, p, size_t(k));
        p += k;
        len -= k;
        pos += k;
        if (pos == n)
            pos = 0;
    }
    d_map[WRITE_OFFSET_WORD] = pos;
    return true;
}

int sx_circular_file::read(void* data, int len)
{
    const int w = d_map[WRITE_OFFSET_WORD];
    const int n = d_map[RING_BYTES_WORD];
    // Another process's writer may have changed the words since they were
    // checked.
    if (n <= 0 || n > d_map_bytes - HEADER_BYTES || w < 0 || w >= n || d_read_count > n)
        return 0;
    char* out = static_cast<char*>(data);
    // A pass over the ring is n bytes, even if fewer were written. In a new ring of 10 holding 4
    // bytes, w is 4, so 6 zero bytes come out before the 4 written ones.
    int left = std::min(len, n - d_read_count);
    int total = 0;
    while (left > 0) {
        // With n = 10, w = 3 and nothing read yet, a full read takes 7 bytes from offset 3, then 3
        // from offset 0.
        int pos = (w + d_read_count) % n;
        int k = std::min(n - pos, left);
        std::memcpy(out, d_ring + pos, size_t(k));
        out += k;
        left -= k;
        total += k;
        d_read_count += k;
    }
    return total;
}
