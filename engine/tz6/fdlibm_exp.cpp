// exp and expm1 after fdlibm e_exp and s_expm1 (exp in its revised form).

#include "tz6/fdlibm.h"
#include "tz6/fdlibm_bits.h"

namespace tz6::fdlibm
{

namespace
{
constexpr double oThreshold = 7.09782712893383973096e+02;                                // 0x40862E42 FEFA39EF
constexpr double uThreshold = -7.45133219101941108420e+02;                               // 0xC0874910 D52D3051
constexpr double ln2Hi[2] = { 6.93147180369123816490e-01, -6.93147180369123816490e-01 }; // 0x3FE62E42 FEE00000
constexpr double ln2Lo[2] = { 1.90821492927058770002e-10, -1.90821492927058770002e-10 }; // 0x3DEA39EF 35793C76
constexpr double invLn2 = 1.44269504088896338700e+00;                                    // 0x3FF71547 652B82FE
constexpr double halves[2] = { 0.5, -0.5 };

// Remez coefficients of R(r*r) ~ r*(exp(r)+1)/(exp(r)-1) - 2 on [0, 0.347].
constexpr double P1 = 1.66666666666666019037e-01;  // 0x3FC55555 5555553E
constexpr double P2 = -2.77777777770155933842e-03; // 0xBF66C16C 16BEBD93
constexpr double P3 = 6.61375632143793436117e-05;  // 0x3F11566A AF25DE2C
constexpr double P4 = -1.65339022054652515390e-06; // 0xBEBBBD41 C5D26BF1
constexpr double P5 = 4.13813679705723846039e-08;  // 0x3E663769 72BEA4D0

constexpr double eulerE = 2.7182818284590452354;
constexpr double twoM1000 = 9.33263618503218878990e-302; // 2^-1000
constexpr double twoP1023 = 8.98846567431157953865e+307; // 2^1023

// Scaled coefficients of the expm1 rational approximation.
constexpr double Q1 = -3.33333333333331316428e-02; // 0xBFA11111 111110F4
constexpr double Q2 = 1.58730158725481460165e-03;  // 0x3F5A01A0 19FE5585
constexpr double Q3 = -7.93650757867487942473e-05; // 0xBF14CE19 9EAADBB7
constexpr double Q4 = 4.00821782732936239552e-06;  // 0x3ED0CFCA 86E65239
constexpr double Q5 = -2.01099218183624371326e-07; // 0xBE8AFDB7 6E09C32D
} // namespace

double exp (double x)
{
    const uint32_t signWord = (uint32_t) bits::high (x);
    const int xsb = (int) (signWord >> 31);
    const uint32_t hx = signWord & 0x7fffffffu;

    if (hx >= 0x40862E42u) // |x| >= 709.78...
    {
        if (hx >= 0x7ff00000u)
        {
            if (((hx & 0xfffffu) | bits::low (x)) != 0)
                return x + x;          // NaN
            return xsb == 0 ? x : 0.0; // exp(+-inf) = {inf, 0}
        }
        if (x > oThreshold)
            return bits::fromWords (0x7ff00000u, 0); // overflow
        if (x < uThreshold)
            return 0.0; // underflow
    }

    double hi = 0.0, lo = 0.0;
    int k = 0;

    if (hx > 0x3fd62e42u) // |x| > 0.5 ln2: reduce by k ln2, split into high and low parts
    {
        if (hx < 0x3FF0A2B2u) // and |x| < 1.5 ln2
        {
            if (x == 1.0)
                return eulerE;
            hi = x - ln2Hi[xsb];
            lo = ln2Lo[xsb];
            k = 1 - xsb - xsb;
        }
        else
        {
            k = (int) (invLn2 * x + halves[xsb]);
            const double t = k;
            hi = x - t * ln2Hi[0]; // t * ln2Hi is exact here
            lo = t * ln2Lo[0];
        }
        x = hi - lo;
    }
    else if (hx < 0x3e300000u) // |x| < 2^-28
    {
        return 1.0 + x;
    }

    const double t = x * x;
    const double twopk = k >= -1021 ? bits::fromWords ((uint32_t) (0x3ff + k) << 20, 0)
                                    : bits::fromWords ((uint32_t) (0x3ff + k + 1000) << 20, 0);
    const double c = x - t * (P1 + t * (P2 + t * (P3 + t * (P4 + t * P5))));
    if (k == 0)
        return 1.0 - ((x * c) / (c - 2.0) - x);

    const double y = 1.0 - ((lo - (x * c) / (2.0 - c)) - hi);
    if (k >= -1021)
    {
        if (k == 1024)
            return y * 2.0 * twoP1023;
        return y * twopk;
    }
    return y * twopk * twoM1000;
}

double expm1 (double x)
{
    const uint32_t signWord = (uint32_t) bits::high (x);
    const bool negative = (signWord & 0x80000000u) != 0;
    const uint32_t hx = signWord & 0x7fffffffu;

    if (hx >= 0x4043687Au) // |x| >= 56 ln2
    {
        if (hx >= 0x40862E42u) // |x| >= 709.78...
        {
            if (hx >= 0x7ff00000u)
            {
                if (((hx & 0xfffffu) | bits::low (x)) != 0)
                    return x + x;           // NaN
                return negative ? -1.0 : x; // expm1(+-inf) = {inf, -1}
            }
            if (x > oThreshold)
                return bits::fromWords (0x7ff00000u, 0); // overflow
        }
        if (negative) // x < -56 ln2: the result rounds to -1
            return -1.0;
    }

    double hi, lo, c = 0.0;
    int k;

    if (hx > 0x3fd62e42u) // |x| > 0.5 ln2
    {
        if (hx < 0x3FF0A2B2u) // and |x| < 1.5 ln2
        {
            if (!negative)
            {
                hi = x - ln2Hi[0];
                lo = ln2Lo[0];
                k = 1;
            }
            else
            {
                hi = x + ln2Hi[0];
                lo = -ln2Lo[0];
                k = -1;
            }
        }
        else
        {
            k = (int) (invLn2 * x + (negative ? -0.5 : 0.5));
            const double t = k;
            hi = x - t * ln2Hi[0]; // t * ln2Hi is exact here
            lo = t * ln2Lo[0];
        }
        x = hi - lo;
        c = (hi - x) - lo;
    }
    else if (hx < 0x3c900000u) // |x| < 2^-54: expm1(x) rounds to x
    {
        return x;
    }
    else
    {
        k = 0;
    }

    const double hfx = 0.5 * x;
    const double hxs = x * hfx;
    const double r1 = 1.0 + hxs * (Q1 + hxs * (Q2 + hxs * (Q3 + hxs * (Q4 + hxs * Q5))));
    double t = 3.0 - r1 * hfx;
    double e = hxs * ((r1 - t) / (6.0 - x * t));
    if (k == 0)
        return x - (x * e - hxs); // c is 0

    e = (x * (e - c) - c);
    e -= hxs;
    if (k == -1)
        return 0.5 * (x - e) - 0.5;
    if (k == 1)
    {
        if (x < -0.25)
            return -2.0 * (e - (x + 0.5));
        return 1.0 + 2.0 * (x - e);
    }
    if (k <= -2 || k > 56) // exp(x) - 1 is enough
    {
        const double y = bits::addToExponent (1.0 - (e - x), k);
        return y - 1.0;
    }
    double y;
    if (k < 20)
    {
        t = bits::fromWords (0x3ff00000u - (0x200000u >> k), 0); // 1 - 2^-k
        y = bits::addToExponent (t - (e - x), k);
    }
    else
    {
        t = bits::fromWords ((uint32_t) (0x3ff - k) << 20, 0); // 2^-k
        y = x - (e + t);
        y += 1.0;
        y = bits::addToExponent (y, k);
    }
    return y;
}

} // namespace tz6::fdlibm
