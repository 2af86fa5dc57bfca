#pragma once

// Small helpers every voice family shares: decay and smoothing coefficients,
// the [7/6] Pade soft clip, the parabolic fast sine and the xorshift voice noise.

#include <cmath>
#include <cstdint>

// For the few per-sample helpers the compiler's size heuristics leave out of line.
#if defined(_MSC_VER)
    #define KLONKAR_ALWAYS_INLINE __forceinline
    #define KLONKAR_ALWAYS_INLINE_LAMBDA [[msvc::forceinline]]
#else
    #define KLONKAR_ALWAYS_INLINE inline __attribute__ ((always_inline))
    #define KLONKAR_ALWAYS_INLINE_LAMBDA __attribute__ ((always_inline))
#endif

// Unrolls the loop that follows; a hint only, so it never changes the arithmetic.
#if defined(__clang__)
    #define KLONKAR_UNROLL_PRAGMA(x) _Pragma (#x)
    #define KLONKAR_UNROLL(n) KLONKAR_UNROLL_PRAGMA (unroll n)
#elif defined(__GNUC__)
    #define KLONKAR_UNROLL_PRAGMA(x) _Pragma (#x)
    #define KLONKAR_UNROLL(n) KLONKAR_UNROLL_PRAGMA (GCC unroll n)
#else
    #define KLONKAR_UNROLL(n)
#endif

namespace klonkar
{

// Per-sample factor that falls 60 dB in `seconds`.
double t60Factor (double seconds, double sampleRate);

// One-pole smoothing coefficient for a time constant of `seconds`.
double smoothCoef (double seconds, double sampleRate);

// [7/6] Pade approximant of tanh, exactly +-1 beyond +-4.97.
template <typename T>
inline T softClip (T v)
{
    if (v > T (4.97))
        return T (1);
    if (v < T (-4.97))
        return T (-1);
    const T v2 = v * v;
    return v * (T (135135) + v2 * (T (17325) + v2 * (T (378) + v2)))
         / (T (135135) + v2 * (T (62370) + v2 * (T (3150) + T (28) * v2)));
}

// Parabolic approximation of sin (2 pi p), p in turns.
template <typename T>
inline T fastSine (T p)
{
    // Skips floor() for phases already within one cycle of zero (a library call on baseline
    // x86-64); floor (q) is 0 there, so the result is the same to the bit.
    const T q = p + T (0.5);
    const T s = (q >= T (0) && q < T (1)) ? p : p - std::floor (q);
    const T y = T (8) * s - T (16) * s * std::fabs (s);
    return y + T (0.225) * (y * std::fabs (y) - y);
}

// xorshift32 (13, 17, 5).
inline uint32_t xorshift32 (uint32_t x) noexcept
{
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

// Seeded white noise in [-1, 1): the state advances by xorshift32 and is read as (state >> 8) * 2^-23 - 1.
struct VoiceNoise
{
    uint32_t state { 1 };

    float next() noexcept
    {
        state = xorshift32 (state);
        return (float) (state >> 8) * (1.0f / 8388608.0f) - 1.0f;
    }
};

// out[i] += in[i] * gain, written four at a time so the compiler turns each group into one
// vector multiply and add (element by element, so the sums are the scalar loop's). `out`
// must not overlap `in`.
inline void addScaled (float* __restrict out, const float* __restrict in, float gain, int n) noexcept
{
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        out[i] += in[i] * gain;
        out[i + 1] += in[i + 1] * gain;
        out[i + 2] += in[i + 2] * gain;
        out[i + 3] += in[i + 3] * gain;
    }

    for (; i < n; ++i)
        out[i] += in[i] * gain;
}

} // namespace klonkar
