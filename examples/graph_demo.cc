// Builds two small flow graphs and runs them under both schedulers, each in
// a process of its own (the scheduler is chosen once per process, from
// SX_SCHEDULER): the program runs itself once per scheduler.
//
//   vector source -> head -> vector sink
//   null source -> copy -> head -> null sink

#include <sx_copy.h>
#include <sx_head.h>
#include <sx_null_sink.h>
#include <sx_null_source.h>
#include <sx_top_block.h>
#include <sx_vector_sink.h>
#include <sx_vector_source.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

void run_graphs()
{
    const char* scheduler = std::getenv("SX_SCHEDULER");
    std::cout << "SX_SCHEDULER=" << (scheduler ? scheduler : "(unset)") << "\n";

    {
        std::vector<float> data = {0.5f, 1.5f, 2.5f, 3.5f, 4.5f, 5.5f, 6.5f, 7.5f};
        sx_top_block_sptr tb = sx_make_top_block("vector_demo");
        auto src = sx_make_vector_source_f(data, false, 1);
        auto head = sx_make_head(sizeof(float), 5);
        auto sink = sx_make_vector_sink_f(1);
        tb->connect(src, 0, head, 0);
        tb->connect(head, 0, sink, 0);
        tb->run();
        std::cout << "  vector source -> head(5) -> vector sink:";
        for (float x : sink->data())
            std::cout << " " << x;
        std::cout << "\n";
    }
    {
        const unsigned long long n = 1000000;
        sx_top_block_sptr tb = sx_make_top_block("null_demo");
        auto src = sx_make_null_source(sizeof(float));
        auto copy = sx_make_copy(sizeof(float));
        auto head = sx_make_head(sizeof(float), n);
        auto sink = sx_make_null_sink(sizeof(float));
        tb->connect(src, 0, copy, 0);
        tb->connect(copy, 0, head, 0);
        tb->connect(head, 0, sink, 0);
        tb->run();
        std::cout << "  null source -> copy -> head(" << n
                  << ") -> null sink: " << sink->nitems_read(0) << " items reached the sink\n";
    }
}

// Runs this program again with SX_SCHEDULER set; true when it succeeded.
bool run_child(const char* self, const char* scheduler)
{
    std::cout.flush();
    pid_t pid = fork();
    if (pid < 0) {
        perror("fork");
        return false;
    }
    if (pid == 0) {
        setenv("SX_SCHEDULER", scheduler, 1);
        execl(self, self, "--run", static_cast<char*>(nullptr));
        perror("execl");
        _exit(127);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) < 0)
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--run") == 0) {
        run_graphs();
        return 0;
    }
    bool ok = true;
    for (const char* scheduler : {"TPB", "STS"})
        ok = run_child("/proc/self/exe", scheduler) && ok;
    return ok ? 0 : 1;
}
