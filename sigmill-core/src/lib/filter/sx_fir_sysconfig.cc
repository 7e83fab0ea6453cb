#include <sx_fir_sysconfig.h>
#include <sx_fir_sysconfig_armv7_a.h>

sx_fir_sysconfig::~sx_fir_sysconfig() {}

sx_fir_sysconfig* sx_fir_sysconfig_singleton()
{
    // A function-local static is initialised once even under concurrent
    // first calls.
    static sx_fir_sysconfig* const singleton = new sx_fir_sysconfig_armv7_a();
    return singleton;
}
