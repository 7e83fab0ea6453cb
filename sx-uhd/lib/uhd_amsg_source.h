#pragma once
// Asynchronous messages of a UHD device, as messages on a queue.

#include <sx_message.h>
#include <sx_msg_queue.h>

#include <uhd/types/device_addr.hpp>
#include <uhd/types/metadata.hpp>

#include <memory>

// Not a block: a thread of its own waits for the device's asynchronous
// messages and posts each one, as a message of code 0 whose payload is the
// UHD record byte for byte, on the application's queue. Destroying the
// source ends the thread.
class uhd_amsg_source {
  public:
    virtual ~uhd_amsg_source();

    // The record a message of this source holds; a payload of another
    // length throws std::invalid_argument.
    static uhd::async_metadata_t msg_to_async_metadata_t(const sx_message_sptr msg);
};

typedef std::shared_ptr<uhd_amsg_source> uhd_amsg_source_sptr;

// Checks the UHD library's ABI, makes the device and starts the thread.
// Where no device matches the address, UHD's uhd::key_error passes through
// and nothing is made: a std::runtime_error whose text is "LookupError:
// KeyError: No devices found for ----->\n" followed by the address as UHD
// prints it ("Device Address:\n    type: b200\n" for "type=b200").
uhd_amsg_source_sptr uhd_make_amsg_source(const uhd::device_addr_t& device_addr,
                                          sx_msg_queue_sptr msgq);
