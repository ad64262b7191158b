// The arctangent of a non-negative number in plain double arithmetic: the
// same bits on every machine and C library (libm's atan differs between
// versions), and about twice as fast, within one unit in the last place of
// libm's. Moshier's rational approximation (Cephes): the argument reduced
// to [0, 0.66] by atan x = pi/2 - atan(1/x) above tan(3 pi/8) and
// pi/4 + atan((x - 1)/(x + 1)) above 0.66, then x + x z P(z)/Q(z), z = x^2.
#pragma once

namespace korvale::raster {

/// atan x for x >= 0 (and +infinity); NaN stays NaN.
inline double Arctangent(double x) noexcept
{
    constexpr double HalfPi = 1.57079632679489661923, QuarterPi = 0.785398163397448309616;
    constexpr double PiTail = 6.123233995736765886130e-17;  // pi/2 - HalfPi
    double base = 0.0, tail = 0.0;
    if (x > 2.41421356237309504880) {
        base = HalfPi;
        tail = PiTail;
        x = -1.0 / x;
    } else if (x > 0.66) {
        base = QuarterPi;
        tail = 0.5 * PiTail;
        x = (x - 1.0) / (x + 1.0);
    }
    const double z = x * x;
    const double p = (((-8.750608600031904122785e-1 * z - 1.615753718733365076637e1) * z - 7.500855792314704667340e1) * z -
                      1.228866684490136173410e2) * z - 6.485021904942025371773e1;
    const double q = ((((z + 2.485846490142306297962e1) * z + 1.650270098316988542046e2) * z + 4.328810604912902668951e2) * z +
                      4.853903996359136964868e2) * z + 1.945506571482613964425e2;
    return base + ((x * (z * p / q) + x) + tail);
}

}  // namespace korvale::raster
