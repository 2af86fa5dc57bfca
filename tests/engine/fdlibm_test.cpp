/*
 * Checks the tz6::fdlibm math routines in three ways: bit for bit against stored reference
 * results, against special-case expectations (infinities, NaNs, signed zeros, overflow and
 * underflow edges), and within a few ulps of the platform's std:: functions over a random sweep. A
 * Fn tag picks the routine and call dispatches it. Each Case row keeps its arguments and expected
 * result as raw IEEE-754 bit patterns, which fromBits turns back into doubles and bitsOf compares
 * exactly. The tests share no state, and each builds its inputs locally.
 */
#include "tz6/fdlibm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

// Expected bit patterns come from a strict reference implementation of the same
// routines (and, for cbrt and log2, from the correctly rounded result). Most of the
// arguments were picked where the platform's libm rounds the other way, so a
// fallback to std:: would show up here.

namespace
{
namespace fd = tz6::fdlibm;

// Copies the double's object representation into an integer with memcpy rather than a pointer
// cast, so no aliasing rule is broken. Comparing these integers tells +0 from -0 and one NaN
// payload from another, which == on doubles cannot.
uint64_t bitsOf (double x)
{
    uint64_t u;
    std::memcpy (&u, &x, sizeof u);
    return u;
}

// Inverse of bitsOf: fromBits (bitsOf (x)) gives back exactly the same bits.
double fromBits (uint64_t u)
{
    double x;
    std::memcpy (&x, &u, sizeof x);
    return x;
}

// nameOf indexes its table by the enumerator's underlying value, so this order must match the
// names array. Adding a routine means adding it here, there and as a case in call.
enum class Fn
{
    exp,
    expm1,
    log,
    log1p,
    log2,
    log10,
    cbrt,
    sin,
    cos,
    tan,
    asin,
    acos,
    atan,
    atan2,
    sinh,
    cosh,
    tanh,
    asinh,
    acosh,
    atanh,
    pow
};

const char* nameOf (Fn f)
{
    // Holds 21 entries, one per Fn enumerator, in the same order.
    static const char* const names[] = { "exp",  "expm1", "log",  "log1p", "log2",  "log10", "cbrt",
                                         "sin",  "cos",   "tan",  "asin",  "acos",  "atan",  "atan2",
                                         "sinh", "cosh",  "tanh", "asinh", "acosh", "atanh", "pow" };
    // There is no bounds check, so the cast is only meaningful for valid Fn values.
    return names[(int) f];
}

// Only atan2 and pow read y. Every other routine ignores it, which is why the table stores zero
// bits there.
double call (Fn f, double x, double y)
{
    switch (f)
    {
    case Fn::exp:
        return fd::exp (x);
    case Fn::expm1:
        return fd::expm1 (x);
    case Fn::log:
        return fd::log (x);
    case Fn::log1p:
        return fd::log1p (x);
    case Fn::log2:
        return fd::log2 (x);
    case Fn::log10:
        return fd::log10 (x);
    case Fn::cbrt:
        return fd::cbrt (x);
    case Fn::sin:
        return fd::fdlibm_sin (x);
    case Fn::cos:
        return fd::fdlibm_cos (x);
    case Fn::tan:
        return fd::tan (x);
    case Fn::asin:
        return fd::asin (x);
    case Fn::acos:
        return fd::acos (x);
    case Fn::atan:
        return fd::atan (x);
    case Fn::atan2:
        return fd::atan2 (x, y); // x is the ordinate here
    case Fn::sinh:
        return fd::sinh (x);
    case Fn::cosh:
        return fd::cosh (x);
    case Fn::tanh:
        return fd::tanh (x);
    case Fn::asinh:
        return fd::asinh (x);
    case Fn::acosh:
        return fd::acosh (x);
    case Fn::atanh:
        return fd::atanh (x);
    case Fn::pow:
        // Uses the legacy pow, the same variant whose special cases
        // LegacyPowKeepsTheFirstReleaseSpecialCases pins down.
        return fd::legacy::pow (x, y);
    }
    // Reached only when f holds a value outside the enumerators. It keeps the function from
    // flowing off its end without a return value.
    return 0.0;
}

// x, y and expected are raw bit patterns. For one-argument routines y is 0, which reads back as
// +0.0 and is never used. expected is compared with no tolerance at all.
struct Case
{
    Fn fn;
    uint64_t x, y, expected;
};

// The trailing comment on each row gives the x argument in decimal: the ordinate for atan2 and the
// base for pow. A few rows describe instead how the argument is formed. A new row needs the exact
// expected bits, since the test accepts nothing else.
const Case referenceCases[] = {
    { Fn::exp, 0xbfee9f215209c3e0, 0x0000000000000000, 0x3fd894a30258a704 },   // -0.95692506812167366
    { Fn::exp, 0x3fd93fe042c48be8, 0x0000000000000000, 0x3ff7bd246e5d694e },   // 0.39452368278779071
    { Fn::exp, 0x3ffc19885e4ad2d6, 0x0000000000000000, 0x4017298f7c01297a },   // 1.7562335665981457
    { Fn::expm1, 0x3fc981215fd64426, 0x0000000000000000, 0x3fcc390ca9727c44 }, // 0.19925324611225043
    { Fn::expm1, 0x3fd410f63887cb00, 0x0000000000000000, 0x3fd79178078a720e }, // 0.31353526611853511
    { Fn::expm1, 0x3fc1ebac0f7c9fb0, 0x0000000000000000, 0x3fc33c58c89b4b92 }, // 0.14000464206878638
    { Fn::log, 0x3fe226776556cd3a, 0x0000000000000000, 0xbfe225484059373a },   // 0.56719560425555149
    { Fn::log, 0x3ffa9a5712dec0f7, 0x0000000000000000, 0x3fe0451175bc2412 },   // 1.6626806962122467
    { Fn::log, 0x3fe5c87410b82d2f, 0x0000000000000000, 0xbfd89d5ea9b815e8 },   // 0.68071940675273435
    { Fn::log10, 0x3fe226776556cd3a, 0x0000000000000000, 0xbfcf85ae87df72f2 }, // 0.56719560425555149
    { Fn::log10, 0x3ffa9a5712dec0f7, 0x0000000000000000, 0x3fcc4376ecabacdd }, // 1.6626806962122467
    { Fn::log10, 0x3fe5c87410b82d2f, 0x0000000000000000, 0xbfc5614cdce107d3 }, // 0.68071940675273435
    { Fn::log1p, 0xbfd31e8d5b813f3c, 0x0000000000000000, 0xbfd6b64abaca8ae7 }, // -0.29873975692770549
    { Fn::log1p, 0x3fe139bdd9bcb0aa, 0x0000000000000000, 0x3fdb9036171aa72e }, // 0.5382985356022989
    { Fn::log1p, 0x3fcceb9b773aefb6, 0x0000000000000000, 0x3fca131ad00b07eb }, // 0.22594016382015319
    { Fn::sin, 0x4015b93a57d779b8, 0x0000000000000000, 0xbfe816e69ca25ad8 },   // 5.4308866238847529
    { Fn::sin, 0x41cdac2b3307ff0c, 0x0000000000000000, 0x3fe2b2d14926d526 },   // 995645030.06247091
    { Fn::sin, 0xbfc7c7fee3ec8fc0, 0x0000000000000000, 0xbfc7a50814f58445 },   // -0.18579088334183602
    { Fn::cos, 0x40215ed81d82e3a6, 0x0000000000000000, 0xbfe7a419a818884e },   // 8.6852425787236136
    { Fn::cos, 0x400fdca30e6e2eec, 0x0000000000000000, 0xbfe554e57a7f7048 },   // 3.9827328803420325
    { Fn::cos, 0x41b0fa0bbb56ab64, 0x0000000000000000, 0xbfd68e17ffe249ae },   // 284822459.33855271
    { Fn::tan, 0xc1c831fb417b49f4, 0x0000000000000000, 0x3fe3a2328b247164 },   // -811857538.96319437
    { Fn::tan, 0x401b4bd00d888834, 0x0000000000000000, 0x3fe33800e52d38fe },   // 6.8240358461935564
    { Fn::tan, 0x41c74a7d37afe25e, 0x0000000000000000, 0x3fe531dbb67e0e34 },   // 781515375.37409568
    { Fn::asin, 0xbfe2b532cadc24ef, 0x0000000000000000, 0xbfe3fb2b4f37df10 },  // -0.58461894627649069
    { Fn::asin, 0xbfec05cdb630c2f6, 0x0000000000000000, 0xbff11206e5f551e0 },  // -0.87570844253613589
    { Fn::asin, 0xbfdda2efa6ed0c7c, 0x0000000000000000, 0xbfded02b53172f8e },  // -0.46306983281483105
    { Fn::acos, 0xbfde961b558bc4ce, 0x0000000000000000, 0x40008d75bde9fbb4 },  // -0.4779117904100304
    { Fn::acos, 0xbfcec57f62a72c0b, 0x0000000000000000, 0x3ffd0468beae8cfe },  // -0.24040214840928828
    { Fn::acos, 0xbfe0d02c8be28080, 0x0000000000000000, 0x4000fdf151583806 },  // -0.52541186639065529
    { Fn::atan, 0xbfe90f834f3b30d8, 0x0000000000000000, 0xbfe5429554cc92d2 },  // -0.78314366793486112
    { Fn::atan, 0xc0062f4453cf77c8, 0x0000000000000000, 0xbff3985ff9fd1dc0 },  // -2.7730795428933313
    { Fn::atan, 0x400eb9cd09021d70, 0x0000000000000000, 0x3ff50eae08b47794 },  // 3.8407231048365063
    { Fn::atan2, 0x418559b4a6b53913, 0xbf442bfa98eead1b, 0x3ff921fb54451ef7 }, // 44775060.838487767
    { Fn::atan2, 0xb33eda0f07695af6, 0xa4ebcc7aa800bab1, 0xbff921fb54442d19 }, // -7.4996551510798546e-62
    { Fn::atan2, 0x3fd16015f85c58e8, 0x3fefdc52f751624c, 0x3fd10982370ffe1e }, // 0.27148961309411712
    { Fn::sinh, 0x405e8cf84327b4bb, 0x0000000000000000, 0x4ae3b6d3daa5bb04 },  // 122.20265272977387
    { Fn::sinh, 0x4037df633afe1c0e, 0x0000000000000000, 0x4205b817861552c2 },  // 23.872607886351084
    { Fn::sinh, 0x3fcd37c27f94e2a8, 0x0000000000000000, 0x3fcd78e252ec3e9e },  // 0.22826415280885226
    { Fn::cosh, 0x405e8cf84327b4bb, 0x0000000000000000, 0x4ae3b6d3daa5bb04 },  // 122.20265272977387
    { Fn::cosh, 0x402b2788edcd5824, 0x0000000000000000, 0x41180c05fd690de3 },  // 13.577216559711879
    { Fn::cosh, 0x4037df633afe1c0e, 0x0000000000000000, 0x4205b817861552c2 },  // 23.872607886351084
    { Fn::tanh, 0xbfc3d7560f61f3aa, 0x0000000000000000, 0xbfc3af0aa91147b6 },  // -0.15500903845886899
    { Fn::tanh, 0x3feb9b1930457932, 0x0000000000000000, 0x3fe6530ba852db48 },  // 0.86268290927890789
    { Fn::tanh, 0x3fc119d0812e713c, 0x0000000000000000, 0x3fc0fff3d775dba8 },  // 0.13360029514013572
    { Fn::pow, 0xc045800000000000, 0xc041000000000000, 0x3466bcc94bbbb6f6 },   // -43
    { Fn::pow, 0x3c87056b4b1d8277, 0xbfeb3ff488fc1656, 0x42d4f2670427cd00 },   // 3.9935361298511203e-17
    { Fn::pow, 0x3feff6051ac31f44, 0x4101c95e4066ac30, 0x2feae4ebe2b2852c },   // 0.99878173090926525

    // decay factors, sweep and filter arguments the FM voice computes
    { Fn::exp, 0xbf9d791c4b90214b, 0, 0x3fef17938118215d },                  // -6.907755 / (0.005 * 48000)
    { Fn::exp, 0xbf32dcdee8ae29c9, 0, 0x3feffda47a5f3cf5 },                  // -6.907755 / (0.5 * 48000)
    { Fn::exp, 0xbfa40cba6e9d422f, 0, 0x3feec567871fb391 },                  // -6.907755 / (0.004 * 44100)
    { Fn::exp, 0xbf41111111111111, 0, 0x3feffbbc0489d939 },                  // -1 / (0.04 * 48000)
    { Fn::exp, 0xbf805fba62de4b63, 0, 0x3fefbec3ef976a27 },                  // -6.907755 / (0.009 * 96000)
    { Fn::exp, 0x3fff6c343e8d2768, 0, 0x401c823e074ec129 },                  // 34 semitones of sweep
    { Fn::exp, 0x40862d999999999a, 0, 0x7fed75ae7a50ee14 },                  // 709.7, k = 1024
    { Fn::exp, 0xc086240000000000, 0, 0x000e6cf6d08897ac },                  // -708.5, subnormal result
    { Fn::exp, 0xc087480000000000, 0, 0x0000000000000001 },                  // -745, smallest subnormal
    { Fn::tan, 0x3ff69e9565708efc, 0, 0x4019414813ba6629 },                  // pi * 0.45, the largest filter angle
    { Fn::tan, 0x3fb0c152382d7365, 0, 0x3fb0c774d5420eed },                  // pi * 1000 / 48000
    { Fn::tan, 0x4480f0cf064dd592, 0, 0xbffa0f79c1b6b258 },                  // 1e22, reduced through 2/pi digits
    { Fn::sin, 0x4480f0cf064dd592, 0, 0xbfeb453ab76bf397 },                  // 1e22
    { Fn::cos, 0x7e37e43c8800759c, 0, 0xbfe2699022adc4c1 },                  // 1e300
    { Fn::tanh, 0x3fe0000000000000, 0, 0x3fdd9353d7568af3 },                 // 0.5
    { Fn::tanh, 0x3ff0000000000000, 0, 0x3fe85efab514f394 },                 // 1
    { Fn::tanh, 0x4004000000000000, 0, 0x3fef9258260a71c2 },                 // 2.5
    { Fn::cosh, 0x4086300000000000, 0, 0x7fe3e21a464507fa },                 // 710, beyond ln(DBL_MAX)
    { Fn::sinh, 0xc086300000000000, 0, 0xffe3e21a464507fa },                 // -710
    { Fn::expm1, 0x3ddb7cdfd9d7bdbb, 0, 0x3ddb7cdfd9dda4e3 },                // 1e-10
    { Fn::log1p, 0xbfd2beb5b2d4d402, 0, 0xbfd62e2fe73833b5 },                // -0.29289, edge of the unreduced range
    { Fn::log10, 0x408f400000000000, 0, 0x4008000000000000 },                // 1000
    { Fn::log10, 0x3ee4f8b588e368f1, 0, 0xc014000000000000 },                // 1e-5
    { Fn::pow, 0x4024000000000000, 0x3fe0000000000000, 0x40094c583ada5b53 }, // 10^0.5
    { Fn::pow, 0x4000000000000000, 0xc090ba0000000000, 0x000000000000000b }, // 2^-1070.5, subnormal
    { Fn::asinh, 0x3fd3333333333333, 0, 0x3fd2ec4ea565fcc1 },                // 0.3
    { Fn::asinh, 0x3ffb333333333333, 0, 0x3ff4d0291473fd4a },                // 1.7
    { Fn::asinh, 0x401d000000000000, 0, 0x40056e54154c1c06 },                // 7.25
    { Fn::asinh, 0xbfeccccccccccccd, 0, 0xbfe9e23ce96e38d4 },                // -0.9
    { Fn::asinh, 0x41e65a0bc0000000, 0, 0x403683d8b2cea1b8 },                // 3e9
    { Fn::acosh, 0x3ff8000000000000, 0, 0x3feecc2caec5160a },                // 1.5
    { Fn::acosh, 0x4000000000000000, 0, 0x3ff5124271980434 },                // 2
    { Fn::acosh, 0x4025000000000000, 0, 0x40085685a7665491 },                // 10.5
    { Fn::acosh, 0x4202a05f20000000, 0, 0x4037b810429a7c2a },                // 1e10
    { Fn::atanh, 0x3fd0000000000000, 0, 0x3fd058aefa811452 },                // 0.25
    { Fn::atanh, 0xbfe8000000000000, 0, 0xbfef2272ae325a57 },                // -0.75
    { Fn::atanh, 0x3feff7ced916872b, 0, 0x400e66cfde9c7c2d },                // 0.999
    // correctly rounded results the revised cbrt and log2 reach where the platform does not
    { Fn::cbrt, 0x57862bfdfbf73a5d, 0, 0x47cc50ee0396b6ce }, // 4.265698946324398e+113
    { Fn::cbrt, 0xbff03cfd916915f0, 0, 0xbff0143ae6ebc9be }, // -1.0148902587983422
    { Fn::cbrt, 0xbfe160350e3bf914, 0, 0xbfea1b42563bb8f3 }, // -0.5429940488827776
    { Fn::cbrt, 0xbfee2032e567367b, 0, 0xbfef5cd68eae39c0 }, // -0.9414305191546214
    { Fn::log2, 0x3ff3a9606e6f8bf4, 0, 0x3fd307241ad8ffc7 }, // 1.2288517297645258
    { Fn::log2, 0x3fed2daa2f14e13f, 0, 0xbfc10bc982a64826 }, // 0.9118243140756376
    { Fn::log2, 0x3ff0c764e14c9a56, 0, 0x3fb18e1dd485486f }, // 1.0486801911116763
    { Fn::log2, 0x3fee4dd5439d5fff, 0, 0xbfb41ca35f125383 }, // 0.947001106319476
};

// Serves both as an input and as an expected value in the special-case tests.
constexpr double inf = std::numeric_limits<double>::infinity();
// As an expected value this only means "some NaN", because expectSameBits accepts any NaN.
constexpr double qnan = std::numeric_limits<double>::quiet_NaN();

// A NaN expectation accepts any NaN, whatever its sign or payload. Every other expectation must
// match to the bit, so the sign of a zero counts. For example tanh (-0.0) returning +0.0 fails,
// even though the two compare equal as doubles. what labels the failure message.
void expectSameBits (double actual, double expected, const char* what)
{
    if (std::isnan (expected))
        EXPECT_TRUE (std::isnan (actual)) << what << " gave " << actual;
    else
        EXPECT_EQ (bitsOf (actual), bitsOf (expected)) << what << ": " << actual << " vs " << expected;
}
} // namespace

// Walks every row of referenceCases in order. On failure it prints the routine's name, the decimal
// arguments, and the actual and expected results.
TEST (Fdlibm, MatchesReferenceBitsWhereThePlatformRoundsDifferently)
{
    for (const auto& c : referenceCases)
    {
        // The arguments are rebuilt from their bits, so the routine sees exactly the stored
        // doubles and not values rounded back from decimal.
        const double actual = call (c.fn, fromBits (c.x), fromBits (c.y));
        EXPECT_EQ (bitsOf (actual), c.expected) << nameOf (c.fn) << " (" << fromBits (c.x) << ", " << fromBits (c.y)
                                                << ") = " << actual << ", expected " << fromBits (c.expected);
    }
}

// The decimal comparison is followed by an exact-bits check of exp(1). 710 must overflow to inf
// and -746 must underflow to +0. The arguments near 709.78 and -745.13 must stay finite and
// positive. Both signs of zero give exactly 1.
TEST (Fdlibm, ExpRevisedSpecialCases)
{
    expectSameBits (fd::exp (1.0), 2.718281828459045, "exp(1)");
    EXPECT_EQ (bitsOf (fd::exp (1.0)), 0x4005bf0a8b145769u);
    expectSameBits (fd::exp (0.0), 1.0, "exp(0)");
    expectSameBits (fd::exp (-0.0), 1.0, "exp(-0)");
    expectSameBits (fd::exp (710.0), inf, "exp(710)");
    expectSameBits (fd::exp (-746.0), 0.0, "exp(-746)");
    expectSameBits (fd::exp (inf), inf, "exp(inf)");
    expectSameBits (fd::exp (-inf), 0.0, "exp(-inf)");
    expectSameBits (fd::exp (qnan), qnan, "exp(NaN)");
    EXPECT_TRUE (std::isfinite (fd::exp (709.782712893384)));
    EXPECT_GT (fd::exp (-745.1332191019411), 0.0);
    // 1 + 2^-30 fits exactly in a double. exp(2^-30) = 1 + 2^-30 + 2^-61 + ..., and the tail
    // beyond 2^-30 is far below half an ulp of 1, so the correct result is exactly 1 + tiny.
    const double tiny = std::ldexp (1.0, -30);
    expectSameBits (fd::exp (tiny), 1.0 + tiny, "exp(2^-30)");
}

// Tiny arguments must come back unchanged, with -0 keeping its sign. From 22 upward, and at the
// infinities, the result must be exactly ±1, with no value a hair below 1.
TEST (Fdlibm, TanhRevisedSpecialCases)
{
    expectSameBits (fd::tanh (1e-9), 1e-9, "tanh(1e-9)");
    expectSameBits (fd::tanh (-1e-9), -1e-9, "tanh(-1e-9)");
    expectSameBits (fd::tanh (-0.0), -0.0, "tanh(-0)");
    expectSameBits (fd::tanh (30.0), 1.0, "tanh(30)");
    expectSameBits (fd::tanh (-30.0), -1.0, "tanh(-30)");
    expectSameBits (fd::tanh (22.0), 1.0, "tanh(22)");
    expectSameBits (fd::tanh (inf), 1.0, "tanh(inf)");
    expectSameBits (fd::tanh (-inf), -1.0, "tanh(-inf)");
    expectSameBits (fd::tanh (qnan), qnan, "tanh(NaN)");
}

// Several rows differ from C99 Annex F pow on purpose. There pow(1, NaN), pow(-1, ±inf) and pow(1,
// -inf) all return 1, but here they must give NaN. pow(NaN, ±0) and pow(inf, 0) still give 1.
TEST (Fdlibm, LegacyPowKeepsTheFirstReleaseSpecialCases)
{
    struct PowCase
    {
        double x, y, expected;
    };
    // A negative base with a non-integer exponent, as in (-8)^(1/3), must give NaN rather than -2.
    // A zero base with an odd negative exponent keeps the zero's sign, so (-0)^-1 is -inf.
    // Exponents of ±1100 on base 2 overflow to inf or underflow to 0.
    const PowCase cases[] = {
        { 1.0, qnan, qnan },   { -1.0, inf, qnan },  { 1.0, -inf, qnan },  { qnan, 0.0, 1.0 },
        { qnan, -0.0, 1.0 },   { inf, 0.0, 1.0 },    { 2.0, qnan, qnan },  { qnan, 1.0, qnan },
        { 2.0, 10.0, 1024.0 }, { -2.0, 3.0, -8.0 },  { -2.0, 2.0, 4.0 },   { -8.0, 1.0 / 3.0, qnan },
        { 0.0, -1.0, inf },    { -0.0, -1.0, -inf }, { 2.0, 1100.0, inf }, { 2.0, -1100.0, 0.0 },
        { 0.5, inf, 0.0 },     { 0.5, -inf, inf },   { 4.0, 0.5, 2.0 },    { -inf, 3.0, -inf },
    };
    // Each row goes through expectSameBits, so a NaN row only requires some NaN, while a row such
    // as 0^-1 needs +inf exactly.
    for (const auto& c : cases)
        expectSameBits (fd::legacy::pow (c.x, c.y), c.expected, "pow");
}

// log of either zero must give -inf and log of a negative must give NaN. log1p(-1) is -inf and
// log1p of a tiny argument returns the argument itself. expm1 must saturate at exactly -1 for very
// negative input and overflow to inf at 800.
TEST (Fdlibm, DomainEdgesOfTheLogarithms)
{
    expectSameBits (fd::log (0.0), -inf, "log(0)");
    expectSameBits (fd::log (-0.0), -inf, "log(-0)");
    expectSameBits (fd::log (-1.0), qnan, "log(-1)");
    expectSameBits (fd::log (1.0), 0.0, "log(1)");
    expectSameBits (fd::log (inf), inf, "log(inf)");
    expectSameBits (fd::log1p (-1.0), -inf, "log1p(-1)");
    expectSameBits (fd::log1p (-2.0), qnan, "log1p(-2)");
    expectSameBits (fd::log1p (1e-300), 1e-300, "log1p(tiny)");
    expectSameBits (fd::log2 (8.0), 3.0, "log2(8)");
    expectSameBits (fd::log2 (1.0), 0.0, "log2(1)");
    // ldexp (1, -1074) is the smallest positive subnormal, 2^-1074, so the exact answer is -1074.
    // The subnormal input must not be mishandled by the exponent extraction.
    expectSameBits (fd::log2 (std::ldexp (1.0, -1074)), -1074.0, "log2(denorm_min)");
    expectSameBits (fd::log2 (-1.0), qnan, "log2(-1)");
    expectSameBits (fd::log10 (0.0), -inf, "log10(0)");
    expectSameBits (fd::log10 (-5.0), qnan, "log10(-5)");
    expectSameBits (fd::expm1 (-inf), -1.0, "expm1(-inf)");
    expectSameBits (fd::expm1 (-50.0), -1.0, "expm1(-50)");
    expectSameBits (fd::expm1 (800.0), inf, "expm1(800)");
}

// Exact cubes must come back exact and keep the sign of zero and infinity.
TEST (Fdlibm, CbrtExactCubes)
{
    expectSameBits (fd::cbrt (27.0), 3.0, "cbrt(27)");
    expectSameBits (fd::cbrt (-8.0), -2.0, "cbrt(-8)");
    expectSameBits (fd::cbrt (0.0), 0.0, "cbrt(0)");
    expectSameBits (fd::cbrt (-0.0), -0.0, "cbrt(-0)");
    expectSameBits (fd::cbrt (-inf), -inf, "cbrt(-inf)");
    // Because 1074 = 3 * 358, the cube root of 2^-1074 is exactly 2^-358, a normal number reached
    // from a subnormal input.
    expectSameBits (fd::cbrt (std::ldexp (1.0, -1074)), std::ldexp (1.0, -358), "cbrt(denorm_min)");
    // 1e9 = 1000^3, so the result must be exactly 1000.
    expectSameBits (fd::cbrt (1.0e9), 1000.0, "cbrt(1e9)");
}

TEST (Fdlibm, TrigonometricEdges)
{
    // The double nearest pi. The expected values are exact scalings of it: pi / 2 and pi / 4 only
    // change the exponent, and 3 * (pi / 4) is rounded once.
    const double pi = 3.141592653589793;
    expectSameBits (fd::fdlibm_sin (-0.0), -0.0, "sin(-0)");
    expectSameBits (fd::fdlibm_cos (0.0), 1.0, "cos(0)");
    expectSameBits (fd::tan (1e-300), 1e-300, "tan(tiny)");
    expectSameBits (fd::fdlibm_sin (inf), qnan, "sin(inf)");
    expectSameBits (fd::fdlibm_cos (qnan), qnan, "cos(NaN)");
    expectSameBits (fd::tan (-inf), qnan, "tan(-inf)");
    expectSameBits (fd::asin (1.0), pi / 2.0, "asin(1)");
    expectSameBits (fd::asin (1.5), qnan, "asin(1.5)");
    expectSameBits (fd::acos (1.0), 0.0, "acos(1)");
    expectSameBits (fd::acos (-1.0), pi, "acos(-1)");
    // 1.0000001 lies just above 1, outside acos's domain, so the result must be NaN.
    expectSameBits (fd::acos (1.0000001), qnan, "acos above 1");
    expectSameBits (fd::atan (inf), pi / 2.0, "atan(inf)");
    expectSameBits (fd::atan (-0.0), -0.0, "atan(-0)");
    // With a negative abscissa, the sign of the zero ordinate picks +pi or -pi.
    expectSameBits (fd::atan2 (0.0, -1.0), pi, "atan2(+0, -1)");
    expectSameBits (fd::atan2 (-0.0, -1.0), -pi, "atan2(-0, -1)");
    expectSameBits (fd::atan2 (1.0, 0.0), pi / 2.0, "atan2(1, 0)");
    expectSameBits (fd::atan2 (inf, -inf), 3.0 * (pi / 4.0), "atan2(inf, -inf)");
    // With an infinite positive abscissa, the result is a zero carrying the ordinate's sign, here
    // -0.
    expectSameBits (fd::atan2 (-1.0, inf), -0.0, "atan2(-1, inf)");
    expectSameBits (fd::atan2 (qnan, 1.0), qnan, "atan2(NaN, 1)");
}

// sinh is odd and cosh is even, so ±711 overflow to ±inf and +inf respectively. acosh below 1 and
// atanh beyond ±1 give NaN. atanh(±1) gives ±inf.
TEST (Fdlibm, HyperbolicEdges)
{
    expectSameBits (fd::sinh (-0.0), -0.0, "sinh(-0)");
    expectSameBits (fd::sinh (711.0), inf, "sinh(711)");
    expectSameBits (fd::sinh (-711.0), -inf, "sinh(-711)");
    expectSameBits (fd::cosh (0.0), 1.0, "cosh(0)");
    expectSameBits (fd::cosh (-711.0), inf, "cosh(-711)");
    expectSameBits (fd::asinh (-inf), -inf, "asinh(-inf)");
    expectSameBits (fd::asinh (1e-20), 1e-20, "asinh(tiny)");
    expectSameBits (fd::acosh (1.0), 0.0, "acosh(1)");
    expectSameBits (fd::acosh (0.5), qnan, "acosh(0.5)");
    expectSameBits (fd::atanh (1.0), inf, "atanh(1)");
    expectSameBits (fd::atanh (-1.0), -inf, "atanh(-1)");
    expectSameBits (fd::atanh (1.5), qnan, "atanh(1.5)");
}

TEST (Fdlibm, StaysCloseToThePlatformAcrossTheRange)
{
    // A broad sweep: every routine within an ulp of the platform (most of it identical).
    uint32_t state = 0x1234567u;
    // A 32-bit xorshift with shifts 13, 17 and 5. The fixed seed makes every run draw the same
    // sequence. Dividing by 2^32 maps the state into [0, 1), and because xorshift never reaches
    // zero from a nonzero seed, the value is never exactly 0.
    auto next = [&state]
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return (double) state / 4294967296.0;
    };
    // Reinterprets both bit patterns as signed 64-bit integers and returns their difference. For
    // two finite doubles of the same sign, this counts the representable doubles between them, so
    // 1.0 and the next double above it are 1 apart.
    auto ulpDistance = [] (double a, double b)
    {
        const int64_t ia = (int64_t) bitsOf (a), ib = (int64_t) bitsOf (b);
        return ia > ib ? ia - ib : ib - ia;
    };
    // Each iteration draws three numbers, in a fixed order: u, then pos, then abscissa. Reordering
    // the calls changes every argument that follows.
    for (int i = 0; i < 2000; ++i)
    {
        // u lies in (-1, 1). wide spans (-40, 40), far from exp's overflow, and wide * 100 gives
        // sin arguments up to about ±4000, which need argument reduction.
        const double u = next() * 2.0 - 1.0;
        const double wide = u * 40.0;
        EXPECT_LE (ulpDistance (fd::exp (wide), std::exp (wide)), 1) << wide;
        EXPECT_LE (ulpDistance (fd::tanh (u * 5.0), std::tanh (u * 5.0)), 1) << u;
        EXPECT_LE (ulpDistance (fd::tan (u * 1.5), std::tan (u * 1.5)), 1) << u;
        EXPECT_LE (ulpDistance (fd::fdlibm_sin (wide * 100.0), std::sin (wide * 100.0)), 1) << wide;
        // pos lies in [0.001, 100.001), so the logarithms stay away from zero and from negative
        // arguments.
        const double pos = next() * 100.0 + 1e-3;
        EXPECT_LE (ulpDistance (fd::log (pos), std::log (pos)), 1) << pos;
        EXPECT_LE (ulpDistance (fd::log2 (pos), std::log2 (pos)), 1) << pos;
        // The platform's cbrt itself strays up to 3 ulp; the revised routine stays below 0.667.
        EXPECT_LE (ulpDistance (fd::cbrt (wide), std::cbrt (wide)), 3) << wide;
        // abscissa lies in (-0.5, 0.5), so the atan2 cases cover all four quadrants.
        const double abscissa = next() - 0.5;
        EXPECT_LE (ulpDistance (fd::atan2 (u, abscissa), std::atan2 (u, abscissa)), 1) << u << ", " << abscissa;
    }
}
