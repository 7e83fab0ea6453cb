// The asynchronous-message source over a scripted device, and the real
// library's no-device path.

#include "fake_uhd_device.h"

#include <uhd_amsg_source.h>
#include <uhd_device_adapter.h>

#include <error_text.h>
#include <gtest/gtest.h>

#include <uhd/exception.hpp>
#include <uhd/version.hpp>

#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using sigmill::detail::set_uhd_library;
using sigmill::detail::uhd_device_adapter_sptr;
using sigmill::detail::uhd_library;

// A device whose asynchronous messages are scripted; every call is counted.
struct fake_device : sxtest::fake_uhd_device {
    // Guards events and timeouts, which the source's thread uses in recv_async_msg. The atomics
    // beside it are read by the tests while that thread runs.
    std::mutex mutex;
    std::deque<uhd::async_metadata_t> events;
    std::atomic<int> calls{0};
    std::atomic<bool> fail{false};
    std::vector<double> timeouts;

    bool recv_async_msg(uhd::async_metadata_t& md, double timeout) override
    {
        // Counted before the failure check, so a call that throws is counted too; tests wait on
        // this number to know that the thread is running.
        calls++;
        if (fail)
            throw uhd::io_error("device gone");
        std::unique_lock<std::mutex> lock(mutex);
        timeouts.push_back(timeout);
        // An empty script plays a time-out: it reports no message after 2 ms instead of the
        // timeout asked for, which keeps the tests fast. The lock is released first so that the
        // sleep does not hold it.
        if (events.empty()) {
            lock.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            return false;
        }
        // The library writes the record's whole image.
        std::memcpy(static_cast<void*>(&md), &events.front(), sizeof(md));
        events.pop_front();
        return true;
    }
};

// Shared with the source under test, so that the counters and time-outs can still be read after
// the source is gone.
std::shared_ptr<fake_device> the_device;
std::string the_abi = UHD_VERSION_ABI_STRING;
std::vector<std::string> made;

std::string fake_abi()
{
    return the_abi;
}

uhd_device_adapter_sptr fake_make(const uhd::device_addr_t& addr)
{
    made.push_back(addr.to_string());
    return the_device;
}

// Plain function pointers cannot carry state, which is why the device, the ABI text and the list
// of addresses are globals that SetUp resets.
const uhd_library fake_library = {fake_abi, fake_make};

class AmsgSource : public ::testing::Test {
  protected:
    void SetUp() override
    {
        the_device = std::make_shared<fake_device>();
        the_abi = UHD_VERSION_ABI_STRING;
        made.clear();
        set_uhd_library(&fake_library);
    }
    void TearDown() override
    {
        // Takes the fake out again, so that the later tests on the real library do not reach it.
        set_uhd_library(nullptr);
        the_device.reset();
    }
};

// A record with distinct bytes everywhere.
uhd::async_metadata_t event(int k)
{
    uhd::async_metadata_t md;
    unsigned char* p = reinterpret_cast<unsigned char*>(&md);
    // The bytes count up from k * 31 and wrap at 256: event(0) starts 0, 1, 2 and event(1) starts
    // 31, 32, 33. Records that are swapped, shifted or cut short therefore fail the comparison.
    for (size_t i = 0; i < sizeof(md); i++)
        p[i] = static_cast<unsigned char>(k * 31 + i);
    return md;
}

TEST_F(AmsgSource, EachEventBecomesOneMessageInOrder)
{
    auto q = sx_make_msg_queue();
    for (int k = 0; k < 3; k++)
        the_device->events.push_back(event(k));
    auto src = uhd_make_amsg_source(uhd::device_addr_t("type=fake"), q);
    EXPECT_EQ((std::vector<std::string>{"type=fake"}), made);
    for (int k = 0; k < 3; k++) {
        // Waits until the source's thread has posted, so no sleep is needed, and takes the
        // messages in posting order.
        sx_message_sptr m = q->delete_head();
        EXPECT_EQ(0, m->code());
        EXPECT_EQ(0.0, m->param1());
        EXPECT_EQ(0.0, m->param2());
        ASSERT_EQ(sizeof(uhd::async_metadata_t), m->length());
        uhd::async_metadata_t want = event(k);
        EXPECT_EQ(0, std::memcmp(&want, m->payload(), sizeof(want))) << k;
        // The round trip: the payload turned back into a record must match the scripted one byte
        // for byte, padding included.
        uhd::async_metadata_t back = uhd_amsg_source::msg_to_async_metadata_t(m);
        EXPECT_EQ(0, std::memcmp(&want, &back, sizeof(want))) << k;
    }
    // Destroyed before the time-outs are read, since the loop below reads them without the mutex
    // and the thread must be done by then.
    src.reset();
    EXPECT_EQ(0u, q->count());
    for (double t : the_device->timeouts)
        EXPECT_EQ(0.1, t);
}

TEST_F(AmsgSource, WithoutEventsNothingIsPostedAndDestructionIsQuick)
{
    auto q = sx_make_msg_queue();
    auto src = uhd_make_amsg_source(uhd::device_addr_t(""), q);
    // Three calls show that the thread keeps polling after a time-out and does not give up at the
    // first.
    while (the_device->calls < 3)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    src.reset();
    EXPECT_EQ(0u, q->count());
}

TEST_F(AmsgSource, AFullBoundedQueueDoesNotHoldUpDestruction)
{
    // Room for one message: the first of the five events fills the queue and the second finds it
    // full.
    auto q = sx_make_msg_queue(1);
    for (int k = 0; k < 5; k++)
        the_device->events.push_back(event(k));
    auto src = uhd_make_amsg_source(uhd::device_addr_t(""), q);
    while (q->count() < 1)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The thread now waits for room that nobody makes.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    src.reset();
    // Still one: the message that was waiting for room is dropped, not forced in by the
    // destruction.
    EXPECT_EQ(1u, q->count());
}

TEST_F(AmsgSource, ADeviceErrorEndsTheThreadWithAReport)
{
    auto q = sx_make_msg_queue();
    the_device->fail = true;
    // Capture starts before the source exists, because its thread may fail and write the report at
    // once.
    testing::internal::CaptureStderr();
    auto src = uhd_make_amsg_source(uhd::device_addr_t(""), q);
    while (the_device->calls < 1)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The wait above ends when the call is counted, which is before the throw. Destroying the
    // source first gives the thread time to finish its report before the capture is read.
    src.reset();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, err.find("uhd_amsg_source: ")) << err;
    EXPECT_NE(std::string::npos, err.find("device gone")) << err;
    // Exactly one call: the thread does not try again after the error.
    EXPECT_EQ(1, the_device->calls.load());
}

TEST_F(AmsgSource, AnAbiMismatchThrowsBeforeAnythingIsMade)
{
    the_abi = "3.4.0-3";
    EXPECT_EQ(std::string("\nSX-UHD detected ABI compatibility mismatch with UHD library.\n"
                          "SX-UHD was build against ABI: ") +
                  UHD_VERSION_ABI_STRING +
                  ",\n"
                  "but UHD library reports ABI: 3.4.0-3\n"
                  "Suggestion: install an ABI compatible version of UHD,\n"
                  "or rebuild SX-UHD component against this ABI version.\n",
              sxtest::error_text<std::runtime_error>(
                  [] { uhd_make_amsg_source(uhd::device_addr_t(""), sx_make_msg_queue()); }));
    // No address was recorded, so the ABI check ran before the library was asked for a device.
    EXPECT_TRUE(made.empty());
    EXPECT_EQ(0, the_device->calls.load());
}

TEST(AmsgSourceRecord, AWrongPayloadLengthIsRefused)
{
    // Empty, one byte short and one byte long: only the exact record size is accepted, as a
    // smaller payload could not fill the record.
    for (size_t n :
         {size_t(0), sizeof(uhd::async_metadata_t) - 1, sizeof(uhd::async_metadata_t) + 1}) {
        sx_message_sptr m = sx_make_message(0, 0, 0, n);
        EXPECT_THROW(uhd_amsg_source::msg_to_async_metadata_t(m), std::invalid_argument) << n;
    }
    EXPECT_THROW(uhd_amsg_source::msg_to_async_metadata_t(nullptr), std::invalid_argument);
}

TEST(AmsgSourceRealLibrary, NoDeviceLetsUhdsErrorThroughAndMakesNothing)
{
    // Discovery of B200 devices looks on USB only; there are none here.
    auto q = sx_make_msg_queue();
    // A plain TEST without the fixture, so the call reaches the real UHD library.
    EXPECT_THROW(uhd_make_amsg_source(uhd::device_addr_t("type=b200"), q), uhd::key_error);
    EXPECT_EQ(0u, q->count());
}

TEST(AmsgSourceRealLibrary, NoDeviceTextNamesTheAddress)
{
    auto q = sx_make_msg_queue();
    // Caught as std::runtime_error, a base of uhd::key_error, so callers that know nothing of
    // UHD's types get the full text as well.
    EXPECT_EQ("LookupError: KeyError: No devices found for ----->\n"
              "Device Address:\n    type: b200\n",
              sxtest::error_text<std::runtime_error>(
                  [&] { uhd_make_amsg_source(uhd::device_addr_t("type=b200"), q); }));
    EXPECT_EQ(0u, q->count());
}

} // namespace
