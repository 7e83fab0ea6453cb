/*
 * Wraps the two-argument tuning call, turning its failure into 0.0.
 */
#include "microtune_xxxx.h"

microtune_xxxx::~microtune_xxxx() = default;

double microtune_xxxx::set_RF_freq(double target_freq)
{
    double actual = 0.0;
    return set_RF_freq(target_freq, &actual) ? actual : 0.0;
}
