// Helper program of the mirrored-memory tests: runs one operation in a
// process of its own, optionally under the fault-injection layer, and
// reports on stdout what it saw.
//
//   make <sysv_shm|mmap_shm_open|mmap_tmpfile|createfilemapping> <bytes>
//        [precreate|kill]  makes a region (the fault layer armed around it);
//                      "precreate" first creates the first shm_open name,
//                      "kill" ends the process with SIGKILL once it is made
//   choose             prints the default factory's name
//   choose-race        eight threads ask for the default factory at once
//   sighandler         opens and closes a scope for SIGUSR1 (armed)

#include <sx_local_sighandler.h>
#include <sx_vmcircbuf_createfilemapping.h>
#include <sx_vmcircbuf_mmap_shm_open.h>
#include <sx_vmcircbuf_mmap_tmpfile.h>
#include <sx_vmcircbuf_sysconfig.h>
#include <sx_vmcircbuf_sysv_shm.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

void shim_call(const char* name)
{
    if (void* f = dlsym(RTLD_DEFAULT, name))
        reinterpret_cast<void (*)()>(f)();
}

sx_vmcircbuf_factory* factory_named(const std::string& name)
{
    if (name == "sysv_shm")
        return sx_vmcircbuf_sysv_shm_factory::singleton();
    if (name == "mmap_shm_open")
        return sx_vmcircbuf_mmap_shm_open_factory::singleton();
    if (name == "mmap_tmpfile")
        return sx_vmcircbuf_mmap_tmpfile_factory::singleton();
    if (name == "createfilemapping")
        return sx_vmcircbuf_createfilemapping_factory::singleton();
    throw std::invalid_argument(name);
}

int do_make(int argc, char** argv)
{
    if (argc < 4)
        return 2;
    sx_vmcircbuf_factory* factory = factory_named(argv[2]);
    int size = std::atoi(argv[3]);
    bool precreate = argc > 4 && std::strcmp(argv[4], "precreate") == 0;
    bool kill_after = argc > 4 && std::strcmp(argv[4], "kill") == 0;

    char existing[64];
    std::snprintf(existing, sizeof(existing), "/sigmill-%d-0", int(getpid()));
    if (precreate) {
        int fd = shm_open(existing, O_RDWR | O_CREAT | O_EXCL, 0600);
        if (fd == -1)
            return 3;
        close(fd);
    }

    shim_call("sx_fault_shim_arm");
    std::unique_ptr<sx_vmcircbuf> region(factory->make(size));
    shim_call("sx_fault_shim_disarm");

    if (precreate)
        shm_unlink(existing);

    if (!region) {
        std::printf("null\n");
        return 0;
    }
    std::printf("made\n");
    if (kill_after)
        kill(getpid(), SIGKILL);
    // Write through the first copy, read through the second, and back.
    bool mirrored = true;
    for (int k = 0; k < size; k++)
        region->first_copy()[k] = char(k * 7 + 1);
    for (int k = 0; k < size; k++)
        if (region->second_copy()[k] != char(k * 7 + 1))
            mirrored = false;
    if (mirrored)
        std::printf("mirrored\n");
    return 0;
}

int do_choose()
{
    try {
        std::printf("%s\n", sx_vmcircbuf_sysconfig::get_default_factory()->name());
    } catch (const std::exception& e) {
        std::printf("error: %s\n", e.what());
    }
    return 0;
}

int do_choose_race()
{
    std::vector<const char*> names(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < names.size(); i++)
        threads.emplace_back(
            [&names, i] { names[i] = sx_vmcircbuf_sysconfig::get_default_factory()->name(); });
    for (std::thread& t : threads)
        t.join();
    std::set<std::string> distinct(names.begin(), names.end());
    std::printf("%zu %s\n", distinct.size(), names[0]);
    return 0;
}

void on_usr1(int) {}

int do_sighandler()
{
    shim_call("sx_fault_shim_arm");
    try {
        sx_local_sighandler scope(SIGUSR1, on_usr1);
        std::printf("installed\n");
    } catch (const std::exception& e) {
        std::printf("error: %s\n", e.what());
    }
    shim_call("sx_fault_shim_disarm");
    std::printf("survived\n");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    if (argc < 2)
        return 2;
    std::string mode = argv[1];
    if (mode == "make")
        return do_make(argc, argv);
    if (mode == "choose")
        return do_choose();
    if (mode == "choose-race")
        return do_choose_race();
    if (mode == "sighandler")
        return do_sighandler();
    return 2;
}
