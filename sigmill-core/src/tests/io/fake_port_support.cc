/*
 * Models a port in memory: register accesses are logged, and register writes are turned into SCL
 * and SDA levels. lines_changed() compares these with the levels before the write to decode I2C
 * traffic and to play the devices' acknowledgements. The result is read back as text from
 * transactions() or as a waveform from write_vcd(). While a scoped_port_factory lives, the ppio
 * factory hands out the port given to it.
 */
#include "fake_port.h"

#include <fstream>
#include <sstream>

namespace sxtest {

namespace {

// hand_out() is installed as a plain function and cannot carry a port, so the port waits here.
// There is one slot, so scopes must not overlap.
ppio_sptr installed_port;
ppio_sptr hand_out(int)
{
    return installed_port;
}

} // namespace

scoped_port_factory::scoped_port_factory(ppio_sptr port)
{
    installed_port = std::move(port);
    d_old = set_ppio_factory(&hand_out);
}

scoped_port_factory::~scoped_port_factory()
{
    set_ppio_factory(d_old);
    installed_port.reset();
}

void fake_port::write_data(unsigned char v)
{
    log.push_back({'D', v});
    // The call is logged and counted before the throw, but data and the lines keep their old
    // state. With fail_data_write_at = 3, two writes take effect and the third throws; 0 never
    // matches because the count is at least 1 here.
    if (++data_writes == fail_data_write_at)
        throw std::runtime_error("PPWDATA");
    // Taken before the register changes; afterwards the old levels are lost and no edge could be
    // detected.
    bool c = scl(), s = sda();
    data = v;
    lines_changed(c, s);
}

int fake_port::read_data()
{
    log.push_back({'d', data});
    return data;
}

void fake_port::write_control(unsigned char v)
{
    log.push_back({'C', v});
    bool c = scl(), s = sda();
    control = v;
    lines_changed(c, s);
}

int fake_port::read_control()
{
    log.push_back({'c', control});
    return control;
}

int fake_port::read_status()
{
    // Status bit 7 reads 1 while SDA is low.
    int v = (status & 0x7F) | (sda() ? 0 : 0x80);
    log.push_back({'s', v});
    return v;
}

void fake_port::lock()
{
    log.push_back({'L', 0});
    claims++;
}

void fake_port::unlock()
{
    log.push_back({'U', 0});
    // The release counts even when the throw below follows, so a test can still check that claims
    // are balanced.
    claims--;
    if (fail_unlock)
        throw std::runtime_error("PPRELEASE");
}

void fake_port::lines_changed(bool old_scl, bool old_sda)
{
    const bool c = scl(), s = sda();
    // Writes that only move other bits end here, as does the host letting go of SDA while a device
    // still holds it low.
    if (c == old_scl && s == old_sda)
        return;
    line_history.push_back({c, s});
    if (c && old_scl && s != old_sda) {
        // SDA moving while SCL is high: start (falling) or stop (rising).
        if (!s) {
            events.push_back({i2c_event::START});
            d_in_transaction = true;
            // This also discards a bit sampled on the clock rise just before a repeated start.
            d_bits = d_byte = d_byte_index = 0;
            d_addressed = false;
        } else {
            events.push_back({i2c_event::STOP});
            d_in_transaction = false;
        }
        return;
    }
    if (!d_in_transaction)
        return;
    if (c && !old_scl) { // rising clock: sample
        if (d_bits < 8) {
            d_byte = (d_byte << 1) | (s ? 1 : 0);
            d_bits++;
        } else {
            i2c_event e{i2c_event::BYTE};
            e.byte = d_byte;
            e.acked = !s;
            events.push_back(e);
        }
    } else if (!c && old_scl) { // falling clock
        // The first fall after a start has d_bits 0 and matches neither branch. The fall after the
        // eighth bit settles the acknowledgement: 0xC2 looks up address 0x61, and an index of 2 in
        // refused turns down the second data byte.
        if (d_bits == 8 && !d_device_pull) {
            bool ack;
            if (d_byte_index == 0) {
                d_addressed = devices.count(d_byte >> 1) != 0;
                ack = d_addressed;
            } else {
                ack = d_addressed && refused.count(d_byte_index) == 0;
            }
            if (ack) {
                d_device_pull = true; // pulled low for the ninth clock
                line_history.push_back({scl(), sda()});
            } else {
                d_device_pull = false;
            }
            // 9 marks the acknowledge clock: its rise records the BYTE event, and its fall
            // releases SDA and prepares for the next byte.
            d_bits = 9;
        } else if (d_bits == 9) {
            bool was = d_device_pull;
            d_device_pull = false;
            if (was)
                line_history.push_back({scl(), sda()});
            d_bits = d_byte = 0;
            d_byte_index++;
        }
    }
}

std::string fake_port::transactions() const
{
    std::ostringstream s;
    char hex[8];
    for (const i2c_event& e : events) {
        if (s.tellp() > 0)
            s << ' ';
        if (e.kind == i2c_event::START)
            s << 'S';
        else if (e.kind == i2c_event::STOP)
            s << 'P';
        else {
            snprintf(hex, sizeof hex, "%02X%c", e.byte, e.acked ? '+' : '-');
            s << hex;
        }
    }
    return s.str();
}

void fake_port::write_vcd(const std::string& path) const
{
    std::ofstream out(path);
    out << "$timescale 1 us $end\n$scope module i2c $end\n"
        << "$var wire 1 ! scl $end\n$var wire 1 \" sda $end\n$upscope $end\n$enddefinitions $end\n";
    out << "#0\n1!\n1\"\n";
    // Times are made up, 10 us per change, so the trace shows order and not real duration.
    long t = 10;
    for (const auto& l : line_history) {
        out << "#" << t << "\n"
            << (l.first ? '1' : '0') << "!\n"
            << (l.second ? '1' : '0') << "\"\n";
        t += 10;
    }
    out << "#" << t + 10 << "\n";
}

} // namespace sxtest
