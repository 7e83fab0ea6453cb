/*
 * Chooses between the ARMv7-A and the portable kernels. For ccf and fff the processor is tested on
 * each call, and without support the request goes to the generic base class; the other kinds go
 * there straight away. The info lists start from the base class's entry and add the ARMv7-A maker
 * under the same processor test, so that maker is listed only where create would use it.
 */
#include <sx_cpu.h>
#include <sx_fir_armv7_a.h>
#include <sx_fir_sysconfig_armv7_a.h>

#include <atomic>
#include <cstdio>

namespace {

// A plain function, so that its address fits create_t in the info records. It does not test the
// processor: its users here do that first.
sx_fir_ccf* make_sx_fir_ccf_armv7_a(const std::vector<float>& taps)
{
    return new sx_fir_ccf_armv7_a(taps);
}
sx_fir_fff* make_sx_fir_fff_armv7_a(const std::vector<float>& taps)
{
    return new sx_fir_fff_armv7_a(taps);
}

// Print-once flags of the notes; exchange makes them safe when kernels are
// first requested from several threads at once.
std::atomic<bool> first_ccf(true);
// Separate from first_ccf, so that each kind gets its own note.
std::atomic<bool> first_fff(true);

} // namespace

sx_fir_ccf* sx_fir_sysconfig_armv7_a::create_sx_fir_ccf(const std::vector<float>& taps)
{
    if (!sx_cpu::has_armv7_a())
        return sx_fir_sysconfig_generic::create_sx_fir_ccf(taps);
    // exchange returns the previous value, so only the first caller sees true and prints.
    if (first_ccf.exchange(false))
        std::fputs(">>> sx_fir_ccf: using armv7_a\n", stderr);
    return make_sx_fir_ccf_armv7_a(taps);
}

sx_fir_fff* sx_fir_sysconfig_armv7_a::create_sx_fir_fff(const std::vector<float>& taps)
{
    if (!sx_cpu::has_armv7_a())
        return sx_fir_sysconfig_generic::create_sx_fir_fff(taps);
    if (first_fff.exchange(false))
        std::fputs(">>> sx_fir_fff: using armv7_a\n", stderr);
    return make_sx_fir_fff_armv7_a(taps);
}

sx_fir_fcc* sx_fir_sysconfig_armv7_a::create_sx_fir_fcc(const std::vector<sx_complex>& taps)
{
    return sx_fir_sysconfig_generic::create_sx_fir_fcc(taps);
}

sx_fir_ccc* sx_fir_sysconfig_armv7_a::create_sx_fir_ccc(const std::vector<sx_complex>& taps)
{
    return sx_fir_sysconfig_generic::create_sx_fir_ccc(taps);
}

sx_fir_scc* sx_fir_sysconfig_armv7_a::create_sx_fir_scc(const std::vector<sx_complex>& taps)
{
    return sx_fir_sysconfig_generic::create_sx_fir_scc(taps);
}

sx_fir_fsf* sx_fir_sysconfig_armv7_a::create_sx_fir_fsf(const std::vector<float>& taps)
{
    return sx_fir_sysconfig_generic::create_sx_fir_fsf(taps);
}

void sx_fir_sysconfig_armv7_a::get_sx_fir_ccf_info(std::vector<sx_fir_ccf_info>* info)
{
    // The base call must come first: it sets the list to a single entry, and an armv7_a entry
    // added before it would be overwritten.
    sx_fir_sysconfig_generic::get_sx_fir_ccf_info(info);
    if (sx_cpu::has_armv7_a())
        info->push_back(sx_fir_ccf_info{"armv7_a", make_sx_fir_ccf_armv7_a});
}

void sx_fir_sysconfig_armv7_a::get_sx_fir_fff_info(std::vector<sx_fir_fff_info>* info)
{
    sx_fir_sysconfig_generic::get_sx_fir_fff_info(info);
    if (sx_cpu::has_armv7_a())
        info->push_back(sx_fir_fff_info{"armv7_a", make_sx_fir_fff_armv7_a});
}

void sx_fir_sysconfig_armv7_a::get_sx_fir_fcc_info(std::vector<sx_fir_fcc_info>* info)
{
    sx_fir_sysconfig_generic::get_sx_fir_fcc_info(info);
}

void sx_fir_sysconfig_armv7_a::get_sx_fir_ccc_info(std::vector<sx_fir_ccc_info>* info)
{
    sx_fir_sysconfig_generic::get_sx_fir_ccc_info(info);
}

void sx_fir_sysconfig_armv7_a::get_sx_fir_scc_info(std::vector<sx_fir_scc_info>* info)
{
    sx_fir_sysconfig_generic::get_sx_fir_scc_info(info);
}

void sx_fir_sysconfig_armv7_a::get_sx_fir_fsf_info(std::vector<sx_fir_fsf_info>* info)
{
    sx_fir_sysconfig_generic::get_sx_fir_fsf_info(info);
}
