/*
 * Builds I2C write transactions from single line changes: write() frames its bytes with start()
 * and stop(), and write_byte() sends bits through write_bit(). The claim is taken in the public
 * methods and the constructor, so the private helpers rely on it being held.
 */
#include "i2c_bitbang.h"

#include <scoped_claim.h>

i2c_sptr make_i2c_bitbang(i2c_bbio_sptr io)
{
    return std::make_shared<i2c_bitbang>(std::move(io));
}

i2c_bitbang::i2c_bitbang(i2c_bbio_sptr io) : d_io(std::move(io))
{
    scoped_claim<i2c_bbio> claim(*d_io);
    stop(); // the bus idles with both lines high
}

void i2c_bitbang::start()
{
    d_io->set_sda(true);
    d_io->set_scl(true);
    // SDA falling while SCL is high is the start condition; SCL then goes low, as write_bit()
    // needs.
    d_io->set_sda(false);
    d_io->set_scl(false);
}

void i2c_bitbang::stop()
{
    d_io->set_scl(false);
    d_io->set_sda(false);
    d_io->set_scl(true);
    d_io->set_sda(true);
}

void i2c_bitbang::write_bit(bool bit)
{
    // SDA is set while SCL is still low; a change during the high phase would read as a start or
    // stop.
    d_io->set_sda(bit);
    d_io->set_scl(true);
    d_io->set_scl(false);
}

bool i2c_bitbang::write_byte(unsigned char b)
{
    for (int i = 7; i >= 0; i--)
        write_bit((b >> i) & 1);
    d_io->set_sda(true); // released for the device's acknowledge
    d_io->set_scl(true);
    bool ack = !d_io->get_sda();
    d_io->set_scl(false);
    return ack;
}

bool i2c_bitbang::write(int addr, const unsigned char* buf, int nbytes)
{
    scoped_claim<i2c_bbio> claim(*d_io);
    start();
    // Address 0x60 goes out as 0xC0: the low bit 0 means write.
    bool ok = write_byte(static_cast<unsigned char>((addr << 1) & 0xFE));
    for (int i = 0; i < nbytes; i++)
        ok &= write_byte(buf[i]); // every byte goes out, acknowledged or not
    stop();
    return ok;
}

int i2c_bitbang::read(int, unsigned char*, int)
{
    scoped_claim<i2c_bbio> claim(*d_io);
    return -1;
}
