// Times every implementation of the sx_fir_scc kernel kind.
#include "dot_timer.h"

int main()
{
    return dot_timer::run<sx_fir_scc>(sx_fir_util::get_sx_fir_scc_info);
}
