// Throughput of the raw file and UDP blocks against plain system-call
// loops in the same run: null source -> head -> file sink and file source
// -> head -> null sink on tmpfs (complex items), beside write(2) and read(2)
// loops of the chunk a work call moves (half the 64 KiB buffer); and UDP
// sink -> UDP source on 127.0.0.1 with 1472-byte payloads, beside a raw
// send/recv thread pair. Bytes/s is what counts; for UDP, the bytes that
// arrived.

#include <sx_file_sink.h>
#include <sx_file_source.h>
#include <sx_head.h>
#include <sx_null_sink.h>
#include <sx_null_source.h>
#include <sx_top_block.h>
#include <sx_types.h>
#include <sx_udp_sink.h>
#include <sx_udp_source.h>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <atomic>
#include <cstdint>
#include <fcntl.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Each block benchmark builds its graphs inside the timed loop, so set-up and teardown count along
// with the transfer. The file benchmarks share one path: the writers reuse it, the readers have
// make_input_file() fill it first, and main() removes it after the last run. The UDP benchmarks
// credit the bytes received, since datagrams can be dropped, and rely on closing datagrams to stop
// the receiver.
const int64_t file_items = 1 << 22; // 32 MiB of complex items
// Must divide the file size evenly, because the loops count whole chunks: 4194304 items of 8 bytes
// are 33554432 bytes, or 1024 chunks.
const size_t chunk_bytes = 32768;
// The process id keeps two benchmarks running at once off each other's file.
const std::string tmpfs_file = "/dev/shm/sigmill-io-bench-" + std::to_string(getpid());

void make_input_file()
{
    std::vector<char> block(chunk_bytes, 1);
    int fd = ::open(tmpfs_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    for (int64_t done = 0; done < file_items * 8; done += int64_t(chunk_bytes))
        if (write(fd, block.data(), block.size()) < 0)
            break;
    ::close(fd);
}

void BM_file_sink(benchmark::State& state)
{
    for (auto _ : state) {
        sx_top_block_sptr tb = sx_make_top_block("bench");
        auto src = sx_make_null_source(sizeof(sx_complex));
        auto head = sx_make_head(sizeof(sx_complex), uint64_t(file_items));
        auto sink = sx_make_file_sink(sizeof(sx_complex), tmpfs_file.c_str());
        tb->connect(src, 0, head, 0);
        tb->connect(head, 0, sink, 0);
        tb->run();
    }
    state.SetBytesProcessed(state.iterations() * file_items * 8);
}

void BM_write_loop(benchmark::State& state)
{
    std::vector<char> block(chunk_bytes, 0);
    for (auto _ : state) {
        // Truncating frees the previous pass's pages, so a pass pays for allocating tmpfs memory
        // as well as for copying.
        int fd = ::open(tmpfs_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0664);
        for (int64_t done = 0; done < file_items * 8; done += int64_t(chunk_bytes))
            if (write(fd, block.data(), block.size()) < 0)
                state.SkipWithError("write");
        ::close(fd);
    }
    state.SetBytesProcessed(state.iterations() * file_items * 8);
}

void BM_file_source(benchmark::State& state)
{
    // Written ahead of the loop so that it is not timed, and so that the benchmark does not depend
    // on a file left by another.
    make_input_file();
    for (auto _ : state) {
        sx_top_block_sptr tb = sx_make_top_block("bench");
        // With no head in this graph, run() returns once the source reaches the end of the file.
        auto src = sx_make_file_source(sizeof(sx_complex), tmpfs_file.c_str(), false);
        auto sink = sx_make_null_sink(sizeof(sx_complex));
        tb->connect(src, 0, sink, 0);
        tb->run();
    }
    state.SetBytesProcessed(state.iterations() * file_items * 8);
}

void BM_read_loop(benchmark::State& state)
{
    make_input_file();
    std::vector<char> block(chunk_bytes);
    for (auto _ : state) {
        int fd = ::open(tmpfs_file.c_str(), O_RDONLY);
        while (read(fd, block.data(), block.size()) > 0) {
        }
        ::close(fd);
    }
    state.SetBytesProcessed(state.iterations() * file_items * 8);
}

// Counts what reaches it.
class counting_sink : public sx_sync_block {
  public:
    // The input signature has one stream of one-byte items, so work() counts bytes.
    counting_sink()
        : sx_sync_block("counting_sink", sx_make_io_signature(1, 1, 1),
                        sx_make_io_signature(0, 0, 0))
    {
    }
    int work(int n, std::vector<const void*>&, std::vector<void*>&) override
    {
        d_count += n;
        return n;
    }
    int64_t d_count = 0;
};

// At 1472 bytes a datagram, the raw loop sends this as 45590 full ones and a last one of 384
// bytes.
const int64_t udp_bytes = 64 << 20;

void BM_udp_sink_to_source(benchmark::State& state)
{
    int64_t delivered = 0;
    for (auto _ : state) {
        // Port 0 lets the kernel choose a free port, which get_port() passes on to the sink below.
        // The receiving graph starts first so that it is already draining the socket when data
        // comes.
        auto src = sx_make_udp_source(1, "127.0.0.1", 0, 1472, true, false);
        auto count = std::make_shared<counting_sink>();
        sx_top_block_sptr rx = sx_make_top_block("rx");
        rx->connect(src, 0, count, 0);
        rx->start();

        auto nsrc = sx_make_null_source(1);
        auto head = sx_make_head(1, uint64_t(udp_bytes));
        auto sink = sx_make_udp_sink(1, "127.0.0.1", static_cast<unsigned short>(src->get_port()),
                                     1472, true);
        sx_top_block_sptr tx = sx_make_top_block("tx");
        tx->connect(nsrc, 0, head, 0);
        tx->connect(head, 0, sink, 0);
        tx->run();
        // Nothing else ends the receiving graph, so this has to come before rx->wait().
        sink->disconnect(); // the end-of-stream datagrams
        rx->wait();
        delivered += count->d_count;
    }
    state.SetBytesProcessed(delivered);
    state.counters["delivered"] = double(delivered) / double(state.iterations() * udp_bytes);
}

void BM_udp_send_recv_pair(benchmark::State& state)
{
    int64_t delivered = 0;
    for (auto _ : state) {
        int rx = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(rx, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        // Reads back the port that bind() chose for port 0, which the sender connects to.
        getsockname(rx, reinterpret_cast<sockaddr*>(&a), &len);
        // Ends the receiver after a second of silence in case the empty datagrams are all lost;
        // that second then counts in the measured time.
        timeval tv{1, 0};
        setsockopt(rx, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        std::atomic<int64_t> got(0);
        std::thread receiver([&] {
            std::vector<char> buf(1472);
            for (;;) {
                ssize_t r = recv(rx, buf.data(), buf.size(), 0);
                if (r <= 0)
                    break;
                got += r;
            }
        });
        int tx = socket(AF_INET, SOCK_DGRAM, 0);
        connect(tx, reinterpret_cast<sockaddr*>(&a), sizeof a);
        std::vector<char> buf(1472, 0);
        for (int64_t done = 0; done < udp_bytes; done += 1472)
            send(tx, buf.data(), size_t(std::min<int64_t>(1472, udp_bytes - done)), 0);
        // Three, since each can be dropped when the receive buffer is full; one is enough.
        for (int i = 0; i < 3; i++)
            send(tx, nullptr, 0, 0);
        receiver.join();
        ::close(tx);
        ::close(rx);
        delivered += got.load();
    }
    state.SetBytesProcessed(delivered);
    state.counters["delivered"] = double(delivered) / double(state.iterations() * udp_bytes);
}

} // namespace

// Wall-clock time, because the graphs and the receiver work in threads other than the one whose
// CPU time would be measured.
BENCHMARK(BM_file_sink)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_write_loop)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_file_source)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_read_loop)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_udp_sink_to_source)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_udp_send_recv_pair)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    unlink(tmpfs_file.c_str());
    return 0;
}
