/*
 * Checks the UDP sink and source by direct work calls against plain sockets, a Python peer process
 * and each other, and runs the source in whole graphs under two schedulers. All traffic that is
 * expected to arrive goes over loopback. The receiving socket is bound before anything is sent to
 * it, because UDP keeps nothing for a port without a socket. A sink made with its last argument
 * true sends empty datagrams when it is destroyed, so several tests destroy it at a chosen point
 * to place the end of the stream. Refusals are judged by the exception's text and by what was
 * captured from stderr.
 */
#include "io_test_support.h"

#include <sx_top_block.h>
#include <sx_udp_sink.h>
#include <sx_udp_source.h>
#include <sx_vector_sink.h>

#include <error_text.h>
#include <gtest/gtest.h>
#include <oracle.h>

#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <map>
#include <netinet/in.h>
#include <poll.h>
#include <set>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

using sxtest::counting;

namespace {

// A plain UDP socket on 127.0.0.1 with a port the system chose.
class raw_socket {
  public:
    explicit raw_socket(bool reuse = false)
    {
        d_fd = socket(AF_INET, SOCK_DGRAM, 0);
        int on = 1;
        if (reuse)
            setsockopt(d_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        // 8 << 20 is 8388608 bytes. SO_RCVBUFFORCE may go past the system's limit but needs a
        // privilege; without it the plain option is used, which the kernel caps quietly. The room
        // is needed because tests send whole bursts before they read.
        int big = 8 << 20;
        if (setsockopt(d_fd, SOL_SOCKET, SO_RCVBUFFORCE, &big, sizeof big) != 0)
            setsockopt(d_fd, SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
        sockaddr_in a = loopback(0);
        // Binding to port 0 makes the kernel pick a free port. getsockname then overwrites the
        // same struct with the real address, from which port() is taken.
        bind(d_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        getsockname(d_fd, reinterpret_cast<sockaddr*>(&a), &len);
        d_port = ntohs(a.sin_port);
    }
    ~raw_socket() { close(); }
    void close()
    {
        if (d_fd >= 0)
            ::close(d_fd);
        // The reset to -1 makes a second close() harmless. Without it the destructor could close a
        // number that has since been given to another descriptor.
        d_fd = -1;
    }
    int fd() const { return d_fd; }
    unsigned short port() const { return d_port; }

    static sockaddr_in loopback(unsigned short port)
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return a;
    }
    void send_to(unsigned short port, const void* data, size_t n) const
    {
        sockaddr_in a = loopback(port);
        sendto(d_fd, data, n, 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    // The datagrams waiting now (each as its bytes).
    std::vector<std::vector<char>> drain() const
    {
        // Reading goes on until 100 ms pass with nothing to read, so datagrams that arrive during
        // the call are collected too. An empty datagram makes recv return 0 and is kept as an
        // empty vector; only a negative result ends the loop.
        std::vector<std::vector<char>> v;
        for (;;) {
            pollfd p = {d_fd, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0)
                return v;
            // 65536 is more than the largest UDP payload over IPv4, so recv cuts nothing off.
            std::vector<char> d(65536);
            ssize_t r = recv(d_fd, d.data(), d.size(), 0);
            if (r < 0)
                return v;
            d.resize(size_t(r));
            v.push_back(d);
        }
    }

  private:
    int d_fd;
    unsigned short d_port;
};

// The Python peer: started before the sink, its port read from its output.
class python_peer {
  public:
    python_peer(const std::string& name, int empty_to_end) : d_name(name)
    {
        std::string cmd = std::string(SX_PYTHON) + " '" + sxtest::oracle_dir() + "/udp_peer.py' '" +
                          sxtest::data_dir() + "' " + name + " " + std::to_string(empty_to_end);
        d_pipe = popen(cmd.c_str(), "r");
        // fscanf blocks until the script has printed a number, so the constructor returns only
        // once the peer's port is known. A failed start or other output leaves -1, which the test
        // catches with port() > 0.
        if (!d_pipe || fscanf(d_pipe, "%d", &d_port) != 1)
            d_port = -1;
    }
    ~python_peer()
    {
        if (d_pipe)
            pclose(d_pipe);
    }
    int port() const { return d_port; }
    // Waits for the peer to end; the datagram sizes it recorded.
    std::vector<int> sizes()
    {
        // pclose blocks until the script exits, so the file is read after its writer is done. The
        // pointer is then nulled to keep the destructor from closing it again, and sizes() can
        // therefore be called once per object.
        pclose(d_pipe);
        d_pipe = nullptr;
        std::ifstream in(sxtest::data_dir() + "/" + d_name);
        std::vector<int> v;
        int n;
        while (in >> n)
            v.push_back(n);
        return v;
    }

  private:
    std::string d_name;
    FILE* d_pipe;
    int d_port;
};

class UdpGraph : public sxtest::scheduler_test {};

} // namespace

// Shows how one work call is cut up, with the sizes taken from an independent receiver and the
// content from the bytes it stored.
TEST(UdpSink, OneCallIsCutIntoFullPayloadsAndTheRest)
{
    python_peer peer("udp_sizes_one_call", 3);
    ASSERT_GT(peer.port(), 0);
    auto sink =
        sx_make_udp_sink(4, "127.0.0.1", static_cast<unsigned short>(peer.port()), 1472, true);
    std::vector<int> items = counting(1000);
    EXPECT_EQ(1000, sxtest::work_from(*sink, items));
    sink.reset(); // ends the connection with three empty datagrams
    // 1000 items are 4000 bytes: two payloads of 1472 make 2944, which leaves 1056. The three
    // zeros are the end datagrams and match the 3 given to the peer. sizes() waits for the peer to
    // exit, so the sink is destroyed first.
    EXPECT_EQ((std::vector<int>{1472, 1472, 1056, 0, 0, 0}), peer.sizes());
    std::vector<int> bytes =
        sxtest::read_items<int>(sxtest::data_dir() + "/udp_sizes_one_call.bytes");
    EXPECT_EQ(items, bytes);
}

// The largest payload over IPv4 goes out whole; a larger one, which no
// send could carry, is refused when the sink is made.
TEST(UdpSink, PayloadsAboveTheUdpMaximumAreRefused)
{
    // 65507 is the IPv4 limit of 65535 less 20 bytes of IP header and 8 of UDP header, so 65508 is
    // the smallest size refused.
    for (int payload : {65508, 100000})
        EXPECT_EQ("sx_udp_sink: payload_bytes must be at most 65507",
                  sxtest::error_text<std::invalid_argument>(
                      [&] { sx_make_udp_sink(4, "127.0.0.1", 9, payload, true); }))
            << payload;

    raw_socket peer;
    auto sink = sx_make_udp_sink(1, "127.0.0.1", peer.port(), 65507, false);
    // 80000 bytes make one datagram of 65507 and one of 14493. The two are joined again below and
    // compared with the input, so a lost, repeated or swapped part would show.
    std::vector<char> items(80000);
    for (size_t i = 0; i < items.size(); i++)
        items[i] = char(i * 7);
    EXPECT_EQ(80000, sxtest::work_from(*sink, items));
    std::vector<std::vector<char>> got = peer.drain();
    ASSERT_EQ(2u, got.size());
    EXPECT_EQ(65507u, got[0].size());
    got[0].insert(got[0].end(), got[1].begin(), got[1].end());
    EXPECT_TRUE(got[0] == items);
}

// Uses one source for several datagrams in a row, because what is left over from one call decides
// what the next call returns.
TEST(UdpSource, DatagramsAreDeliveredAsWholeItems)
{
    // Port 0 is resolved by the system, so the port is read back before anything is sent. The last
    // argument makes work wait for data instead of finishing after an idle spell.
    auto src = sx_make_udp_source(4, "127.0.0.1", 0, 1472, true, true);
    const unsigned short port = static_cast<unsigned short>(src->get_port());
    raw_socket peer;
    std::vector<int> out;

    // 10 bytes: two items, the last two bytes lost.
    std::vector<int> three = counting(3, 100);
    peer.send_to(port, three.data(), 10);
    EXPECT_EQ(2, sxtest::work_into(*src, out, 100));
    EXPECT_EQ((std::vector<int>{100, 101}), out);

    // 1472 bytes asked for by 100 items: 100, then the other 268 from the
    // kept datagram before the next one is read.
    std::vector<int> first = counting(368), second = counting(5, 1000);
    peer.send_to(port, first.data(), 1472);
    peer.send_to(port, second.data(), 20);
    EXPECT_EQ(100, sxtest::work_into(*src, out, 100));
    EXPECT_EQ(std::vector<int>(first.begin(), first.begin() + 100), out);
    // There is room for 300 items, yet 268 come back: a call served from the kept datagram does
    // not top up from the next one. The 5 items of the second datagram need a call of their own.
    EXPECT_EQ(268, sxtest::work_into(*src, out, 300));
    EXPECT_EQ(std::vector<int>(first.begin() + 100, first.end()), out);
    EXPECT_EQ(5, sxtest::work_into(*src, out, 300));
    EXPECT_EQ(second, out);

    // Beyond the payload size the bytes are lost.
    auto small = sx_make_udp_source(4, "127.0.0.1", 0, 8, true, true);
    // The source takes 8 bytes, two items, of the 40 sent; the values 0 and 1 show that the front
    // of the datagram is what survives.
    peer.send_to(static_cast<unsigned short>(small->get_port()), first.data(), 40);
    EXPECT_EQ(2, sxtest::work_into(*small, out, 100));
    EXPECT_EQ((std::vector<int>{0, 1}), out);
}

// Puts two streams in the source's queue with end datagrams between them, then reads with the
// end-of-stream option on and off.
TEST(UdpSource, EmptyDatagramsEndTheStreamOnlyWhenAsked)
{
    for (bool eof : {true, false}) {
        SCOPED_TRACE(eof ? "eof_datagrams" : "no eof_datagrams");
        // The last argument is false, so the closing call in the branch without end-of-stream
        // handling returns after an idle time instead of blocking for good.
        auto src = sx_make_udp_source(4, "127.0.0.1", 0, 1472, eof, false);
        const unsigned short port = static_cast<unsigned short>(src->get_port());
        std::vector<int> a = counting(50), b = counting(30, 50), out;
        {
            // This sink is destroyed at the closing brace and sends its empty datagrams there. The
            // source's socket then holds a (0 to 49), the empty datagrams and b (50 to 79), in
            // that order.
            auto sink = sx_make_udp_sink(4, "127.0.0.1", port, 1472, true);
            sxtest::work_from(*sink, a);
        }
        auto sink = sx_make_udp_sink(4, "127.0.0.1", port, 1472, false);
        sxtest::work_from(*sink, b);
        EXPECT_EQ(50, sxtest::work_into(*src, out, 100));
        if (eof) {
            // The stream is over although b is still waiting in the socket: an end datagram
            // outranks data queued behind it.
            EXPECT_EQ(SX_WORK_FINISHED, sxtest::work_into(*src, out, 100));
        } else {
            EXPECT_EQ(30, sxtest::work_into(*src, out, 100)) << "empty datagrams dropped";
            EXPECT_EQ(b, out);
            EXPECT_EQ(SX_WORK_FINISHED, sxtest::work_into(*src, out, 100)) << "one idle second";
        }
    }
}

// Nothing is ever sent here, so the idle limit is the only way out of work. With the last argument
// true this call would hang.
TEST(UdpSource, WithoutWaitForeverASilentSourceFinishes)
{
    auto src = sx_make_udp_source(4, "127.0.0.1", 0, 1472, true, false);
    std::vector<int> out;
    EXPECT_EQ(SX_WORK_FINISHED, sxtest::work_into(*src, out, 10));
}

TEST(UdpSource, PortZeroBindsAPortTheSystemChose)
{
    auto src = sx_make_udp_source(4, "127.0.0.1", 0, 1472, true, true);
    int port = src->get_port();
    ASSERT_GT(port, 0);
    // A positive number alone would not prove that this port is the bound one, so a datagram is
    // sent to it and has to arrive.
    raw_socket peer;
    int v = 42;
    peer.send_to(static_cast<unsigned short>(port), &v, 4);
    std::vector<int> out;
    EXPECT_EQ(1, sxtest::work_into(*src, out, 10));
    EXPECT_EQ(42, out[0]);
}

// Takes one sink through unconnected, connected and disconnected. Work accepts all 10 items in
// each state, so a graph would not stall for lack of a destination.
TEST(UdpSink, NullHostDropsUntilConnected)
{
    raw_socket peer;
    auto sink = sx_make_udp_sink(4, nullptr, 0, 1472, false);
    std::vector<int> items = counting(10);
    EXPECT_EQ(10, sxtest::work_from(*sink, items));
    EXPECT_TRUE(peer.drain().empty());
    sink->connect("127.0.0.1", peer.port());
    EXPECT_EQ(10, sxtest::work_from(*sink, items));
    auto got = peer.drain();
    // One datagram of 10 * 4 = 40 bytes shows that the items of the first call were dropped, not
    // stored and sent once the connection was there.
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(40u, got[0].size());
    sink->disconnect();
    EXPECT_EQ(10, sxtest::work_from(*sink, items));
    EXPECT_TRUE(peer.drain().empty());
}

// Sends to a port whose socket has just been closed, where the kernel answers with a refusal.
TEST(UdpSink, RefusedDestinationDropsAndRunsOn)
{
    unsigned short port;
    {
        raw_socket gone;
        port = gone.port();
    }
    auto sink = sx_make_udp_sink(4, "127.0.0.1", port, 1472, true);
    std::vector<int> items = counting(10);
    CaptureStderr();
    // On a connected UDP socket a refusal is reported by a later call, not by the send that caused
    // it, hence several calls. The reset stays inside the capture because it sends the end
    // datagrams and must be silent as well.
    for (int k = 0; k < 5; k++)
        EXPECT_EQ(10, sxtest::work_from(*sink, items)) << "call " << k;
    sink.reset();
    EXPECT_EQ("", GetCapturedStderr());
}

TEST(UdpConstruction, RefusalsNameTheFailedStep)
{
    raw_socket taken; // bound without SO_REUSEADDR: a second bind fails
    struct Case {
        std::function<void()> make;
        const char* line_start;
        const char* text;
    } cases[] = {
        {[] { sx_make_udp_source(4, "no.such.host.invalid", 0, 1472, true, true); },
         "sx_udp_source/getaddrinfo: ", "can't initialize source socket"},
        {[&] { sx_make_udp_source(4, "127.0.0.1", taken.port(), 1472, true, true); },
         "socket bind: Address already in use\n", "can't bind socket"},
        {[] { sx_make_udp_sink(4, "no.such.host.invalid", 9, 1472, true); },
         "sx_udp_sink/getaddrinfo: ", "can't initialize destination socket"},
        {[] { sx_make_udp_sink(4, "255.255.255.255", 9, 1472, true); },
         "socket connect: ", "can't connect to socket"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CaptureStderr();
        EXPECT_EQ(c.text, sxtest::error_text<std::runtime_error>(c.make));
        std::string err = GetCapturedStderr();
        EXPECT_EQ(0u, err.find(c.line_start)) << err;
        // Exactly one newline means one report per failure, with no second message from an outer
        // layer.
        EXPECT_EQ(1, std::count(err.begin(), err.end(), '\n')) << err;
    }
}

// Payloads that could never complete a call are refused by the factories.
TEST(UdpConstruction, RefusesPayloadsBelowOneItem)
{
    // An item is 4 bytes, so a payload of 3 holds none. The sink's limit is stated in bytes
    // instead and starts at 1.
    EXPECT_EQ("sx_udp_source: payload_bytes must hold at least one item",
              sxtest::error_text<std::invalid_argument>(
                  [] { sx_make_udp_source(4, "127.0.0.1", 0, 3, true, true); }));
    EXPECT_EQ("sx_udp_source: payload_bytes must hold at least one item",
              sxtest::error_text<std::invalid_argument>(
                  [] { sx_make_udp_source(4, "127.0.0.1", 0, 0, true, true); }));
    EXPECT_EQ("sx_udp_sink: payload_bytes must be at least 1",
              sxtest::error_text<std::invalid_argument>(
                  [] { sx_make_udp_sink(4, "127.0.0.1", 9, 0, true); }));
    EXPECT_EQ("sx_udp_sink: payload_bytes must be at least 1",
              sxtest::error_text<std::invalid_argument>(
                  [] { sx_make_udp_sink(4, "127.0.0.1", 9, -5, true); }));
}

// Both failures happen after a socket has been opened, at bind for the source and at connect for
// the sink. A descriptor leaked on either path would add 100 to the count.
TEST(UdpConstruction, FailuresLeaveNoDescriptorBehind)
{
    raw_socket taken;
    // Counted before the capture starts and again after it has ended, so that descriptors used by
    // the capture itself do not disturb the comparison.
    int before = sxtest::open_fd_count();
    CaptureStderr();
    for (int k = 0; k < 100; k++) {
        EXPECT_THROW(sx_make_udp_source(4, "127.0.0.1", taken.port(), 1472, true, true),
                     std::runtime_error);
        EXPECT_THROW(sx_make_udp_sink(4, "255.255.255.255", 9, 1472, true), std::runtime_error);
    }
    GetCapturedStderr();
    EXPECT_EQ(before, sxtest::open_fd_count());
}

// With no descriptor left, the socket itself cannot be made.
TEST(UdpConstructionDeathTest, SocketOpenFailureIsReported)
{
    // Runs in the child process of EXPECT_EXIT, so the lowered limit and the filled descriptor
    // table do not touch the other tests.
    auto exhaust_then = [](std::function<void()> make, const char* text) {
        // Once with descriptors to spare, so that the sanitizers' lazily
        // loaded state is in place before none are left.
        sxtest::error_text<std::runtime_error>(make);
        rlimit lim{64, 64};
        setrlimit(RLIMIT_NOFILE, &lim);
        int last = -1;
        // dup is repeated until it fails, which leaves no free number below the limit. It hands
        // out the lowest free one each time, so last ends up as the highest.
        for (int fd; (fd = dup(2)) >= 0;)
            last = fd;
        std::string got = "<no exception>";
        try {
            make();
        } catch (const std::runtime_error& e) {
            // Descriptors back first: the sanitizers' checks need one.
            ::close(last);
            ::close(last - 1);
            got = e.what();
        }
        // The parent matches the child's stderr against the expected system message, while the
        // exit code says whether the exception's text was right. A wrong text is printed so that a
        // failure can be understood.
        if (got != text)
            fprintf(stderr, "got \"%s\"\n", got.c_str());
        _exit(got == text ? 0 : 1);
    };
    EXPECT_EXIT(exhaust_then([] { sx_make_udp_source(4, "127.0.0.1", 0, 1472, true, true); },
                             "can't open socket"),
                testing::ExitedWithCode(0), "socket open: Too many open files");
    EXPECT_EXIT(
        exhaust_then([] { sx_make_udp_sink(4, "127.0.0.1", 9, 1472, true); }, "can't open socket"),
        testing::ExitedWithCode(0), "socket open: Too many open files");
}

// connect and disconnect from another thread: every call's datagrams go
// to one destination or none.
TEST(UdpSink, LiveConnectNeverSplitsACall)
{
    raw_socket r1, r2;
    // A payload of 40 bytes holds 10 items, so a call of 100 items leaves the sink as 10
    // datagrams, enough for a change of destination to fall in the middle of one.
    auto sink = sx_make_udp_sink(4, nullptr, 0, 40, false);
    const int per_call = 100; // 10 datagrams a call
    std::atomic<bool> done(false), sent(false);
    std::atomic<int> changes(0);
    std::thread changer([&] {
        // The changer goes round three states: first receiver, second receiver, not connected.
        // changes rises after a state is set and the pause is over.
        for (int k = 0; !done.load(); k++, changes++) {
            switch (k % 3) {
            case 0:
                sink->connect("127.0.0.1", r1.port());
                break;
            case 1:
                sink->connect("127.0.0.1", r2.port());
                break;
            default:
                sink->disconnect();
            }
            // Spread out, so that the changes fall between the calls.
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    });
    // Readers drain while the calls run, so no receive buffer overflows.
    std::vector<std::vector<char>> got[2];
    std::vector<std::thread> readers;
    // Each reader appends only to its own element of got, and the main thread looks at it after
    // the join, so no lock is needed.
    for (int r = 0; r < 2; r++)
        readers.emplace_back([&, r] {
            const raw_socket& s = r ? r2 : r1;
            for (;;) {
                // The flag is read before the drain. If it is set, all sends are over and this
                // drain finds what is left; read afterwards, it could miss datagrams sent between
                // the drain and the check.
                bool last = sent.load();
                std::vector<std::vector<char>> part = s.drain();
                got[r].insert(got[r].end(), part.begin(), part.end());
                if (last)
                    return;
            }
        });
    // 600 calls (no more than the receive buffers hold should the readers
    // fall behind) while the connection changes; then one more call on a
    // known connection, so that something always arrives.
    while (changes.load() == 0)
        std::this_thread::yield();
    int c = 0;
    for (; c < 600; c++) {
        // All 100 items carry the call's number, so a datagram tells by itself which call it came
        // from.
        sxtest::work_from(*sink, std::vector<int>(per_call, c));
        std::this_thread::yield();
    }
    // The changer is joined before the last connect; otherwise it could disconnect the sink again
    // and the final call might reach nobody.
    done = true;
    changer.join();
    sink->connect("127.0.0.1", r1.port());
    sxtest::work_from(*sink, std::vector<int>(per_call, c));
    sink->disconnect();
    sent = true;
    for (std::thread& t : readers)
        t.join();

    // where maps a call's number to the receivers that saw it, count to the number of its
    // datagrams. A call made while disconnected has no entry and is not an error.
    std::map<int, std::set<int>> where;
    std::map<int, int> count;
    for (int r = 0; r < 2; r++) {
        for (const std::vector<char>& d : got[r]) {
            ASSERT_EQ(40u, d.size());
            const int* v = reinterpret_cast<const int*>(d.data());
            for (int i = 1; i < 10; i++)
                ASSERT_EQ(v[0], v[i]);
            where[v[0]].insert(r);
            count[v[0]]++;
        }
    }
    EXPECT_FALSE(where.empty());
    // Each call that arrived must have a single receiver and all 10 datagrams. Fewer than 10 would
    // mean that it was partly dropped, for instance by a disconnect halfway.
    for (const auto& w : where) {
        EXPECT_EQ(1u, w.second.size()) << "call " << w.first << " split";
        EXPECT_EQ(10, count[w.first]) << "call " << w.first;
    }
}

// A sink with end-of-stream datagrams finishes the peer graph.
TEST_P(UdpGraph, EndOfStreamDatagramsFinishThePeerGraph)
{
    // This source waits for data without limit, so only the end datagrams can make wait() return
    // below.
    auto src = sx_make_udp_source(4, "127.0.0.1", 0, 1472, true, true);
    auto out = sx_make_vector_sink_i(1);
    sx_top_block_sptr tb = sx_make_top_block("udp_peer_graph");
    tb->connect(src, 0, out, 0);
    tb->start();
    std::vector<int> items = counting(3000);
    {
        auto sink = sx_make_udp_sink(4, "127.0.0.1", static_cast<unsigned short>(src->get_port()),
                                     1472, true);
        // Three calls of 1000 items go through one sink, which sends its end datagrams at the
        // closing brace, after all the data.
        for (int k = 0; k < 3; k++)
            sxtest::work_from(
                *sink, std::vector<int>(items.begin() + k * 1000, items.begin() + (k + 1) * 1000));
    }
    tb->wait();
    EXPECT_EQ(items, out->data());
}

// stop() ends a source that waits for datagrams without end.
TEST_P(UdpGraph, StopEndsAWaitingSource)
{
    auto src = sx_make_udp_source(4, "127.0.0.1", 0, 1472, true, true);
    auto out = sx_make_vector_sink_i(1);
    sx_top_block_sptr tb = sx_make_top_block("udp_stop");
    tb->connect(src, 0, out, 0);
    tb->start();
    // The pause gives the source time to enter its wait, so that stop() has to break a wait in
    // progress.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    tb->stop();
    tb->wait();
    EXPECT_TRUE(out->data().empty());
}

// Each UdpGraph test runs once under either scheduler name.
INSTANTIATE_TEST_SUITE_P(Schedulers, UdpGraph, testing::Values("TPB", "STS"));
