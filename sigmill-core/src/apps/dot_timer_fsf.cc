// Times every implementation of the sx_fir_fsf kernel kind.
#include "dot_timer.h"

int main()
{
    return dot_timer::run<sx_fir_fsf>(sx_fir_util::get_sx_fir_fsf_info);
}
