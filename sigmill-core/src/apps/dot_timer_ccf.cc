// Times every implementation of the sx_fir_ccf kernel kind.
#include "dot_timer.h"

int main()
{
    return dot_timer::run<sx_fir_ccf>(sx_fir_util::get_sx_fir_ccf_info);
}
