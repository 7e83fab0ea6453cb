/*
 * Builds the portable kernels and describes them in the info lists. Each kind has one maker
 * function, used both by its create method and by its info entry, so the two ways lead to the same
 * kernel class. A derived factory can call these methods as a fallback and as the start of its own
 * lists.
 */
#include <sx_fir_generic.h>
#include <sx_fir_sysconfig_generic.h>

namespace {

// Returns the kernel as its base type, which is what create_t requires of a maker.
sx_fir_ccc* make_sx_fir_ccc(const std::vector<sx_complex>& taps)
{
    return new sx_fir_ccc_generic(taps);
}
sx_fir_ccf* make_sx_fir_ccf(const std::vector<float>& taps)
{
    return new sx_fir_ccf_generic(taps);
}
sx_fir_fcc* make_sx_fir_fcc(const std::vector<sx_complex>& taps)
{
    return new sx_fir_fcc_generic(taps);
}
sx_fir_fff* make_sx_fir_fff(const std::vector<float>& taps)
{
    return new sx_fir_fff_generic(taps);
}
sx_fir_fsf* make_sx_fir_fsf(const std::vector<float>& taps)
{
    return new sx_fir_fsf_generic(taps);
}
sx_fir_scc* make_sx_fir_scc(const std::vector<sx_complex>& taps)
{
    return new sx_fir_scc_generic(taps);
}

// Info is deduced from the vector alone, since create_t is a nested type; the maker passed must
// therefore match the kind of the list.
template <class Info> void list_generic(std::vector<Info>* info, typename Info::create_t create)
{
    // Replaces whatever the vector held: an empty one grows to one entry, one of three shrinks to
    // one, and both fields of that entry are then set.
    info->resize(1);
    (*info)[0].name = "generic";
    (*info)[0].create = create;
}

} // namespace

sx_fir_ccf* sx_fir_sysconfig_generic::create_sx_fir_ccf(const std::vector<float>& taps)
{
    return make_sx_fir_ccf(taps);
}
sx_fir_fcc* sx_fir_sysconfig_generic::create_sx_fir_fcc(const std::vector<sx_complex>& taps)
{
    return make_sx_fir_fcc(taps);
}
sx_fir_ccc* sx_fir_sysconfig_generic::create_sx_fir_ccc(const std::vector<sx_complex>& taps)
{
    return make_sx_fir_ccc(taps);
}
sx_fir_fff* sx_fir_sysconfig_generic::create_sx_fir_fff(const std::vector<float>& taps)
{
    return make_sx_fir_fff(taps);
}
sx_fir_scc* sx_fir_sysconfig_generic::create_sx_fir_scc(const std::vector<sx_complex>& taps)
{
    return make_sx_fir_scc(taps);
}
sx_fir_fsf* sx_fir_sysconfig_generic::create_sx_fir_fsf(const std::vector<float>& taps)
{
    return make_sx_fir_fsf(taps);
}

void sx_fir_sysconfig_generic::get_sx_fir_ccf_info(std::vector<sx_fir_ccf_info>* info)
{
    list_generic(info, make_sx_fir_ccf);
}
void sx_fir_sysconfig_generic::get_sx_fir_fcc_info(std::vector<sx_fir_fcc_info>* info)
{
    list_generic(info, make_sx_fir_fcc);
}
void sx_fir_sysconfig_generic::get_sx_fir_ccc_info(std::vector<sx_fir_ccc_info>* info)
{
    list_generic(info, make_sx_fir_ccc);
}
void sx_fir_sysconfig_generic::get_sx_fir_fff_info(std::vector<sx_fir_fff_info>* info)
{
    list_generic(info, make_sx_fir_fff);
}
void sx_fir_sysconfig_generic::get_sx_fir_scc_info(std::vector<sx_fir_scc_info>* info)
{
    list_generic(info, make_sx_fir_scc);
}
void sx_fir_sysconfig_generic::get_sx_fir_fsf_info(std::vector<sx_fir_fsf_info>* info)
{
    list_generic(info, make_sx_fir_fsf);
}
