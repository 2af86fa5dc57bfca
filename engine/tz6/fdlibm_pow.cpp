// The first release's pow (fdlibm e_pow) and the revised library's cbrt.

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

constexpr double bp[] = { 1.0, 1.5 };
constexpr double dpHigh[] = { 0.0, 5.84962487220764160156e-01 }; // 0x3FE2B803 40000000
constexpr double dpLow[] = { 0.0, 1.35003920212974897128e-08 };  // 0x3E4CFDEB 43CFD006
constexpr double two53 = 9007199254740992.0;
// Coefficients of (3/2)(log(x) - 2s - (2/3)s^3).
constexpr double L1 = 5.99999999999994648725e-01;        // 0x3FE33333 33333303
constexpr double L2 = 4.28571428578550184252e-01;        // 0x3FDB6DB6 DB6FABFF
constexpr double L3 = 3.33333329818377432918e-01;        // 0x3FD55555 518F264D
constexpr double L4 = 2.72728123808534006489e-01;        // 0x3FD17460 A91D4101
constexpr double L5 = 2.30660745775561754067e-01;        // 0x3FCD864A 93C9DB65
constexpr double L6 = 2.06975017800338417784e-01;        // 0x3FCA7E28 4A454EEF
constexpr double P1 = 1.66666666666666019037e-01;        // 0x3FC55555 5555553E
constexpr double P2 = -2.77777777770155933842e-03;       // 0xBF66C16C 16BEBD93
constexpr double P3 = 6.61375632143793436117e-05;        // 0x3F11566A AF25DE2C
constexpr double P4 = -1.65339022054652515390e-06;       // 0xBEBBBD41 C5D26BF1
constexpr double P5 = 4.13813679705723846039e-08;        // 0x3E663769 72BEA4D0
constexpr double lg2 = 6.93147180559945286227e-01;       // 0x3FE62E42 FEFA39EF
constexpr double lg2High = 6.93147182464599609375e-01;   // 0x3FE62E43 00000000
constexpr double lg2Low = -1.90465429995776804525e-09;   // 0xBE205C61 0CA86C39
constexpr double ovt = 8.0085662595372944372e-17;        // -(1024 - log2(ovfl + 0.5 ulp))
constexpr double cp = 9.61796693925975554329e-01;        // 0x3FEEC709 DC3A03FD = 2/(3 ln2)
constexpr double cpHigh = 9.61796700954437255859e-01;    // 0x3FEEC709 E0000000
constexpr double cpLow = -7.02846165095275826516e-09;    // 0xBE3E2FE0 145B01F5
constexpr double ivLn2 = 1.44269504088896338700e+00;     // 0x3FF71547 652B82FE
constexpr double ivLn2High = 1.44269502162933349609e+00; // 0x3FF71547 60000000
constexpr double ivLn2Low = 1.92596299112661746887e-08;  // 0x3E54AE0B F85DDF44

// Overflow and underflow with the result's sign; the products round to +-inf and +-0.
inline double overflow (double s)
{
    return s * inf;
}
inline double underflow (double s)
{
    return s * 0.0;
}

// cbrt: bias for the bit-level first guess, for normal and for scaled subnormal inputs.
constexpr uint32_t B1 = 715094163; // (1023 - 1023/3 - 0.03306235651) * 2^20
constexpr uint32_t B2 = 696219795; // (1023 - 1023/3 - 54/3 - 0.03306235651) * 2^20
// |1/cbrt(r) - p(r)| < 2^-23.5 for the refinement polynomial.
constexpr double C0 = 1.87595182427177009643;   // 0x3FFE03E6 0F61E692
constexpr double C1 = -1.88497979543377169875;  // 0xBFFE28E0 92F02420
constexpr double C2 = 1.621429720105354466140;  // 0x3FF9F160 4A49D6C2
constexpr double C3 = -0.758397934778766047437; // 0xBFE844CB BEE751D9
constexpr double C4 = 0.145996192886612446982;  // 0x3FC2B000 D4E4EDD7
} // namespace

namespace legacy
{

double pow (double x, double y)
{
    const int32_t hx = bits::high (x);
    const uint32_t lx = bits::low (x);
    const int32_t hy = bits::high (y);
    const uint32_t ly = bits::low (y);
    int32_t ix = hx & 0x7fffffff;
    const int32_t iy = hy & 0x7fffffff;

    if ((iy | (int32_t) ly) == 0)
        return 1.0; // x**0 = 1, whatever x

    if (ix > 0x7ff00000 || (ix == 0x7ff00000 && lx != 0) || iy > 0x7ff00000 || (iy == 0x7ff00000 && ly != 0))
        return x + y; // NaN

    // yisint: 0 y not an integer, 1 odd integer, 2 even integer (only needed for x < 0)
    int yisint = 0;
    if (hx < 0)
    {
        if (iy >= 0x43400000)
        {
            yisint = 2; // |y| >= 2^53: even
        }
        else if (iy >= 0x3ff00000)
        {
            const int k = (iy >> 20) - 0x3ff; // exponent
            if (k > 20)
            {
                const uint32_t j = ly >> (52 - k);
                if ((j << (52 - k)) == ly)
                    yisint = 2 - (int) (j & 1);
            }
            else if (ly == 0)
            {
                const int32_t j = iy >> (20 - k);
                if ((j << (20 - k)) == iy)
                    yisint = 2 - (j & 1);
            }
        }
    }

    if (ly == 0)
    {
        if (iy == 0x7ff00000) // y is +-inf
        {
            if (((ix - 0x3ff00000) | (int32_t) lx) == 0)
                return nan;       // (+-1)**+-inf is NaN
            if (ix >= 0x3ff00000) // (|x| > 1)**+-inf = inf, 0
                return hy >= 0 ? y : 0.0;
            return hy < 0 ? -y : 0.0; // (|x| < 1)**-,+inf = inf, 0
        }
        if (iy == 0x3ff00000) // y is +-1
            return hy < 0 ? 1.0 / x : x;
        if (hy == 0x40000000)
            return x * x; // y is 2
        if (hy == 0x3fe00000 && hx >= 0)
            return std::sqrt (x); // y is 0.5 and x >= +0
    }

    double ax = std::fabs (x);
    if (lx == 0 && (ix == 0x7ff00000 || ix == 0 || ix == 0x3ff00000)) // x is +-0, +-inf, +-1
    {
        double z = ax;
        if (hy < 0)
            z = 1.0 / z;
        if (hx < 0)
        {
            if (((ix - 0x3ff00000) | yisint) == 0)
                z = nan; // (-1)**non-integer
            else if (yisint == 1)
                z = -z; // (x < 0)**odd = -(|x|**odd)
        }
        return z;
    }

    int n = (int) ((uint32_t) hx >> 31) ^ 1; // 1 for x >= 0, 0 for x < 0
    if ((n | yisint) == 0)
        return nan; // (x < 0)**non-integer

    double s = 1.0; // sign of the result
    if ((n | (yisint - 1)) == 0)
        s = -1.0; // (negative)**odd

    double t1, t2;
    if (iy > 0x41e00000) // |y| > 2^31
    {
        if (iy > 0x43f00000) // |y| > 2^64: must overflow or underflow
        {
            if (ix <= 0x3fefffff)
                return hy < 0 ? inf : 0.0;
            if (ix >= 0x3ff00000)
                return hy > 0 ? inf : 0.0;
        }
        if (ix < 0x3fefffff)
            return hy < 0 ? overflow (s) : underflow (s);
        if (ix > 0x3ff00000)
            return hy > 0 ? overflow (s) : underflow (s);
        // |1 - x| <= 2^-20: log(x) by x - x^2/2 + x^3/3 - x^4/4
        const double t = ax - 1.0; // t has 20 trailing zeros
        const double w = (t * t) * (0.5 - t * (0.3333333333333333333333 - t * 0.25));
        const double u = ivLn2High * t; // ivLn2High has 21 significant bits
        const double v = t * ivLn2Low - w * ivLn2;
        t1 = bits::withLow (u + v, 0);
        t2 = v - (t1 - u);
    }
    else
    {
        n = 0;
        if (ix < 0x00100000) // subnormal x
        {
            ax *= two53;
            n -= 53;
            ix = bits::high (ax);
        }
        n += (ix >> 20) - 0x3ff;
        const int32_t j = ix & 0x000fffff;
        // Interval of the mantissa: [1, sqrt(3/2)), [sqrt(3/2), sqrt(3)) or above (then halved).
        ix = j | 0x3ff00000;
        int k;
        if (j <= 0x3988E)
        {
            k = 0;
        }
        else if (j < 0xBB67A)
        {
            k = 1;
        }
        else
        {
            k = 0;
            n += 1;
            ix -= 0x00100000;
        }
        ax = bits::withHigh (ax, (uint32_t) ix);

        // ss = sHigh + sLow = (x - 1)/(x + 1) or (x - 1.5)/(x + 1.5)
        double u = ax - bp[k];
        double v = 1.0 / (ax + bp[k]);
        const double ss = u * v;
        const double sHigh = bits::withLow (ss, 0);
        double tHigh = bits::fromWords ((((uint32_t) ix >> 1) | 0x20000000u) + 0x00080000u + ((uint32_t) k << 18), 0);
        double tLow = ax - (tHigh - bp[k]);
        const double sLow = v * ((u - sHigh * tHigh) - sHigh * tLow);
        // log(ax)
        double s2 = ss * ss;
        double r = s2 * s2 * (L1 + s2 * (L2 + s2 * (L3 + s2 * (L4 + s2 * (L5 + s2 * L6)))));
        r += sLow * (sHigh + ss);
        s2 = sHigh * sHigh;
        tHigh = bits::withLow (3.0 + s2 + r, 0);
        tLow = r - ((tHigh - 3.0) - s2);
        // u + v = ss (1 + ...)
        u = sHigh * tHigh;
        v = sLow * tHigh + tLow * ss;
        // 2/(3 log2) (ss + ...)
        const double pHigh = bits::withLow (u + v, 0);
        const double pLow = v - (pHigh - u);
        const double zHigh = cpHigh * pHigh; // cpHigh + cpLow = 2/(3 log2)
        const double zLow = cpLow * pHigh + pLow * cp + dpLow[k];
        // log2(ax) = (ss + ...) 2/(3 log2) = n + dpHigh + zHigh + zLow
        const double t = (double) n;
        t1 = bits::withLow (((zHigh + zLow) + dpHigh[k]) + t, 0);
        t2 = zLow - (((t1 - t) - dpHigh[k]) - zHigh);
    }

    // (y1 + y2) * (t1 + t2) with y split so that y1 * t1 is exact
    const double y1 = bits::withLow (y, 0);
    const double pLow = (y - y1) * t1 + y * t2;
    double pHigh = y1 * t1;
    double z = pLow + pHigh;
    int32_t j = bits::high (z);
    const uint32_t i = bits::low (z);
    if (j >= 0x40900000) // z >= 1024
    {
        if (((uint32_t) (j - 0x40900000) | i) != 0)
            return overflow (s);
        if (pLow + ovt > z - pHigh)
            return overflow (s);
    }
    else if ((j & 0x7fffffff) >= 0x4090cc00) // z <= -1075
    {
        if ((((uint32_t) j - 0xc090cc00u) | i) != 0)
            return underflow (s);
        if (pLow <= z - pHigh)
            return underflow (s);
    }

    // 2^(pHigh + pLow)
    const int32_t absJ = j & 0x7fffffff;
    int k = (absJ >> 20) - 0x3ff;
    n = 0;
    if (absJ > 0x3fe00000) // |z| > 0.5: n = [z + 0.5]
    {
        n = j + (0x00100000 >> (k + 1));
        k = ((n & 0x7fffffff) >> 20) - 0x3ff; // new k for n
        const double t = bits::fromWords ((uint32_t) (n & ~(0x000fffff >> k)), 0);
        n = ((n & 0x000fffff) | 0x00100000) >> (20 - k);
        if (j < 0)
            n = -n;
        pHigh -= t;
    }
    const double t = bits::withLow (pLow + pHigh, 0);
    const double u = t * lg2High;
    const double v = (pLow - (t - pHigh)) * lg2 + t * lg2Low;
    z = u + v;
    const double w = v - (z - u);
    const double tt = z * z;
    const double tz = z - tt * (P1 + tt * (P2 + tt * (P3 + tt * (P4 + tt * P5))));
    const double r = (z * tz) / (tz - 2.0) - (w + z * w);
    z = 1.0 - (r - z);
    j = bits::high (z);
    j = (int32_t) ((uint32_t) j + ((uint32_t) n << 20));
    if ((j >> 20) <= 0)
        z = std::scalbn (z, n); // subnormal result
    else
        z = bits::addToExponent (z, n);
    return s * z;
}

} // namespace legacy

double cbrt (double x)
{
    int32_t hx = bits::high (x);
    const uint32_t low = bits::low (x);
    const uint32_t sign = (uint32_t) hx & 0x80000000u;
    hx &= 0x7fffffff;
    if (hx >= 0x7ff00000)
        return x + x; // cbrt(NaN, inf) is itself

    // Rough cube root to 5 bits: divide the exponent by 3 on the bit pattern.
    double t;
    if (hx < 0x00100000) // zero or subnormal
    {
        if ((hx | (int32_t) low) == 0)
            return x;                             // cbrt(+-0) is itself
        t = bits::fromWords (0x43500000u, 0) * x; // x * 2^54
        const uint32_t high = (uint32_t) bits::high (t);
        t = bits::fromWords (sign | ((high & 0x7fffffffu) / 3 + B2), 0);
    }
    else
    {
        t = bits::fromWords (sign | ((uint32_t) hx / 3 + B1), 0);
    }

    // New cube root to 23 bits: cbrt(x) = t cbrt(x / t^3) ~= t P(t^3 / x).
    double r = (t * t) * (t / x);
    t = t * ((C0 + r * (C1 + r * C2)) + ((r * r) * r) * (C3 + r * C4));

    // Round t away from zero to 23 bits, so that t*t is exact and t stays above cbrt(x).
    t = bits::fromBits ((bits::toBits (t) + 0x80000000ull) & 0xffffffffc0000000ull);

    // One Newton step to 53 bits, error < 0.667 ulp.
    const double s = t * t; // exact
    r = x / s;
    const double w = t + t; // exact
    r = (r - t) / (w + r);  // r - t is exact; w + r ~= 3t
    return t + t * r;
}

} // namespace tz6::fdlibm
