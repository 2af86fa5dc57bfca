// sinh, cosh, tanh (revised form), asinh, acosh and atanh after fdlibm
// e_sinh, e_cosh, s_tanh, s_asinh, e_acosh and e_atanh.

#include "tz6/fdlibm.h"
#include "tz6/fdlibm_bits.h"

#include <cmath>
#include <limits>

namespace tz6::fdlibm
{

namespace
{
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double ln2 = 6.93147180559945286227e-01; // 0x3FE62E42 FEFA39EF

// Beyond ln(DBL_MAX) exp(|x|/2)^2 still fits up to this bound (high word 0x408633CE, low 0x8FB9F87D).
inline bool belowOverflowThreshold (int32_t ix, uint32_t lx)
{
    return ix < 0x408633CE || (ix == 0x408633CE && lx <= 0x8fb9f87du);
}
} // namespace

double sinh (double x)
{
    const int32_t jx = bits::high (x);
    const int32_t ix = jx & 0x7fffffff;
    if (ix >= 0x7ff00000)
        return x + x; // inf or NaN

    const double h = jx < 0 ? -0.5 : 0.5;
    if (ix < 0x40360000) // |x| < 22: sign(x) * 0.5 * (E + E/(E+1)), E = expm1(|x|)
    {
        if (ix < 0x3e300000) // |x| < 2^-28
            return x;
        const double t = expm1 (std::fabs (x));
        if (ix < 0x3ff00000)
            return h * (2.0 * t - t * t / (t + 1.0));
        return h * (t + t / (t + 1.0));
    }
    if (ix < 0x40862E42) // |x| in [22, ln(DBL_MAX)]
        return h * exp (std::fabs (x));
    if (belowOverflowThreshold (ix, bits::low (x)))
    {
        const double w = exp (0.5 * std::fabs (x));
        const double t = h * w;
        return t * w;
    }
    return jx < 0 ? -inf : inf; // overflow
}

double cosh (double x)
{
    const int32_t ix = bits::high (x) & 0x7fffffff;
    if (ix >= 0x7ff00000)
        return x * x; // inf or NaN

    if (ix < 0x3fd62e43) // |x| in [0, 0.5 ln2]: 1 + expm1(|x|)^2 / (2 exp(|x|))
    {
        const double t = expm1 (std::fabs (x));
        const double w = 1.0 + t;
        if (ix < 0x3c800000)
            return w; // cosh(tiny) = 1
        return 1.0 + (t * t) / (w + w);
    }
    if (ix < 0x40360000) // |x| in [0.5 ln2, 22]: (exp(|x|) + 1/exp(|x|)) / 2
    {
        const double t = exp (std::fabs (x));
        return 0.5 * t + 0.5 / t;
    }
    if (ix < 0x40862E42) // |x| in [22, ln(DBL_MAX)]
        return 0.5 * exp (std::fabs (x));
    if (belowOverflowThreshold (ix, bits::low (x)))
    {
        const double w = exp (0.5 * std::fabs (x));
        const double t = 0.5 * w;
        return t * w;
    }
    return inf; // overflow
}

double tanh (double x)
{
    const int32_t jx = bits::high (x);
    const int32_t ix = jx & 0x7fffffff;
    if (ix >= 0x7ff00000)
    {
        if (jx >= 0)
            return 1.0 / x + 1.0; // tanh(+inf) = 1, NaN stays NaN
        return 1.0 / x - 1.0;     // tanh(-inf) = -1
    }

    double z;
    if (ix < 0x40360000) // |x| < 22
    {
        if (ix < 0x3e300000) // |x| < 2^-28
            return x;
        if (ix >= 0x3ff00000) // |x| >= 1
        {
            const double t = expm1 (2.0 * std::fabs (x));
            z = 1.0 - 2.0 / (t + 2.0);
        }
        else
        {
            const double t = expm1 (-2.0 * std::fabs (x));
            z = -t / (t + 2.0);
        }
    }
    else // |x| >= 22: +-1
    {
        z = 1.0;
    }
    return jx >= 0 ? z : -z;
}

double asinh (double x)
{
    const int32_t hx = bits::high (x);
    const int32_t ix = hx & 0x7fffffff;
    if (ix >= 0x7ff00000)
        return x + x;    // inf or NaN
    if (ix < 0x3e300000) // |x| < 2^-28
        return x;

    double w;
    if (ix > 0x41b00000) // |x| > 2^28
    {
        w = log (std::fabs (x)) + ln2;
    }
    else if (ix > 0x40000000) // 2 < |x| <= 2^28
    {
        const double t = std::fabs (x);
        w = log (2.0 * t + 1.0 / (std::sqrt (x * x + 1.0) + t));
    }
    else // 2^-28 <= |x| <= 2
    {
        const double t = x * x;
        w = log1p (std::fabs (x) + t / (1.0 + std::sqrt (1.0 + t)));
    }
    return hx > 0 ? w : -w;
}

double acosh (double x)
{
    const int32_t hx = bits::high (x);
    if (hx < 0x3ff00000) // x < 1
        return nan;
    if (hx >= 0x41b00000) // x > 2^28
    {
        if (hx >= 0x7ff00000)
            return x + x;     // inf or NaN
        return log (x) + ln2; // acosh(huge) = log(2x)
    }
    if (((hx - 0x3ff00000) | (int32_t) bits::low (x)) == 0)
        return 0.0;      // acosh(1) = 0
    if (hx > 0x40000000) // 2 < x < 2^28
    {
        const double t = x * x;
        return log (2.0 * x - 1.0 / (x + std::sqrt (t - 1.0)));
    }
    const double t = x - 1.0; // 1 < x <= 2
    return log1p (t + std::sqrt (2.0 * t + t * t));
}

double atanh (double x)
{
    const int32_t hx = bits::high (x);
    const uint32_t lx = bits::low (x);
    const int32_t ix = hx & 0x7fffffff;
    if (((uint32_t) ix | ((lx | (0u - lx)) >> 31)) > 0x3ff00000u) // |x| > 1 or NaN
        return (x - x) / (x - x);
    if (ix == 0x3ff00000)
        return hx < 0 ? -inf : inf; // atanh(+-1) = +-inf
    if (ix < 0x3e300000)            // |x| < 2^-28
        return x;
    x = bits::withHigh (x, (uint32_t) ix); // |x|
    double t;
    if (ix < 0x3fe00000) // |x| < 0.5
    {
        t = x + x;
        t = 0.5 * log1p (t + t * x / (1.0 - x));
    }
    else
    {
        t = 0.5 * log1p ((x + x) / (1.0 - x));
    }
    return hx >= 0 ? t : -t;
}

} // namespace tz6::fdlibm
