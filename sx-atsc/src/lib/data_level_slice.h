#pragma once
// The decision of the decision-feedback equaliser: the nearest of the
// eight data levels to an equalised symbol.

#include <cmath>

// For y not negative 1 below 2.0, 3 below 4.0, 5 below 6.0, otherwise 7;
// a negative y gives minus the level of -y; NaN gives 0.
inline float slice(float y)
{
    if (std::isnan(y))
        return 0.0f;
    if (y < 0)
        return -slice(-y);
    if (y < 2.0f)
        return 1.0f;
    if (y < 4.0f)
        return 3.0f;
    if (y < 6.0f)
        return 5.0f;
    return 7.0f;
}
