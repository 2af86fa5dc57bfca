// asin, acos, atan and atan2 after fdlibm e_asin, e_acos, s_atan and e_atan2.

#include "tz6/fdlibm.h"
#include "tz6/fdlibm_bits.h"

#include <cmath>
#include <limits>

namespace tz6::fdlibm
{

namespace
{
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

constexpr double pi = 3.14159265358979311600e+00;     // 0x400921FB 54442D18
constexpr double piLo = 1.2246467991473531772e-16;    // 0x3CA1A626 33145C07
constexpr double pio2Hi = 1.57079632679489655800e+00; // 0x3FF921FB 54442D18
constexpr double pio2Lo = 6.12323399573676603587e-17; // 0x3C91A626 33145C07
constexpr double pio4Hi = 7.85398163397448278999e-01; // 0x3FE921FB 54442D18

// Rational approximation of (asin(x) - x) / x^3 in x^2, shared by asin and acos.
constexpr double pS0 = 1.66666666666666657415e-01;  // 0x3FC55555 55555555
constexpr double pS1 = -3.25565818622400915405e-01; // 0xBFD4D612 03EB6F7D
constexpr double pS2 = 2.01212532134862925881e-01;  // 0x3FC9C155 0E884455
constexpr double pS3 = -4.00555345006794114027e-02; // 0xBFA48228 B5688F3B
constexpr double pS4 = 7.91534994289814532176e-04;  // 0x3F49EFE0 7501B288
constexpr double pS5 = 3.47933107596021167570e-05;  // 0x3F023DE1 0DFDF709
constexpr double qS1 = -2.40339491173441421878e+00; // 0xC0033A27 1C8A2D4B
constexpr double qS2 = 2.02094576023350569471e+00;  // 0x40002AE5 9C598AC8
constexpr double qS3 = -6.88283971605453293030e-01; // 0xBFE6066C 1B8D0159
constexpr double qS4 = 7.70381505559019352791e-02;  // 0x3FB3B8C5 B12E9282

inline double asinP (double t)
{
    return t * (pS0 + t * (pS1 + t * (pS2 + t * (pS3 + t * (pS4 + t * pS5)))));
}
inline double asinQ (double t)
{
    return 1.0 + t * (qS1 + t * (qS2 + t * (qS3 + t * qS4)));
}

// atan at the break points 0.5, 1, 1.5 and infinity, each in high and low parts.
constexpr double atanHi[] = {
    4.63647609000806093515e-01, // 0x3FDDAC67 0561BB4F
    7.85398163397448278999e-01, // 0x3FE921FB 54442D18
    9.82793723247329054082e-01, // 0x3FEF730B D281F69B
    1.57079632679489655800e+00, // 0x3FF921FB 54442D18
};
constexpr double atanLo[] = {
    2.26987774529616870924e-17, // 0x3C7A2B7F 222F65E2
    3.06161699786838301793e-17, // 0x3C81A626 33145C07
    1.39033110312309984516e-17, // 0x3C700788 7AF0CBBD
    6.12323399573676603587e-17, // 0x3C91A626 33145C07
};
constexpr double aT[] = {
    3.33333333333329318027e-01,  // 0x3FD55555 5555550D
    -1.99999999998764832476e-01, // 0xBFC99999 9998EBC4
    1.42857142725034663711e-01,  // 0x3FC24924 920083FF
    -1.11111104054623557880e-01, // 0xBFBC71C6 FE231671
    9.09088713343650656196e-02,  // 0x3FB745CD C54C206E
    -7.69187620504482999495e-02, // 0xBFB3B0F2 AF749A6D
    6.66107313738753120669e-02,  // 0x3FB10D66 A0D03D51
    -5.83357013379057348645e-02, // 0xBFADDE2D 52DEFD9A
    4.97687799461593236017e-02,  // 0x3FA97B4B 24760DEB
    -3.65315727442169155270e-02, // 0xBFA2B444 2C6A6C2F
    1.62858201153657823623e-02,  // 0x3F90AD3A E322DA11
};
} // namespace

double asin (double x)
{
    const int32_t hx = bits::high (x);
    const int32_t ix = hx & 0x7fffffff;
    if (ix >= 0x3ff00000) // |x| >= 1
    {
        if (((ix - 0x3ff00000) | (int32_t) bits::low (x)) == 0)
            return x * pio2Hi + x * pio2Lo; // asin(+-1) = +-pi/2
        return nan;                         // |x| > 1
    }
    if (ix < 0x3fe00000) // |x| < 0.5
    {
        if (ix < 0x3e400000) // |x| < 2^-27
            return x;
        const double t = x * x;
        const double w = asinP (t) / asinQ (t);
        return x + x * w;
    }
    // 0.5 <= |x| < 1: asin(x) = pi/2 - 2 asin(sqrt((1 - |x|) / 2))
    const double w0 = 1.0 - std::fabs (x);
    double t = w0 * 0.5;
    double p = asinP (t);
    double q = asinQ (t);
    const double s = std::sqrt (t);
    if (ix >= 0x3FEF3333) // |x| > 0.975
    {
        const double w = p / q;
        t = pio2Hi - (2.0 * (s + s * w) - pio2Lo);
    }
    else
    {
        // s split into a 21-bit head and a correction so that 2*w stays exact.
        const double w = bits::withLow (s, 0);
        const double c = (t - w * w) / (s + w);
        const double r = p / q;
        p = 2.0 * s * r - (pio2Lo - 2.0 * c);
        q = pio4Hi - 2.0 * w;
        t = pio4Hi - (p - q);
    }
    return hx > 0 ? t : -t;
}

double acos (double x)
{
    const int32_t hx = bits::high (x);
    const int32_t ix = hx & 0x7fffffff;
    if (ix >= 0x3ff00000) // |x| >= 1
    {
        if (((ix - 0x3ff00000) | (int32_t) bits::low (x)) == 0)
            return hx > 0 ? 0.0 : pi + 2.0 * pio2Lo; // acos(1) = 0, acos(-1) = pi
        return nan;                                  // |x| > 1
    }
    if (ix < 0x3fe00000) // |x| < 0.5
    {
        if (ix <= 0x3c600000) // |x| < 2^-57
            return pio2Hi + pio2Lo;
        const double z = x * x;
        const double r = asinP (z) / asinQ (z);
        return pio2Hi - (x - (pio2Lo - x * r));
    }
    if (hx < 0) // x < -0.5: acos(x) = pi - 2 asin(sqrt((1 + x) / 2))
    {
        const double z = (1.0 + x) * 0.5;
        const double s = std::sqrt (z);
        const double r = asinP (z) / asinQ (z);
        const double w = r * s - pio2Lo;
        return pi - 2.0 * (s + w);
    }
    // x > 0.5: acos(x) = 2 asin(sqrt((1 - x) / 2))
    const double z = (1.0 - x) * 0.5;
    const double s = std::sqrt (z);
    const double df = bits::withLow (s, 0);
    const double c = (z - df * df) / (s + df);
    const double r = asinP (z) / asinQ (z);
    const double w = r * s + c;
    return 2.0 * (df + w);
}

double atan (double x)
{
    const int32_t hx = bits::high (x);
    const int32_t ix = hx & 0x7fffffff;
    int id;

    if (ix >= 0x44100000) // |x| >= 2^66
    {
        if (ix > 0x7ff00000 || (ix == 0x7ff00000 && bits::low (x) != 0))
            return x + x; // NaN
        return hx > 0 ? atanHi[3] + atanLo[3] : -atanHi[3] - atanLo[3];
    }
    if (ix < 0x3fdc0000) // |x| < 0.4375
    {
        if (ix < 0x3e200000) // |x| < 2^-29
            return x;
        id = -1;
    }
    else
    {
        x = std::fabs (x);
        if (ix < 0x3ff30000) // |x| < 1.1875
        {
            if (ix < 0x3fe60000) // 7/16 <= |x| < 11/16
            {
                id = 0;
                x = (2.0 * x - 1.0) / (2.0 + x);
            }
            else // 11/16 <= |x| < 19/16
            {
                id = 1;
                x = (x - 1.0) / (x + 1.0);
            }
        }
        else if (ix < 0x40038000) // |x| < 2.4375
        {
            id = 2;
            x = (x - 1.5) / (1.0 + 1.5 * x);
        }
        else // 2.4375 <= |x| < 2^66
        {
            id = 3;
            x = -1.0 / x;
        }
    }
    const double z = x * x;
    const double w = z * z;
    // The series in z split into odd and even powers of w.
    const double s1 = z * (aT[0] + w * (aT[2] + w * (aT[4] + w * (aT[6] + w * (aT[8] + w * aT[10])))));
    const double s2 = w * (aT[1] + w * (aT[3] + w * (aT[5] + w * (aT[7] + w * aT[9]))));
    if (id < 0)
        return x - x * (s1 + s2);
    const double r = atanHi[id] - ((x * (s1 + s2) - atanLo[id]) - x);
    return hx < 0 ? -r : r;
}

double atan2 (double y, double x)
{
    const int32_t hx = bits::high (x);
    const int32_t ix = hx & 0x7fffffff;
    const uint32_t lx = bits::low (x);
    const int32_t hy = bits::high (y);
    const int32_t iy = hy & 0x7fffffff;
    const uint32_t ly = bits::low (y);

    if (((uint32_t) ix | ((lx | (0u - lx)) >> 31)) > 0x7ff00000u ||
        ((uint32_t) iy | ((ly | (0u - ly)) >> 31)) > 0x7ff00000u)
        return x + y; // x or y is NaN
    if ((((uint32_t) hx - 0x3ff00000u) | lx) == 0)
        return atan (y);                               // x = 1
    const int m = ((hy >> 31) & 1) | ((hx >> 30) & 2); // 2 * sign(x) + sign(y)

    if ((iy | (int32_t) ly) == 0) // y = 0
    {
        switch (m)
        {
        case 0:
        case 1:
            return y; // atan(+-0, +anything) = +-0
        case 2:
            return pi; // atan(+0, -anything) = pi
        default:
            return -pi; // atan(-0, -anything) = -pi
        }
    }
    if ((ix | (int32_t) lx) == 0) // x = 0
        return hy < 0 ? -pio2Hi : pio2Hi;

    if (ix == 0x7ff00000) // x is infinite
    {
        if (iy == 0x7ff00000)
        {
            switch (m)
            {
            case 0:
                return pio4Hi;
            case 1:
                return -pio4Hi;
            case 2:
                return 3.0 * pio4Hi;
            default:
                return -3.0 * pio4Hi;
            }
        }
        switch (m)
        {
        case 0:
            return 0.0;
        case 1:
            return -0.0;
        case 2:
            return pi;
        default:
            return -pi;
        }
    }
    if (iy == 0x7ff00000) // y is infinite
        return hy < 0 ? -pio2Hi : pio2Hi;

    const int32_t k = (iy - ix) >> 20;
    double z;
    if (k > 60) // |y/x| > 2^60
        z = pio2Hi + 0.5 * piLo;
    else if (hx < 0 && k < -60) // |y|/x < -2^60
        z = 0.0;
    else
        z = atan (std::fabs (y / x));

    switch (m)
    {
    case 0:
        return z; // atan(+, +)
    case 1:
        return -z; // atan(-, +)
    case 2:
        return pi - (z - piLo); // atan(+, -)
    default:
        return (z - piLo) - pi; // atan(-, -)
    }
}

} // namespace tz6::fdlibm
