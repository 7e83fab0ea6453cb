/*
 * Drives the two bus lines by reading a port register, changing one bit and writing it back, so
 * the other bits keep the value read. The line methods take no claim of their own: the caller
 * holds lock() around a whole sequence, or another port user could change the register between
 * read and write.
 */
#include "i2c_bbio_pp.h"

#include <scoped_claim.h>

namespace {

const int SCL_BIT = 0x08;   // control
const int SDA_BIT = 0x80;   // data
const int SDA_SENSE = 0x80; // status

} // namespace

i2c_bbio_sptr make_i2c_bbio_pp(ppio_sptr pp)
{
    return std::make_shared<i2c_bbio_pp>(std::move(pp));
}

i2c_bbio_pp::i2c_bbio_pp(ppio_sptr pp) : d_pp(std::move(pp))
{
    scoped_claim<ppio> claim(*d_pp);
    int r = d_pp->read_control();
    d_pp->write_control(static_cast<unsigned char>(r & 0x0F));
}

void i2c_bbio_pp::set_scl(bool state)
{
    int r = d_pp->read_control();
    // Inverted drive: with r = 0x0C, true writes 0x04 and releases SCL, false writes 0x0C and
    // pulls it low.
    d_pp->write_control(static_cast<unsigned char>(state ? r & ~SCL_BIT : r | SCL_BIT));
    // The extra reads give the line time to settle: the bus has no timer.
    d_pp->read_control();
    d_pp->read_control();
}

void i2c_bbio_pp::set_sda(bool state)
{
    int r = d_pp->read_data();
    d_pp->write_data(static_cast<unsigned char>(state ? r & ~SDA_BIT : r | SDA_BIT));
    d_pp->read_data();
    d_pp->read_data();
}

bool i2c_bbio_pp::get_sda()
{
    return (d_pp->read_status() & SDA_SENSE) == 0;
}

void i2c_bbio_pp::lock()
{
    d_pp->lock();
}

void i2c_bbio_pp::unlock()
{
    d_pp->unlock();
}
