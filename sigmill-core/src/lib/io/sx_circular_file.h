#pragma once
// A ring of bytes kept in a memory-mapped file.

#if defined(__cplusplus) && __cplusplus < 201703L
#error "sigmill's headers need C++17 or later: compile with -std=c++17 or a later standard"
#endif

// The file holds a 4096-byte header (five 32-bit words in host order:
// magic 0xEB021026, header size 4096, ring size, ring offset 4096, write
// offset; the rest zero) and then the ring. A writable object creates the
// file and appends bytes that wrap around over the oldest; a read-only
// object (another process, a later run) reads the ring back once, from the
// oldest byte to the newest, taking the write offset from the file at each
// read. A writable file takes its disk space at construction, so a full
// disk is a construction failure. Every construction failure prints its
// message and raises std::runtime_error with it; a read-only file whose
// header does not fit the file is refused. Not a block; no locking.
class sx_circular_file {
  public:
    sx_circular_file(const char* filename, bool writable = false, int size = 0);
    ~sx_circular_file();

    sx_circular_file(const sx_circular_file&) = delete;
    sx_circular_file& operator=(const sx_circular_file&) = delete;

    // std::runtime_error, with the file untouched, on an object opened for
    // reading.
    bool write(const void* data, int len);
    // Up to len bytes of the ring not read yet; 0 when all have been read
    // (or the file's write offset no longer fits the ring).
    int read(void* data, int len);
    void reset_read_pointer() { d_read_count = 0; }

  private:
    int d_fd;
    int* d_map;
    char* d_ring;
    int d_map_bytes;
    int d_read_count;
    bool d_writable;
};
