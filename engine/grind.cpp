#include "grind.h"

#include "common.h"

#include <algorithm>
#include <cmath>

namespace klonkar
{
namespace
{
constexpr double twoPi = 6.283185307179586476925;

// Clamps into 0..1 with NaN going to 0, so nothing downstream sees a negative root or a NaN.
double unitClamp (double v) noexcept
{
    return v > 0.0 ? (v < 1.0 ? v : 1.0) : 0.0;
}
} // namespace

double Grind::toneCornerHz (double toneSetting) noexcept
{
    return 700.0 * std::pow (28.0, toneSetting);
}

void Grind::prepare (double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    current = 0.0;
    chunkPos = 0;
    left.reset();
    right.reset();
    lowL = lowR = 0.0;
}

double Grind::processSample (double x, double h, double distAmount, double toneFactor, brask::MiniDist& dist,
                             double& low) noexcept
{
    // A non-finite sample would stay in the tone filter for good; it passes as silence instead.
    if (!std::isfinite (x))
        x = 0.0;

    // Work 20 dB down so the shaper's knee sits above typical drum peaks.
    const double m = x * 0.1;
    const double shaped = m * (1.0 - h) + 0.3 * h * softClip ((3.0 * h + 1.0) * m / 0.3);
    const double d = dist.process (shaped, distAmount);

    // At h = 0 the filter passes d straight through; at h = 1 it is a one-pole at the tone corner.
    low = low + (d - low) * (1.0 - h * toneFactor);
    if (std::fabs (low) < 1e-30)
        low = 0.0;

    // Back up 20 dB, less a makeup cut that grows with the drive.
    return low / 0.1 / (0.8 * h + 1.0);
}

void Grind::process (float* leftBuffer, float* rightBuffer, int n) noexcept
{
    if (n <= 0)
    {
        if (chunkPos == 0)
            current = unitClamp (amount);
        return;
    }

    const double toneFactor = std::exp (-twoPi * toneCornerHz (unitClamp (tone)) / sampleRate);

    for (int i = 0; i < n;)
    {
        if (chunkPos == 0)
        {
            const double target = unitClamp (amount);

            // Off and faded out: the rest leaves the buffers untouched.
            if (target <= 0.0 && current < 0.0001)
            {
                current = 0.0;
                return;
            }

            chunkTarget = target;
            chunkStep = (target - current) / (double)glideChunk;
        }

        const int end = std::min (n, i + glideChunk - chunkPos);
        chunkPos += end - i;

        for (; i < end; ++i)
        {
            current += chunkStep;

            // The running sum can land a rounding error outside 0..1 at the end of a glide.
            const double h = unitClamp (current);
            const double distAmount = 0.6 * h * std::sqrt (h);

            leftBuffer[i] = (float)processSample (leftBuffer[i], h, distAmount, toneFactor, left, lowL);
            rightBuffer[i] = (float)processSample (rightBuffer[i], h, distAmount, toneFactor, right, lowR);
        }

        if (chunkPos == glideChunk)
        {
            current = chunkTarget;
            chunkPos = 0;
        }
    }
}

} // namespace klonkar
