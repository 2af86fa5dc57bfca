// sin, cos and tan after fdlibm s_sin, s_cos and s_tan, with their kernels
// (k_sin, k_cos, the corrected k_tan) and the argument reduction e_rem_pio2 /
// k_rem_pio2, which reduces large arguments through the digits of 2/pi.

#include "tz6/fdlibm.h"
#include "tz6/fdlibm_bits.h"

#include <cmath>
#include <limits>

namespace tz6::fdlibm
{

namespace
{
// 2/pi in 24-bit chunks: enough digits for every finite double argument.
constexpr int32_t twoOverPi[] = {
    0xA2F983, 0x6E4E44, 0x1529FC, 0x2757D1, 0xF534DD, 0xC0DB62, 0x95993C, 0x439041, 0xFE5163, 0xABDEBB, 0xC561B7,
    0x246E3A, 0x424DD2, 0xE00649, 0x2EEA09, 0xD1921C, 0xFE1DEB, 0x1CB129, 0xA73EE8, 0x8235F5, 0x2EBB44, 0x84E99C,
    0x7026B4, 0x5F7E41, 0x3991D6, 0x398353, 0x39F49C, 0x845F8B, 0xBDF928, 0x3B1FF8, 0x97FFDE, 0x05980F, 0xEF2F11,
    0x8B5A0A, 0x6D1F6D, 0x367ECF, 0x27CB09, 0xB74F46, 0x3F669E, 0x5FEA2D, 0x7527BA, 0xC7EBE5, 0xF17B3D, 0x0739F7,
    0x8A5292, 0xEA6BFB, 0x5FB11F, 0x8D5D08, 0x560330, 0x46FC7B, 0x6BABF0, 0xCFBC20, 0x9AF436, 0x1DA9E3, 0x91615E,
    0xE61B08, 0x659985, 0x5F14A0, 0x68408D, 0xFFD880, 0x4D7327, 0x310606, 0x1556CA, 0x73A8C9, 0x60E27B, 0xC08C6B,
};

// High words of n * pi/2 for n = 1..32: arguments this close to a multiple need a longer pi/2.
constexpr int32_t nPio2High[] = {
    0x3FF921FB, 0x400921FB, 0x4012D97C, 0x401921FB, 0x401F6A7A, 0x4022D97C, 0x4025FDBB, 0x402921FB,
    0x402C463A, 0x402F6A7A, 0x4031475C, 0x4032D97C, 0x40346B9C, 0x4035FDBB, 0x40378FDB, 0x403921FB,
    0x403AB41B, 0x403C463A, 0x403DD85A, 0x403F6A7A, 0x40407E4C, 0x4041475C, 0x4042106C, 0x4042D97C,
    0x4043A28C, 0x40446B9C, 0x404534AC, 0x4045FDBB, 0x4046C6CB, 0x40478FDB, 0x404858EB, 0x404921FB,
};

// pi/2 in 24-bit pieces for the large-argument reduction.
constexpr double piOver2Pieces[] = {
    1.57079625129699707031e+00, // 0x3FF921FB 40000000
    7.54978941586159635335e-08, // 0x3E74442D 00000000
    5.39030252995776476554e-15, // 0x3CF84698 80000000
    3.28200341580791294123e-22, // 0x3B78CC51 60000000
    1.27065575308067607349e-29, // 0x39F01B83 80000000
    1.22933308981111328932e-36, // 0x387A2520 40000000
    2.73370053816464559624e-44, // 0x36E38222 80000000
    2.16741683877804819444e-51, // 0x3569F31D 00000000
};

constexpr double two24 = 1.67772160000000000000e+07;
constexpr double twoM24 = 5.96046447753906250000e-08;
constexpr double invPio2 = 6.36619772367581382433e-01; // 0x3FE45F30 6DC9C883
// pi/2 split three times: each head has 33 bits so that n * head is exact for the medium range.
constexpr double pio2_1 = 1.57079632673412561417e+00;  // 0x3FF921FB 54400000
constexpr double pio2_1t = 6.07710050650619224932e-11; // 0x3DD0B461 1A626331
constexpr double pio2_2 = 6.07710050630396597660e-11;  // 0x3DD0B461 1A600000
constexpr double pio2_2t = 2.02226624879595063154e-21; // 0x3BA3198A 2E037073
constexpr double pio2_3 = 2.02226624871116645580e-21;  // 0x3BA3198A 2E000000
constexpr double pio2_3t = 8.47842766036889956997e-32; // 0x397B839A 252049C1

// Reduces x * 2/pi for arguments given as up to three 24-bit pieces x[0..nx) scaled by 2^e0.
// Returns the quadrant (mod 8) and the remainder as y[0] + y[1]; the double-precision case
// of the general routine (prec 2, jk = 4).
int kernelRemPio2 (const double* x, double* y, int e0, int nx)
{
    constexpr int jk = 4;
    constexpr int jp = jk;

    int iq[20]{};
    double f[20]{}, fq[20]{}, q[20]{};

    const int jx = nx - 1;
    int jv = (e0 - 3) / 24;
    if (jv < 0)
        jv = 0;
    int q0 = e0 - 24 * (jv + 1);

    // f[0..jx+jk] = the digits of 2/pi that meet x.
    int j = jv - jx;
    const int m = jx + jk;
    for (int i = 0; i <= m; ++i, ++j)
        f[i] = j < 0 ? 0.0 : (double) twoOverPi[j];

    for (int i = 0; i <= jk; ++i)
    {
        double fw = 0.0;
        for (j = 0; j <= jx; ++j)
            fw += x[j] * f[jx + i - j];
        q[i] = fw;
    }

    int jz = jk;
    int n, ih;
    double z;

    for (;;)
    {
        // Distil q[] into 24-bit integers iq[], last piece first.
        z = q[jz];
        int i = 0;
        for (j = jz; j > 0; ++i, --j)
        {
            const double fw = (double) (int32_t) (twoM24 * z);
            iq[i] = (int32_t) (z - two24 * fw);
            z = q[j - 1] + fw;
        }

        z = std::scalbn (z, q0);
        z -= 8.0 * std::floor (z * 0.125); // only the quadrant mod 8 matters
        n = (int) z;
        z -= (double) n;
        ih = 0;
        if (q0 > 0) // iq[jz-1] holds integer bits of the product too
        {
            i = iq[jz - 1] >> (24 - q0);
            n += i;
            iq[jz - 1] -= i << (24 - q0);
            ih = iq[jz - 1] >> (23 - q0);
        }
        else if (q0 == 0)
        {
            ih = iq[jz - 1] >> 23;
        }
        else if (z >= 0.5)
        {
            ih = 2;
        }

        if (ih > 0) // fraction above one half: take 1 - fraction and round n up
        {
            n += 1;
            int carry = 0;
            for (i = 0; i < jz; ++i)
            {
                const int32_t digit = iq[i];
                if (carry == 0)
                {
                    if (digit != 0)
                    {
                        carry = 1;
                        iq[i] = 0x1000000 - digit;
                    }
                }
                else
                {
                    iq[i] = 0xffffff - digit;
                }
            }
            if (q0 > 0)
            {
                if (q0 == 1)
                    iq[jz - 1] &= 0x7fffff;
                else if (q0 == 2)
                    iq[jz - 1] &= 0x3fffff;
            }
            if (ih == 2)
            {
                z = 1.0 - z;
                if (carry != 0)
                    z -= std::scalbn (1.0, q0);
            }
        }

        // A zero fraction so far means heavy cancellation: take more digits of 2/pi.
        if (z == 0.0)
        {
            int any = 0;
            for (i = jz - 1; i >= jk; --i)
                any |= iq[i];
            if (any == 0)
            {
                int k = 1;
                while (iq[jk - k] == 0)
                    ++k;
                for (i = jz + 1; i <= jz + k; ++i)
                {
                    f[jx + i] = (double) twoOverPi[jv + i];
                    double fw = 0.0;
                    for (j = 0; j <= jx; ++j)
                        fw += x[j] * f[jx + i - j];
                    q[i] = fw;
                }
                jz += k;
                continue;
            }
        }
        break;
    }

    // Drop zero pieces, or split the last fraction into 24-bit pieces.
    if (z == 0.0)
    {
        jz -= 1;
        q0 -= 24;
        while (iq[jz] == 0)
        {
            jz--;
            q0 -= 24;
        }
    }
    else
    {
        z = std::scalbn (z, -q0);
        if (z >= two24)
        {
            const double fw = (double) (int32_t) (twoM24 * z);
            iq[jz] = (int32_t) (z - two24 * fw);
            jz += 1;
            q0 += 24;
            iq[jz] = (int32_t) fw;
        }
        else
        {
            iq[jz] = (int32_t) z;
        }
    }

    double fw = std::scalbn (1.0, q0);
    for (int i = jz; i >= 0; --i)
    {
        q[i] = fw * (double) iq[i];
        fw *= twoM24;
    }

    for (int i = jz; i >= 0; --i)
    {
        fw = 0.0;
        for (int k = 0; k <= jp && k <= jz - i; ++k)
            fw += piOver2Pieces[k] * q[i + k];
        fq[jz - i] = fw;
    }

    fw = 0.0;
    for (int i = jz; i >= 0; --i)
        fw += fq[i];
    y[0] = ih == 0 ? fw : -fw;
    fw = fq[0] - fw;
    for (int i = 1; i <= jz; ++i)
        fw += fq[i];
    y[1] = ih == 0 ? fw : -fw;
    return n & 7;
}

// x - n*pi/2 as y[0] + y[1]; returns n.
int remPio2 (double x, double* y)
{
    const int32_t hx = bits::high (x);
    const int32_t ix = hx & 0x7fffffff;

    if (ix <= 0x3fe921fb) // |x| ~<= pi/4: no reduction
    {
        y[0] = x;
        y[1] = 0.0;
        return 0;
    }
    if (ix < 0x4002d97c) // |x| < 3pi/4: n = +-1
    {
        if (hx > 0)
        {
            double z = x - pio2_1;
            if (ix != 0x3ff921fb) // 33 + 53 bits of pi/2 are enough
            {
                y[0] = z - pio2_1t;
                y[1] = (z - y[0]) - pio2_1t;
            }
            else // near pi/2: 33 + 33 + 53 bits
            {
                z -= pio2_2;
                y[0] = z - pio2_2t;
                y[1] = (z - y[0]) - pio2_2t;
            }
            return 1;
        }
        double z = x + pio2_1;
        if (ix != 0x3ff921fb)
        {
            y[0] = z + pio2_1t;
            y[1] = (z - y[0]) + pio2_1t;
        }
        else
        {
            z += pio2_2;
            y[0] = z + pio2_2t;
            y[1] = (z - y[0]) + pio2_2t;
        }
        return -1;
    }
    if (ix <= 0x413921fb) // |x| ~<= 2^19 * pi/2: medium size
    {
        double t = std::fabs (x);
        const int n = (int) (t * invPio2 + 0.5);
        const double fn = (double) n;
        double r = t - fn * pio2_1;
        double w = fn * pio2_1t; // first round good to 85 bits
        if (n < 32 && ix != nPio2High[n - 1])
        {
            y[0] = r - w; // no cancellation possible
        }
        else
        {
            const int32_t j = ix >> 20;
            y[0] = r - w;
            int32_t i = j - ((bits::high (y[0]) >> 20) & 0x7ff);
            if (i > 16) // second round, good to 118 bits
            {
                t = r;
                w = fn * pio2_2;
                r = t - w;
                w = fn * pio2_2t - ((t - r) - w);
                y[0] = r - w;
                i = j - ((bits::high (y[0]) >> 20) & 0x7ff);
                if (i > 49) // third round, 151 bits, covers every case
                {
                    t = r;
                    w = fn * pio2_3;
                    r = t - w;
                    w = fn * pio2_3t - ((t - r) - w);
                    y[0] = r - w;
                }
            }
        }
        y[1] = (r - y[0]) - w;
        if (hx < 0)
        {
            y[0] = -y[0];
            y[1] = -y[1];
            return -n;
        }
        return n;
    }

    if (ix >= 0x7ff00000) // inf or NaN
    {
        y[0] = y[1] = x - x;
        return 0;
    }

    // Large argument: split |x| into three 24-bit pieces scaled by 2^e0.
    const int e0 = (ix >> 20) - 1046; // ilogb(z) - 23
    double z = bits::fromWords ((uint32_t) ix - ((uint32_t) e0 << 20), bits::low (x));
    double tx[3];
    for (int i = 0; i < 2; ++i)
    {
        tx[i] = (double) (int32_t) z;
        z = (z - tx[i]) * two24;
    }
    tx[2] = z;
    int nx = 3;
    while (tx[nx - 1] == 0.0)
        nx--;
    const int n = kernelRemPio2 (tx, y, e0, nx);
    if (hx < 0)
    {
        y[0] = -y[0];
        y[1] = -y[1];
        return -n;
    }
    return n;
}

constexpr double S1 = -1.66666666666666324348e-01; // 0xBFC55555 55555549
constexpr double S2 = 8.33333333332248946124e-03;  // 0x3F811111 1110F8A6
constexpr double S3 = -1.98412698298579493134e-04; // 0xBF2A01A0 19C161D5
constexpr double S4 = 2.75573137070700676789e-06;  // 0x3EC71DE3 57B1FE7D
constexpr double S5 = -2.50507602534068634195e-08; // 0xBE5AE5E6 8A2B9CEB
constexpr double S6 = 1.58969099521155010221e-10;  // 0x3DE5D93A 5ACFD57C

// sin(x + y) on [-pi/4, pi/4], y the tail of x; iy = 0 when y is known to be 0.
double kernelSin (double x, double y, int iy)
{
    const int32_t ix = bits::high (x) & 0x7fffffff;
    if (ix < 0x3e400000) // |x| < 2^-27
    {
        if ((int) x == 0)
            return x;
    }
    const double z = x * x;
    const double v = z * x;
    const double r = S2 + z * (S3 + z * (S4 + z * (S5 + z * S6)));
    if (iy == 0)
        return x + v * (S1 + z * r);
    return x - ((z * (0.5 * y - v * r) - y) - v * S1);
}

constexpr double C1 = 4.16666666666666019037e-02;  // 0x3FA55555 5555554C
constexpr double C2 = -1.38888888888741095749e-03; // 0xBF56C16C 16C15177
constexpr double C3 = 2.48015872894767294178e-05;  // 0x3EFA01A0 19CB1590
constexpr double C4 = -2.75573143513906633035e-07; // 0xBE927E4F 809C52AD
constexpr double C5 = 2.08757232129817482790e-09;  // 0x3E21EE9E BDB4B1C4
constexpr double C6 = -1.13596475577881948265e-11; // 0xBDA8FAE9 BE8838D4

// cos(x + y) on [-pi/4, pi/4].
double kernelCos (double x, double y)
{
    const int32_t ix = bits::high (x) & 0x7fffffff;
    if (ix < 0x3e400000) // |x| < 2^-27
    {
        if ((int) x == 0)
            return 1.0;
    }
    const double z = x * x;
    const double r = z * (C1 + z * (C2 + z * (C3 + z * (C4 + z * (C5 + z * C6)))));
    if (ix < 0x3FD33333) // |x| < 0.3
        return 1.0 - (0.5 * z - (z * r - x * y));

    // Move an exactly representable qx (about |x|/4) from z/2 into 1 - qx so both differences stay exact.
    const double qx = ix > 0x3fe90000 ? 0.28125 : bits::fromWords ((uint32_t) (ix - 0x00200000), 0);
    const double hz = 0.5 * z - qx;
    const double a = 1.0 - qx;
    return a - (hz - (z * r - x * y));
}

constexpr double T[] = {
    3.33333333333334091986e-01,  // 0x3FD55555 55555563
    1.33333333333201242699e-01,  // 0x3FC11111 1110FE7A
    5.39682539762260521377e-02,  // 0x3FABA1BA 1BB341FE
    2.18694882948595424599e-02,  // 0x3F9664F4 8406D637
    8.86323982359930005737e-03,  // 0x3F8226E3 E96E8493
    3.59207910759131235356e-03,  // 0x3F6D6D22 C9560328
    1.45620945432529025516e-03,  // 0x3F57DBC8 FEE08315
    5.88041240820264096874e-04,  // 0x3F4344D8 F2F26501
    2.46463134818469906812e-04,  // 0x3F3026F7 1A8D1068
    7.81794442939557092300e-05,  // 0x3F147E88 A03792A6
    7.14072491382608190305e-05,  // 0x3F12B80F 32F0A7E9
    -1.85586374855275456654e-05, // 0xBEF375CB DB605373
    2.59073051863633712884e-05,  // 0x3EFB2A70 74BF7AD4
};
constexpr double pio4 = 7.85398163397448278999e-01;   // 0x3FE921FB 54442D18
constexpr double pio4Lo = 3.06161699786838301793e-17; // 0x3C81A626 33145C07

// -1 / (x + y) with the rounding error of the quotient recovered, where w = x + y.
double negativeReciprocal (double w, double x, double y)
{
    const double z = bits::withLow (w, 0);
    const double v = y - (z - x); // z + v = x + y
    const double a = -1.0 / w;
    const double t = bits::withLow (a, 0);
    const double s = 1.0 + t * z;
    return t + a * (s + t * v);
}

// tan(x + y) on [-pi/4, pi/4] for iy = 1, -1/tan(x + y) for iy = -1.
double kernelTan (double x, double y, int iy)
{
    const int32_t hx = bits::high (x);
    const int32_t ix = hx & 0x7fffffff;
    if (ix < 0x3e300000) // |x| < 2^-28
    {
        if ((int) x == 0)
        {
            if (((ix | (int32_t) bits::low (x)) | (iy + 1)) == 0)
                return 1.0 / std::fabs (x);
            if (iy == 1)
                return x;
            return negativeReciprocal (x + y, x, y);
        }
    }
    const bool folded = ix >= 0x3FE59428; // |x| >= 0.6744: use tan(pi/4 - x) for accuracy
    if (folded)
    {
        if (hx < 0)
        {
            x = -x;
            y = -y;
        }
        const double z = pio4 - x;
        const double w = pio4Lo - y;
        x = z + w;
        y = 0.0;
    }
    const double z = x * x;
    double w = z * z;
    // x^5 (T1 + x^2 T2 + ...) split into odd and even powers of x^4 to shorten the dependency chain.
    double r = T[1] + w * (T[3] + w * (T[5] + w * (T[7] + w * (T[9] + w * T[11]))));
    double v = z * (T[2] + w * (T[4] + w * (T[6] + w * (T[8] + w * (T[10] + w * T[12])))));
    const double s = z * x;
    r = y + z * (s * (r + v) + y);
    r += T[0] * s;
    w = x + r;
    if (folded)
    {
        v = (double) iy;
        return (double) (1 - ((hx >> 30) & 2)) * (v - 2.0 * (x - (w * w / (w + v) - r)));
    }
    if (iy == 1)
        return w;
    return negativeReciprocal (w, x, r);
}
} // namespace

double fdlibm_sin (double x)
{
    const int32_t ix = bits::high (x) & 0x7fffffff;
    if (ix <= 0x3fe921fb)
        return kernelSin (x, 0.0, 0);
    if (ix >= 0x7ff00000)
        return x - x; // NaN
    double y[2];
    const int n = remPio2 (x, y);
    switch (n & 3)
    {
    case 0:
        return kernelSin (y[0], y[1], 1);
    case 1:
        return kernelCos (y[0], y[1]);
    case 2:
        return -kernelSin (y[0], y[1], 1);
    default:
        return -kernelCos (y[0], y[1]);
    }
}

double fdlibm_cos (double x)
{
    const int32_t ix = bits::high (x) & 0x7fffffff;
    if (ix <= 0x3fe921fb)
        return kernelCos (x, 0.0);
    if (ix >= 0x7ff00000)
        return x - x; // NaN
    double y[2];
    const int n = remPio2 (x, y);
    switch (n & 3)
    {
    case 0:
        return kernelCos (y[0], y[1]);
    case 1:
        return -kernelSin (y[0], y[1], 1);
    case 2:
        return -kernelCos (y[0], y[1]);
    default:
        return kernelSin (y[0], y[1], 1);
    }
}

double tan (double x)
{
    const int32_t ix = bits::high (x) & 0x7fffffff;
    if (ix <= 0x3fe921fb)
        return kernelTan (x, 0.0, 1);
    if (ix >= 0x7ff00000)
        return x - x; // NaN
    double y[2];
    const int n = remPio2 (x, y);
    return kernelTan (y[0], y[1], 1 - ((n & 1) << 1)); // 1: n even, -1: n odd
}

} // namespace tz6::fdlibm
