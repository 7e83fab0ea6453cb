/*
 * Makes ports through a factory pointer held in an atomic, so threads may swap and use it
 * concurrently; null restores the ppdev one.
 */
#include "ppio.h"

#include <ppio_ppdev.h>

#include <atomic>

namespace {

ppio_sptr make_ppdev(int which)
{
    return make_ppio_ppdev(which);
}

std::atomic<ppio_factory_t> factory(&make_ppdev);

} // namespace

ppio::~ppio() = default;

ppio_sptr make_ppio(int which)
{
    return factory.load()(which);
}

ppio_factory_t set_ppio_factory(ppio_factory_t f)
{
    return factory.exchange(f ? f : &make_ppdev);
}
