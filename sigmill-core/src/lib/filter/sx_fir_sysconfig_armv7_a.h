#pragma once
// FIR kernel factory of this build: the ARMv7-A kernels for ccf and fff
// (announced once per process on the standard error stream), the portable
// kernels for the other kinds.

#include <sx_fir_sysconfig_generic.h>

class sx_fir_sysconfig_armv7_a : public sx_fir_sysconfig_generic {
  public:
    sx_fir_ccf* create_sx_fir_ccf(const std::vector<float>& taps) override;
    sx_fir_fcc* create_sx_fir_fcc(const std::vector<sx_complex>& taps) override;
    sx_fir_ccc* create_sx_fir_ccc(const std::vector<sx_complex>& taps) override;
    sx_fir_fff* create_sx_fir_fff(const std::vector<float>& taps) override;
    sx_fir_scc* create_sx_fir_scc(const std::vector<sx_complex>& taps) override;
    sx_fir_fsf* create_sx_fir_fsf(const std::vector<float>& taps) override;

    // ccf and fff list "generic" then "armv7_a"; the others "generic".
    void get_sx_fir_ccf_info(std::vector<sx_fir_ccf_info>* info) override;
    void get_sx_fir_fcc_info(std::vector<sx_fir_fcc_info>* info) override;
    void get_sx_fir_ccc_info(std::vector<sx_fir_ccc_info>* info) override;
    void get_sx_fir_fff_info(std::vector<sx_fir_fff_info>* info) override;
    void get_sx_fir_scc_info(std::vector<sx_fir_scc_info>* info) override;
    void get_sx_fir_fsf_info(std::vector<sx_fir_fsf_info>* info) override;
};
