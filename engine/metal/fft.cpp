/*
 * Computes an in-place iterative radix-2 FFT: the constructor builds the twiddle and bit-reversal
 * tables once, then forward reorders the input by those indices and runs the butterfly passes over
 * it.
 */
#include "metal/fft.h"

#include <cmath>
#include <utility>

namespace klonkar::metal
{

Fft::Fft (int size)
{
    // A size that is not a power of two leaves n at 0, which forward treats as an empty transform.
    if (size < 1 || (size & (size - 1)) != 0)
        return;

    n = size;
    twiddles.resize ((size_t) (n / 2));

    // Each twiddle straight from cos and sin: a running product would drift.
    for (int k = 0; k < n / 2; ++k)
    {
        const double a = -6.283185307179586 * (double) k / (double) n;
        twiddles[(size_t) k] = { std::cos (a), std::sin (a) };
    }

    // bits is log2 n: 3 for n = 8, and 0 for n = 1.
    int bits = 0;
    while ((1 << bits) < n)
        ++bits;

    reversed.resize ((size_t) n);

    for (int i = 0; i < n; ++i)
    {
        uint32_t r = 0;
        for (int b = 0; b < bits; ++b)
            if ((i >> b) & 1)
                r |= 1u << (bits - 1 - b);
        reversed[(size_t) i] = r;
    }
}

void Fft::forward (std::complex<double>* data) const noexcept
{
    if (n == 0)
        return;

    for (int i = 0; i < n; ++i)
    {
        const auto j = (int) reversed[(size_t) i];
        // Swapping only when j > i exchanges each pair once; a second swap would undo the first.
        if (j > i)
            std::swap (data[i], data[j]);
    }

    for (int half = 1; half < n; half *= 2)
    {
        // Each stage reads every stride-th twiddle, e.g. n = 8 and half = 2 use entries 0 and 2.
        const int stride = n / (2 * half);

        for (int start = 0; start < n; start += 2 * half)
        {
            for (int k = 0; k < half; ++k)
            {
                const auto t = twiddles[(size_t) (k * stride)] * data[start + k + half];
                const auto u = data[start + k];
                data[start + k] = u + t;
                data[start + k + half] = u - t;
            }
        }
    }
}

} // namespace klonkar::metal
