#pragma once
// Abstract FIR kernel factory: builds kernels of each kind and lists the
// implementations available for it. Code outside the core library reaches
// the process-wide factory through sx_fir_util.

#include <sx_fir_info.h>

class sx_fir_sysconfig {
  public:
    virtual ~sx_fir_sysconfig();

    virtual sx_fir_ccf* create_sx_fir_ccf(const std::vector<float>& taps) = 0;
    virtual sx_fir_fcc* create_sx_fir_fcc(const std::vector<sx_complex>& taps) = 0;
    virtual sx_fir_ccc* create_sx_fir_ccc(const std::vector<sx_complex>& taps) = 0;
    virtual sx_fir_fff* create_sx_fir_fff(const std::vector<float>& taps) = 0;
    virtual sx_fir_scc* create_sx_fir_scc(const std::vector<sx_complex>& taps) = 0;
    virtual sx_fir_fsf* create_sx_fir_fsf(const std::vector<float>& taps) = 0;

    virtual void get_sx_fir_ccf_info(std::vector<sx_fir_ccf_info>* info) = 0;
    virtual void get_sx_fir_fcc_info(std::vector<sx_fir_fcc_info>* info) = 0;
    virtual void get_sx_fir_ccc_info(std::vector<sx_fir_ccc_info>* info) = 0;
    virtual void get_sx_fir_fff_info(std::vector<sx_fir_fff_info>* info) = 0;
    virtual void get_sx_fir_scc_info(std::vector<sx_fir_scc_info>* info) = 0;
    virtual void get_sx_fir_fsf_info(std::vector<sx_fir_fsf_info>* info) = 0;
};

// The process-wide factory, created on first use and never deleted.
sx_fir_sysconfig* sx_fir_sysconfig_singleton();
