// libFuzzer target: the circular-file reader on any file contents.

#include <sx_circular_file.h>

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <unistd.h>

// Writes the input to a file, reads it through the reader for at most 100 calls, rewinds and reads
// once more; a runtime_error counts as a normal outcome.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The process id keeps fuzzing processes that run side by side from overwriting each other's
    // file.
    static const std::string path = "/dev/shm/sigmill-fuzz-circular-" + std::to_string(getpid());
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    fwrite(data, 1, size, f);
    fclose(f);
    try {
        sx_circular_file r(path.c_str(), false, 0);
        char buf[1000];
        for (int k = 0; k < 100 && r.read(buf, int(sizeof buf)) > 0; k++) {
        }
        r.reset_read_pointer();
        r.read(buf, 10);
    } catch (const std::runtime_error&) {
    }
    unlink(path.c_str());
    return 0;
}
