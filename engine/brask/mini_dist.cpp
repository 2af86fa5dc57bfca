#include "brask/mini_dist.h"

#include <cmath>

namespace brask
{

double MiniDist::gainFor (double amount) noexcept
{
    if (!(amount > 0.0))
        return curveGain[0];
    if (amount >= 1.0)
        return curveGain[numCurvePoints - 1];

    // The search stops at the last segment whatever the amount, so no value can run it off the table.
    int k = 0;
    while (k < numCurvePoints - 2 && !(amount <= curveAmount[k + 1]))
        ++k;

    const double t = (amount - curveAmount[k]) / (curveAmount[k + 1] - curveAmount[k]);
    const double lowLog = std::log (curveGain[k]);
    return std::exp (lowLog + (std::log (curveGain[k + 1]) - lowLog) * t);
}

double MiniDist::mixFor (double amount) noexcept
{
    if (!(amount > 0.0))
        return 0.0;
    return std::fmin (amount / 0.2, 1.0);
}

double MiniDist::process (double x, double amount) noexcept
{
    // Written as a negated comparison so that NaN bypasses too.
    if (!(amount > 0.0))
        return x;

    if (amount != lastAmount)
    {
        lastAmount = amount;
        mix = mixFor (amount);
        gain = gainFor (amount);
    }

    for (int i = numHistory - 1; i > 0; --i)
        history[(size_t)i] = history[(size_t)(i - 1)];
    history[0] = gain * x;

    const auto& h = taps;
    const auto& g = history;

    // Four-times interpolation as four polyphase branches of the same filter; the factor 4
    // restores the level lost to the inserted zeros.
    const double p0 = 4.0 * (h[0] * g[0] + h[4] * g[1] + h[8] * g[2] + h[12] * g[3] + h[16] * g[4] + h[20] * g[5]);
    const double p1 = 4.0 * (h[1] * g[0] + h[5] * g[1] + h[9] * g[2] + h[13] * g[3] + h[17] * g[4]);
    const double p2 = 4.0 * (h[2] * g[0] + h[6] * g[1] + h[10] * g[2] + h[14] * g[3] + h[18] * g[4]);
    const double p3 = 4.0 * (h[3] * g[0] + h[7] * g[1] + h[11] * g[2] + h[15] * g[3] + h[19] * g[4]);

    const double newest[4] = {p0, p1, p2, p3};
    for (int j = 0; j < 4; ++j)
    {
        const double v = newest[j];
        const double clipped = v > clipLevel ? clipLevel : (v < -clipLevel ? -clipLevel : v);
        const int index = (pos - 1 - j + overLength) & (overLength - 1);
        over[(size_t)index] = clipped;
        over[(size_t)(index + overLength)] = clipped;
    }
    pos = (pos - 4 + overLength) & (overLength - 1);

    double y = 0.0;
    for (int k = 0; k < numTaps; ++k)
        y += h[k] * over[(size_t)(pos + k)];
    if (std::fabs (y) < 1e-30)
        y = 0.0;

    return (1.0 - mix) * x + mix * y;
}

void MiniDist::reset() noexcept
{
    history.fill (0.0);
    over.fill (0.0);
    pos = 0;
}

} // namespace brask
