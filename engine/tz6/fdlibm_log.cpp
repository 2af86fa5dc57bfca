// log, log1p, log2 and log10 after fdlibm e_log, s_log1p, the revised
// library's log2 and the original e_log10.

#include "tz6/fdlibm.h"
#include "tz6/fdlibm_bits.h"

#include <limits>

namespace tz6::fdlibm
{

namespace
{
// ln2Hi keeps only the leading bits of ln 2, with a zero low tail as its hex comment shows, so k *
// ln2Hi is exact for the exponents these functions produce; ln2Lo carries the remainder.
constexpr double ln2Hi = 6.93147180369123816490e-01; // 0x3FE62E42 FEE00000
constexpr double ln2Lo = 1.90821492927058770002e-10; // 0x3DEA39EF 35793C76
// Subnormal inputs are multiplied by this power of two to get a nonzero exponent field, and k is
// lowered by 54 to undo the scaling.
constexpr double two54 = 1.80143985094819840000e+16; // 0x43500000 00000000

// Remez coefficients of the log kernel: log(1+f) = 2s + s*R(s*s), s = f/(2+f), on [0, 0.1716].
constexpr double Lg1 = 6.666666666666735130e-01; // 0x3FE55555 55555593
constexpr double Lg2 = 3.999999999940941908e-01; // 0x3FD99999 9997FA04
constexpr double Lg3 = 2.857142874366239149e-01; // 0x3FD24924 94229359
constexpr double Lg4 = 2.222219843214978396e-01; // 0x3FCC71C5 1D8E78AF
constexpr double Lg5 = 1.818357216161805012e-01; // 0x3FC74664 96CB03DE
constexpr double Lg6 = 1.531383769920937332e-01; // 0x3FC39A09 D078C69F
constexpr double Lg7 = 1.479819860511658591e-01; // 0x3FC2F112 DF3E5244

// 1/ln2 split the same way as ln 2, so log2 can multiply its truncated head by ivLn2Hi without
// rounding.
constexpr double ivLn2Hi = 1.44269504072144627571e+00; // 0x3FF71547 65200000
constexpr double ivLn2Lo = 1.67517131648865118353e-10; // 0x3DE705FC 2EEFA200

constexpr double ivLn10 = 4.34294481903251816668e-01;     // 0x3FDBCB7B 1526E50E
constexpr double log10Of2Hi = 3.01029995663611771306e-01; // 0x3FD34413 509F6000
constexpr double log10Of2Lo = 3.69423907715893078616e-13; // 0x3D59FEF3 11F12B36

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// log(1 + f) - f + f*f/2 for f in [sqrt(2)/2 - 1, sqrt(2) - 1]: the kernel the revised log2 shares.
inline double kernelLog1p (double f)
{
    // With s = f/(2+f), log(1+f) = log((1+s)/(1-s)), an odd series in s; the polynomial is split
    // into t1 and t2 over w = z*z, and the caller adds f - hfsq to the returned s*(hfsq+r).
    const double s = f / (2.0 + f);
    const double z = s * s;
    const double w = z * z;
    const double t1 = w * (Lg2 + w * (Lg4 + w * Lg6));
    const double t2 = z * (Lg1 + w * (Lg3 + w * (Lg5 + w * Lg7)));
    const double r = t2 + t1;
    const double hfsq = 0.5 * f * f;
    return s * (hfsq + r);
}
} // namespace

double log (double x)
{
    int32_t hx = bits::high (x);
    const uint32_t lx = bits::low (x);
    int32_t k = 0;

    if (hx < 0x00100000) // x < 2^-1022
    {
        // Masking the sign bit makes -0 also return -inf, before the negative-number test below.
        if (((hx & 0x7fffffff) | (int32_t) lx) == 0)
            return -inf; // log(+-0) = -inf
        if (hx < 0)
            return nan; // log(-#) = NaN
        // Example: x = 2^-1074 becomes 2^-1020, so k ends as -54 - 1020 = -1074.
        k -= 54;
        x *= two54; // subnormal: scale up
        hx = bits::high (x);
    }
    if (hx >= 0x7ff00000)
        return x + x;
    k += (hx >> 20) - 1023;
    hx &= 0x000fffff;
    // i0 is 0x100000 when the mantissa is at or above the threshold; XOR then sets exponent 0x3fe,
    // halving x, and k gains one. Example: x = 1.5 is reduced to 0.75 with k = 1.
    const int32_t i0 = (hx + 0x95f64) & 0x100000;
    x = bits::withHigh (x, (uint32_t) (hx | (i0 ^ 0x3ff00000))); // normalise x or x/2 into [sqrt(2)/2, sqrt(2))
    k += i0 >> 20;
    const double f = x - 1.0;

    // Holds only for hx of 0, 0xffffe or 0xfffff, where the reduced x lies within 2^-20 of 1.
    if ((0x000fffff & (2 + hx)) < 3) // |f| < 2^-20
    {
        if (f == 0.0)
        {
            if (k == 0)
                return 0.0;
            // f == 0 means x was an exact power of two; e.g. x = 8 gives k = 3 and 3*ln2Hi +
            // 3*ln2Lo.
            const double dk = k;
            return dk * ln2Hi + dk * ln2Lo;
        }
        // For such small f, f - f^2/2 + f^3/3 is enough.
        const double r = f * f * (0.5 - 0.33333333333333333 * f);
        if (k == 0)
            return f - r;
        const double dk = k;
        return dk * ln2Hi - ((r - dk * ln2Lo) - f);
    }

    const double s = f / (2.0 + f);
    const double dk = k;
    const double z = s * s;
    int32_t i = hx - 0x6147a;
    const double w = z * z;
    const int32_t j = 0x6b851 - hx;
    const double t1 = w * (Lg2 + w * (Lg4 + w * Lg6));
    const double t2 = z * (Lg1 + w * (Lg3 + w * (Lg5 + w * Lg7)));
    // i | j is positive only when both are non-negative, so the hfsq form is used only for hx
    // between 0x6147a and 0x6b851.
    i |= j;
    const double r = t2 + t1;
    if (i > 0)
    {
        const double hfsq = 0.5 * f * f;
        if (k == 0)
            return f - (hfsq - s * (hfsq + r));
        return dk * ln2Hi - ((hfsq - (s * (hfsq + r) + dk * ln2Lo)) - f);
    }
    if (k == 0)
        return f - s * (f - r);
    return dk * ln2Hi - ((s * (f - r) - dk * ln2Lo) - f);
}

double log1p (double x)
{
    const int32_t hx = bits::high (x);
    const int32_t ax = hx & 0x7fffffff;

    // k != 0 marks input that still needs reduction through u = 1 + x.
    int32_t k = 1;
    int32_t hu = 0;
    double f = 0.0, c = 0.0;

    if (hx < 0x3FDA827A) // x < 0.41422
    {
        if (ax >= 0x3ff00000) // x <= -1.0
        {
            if (x == -1.0)
                return -inf; // log1p(-1) = -inf
            return nan;      // log1p(x < -1) = NaN
        }
        if (ax < 0x3e200000) // |x| < 2^-29
        {
            if (ax < 0x3c900000) // |x| < 2^-54
                return x;
            return x - x * x * 0.5;
        }
        // Negative high words, read as signed integers, rise toward zero as |x| grows, so the
        // second test admits only negative x no larger in magnitude than the bound.
        if (hx > 0 || hx <= (int32_t) 0xbfd2bec3u) // -0.2929 < x < 0.41422: no reduction
        {
            k = 0;
            f = x;
            // A nonzero hu keeps unreduced input out of the tiny-f shortcut below.
            hu = 1;
        }
    }
    if (hx >= 0x7ff00000)
        return x + x;
    if (k != 0)
    {
        double u;
        // Below 2^53 the rounding error of 1 + x is kept in c; dividing by u turns it into the
        // first-order term of log(u + c).
        if (hx < 0x43400000)
        {
            u = 1.0 + x;
            hu = bits::high (u);
            k = (hu >> 20) - 1023;
            c = (k > 0) ? 1.0 - (u - x) : x - (u - 1.0); // correction for the rounding of 1 + x
            c /= u;
        }
        else
        {
            u = x;
            hu = bits::high (u);
            k = (hu >> 20) - 1023;
            c = 0.0;
        }
        hu &= 0x000fffff;
        // Below this threshold u gets exponent 0; otherwise it is halved and k rises by one.
        if (hu < 0x6a09e)
        {
            u = bits::withHigh (u, (uint32_t) (hu | 0x3ff00000)); // normalise u
        }
        else
        {
            k += 1;
            u = bits::withHigh (u, (uint32_t) (hu | 0x3fe00000)); // normalise u/2
            // hu now becomes zero only when the old mantissa was within 3 of 0x100000, for the
            // tiny-f test.
            hu = (0x00100000 - hu) >> 2;
        }
        f = u - 1.0;
    }

    const double hfsq = 0.5 * f * f;
    if (hu == 0) // |f| < 2^-20
    {
        if (f == 0.0)
        {
            if (k == 0)
                return 0.0;
            c += k * ln2Lo;
            return k * ln2Hi + c;
        }
        const double r = hfsq * (1.0 - 0.66666666666666666 * f);
        if (k == 0)
            return f - r;
        return k * ln2Hi - ((r - (k * ln2Lo + c)) - f);
    }
    const double s = f / (2.0 + f);
    const double z = s * s;
    const double r = z * (Lg1 + z * (Lg2 + z * (Lg3 + z * (Lg4 + z * (Lg5 + z * (Lg6 + z * Lg7))))));
    if (k == 0)
        return f - (hfsq - s * (hfsq + r));
    return k * ln2Hi - ((hfsq - (s * (hfsq + r) + (k * ln2Lo + c))) - f);
}

double log2 (double x)
{
    int32_t hx = bits::high (x);
    const uint32_t lx = bits::low (x);
    int32_t k = 0;

    if (hx < 0x00100000) // x < 2^-1022
    {
        if (((hx & 0x7fffffff) | (int32_t) lx) == 0)
            return -inf;
        if (hx < 0)
            return nan;
        k -= 54;
        x *= two54;
        hx = bits::high (x);
    }
    if (hx >= 0x7ff00000)
        return x + x;
    if (hx == 0x3ff00000 && lx == 0)
        return 0.0; // log2(1) = +0
    k += (hx >> 20) - 1023;
    hx &= 0x000fffff;
    const int32_t i = (hx + 0x95f64) & 0x100000;
    x = bits::withHigh (x, (uint32_t) (hx | (i ^ 0x3ff00000)));
    k += i >> 20;
    const double y = k;
    const double f = x - 1.0;
    const double hfsq = 0.5 * f * f;
    const double r = kernelLog1p (f);

    // f - hfsq split so that hi * ivLn2Hi is exact and the rounding error stays in the low part.
    const double hi = bits::withLow (f - hfsq, 0);
    // hi + lo equals f - hfsq + r, the full log(1+f), with hi's rounding error moved into lo.
    const double lo = (f - hi) - hfsq + r;
    double valHi = hi * ivLn2Hi;
    double valLo = (lo + hi) * ivLn2Lo + lo * ivLn2Hi;

    // Adds k in a compensated way: the rounding error of y + valHi goes into valLo before the
    // final sum.
    const double w = y + valHi;
    valLo += (y - w) + valHi;
    valHi = w;
    return valLo + valHi;
}

double log10 (double x)
{
    int32_t hx = bits::high (x);
    const uint32_t lx = bits::low (x);
    int32_t k = 0;

    if (hx < 0x00100000) // x < 2^-1022
    {
        if (((hx & 0x7fffffff) | (int32_t) lx) == 0)
            return -inf;
        if (hx < 0)
            return nan;
        k -= 54;
        x *= two54;
        hx = bits::high (x);
    }
    if (hx >= 0x7ff00000)
        return x + x;
    k += (hx >> 20) - 1023;
    // i is 1 exactly when k is negative.
    const int32_t i = (int32_t) (((uint32_t) k & 0x80000000u) >> 31);
    // The exponent becomes 0x3ff - i, so the reduced x lies in [1, 2) or [0.5, 1), and y = k + i
    // restores the scale. Example: x = 0.25 gives k = -2, x = 0.5, y = -1, so the result is
    // -log10(2) + log10(0.5).
    hx = (hx & 0x000fffff) | ((0x3ff - i) << 20);
    const double y = k + i;
    x = bits::withHigh (x, (uint32_t) hx);
    // The small terms are summed first and y * log10Of2Hi is added last, so little precision is
    // lost.
    const double z = y * log10Of2Lo + ivLn10 * log (x);
    return z + y * log10Of2Hi;
}

} // namespace tz6::fdlibm
