#pragma once

// Word access to IEEE doubles for the fdlibm routines. The routines reason in
// the high and low 32-bit halves of a double; these helpers keep that explicit
// without type punning through pointers.

#include <cstdint>
#include <cstring>

namespace tz6::fdlibm::bits
{

inline uint64_t toBits (double x) noexcept
{
    uint64_t u;
    std::memcpy (&u, &x, sizeof u);
    return u;
}

inline double fromBits (uint64_t u) noexcept
{
    double x;
    std::memcpy (&x, &u, sizeof x);
    return x;
}

// High word as a signed integer, the way the routines compare it.
inline int32_t high (double x) noexcept
{
    return (int32_t) (uint32_t) (toBits (x) >> 32);
}

inline uint32_t low (double x) noexcept
{
    return (uint32_t) toBits (x);
}

inline double fromWords (uint32_t hi, uint32_t lo) noexcept
{
    return fromBits (((uint64_t) hi << 32) | lo);
}

inline double withHigh (double x, uint32_t hi) noexcept
{
    return fromWords (hi, low (x));
}

inline double withLow (double x, uint32_t lo) noexcept
{
    return fromWords ((uint32_t) high (x), lo);
}

// Adds k to the binary exponent by integer arithmetic on the high word.
inline double addToExponent (double x, int32_t k) noexcept
{
    return withHigh (x, (uint32_t) high (x) + ((uint32_t) k << 20));
}

} // namespace tz6::fdlibm::bits
