/*
 * Forwards each request to the process-wide factory, so callers need to know neither the factory
 * class nor how an implementation is chosen. Whichever of these functions is called first creates
 * the factory, if nothing else has done so yet.
 */
#include <sx_fir_sysconfig.h>
#include <sx_fir_util.h>

// The call is virtual, so the factory held by the singleton decides which kernel class is built
// for these taps.
sx_fir_ccf* sx_fir_util::create_sx_fir_ccf(const std::vector<float>& taps)
{
    return sx_fir_sysconfig_singleton()->create_sx_fir_ccf(taps);
}
sx_fir_fcc* sx_fir_util::create_sx_fir_fcc(const std::vector<sx_complex>& taps)
{
    return sx_fir_sysconfig_singleton()->create_sx_fir_fcc(taps);
}
sx_fir_ccc* sx_fir_util::create_sx_fir_ccc(const std::vector<sx_complex>& taps)
{
    return sx_fir_sysconfig_singleton()->create_sx_fir_ccc(taps);
}
sx_fir_fff* sx_fir_util::create_sx_fir_fff(const std::vector<float>& taps)
{
    return sx_fir_sysconfig_singleton()->create_sx_fir_fff(taps);
}
sx_fir_scc* sx_fir_util::create_sx_fir_scc(const std::vector<sx_complex>& taps)
{
    return sx_fir_sysconfig_singleton()->create_sx_fir_scc(taps);
}
sx_fir_fsf* sx_fir_util::create_sx_fir_fsf(const std::vector<float>& taps)
{
    return sx_fir_sysconfig_singleton()->create_sx_fir_fsf(taps);
}

// Earlier contents of the vector are lost: the factory writes the list anew, with the generic
// entry first.
void sx_fir_util::get_sx_fir_ccf_info(std::vector<sx_fir_ccf_info>* info)
{
    sx_fir_sysconfig_singleton()->get_sx_fir_ccf_info(info);
}
void sx_fir_util::get_sx_fir_fcc_info(std::vector<sx_fir_fcc_info>* info)
{
    sx_fir_sysconfig_singleton()->get_sx_fir_fcc_info(info);
}
void sx_fir_util::get_sx_fir_ccc_info(std::vector<sx_fir_ccc_info>* info)
{
    sx_fir_sysconfig_singleton()->get_sx_fir_ccc_info(info);
}
void sx_fir_util::get_sx_fir_fff_info(std::vector<sx_fir_fff_info>* info)
{
    sx_fir_sysconfig_singleton()->get_sx_fir_fff_info(info);
}
void sx_fir_util::get_sx_fir_scc_info(std::vector<sx_fir_scc_info>* info)
{
    sx_fir_sysconfig_singleton()->get_sx_fir_scc_info(info);
}
void sx_fir_util::get_sx_fir_fsf_info(std::vector<sx_fir_fsf_info>* info)
{
    sx_fir_sysconfig_singleton()->get_sx_fir_fsf_info(info);
}
