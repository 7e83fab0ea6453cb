#include <uhd_amsg_source.h>

#include <uhd_device_adapter.h>

#include <boost/thread/thread.hpp>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <stdexcept>
#include <type_traits>

namespace {

// Messages carry the record's bytes, so it must be a plain image.
static_assert(std::is_trivially_copyable<uhd::async_metadata_t>::value,
              "uhd::async_metadata_t is copied as bytes");

// The waiting slice: the thread looks at its running flag this often.
constexpr double WAIT_SECONDS = 0.1;

class uhd_amsg_source_impl : public uhd_amsg_source {
  public:
    uhd_amsg_source_impl(const uhd::device_addr_t& device_addr, sx_msg_queue_sptr msgq)
        : d_msgq(std::move(msgq)), d_running(true),
          d_dev(sigmill::detail::uhd_lib().make_device(device_addr))
    {
        // The thread is started last: nothing runs when a step before fails.
        d_thread = boost::thread([this] { recv_loop(); });
    }

    // The insert into a full bounded queue waits at an interruption point,
    // so the thread is interrupted as well as told to stop: shutdown never
    // depends on the consumer.
    ~uhd_amsg_source_impl() override
    {
        d_running = false;
        d_thread.interrupt();
        d_thread.join();
    }

  private:
    void recv_loop()
    {
        try {
            while (d_running) {
                sx_message_sptr msg = sx_make_message(0, 0.0, 0.0, sizeof(uhd::async_metadata_t));
                uhd::async_metadata_t md;
                while (!d_dev->recv_async_msg(md, WAIT_SECONDS)) {
                    if (!d_running)
                        return;
                }
                std::memcpy(msg->payload(), &md, sizeof(md));
                d_msgq->insert_tail(msg);
            }
        } catch (const boost::thread_interrupted&) {
            // Stopped by the destructor while waiting for room.
        } catch (const std::exception& e) {
            // A device failure ends the thread, not the process.
            fprintf(stderr, "uhd_amsg_source: %s\n", e.what());
        }
    }

    sx_msg_queue_sptr d_msgq;
    std::atomic<bool> d_running;
    sigmill::detail::uhd_device_adapter_sptr d_dev;
    boost::thread d_thread;
};

} // namespace

uhd_amsg_source::~uhd_amsg_source() = default;

uhd::async_metadata_t uhd_amsg_source::msg_to_async_metadata_t(const sx_message_sptr msg)
{
    if (!msg || msg->length() != sizeof(uhd::async_metadata_t))
        throw std::invalid_argument(
            "uhd_amsg_source::msg_to_async_metadata_t: payload is not an async_metadata_t");
    uhd::async_metadata_t md;
    std::memcpy(&md, msg->payload(), sizeof(md));
    return md;
}

uhd_amsg_source_sptr uhd_make_amsg_source(const uhd::device_addr_t& device_addr,
                                          sx_msg_queue_sptr msgq)
{
    sigmill::detail::check_uhd_abi();
    return uhd_amsg_source_sptr(new uhd_amsg_source_impl(device_addr, std::move(msgq)));
}
