#pragma once
// The tap split shared by the interpolating FIR filters and the rational
// resamplers: taps extended at the front to a multiple of the number of
// phases, then dealt out to the phases in turn.

#include <sx_fir.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace sx_tap_phases {

// taps with zeros put in front so that their count is a multiple of
// nphases; the given taps keep their order at the back.
template <class Z> std::vector<Z> pad_front(const std::vector<Z>& taps, unsigned nphases)
{
    const unsigned r = static_cast<unsigned>(taps.size()) % nphases;
    if (r == 0)
        return taps;
    std::vector<Z> padded(nphases - r, Z(0));
    padded.insert(padded.end(), taps.begin(), taps.end());
    return padded;
}

// Phase p receives taps p, p + nphases, p + 2 nphases, ... in that order.
// The count must be a positive multiple of nphases: anything else would
// leave phases short or without taps.
template <class Z>
std::vector<std::vector<Z>> split(const std::string& block, const std::vector<Z>& taps,
                                  unsigned nphases)
{
    if (taps.empty() || taps.size() % nphases != 0)
        throw std::invalid_argument(block + ": tap count must be a positive multiple of " +
                                    std::to_string(nphases));
    const size_t per_phase = taps.size() / nphases;
    std::vector<std::vector<Z>> phases(nphases, std::vector<Z>(per_phase));
    for (size_t i = 0; i < taps.size(); i++)
        phases[i % nphases][i / nphases] = taps[i];
    return phases;
}

// Splits taps as split() does and gives phase p to kernels[p]; returns the
// taps per phase.
template <class X, class Y, class Z>
unsigned install(std::vector<sx_fir<X, Y, Z>*>& kernels, const std::string& block,
                 const std::vector<Z>& taps)
{
    const std::vector<std::vector<Z>> phases =
        split(block, taps, static_cast<unsigned>(kernels.size()));
    for (size_t p = 0; p < phases.size(); p++)
        kernels[p]->set_taps(phases[p]);
    return static_cast<unsigned>(phases[0].size());
}

} // namespace sx_tap_phases
