#pragma once
// The table-driven arctangent behind sx_fast_atan2f, inline for per-sample
// loops whose critical path runs through it (carrier loops). The same
// arithmetic as sx_fast_atan2f, bit for bit.

#include <cmath>
#include <limits>

namespace sx_fast_atan2f_detail {

// atan(i / 255) for i = 0 ... 255; the last entry repeats entry 255 so that
// the interpolation at z = 1 may read one entry past the last step.
inline constexpr float atan_table[257] = {
    0.0f,          0.00392154837f, 0.0078429766f, 0.0117641632f, 0.0156849883f, 0.0196053311f,
    0.0235250704f, 0.0274440888f,  0.0313622616f, 0.0352794752f, 0.0391956009f, 0.0431105271f,
    0.0470241308f, 0.0509362966f,  0.0548468977f, 0.0587558225f, 0.0626629516f, 0.066568166f,
    0.0704713464f, 0.0743723735f,  0.0782711431f, 0.0821675211f, 0.0860614032f, 0.08995267f,
    0.09384121f,   0.0977269039f,  0.101609647f,  0.105489306f,  0.109365791f,  0.113238968f,
    0.117108747f,  0.120974995f,   0.124837622f,  0.128696501f,  0.132551536f,  0.136402607f,
    0.14024961f,   0.144092441f,   0.147930995f,  0.151765153f,  0.155594826f,  0.159419909f,
    0.163240284f,  0.16705586f,    0.170866534f,  0.174672201f,  0.178472757f,  0.182268128f,
    0.186058179f,  0.189842835f,   0.193621993f,  0.197395563f,  0.201163441f,  0.204925537f,
    0.208681762f,  0.212432027f,   0.216176227f,  0.219914272f,  0.223646089f,  0.227371588f,
    0.231090665f,  0.234803244f,   0.238509253f,  0.242208585f,  0.245901167f,  0.249586925f,
    0.253265768f,  0.256937623f,   0.260602385f,  0.264260024f,  0.267910421f,  0.271553516f,
    0.275189251f,  0.278817534f,   0.282438278f,  0.286051452f,  0.289656937f,  0.293254703f,
    0.296844661f,  0.300426781f,   0.304000944f,  0.30756712f,   0.311125219f,  0.314675212f,
    0.318217009f,  0.321750551f,   0.325275809f,  0.328792691f,  0.33230117f,   0.335801154f,
    0.339292616f,  0.342775494f,   0.346249729f,  0.349715292f,  0.353172094f,  0.356620133f,
    0.360059321f,  0.363489628f,   0.366911024f,  0.37032342f,   0.373726815f,  0.37712115f,
    0.380506366f,  0.383882463f,   0.387249351f,  0.390607029f,  0.393955469f,  0.397294581f,
    0.400624394f,  0.40394482f,    0.407255858f,  0.410557449f,  0.413849592f,  0.417132229f,
    0.420405358f,  0.423668921f,   0.426922917f,  0.430167288f,  0.433402061f,  0.43662715f,
    0.439842582f,  0.443048298f,   0.446244299f,  0.449430555f,  0.452607036f,  0.455773771f,
    0.458930671f,  0.462077737f,   0.465214998f,  0.468342423f,  0.471459955f,  0.474567622f,
    0.477665395f,  0.480753243f,   0.483831197f,  0.486899227f,  0.489957333f,  0.493005484f,
    0.496043682f,  0.499071926f,   0.502090216f,  0.505098522f,  0.508096814f,  0.511085212f,
    0.514063537f,  0.517031968f,   0.519990325f,  0.522938788f,  0.525877178f,  0.528805614f,
    0.531724095f,  0.534632504f,   0.537531018f,  0.540419519f,  0.543298006f,  0.546166539f,
    0.549025118f,  0.551873744f,   0.554712415f,  0.557541132f,  0.560359895f,  0.563168705f,
    0.565967619f,  0.56875658f,    0.571535647f,  0.574304819f,  0.577064097f,  0.57981354f,
    0.582553089f,  0.585282743f,   0.588002622f,  0.590712607f,  0.593412817f,  0.596103251f,
    0.598783851f,  0.601454735f,   0.604115784f,  0.606767178f,  0.609408796f,  0.612040699f,
    0.614662945f,  0.617275536f,   0.619878411f,  0.62247169f,   0.625055373f,  0.627629399f,
    0.630193889f,  0.632748842f,   0.635294199f,  0.637830079f,  0.640356481f,  0.642873347f,
    0.645380795f,  0.647878826f,   0.650367439f,  0.652846634f,  0.655316472f,  0.657777011f,
    0.660228193f,  0.662670076f,   0.665102661f,  0.667526066f,  0.669940233f,  0.672345161f,
    0.67474097f,   0.6771276f,     0.67950505f,   0.6818735f,    0.684232831f,  0.686583102f,
    0.688924372f,  0.691256642f,   0.693579972f,  0.695894361f,  0.698199809f,  0.700496376f,
    0.702784061f,  0.705062985f,   0.707333028f,  0.709594309f,  0.711846888f,  0.714090705f,
    0.716325819f,  0.718552291f,   0.720770121f,  0.722979367f,  0.72517997f,   0.72737211f,
    0.729555666f,  0.731730759f,   0.733897328f,  0.736055553f,  0.738205314f,  0.74034673f,
    0.742479742f,  0.744604468f,   0.74672091f,   0.748829126f,  0.750929058f,  0.753020823f,
    0.755104423f,  0.757179856f,   0.759247184f,  0.761306465f,  0.763357639f,  0.765400827f,
    0.767436028f,  0.769463241f,   0.771482587f,  0.773493946f,  0.775497496f,  0.777493179f,
    0.779481053f,  0.781461179f,   0.783433557f,  0.785398185f,  0.785398185f,
};

// atan_table[i + 1] - atan_table[i]. Neighbouring entries lie within a
// factor of two of each other, so the float difference is exact and the
// interpolation by this table is that by the difference.
struct slope_table {
    float v[256];
    constexpr slope_table() : v{}
    {
        for (int i = 0; i < 256; i++)
            v[i] = atan_table[i + 1] - atan_table[i];
    }
};
inline constexpr slope_table atan_slope{};

inline constexpr float pi = 3.14159265358979323846f;
inline constexpr float pi_2 = 1.57079632679489661923f;

// (0, 0), NaN arguments and two infinities.
inline float special(float y, float x)
{
    if (y == 0 && x == 0)
        return 0;
    if (std::isnan(x) || std::isnan(y))
        return std::numeric_limits<float>::quiet_NaN();
    // Two infinities lie on a diagonal.
    const float b = pi / 4;
    if (x > 0)
        return y > 0 ? b : -b;
    return y > 0 ? pi - b : b - pi;
}

} // namespace sx_fast_atan2f_detail

// Angle of x + jy in radians, in [-pi, pi]; 0 for (0, 0).
inline float sx_fast_atan2f_inline(float y, float x)
{
    using namespace sx_fast_atan2f_detail;
    const float ay = std::fabs(y);
    const float ax = std::fabs(x);
    const float z = ay < ax ? ay / ax : ax / ay;
    if (!(z <= 1.0f))
        return special(y, x);

    // Base angle in [0, pi/4]: below the first table step atan(z) is z to
    // within 2e-8; above it, linear interpolation on the table's 1/255 grid.
    float b;
    if (static_cast<double>(z) < 0.003921569) {
        b = z;
    } else {
        const float alpha = z * 255.0f;
        const int i = static_cast<int>(alpha);
        b = atan_table[i] + atan_slope.v[i] * (alpha - static_cast<float>(i));
    }

    // Place the base angle in its octant; a zero of either sign counts as >= 0.
    if (ax > ay) {
        if (x >= 0)
            return y >= 0 ? b : -b;
        return y >= 0 ? pi - b : b - pi;
    }
    if (y >= 0)
        return x >= 0 ? pi_2 - b : pi_2 + b;
    return x >= 0 ? b - pi_2 : -pi_2 - b;
}
