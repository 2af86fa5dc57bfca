#pragma once

// Sample counts and bin indices computed from outside numbers (rates, lengths,
// times) go through here so that a wild value saturates instead of overflowing.

#include <cmath>
#include <cstdint>

namespace klonkar::metal
{

// Truncates towards zero into the int32 range; NaN gives 0.
inline int32_t saturatingTrunc (double v) noexcept
{
    if (std::isnan (v))
        return 0;
    if (v >= 2147483647.0)
        return INT32_MAX;
    if (v <= -2147483648.0)
        return INT32_MIN;
    return (int32_t) v;
}

} // namespace klonkar::metal
