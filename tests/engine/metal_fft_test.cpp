/*
 * Checks Fft, a complex transform whose size must be a power of two. forward transforms size()
 * values in place into the unscaled sums of x[j] exp(-2πi k j / n). Any other size, zero and
 * negative included, gives size 0, and forward then leaves the data unchanged.
 */
#include "metal/fft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

using klonkar::metal::Fft;

TEST (MetalFft, MatchesTheDirectTransform)
{
    std::mt19937 gen (7);
    std::uniform_real_distribution<double> dist (-1.0, 1.0);

    for (const int n : { 1, 2, 4, 8, 64, 512, 4096 })
    {
        std::vector<std::complex<double>> x ((size_t) n);
        for (auto& v : x)
            v = { dist (gen), dist (gen) };

        auto y = x;
        const Fft fft (n);
        ASSERT_EQ (fft.size(), n);
        fft.forward (y.data());

        // The direct sum costs n^2: check every bin for small sizes, a spread of bins for large ones.
        const int stride = n > 512 ? 61 : 1;
        for (int k = 0; k < n; k += stride)
        {
            std::complex<double> sum {};
            for (int j = 0; j < n; ++j)
            {
                const double a = -2.0 * M_PI * (double) k * (double) j / n;
                sum += x[(size_t) j] * std::complex<double> (std::cos (a), std::sin (a));
            }
            // Rounding error grows with n, so the tolerance grows with it.
            ASSERT_NEAR (std::abs (y[(size_t) k] - sum), 0.0, 1e-10 * n) << n << " bin " << k;
        }
    }
}

TEST (MetalFft, SineLandsInItsBin)
{
    const int n = 1024;
    std::vector<std::complex<double>> x ((size_t) n);
    for (int j = 0; j < n; ++j)
        x[(size_t) j] = std::sin (2.0 * M_PI * 37.0 * j / n);
    Fft (n).forward (x.data());
    // A unit sine with exactly 37 periods in the frame puts magnitude n / 2 into bin 37 and into
    // its mirror bin n - 37, and nothing into the neighbouring bins.
    EXPECT_NEAR (std::abs (x[37]), n / 2.0, 1e-9);
    EXPECT_NEAR (std::abs (x[n - 37]), n / 2.0, 1e-9);
    EXPECT_NEAR (std::abs (x[36]), 0.0, 1e-9);
}

TEST (MetalFft, SizeThatIsNoPowerOfTwoGivesAnEmptyTransform)
{
    for (const int n : { 0, -4, 3, 100 })
    {
        const Fft fft (n);
        EXPECT_EQ (fft.size(), 0);
        std::complex<double> v[4] = { 1.0, 2.0, 3.0, 4.0 };
        fft.forward (v);
        EXPECT_EQ (v[1], std::complex<double> (2.0));
    }
}
