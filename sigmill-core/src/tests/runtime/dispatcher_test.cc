/*
 * Drives sx_dispatcher with real sockets and pipes. Each probe_handler first notes "r<fd>" or
 * "w<fd>" in the fixture's log and then runs the callback chosen by the test, so the log shows
 * which descriptors were served and in what order. The loop runs on the test's own thread and
 * returns when no handler is registered, so a test has to remove its handlers, mostly from within
 * a callback. The argument of loop is the timeout of one select() pass and does not limit the
 * whole run.
 */
#include <sx_dispatcher.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// A handler whose behaviour is set by callbacks; records what it was asked.
class probe_handler : public sx_select_handler {
  public:
    probe_handler(int fd, std::vector<std::string>* log) : sx_select_handler(fd), d_log(log) {}

    // Left empty, these two mean that the call is only logged.
    std::function<void()> on_read;
    std::function<void()> on_write;
    // By default a handler asks for both directions. An idle socket is writable at once, so a test
    // that leaves want_write alone gets writes in every pass until the handler is removed.
    std::function<bool()> want_read = [] { return true; };
    std::function<bool()> want_write = [] { return true; };

    void handle_read() override
    {
        d_log->push_back("r" + std::to_string(fd()));
        if (on_read)
            on_read();
    }
    void handle_write() override
    {
        d_log->push_back("w" + std::to_string(fd()));
        if (on_write)
            on_write();
    }
    bool readable() override { return want_read(); }
    bool writable() override { return want_write(); }

  private:
    // Borrowed from the fixture, so it must outlive every call made to the handler.
    std::vector<std::string>* d_log;
};

typedef std::shared_ptr<probe_handler> probe_sptr;

// A connected pair of stream sockets, closed on destruction.
struct socket_pair {
    int fd[2];
    socket_pair() { EXPECT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, fd)); }
    ~socket_pair()
    {
        close(fd[0]);
        close(fd[1]);
    }
};

// A test may close an end itself, and then sets it to -1 so that the destructor does not close a
// number that may have been reused.
struct pipe_pair {
    int fd[2];
    pipe_pair() { EXPECT_EQ(0, pipe(fd)); }
    ~pipe_pair()
    {
        if (fd[0] >= 0)
            close(fd[0]);
        if (fd[1] >= 0)
            close(fd[1]);
    }
};

class Dispatcher : public testing::Test {
  protected:
    sx_dispatcher_sptr d = sx_make_dispatcher();
    std::vector<std::string> log;

    probe_sptr handler(int fd) { return std::make_shared<probe_handler>(fd, &log); }
};

} // namespace

TEST_F(Dispatcher, RefusesDescriptorsOutsideTheSelectSet)
{
    // A select() set covers descriptors 0 to 1023, so 1024 is the first one too high. No
    // descriptor needs to be open for this, as the number alone decides.
    for (int fd : {-1, -1000, 1024, 5000}) {
        probe_sptr h = handler(fd);
        EXPECT_FALSE(d->add_handler(h)) << fd;
        EXPECT_FALSE(d->del_handler(h)) << fd;
        EXPECT_FALSE(d->del_handler(h.get())) << fd;
    }
    EXPECT_FALSE(d->add_handler(sx_select_handler_sptr()));
    // Nothing was registered: the loop returns at once.
    d->loop(30.0);
    EXPECT_TRUE(log.empty());
}

TEST_F(Dispatcher, ServesTheHighestDescriptor)
{
    pipe_pair p;
    // Fails when the process's descriptor limit is below 1024, which says nothing about the
    // dispatcher.
    if (dup2(p.fd[0], 1023) != 1023)
        GTEST_SKIP() << "descriptor 1023 not available";
    probe_sptr h = handler(1023);
    h->want_write = [] { return false; };
    h->on_read = [&] {
        char c;
        EXPECT_EQ(1, read(1023, &c, 1));
        d->del_handler(h);
    };
    EXPECT_TRUE(d->add_handler(h));
    ASSERT_EQ(1, write(p.fd[1], "x", 1));
    d->loop(30.0);
    // The duplicate is unknown to pipe_pair, so it is closed here, after the loop has stopped
    // watching it.
    close(1023);
    EXPECT_EQ((std::vector<std::string>{"r1023"}), log);
}

TEST_F(Dispatcher, ReadsBeforeWritesInIncreasingDescriptorOrder)
{
    socket_pair a;
    socket_pair b;
    // Readable and writable: data waits on each watched end.
    ASSERT_EQ(1, write(a.fd[1], "a", 1));
    ASSERT_EQ(1, write(b.fd[1], "b", 1));
    // The numbers come from the system, so the test sorts them instead of assuming that the pair
    // made first has the lower ones.
    int lo = std::min(a.fd[0], b.fd[0]);
    int hi = std::max(a.fd[0], b.fd[0]);
    // Registered highest first, to show the order is the descriptors'.
    for (int fd : {hi, lo}) {
        probe_sptr h = handler(fd);
        // Capturing h by value would make the handler own itself through its callback. A temporary
        // with the same descriptor does instead, since removal goes by descriptor. The waiting
        // data is never read, so removal after the first write is what limits each handler to one
        // read and one write.
        h->on_write = [this, fd] {
            probe_handler dummy(fd, &log);
            d->del_handler(&dummy);
        };
        ASSERT_TRUE(d->add_handler(h));
    }
    d->loop(30.0);
    std::vector<std::string> expected = {"r" + std::to_string(lo), "w" + std::to_string(lo),
                                         "r" + std::to_string(hi), "w" + std::to_string(hi)};
    EXPECT_EQ(expected, log);
}

TEST_F(Dispatcher, HandlerRemovingItselfGetsNoWriteAndEndsTheLoop)
{
    socket_pair s;
    ASSERT_EQ(1, write(s.fd[1], "x", 1));
    // Observes the handler's lifetime without prolonging it.
    std::weak_ptr<probe_handler> watch;
    {
        probe_sptr h = handler(s.fd[0]);
        watch = h;
        // Only the dispatcher holds the handler: it must survive its own removal.
        probe_handler* self = h.get();
        // A raw pointer avoids a handler that owns itself. Using it after del_handler checks that
        // the dispatcher keeps the object alive until the callback returns.
        h->on_read = [this, self] {
            d->del_handler(self);
            EXPECT_EQ(std::string("r") + std::to_string(self->fd()), log.back());
        };
        ASSERT_TRUE(d->add_handler(h));
    }
    d->loop(30.0);
    // The socket was writable too, so a missing "w" entry shows that removal during the read
    // cancels the write of the same pass.
    EXPECT_EQ((std::vector<std::string>{"r" + std::to_string(s.fd[0])}), log);
    EXPECT_TRUE(watch.expired());
}

TEST_F(Dispatcher, DeletingAnyHandlerOfADescriptorEmptiesItsSlot)
{
    socket_pair s;
    probe_sptr registered = handler(s.fd[0]);
    // Never registered itself; it shares only the descriptor with the registered handler.
    probe_sptr stranger = handler(s.fd[0]);
    ASSERT_TRUE(d->add_handler(registered));
    EXPECT_TRUE(d->del_handler(stranger));
    d->loop(30.0);
    EXPECT_TRUE(log.empty());
}

TEST_F(Dispatcher, RemovingTheHighestHandlerKeepsServingTheLowerOnes)
{
    socket_pair lo_pair;
    socket_pair hi_pair;
    int lo = std::min(lo_pair.fd[0], hi_pair.fd[0]);
    int hi = std::max(lo_pair.fd[0], hi_pair.fd[0]);
    probe_sptr low = handler(lo);
    probe_sptr high = handler(hi);
    // Nothing is sent, so both handlers wait for writing alone, which a fresh socket allows at
    // once. Each pass then gives low exactly one write.
    low->want_read = [] { return false; };
    high->want_read = [] { return false; };
    int low_writes = 0;
    low->on_write = [&] {
        if (++low_writes == 3)
            d->del_handler(low);
    };
    ASSERT_TRUE(d->add_handler(low));
    ASSERT_TRUE(d->add_handler(high));
    ASSERT_TRUE(d->del_handler(high));
    // Had the highest index stayed behind, the loop would never end.
    d->loop(30.0);
    EXPECT_EQ(3, low_writes);
    std::vector<std::string> expected(3, "w" + std::to_string(lo));
    EXPECT_EQ(expected, log);

    // With both gone the loop returns at once.
    ASSERT_TRUE(d->add_handler(low));
    ASSERT_TRUE(d->add_handler(high));
    ASSERT_TRUE(d->del_handler(high));
    ASSERT_TRUE(d->del_handler(low));
    log.clear();
    d->loop(30.0);
    EXPECT_TRUE(log.empty());
}

TEST_F(Dispatcher, TimedOutPassesAreFollowedByTheNext)
{
    socket_pair s;
    probe_sptr idle = handler(s.fd[0]);
    int passes = 0;
    // Asked once per pass, so it serves as the pass counter. The handler wants neither direction,
    // so select() can only time out after 0.01 seconds. The fourth query removes the handler while
    // it is being asked, and the exact count of 4 shows that it is not asked again.
    idle->want_read = [&] {
        if (++passes == 4)
            d->del_handler(idle);
        return false;
    };
    idle->want_write = [] { return false; };
    ASSERT_TRUE(d->add_handler(idle));
    d->loop(0.01);
    EXPECT_EQ(4, passes);
    EXPECT_TRUE(log.empty());
}

TEST_F(Dispatcher, CopiesAStreamThroughAPipeUntilNoHandlerIsLeft)
{
    pipe_pair p;
    // Reader and writer share one thread, so a write that blocked on a full pipe would never be
    // relieved by a read.
    ASSERT_EQ(0, fcntl(p.fd[1], F_SETFL, O_NONBLOCK));
    std::string sent;
    // Makes 88890 digits and 20000 commas, 108890 bytes in all. That exceeds the usual 65536 bytes
    // of a Linux pipe, and the writer puts in up to 4096 at a time while the reader takes at most
    // 1000, so the writer also has to wait for room.
    for (int i = 0; i < 20000; i++)
        sent += std::to_string(i) + ",";
    std::string received;
    size_t written = 0;

    probe_sptr writer = handler(p.fd[1]);
    writer->want_read = [] { return false; };
    writer->on_write = [&] {
        ssize_t n =
            write(p.fd[1], sent.data() + written, std::min<size_t>(sent.size() - written, 4096));
        ASSERT_GT(n, 0);
        written += n;
        if (written == sent.size()) {
            // Removed before the close, so that select() is not given a closed descriptor. The
            // close is what lets the reader see the end of the stream.
            d->del_handler(writer);
            close(p.fd[1]);
            p.fd[1] = -1;
        }
    };
    probe_sptr reader = handler(p.fd[0]);
    reader->want_write = [] { return false; };
    reader->on_read = [&] {
        char buf[1000];
        ssize_t n = read(p.fd[0], buf, sizeof(buf));
        // Returns from the callback on an error, before a negative n could turn into a huge length
        // in append.
        ASSERT_GE(n, 0);
        // Zero means that the write end is closed and the pipe is drained. Removing the last
        // handler ends the loop, and the append below adds nothing.
        if (n == 0)
            d->del_handler(reader);
        received.append(buf, n);
    };
    ASSERT_TRUE(d->add_handler(writer));
    ASSERT_TRUE(d->add_handler(reader));
    d->loop(30.0);
    EXPECT_EQ(sent.size(), received.size());
    // Compared as a plain condition, so that a failure does not print both long strings.
    EXPECT_TRUE(sent == received);
}

namespace {
// A real function is needed: an ignored signal would not interrupt select(), and the default
// action of SIGUSR2 ends the process.
void ignore_signal(int) {}
} // namespace

TEST_F(Dispatcher, SignalDuringSelectStartsANewPassSilently)
{
    struct sigaction action = {};
    struct sigaction previous;
    action.sa_handler = ignore_signal;
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(0, sigaction(SIGUSR2, &action, &previous));

    pipe_pair p;
    // Counted on the loop's thread and read by the signaller, hence atomic.
    std::atomic<int> passes{0};
    probe_sptr h = handler(p.fd[0]);
    h->want_read = [&] {
        passes++;
        return true;
    };
    h->want_write = [] { return false; };
    h->on_read = [&] { d->del_handler(h); };
    ASSERT_TRUE(d->add_handler(h));

    // With a long timeout, only interrupted select() calls start new passes.
    pthread_t loop_thread = pthread_self();
    std::atomic<bool> done{false};
    std::thread signaller([&] {
        // Signals are repeated because one that arrives outside select() interrupts nothing. The
        // 2000 tries of 2 ms bound the wait to a few seconds, well below the 30 second timeout if
        // the machine keeps pace.
        for (int tries = 0; passes < 3 && !done && tries < 2000; tries++) {
            // Aimed at the loop's thread, since a signal sent to the whole process could be
            // delivered to another one.
            pthread_kill(loop_thread, SIGUSR2);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // Sent in any case, so that on_read runs, removes the handler and lets the loop return.
        EXPECT_EQ(1, write(p.fd[1], "x", 1));
    });
    testing::internal::CaptureStderr();
    d->loop(30.0);
    done = true;
    std::string err = testing::internal::GetCapturedStderr();
    // The join precedes restoring the old action, as a late SIGUSR2 could otherwise end the test
    // program.
    signaller.join();
    sigaction(SIGUSR2, &previous, nullptr);

    EXPECT_GE(passes, 3);
    EXPECT_EQ("", err);
    EXPECT_EQ((std::vector<std::string>{"r" + std::to_string(p.fd[0])}), log);
}

TEST_F(Dispatcher, SelectFailureIsReportedAndKeepsHandlers)
{
    // A negative timeout makes select() fail with EINVAL.
    socket_pair s;
    probe_sptr h = handler(s.fd[0]);
    // Should select() serve the handler instead, end the loop all the same.
    h->on_write = [&] { d->del_handler(h); };
    ASSERT_TRUE(d->add_handler(h));
    testing::internal::CaptureStderr();
    d->loop(-1.0);
    std::string err = testing::internal::GetCapturedStderr();
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(0u, err.rfind("sx_dispatcher/select: ", 0)) << err;
    EXPECT_TRUE(log.empty());
    // Still registered: removing it succeeds and the loop then ends at once.
    EXPECT_TRUE(d->del_handler(h));
    d->loop(30.0);
}

TEST(DispatcherSingleton, EveryCallReturnsTheSameDispatcher)
{
    // The threads race for the first call, when the singleton has yet to be made. Each writes its
    // own element of a vector sized beforehand, so no lock is needed.
    const int nthreads = 8;
    std::vector<sx_dispatcher_sptr> got(nthreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < nthreads; i++)
        threads.emplace_back([&got, i] { got[i] = sx_dispatcher_singleton(); });
    for (std::thread& t : threads)
        t.join();
    // Without this, eight null pointers would compare equal and pass.
    ASSERT_TRUE(got[0]);
    for (const sx_dispatcher_sptr& g : got)
        EXPECT_EQ(got[0], g);
    EXPECT_EQ(got[0], sx_dispatcher_singleton());
}
