#include "body/lane.h"

#include "common.h"

#include <algorithm>
#include <cmath>

namespace klonkar::body
{

namespace
{
constexpr double twoPi = 6.283185307179586;
}

Lane::Lane()
{
    prepare (48000.0);
}

void Lane::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    clock = 0.0;
    rendered = 0;
    gateArmCount = 0;
    engine = std::make_unique<tz6::drumfm::Processor> (sampleRate,
                                                       [this]
                                                       {
                                                           randomState = xorshift32 (randomState);
                                                           return (double) (randomState >> 8) * (1.0 / 16777216.0);
                                                       });
    fbLow = 0.0;
    clearGrowl();
    hpPole = std::exp (-twoPi * 20.0 / sampleRate);
    lpCoef = 1.0 - std::exp (-twoPi * 2500.0 / sampleRate);
    smoothCoef = 1.0 - std::exp (-1.0 / (0.005 * sampleRate)); // 5 ms glide of the amount
    mixStep = 1.0 / (0.01 * sampleRate);                       // 10 ms on/off crossfade
    // The cached filter coefficient belongs to the old rate.
    cachedCut = -1.0;
    started = false;
    amount = 0.0;
    mix = 0.0;
}

void Lane::clearGrowl() noexcept
{
    dist.reset();
    filterIc1 = filterIc2 = 0.0;
    fbPrev = fbHigh = fbOut = 0.0;
    holdEnv = 0.0;
}

void Lane::armGate (int offset, double length) noexcept
{
    offset = std::max (offset, 0);

    // More hits in one block than there is room for: the last arm keeps its (earlier) start
    // and takes the newest length.
    if (gateArmCount == maxGateArms)
    {
        gateArms[(size_t) (maxGateArms - 1)].length = length;
        return;
    }

    // Kept in offset order (hits arrive in it; this only guards a caller that does not).
    int at = gateArmCount++;
    for (; at > 0 && gateArms[(size_t) (at - 1)].offset > offset; --at)
        gateArms[(size_t) at] = gateArms[(size_t) (at - 1)];
    gateArms[(size_t) at] = { offset, length };
}

double Lane::holdFactor() const noexcept
{
    return std::exp (-6.907755 / (std::max ((1.0 + 5.0 * hold) * gateLength, 0.02) * sampleRate));
}

void Lane::takeArms (int position, bool sounding) noexcept
{
    int taken = 0;
    while (taken < gateArmCount && gateArms[(size_t) taken].offset <= position)
    {
        gateLength = gateArms[(size_t) taken].length;
        ++taken;
    }

    if (taken == 0)
        return;

    if (sounding)
    {
        holdEnv = 1.0;
        holdCoef = holdFactor();
    }

    std::move (gateArms.begin() + taken, gateArms.begin() + gateArmCount, gateArms.begin());
    gateArmCount -= taken;
}

void Lane::trigger (const Hit& hit, float velocity, int offset) noexcept
{
    const float v = std::clamp (velocity, 0.0f, 1.0f);
    tz6::drumfm::Processor::Event event;
    event.type = tz6::drumfm::Processor::Event::start;
    event.timed = true;
    event.time = (double) (rendered + offset) / sampleRate;
    event.params = resolve (hit, v);
    event.params.wave = hit.wave;
    engine->append (event); // a full ring loses the hit, but its growl hold still arms

    armGate (offset, event.params.ampDecay);
}

void Lane::gate (int offset, double seconds) noexcept
{
    armGate (offset, std::max (seconds, 0.02));
}

void Lane::panic() noexcept
{
    tz6::drumfm::Processor::Event reset;
    reset.type = tz6::drumfm::Processor::Event::reset;
    engine->append (reset);

    // All of the loop, as prepare leaves it: a non-finite value left in any part of it would
    // come round again on the next sample.
    fbLow = 0.0;
    clearGrowl();
}

void Lane::render (float* out, int n, const float* extra) noexcept
{
    const double target = std::max (growl, 0.0f);
    const double on = growl > 0.0f ? 1.0 : 0.0;
    if (!started)
    {
        // The first block after prepare starts at the setting, without a fade-in.
        amount = target;
        mix = on;
        started = true;
    }

    for (int c = 0; c < n; c += chunk)
    {
        const int len = std::min (chunk, n - c);
        std::fill (scratch.begin(), scratch.begin() + len, 0.0f);
        engine->process (scratch.data(), len, (double) rendered / sampleRate);
        // A sample slot that sends something not finite adds nothing: it would latch in the loop.
        if (extra != nullptr)
            for (int i = 0; i < len; ++i)
                if (std::isfinite (extra[c + i]))
                    scratch[(size_t) i] += extra[c + i];

        if (growl > 0.0f || mix > 0.0)
        {
            holdCoef = holdFactor();
            const bool steady = mix == 1.0 && amount == target;
            for (int i = 0; i < len; ++i)
            {
                if (gateArmCount > 0)
                    takeArms (c + i, true);
                const float s = scratch[(size_t) i];
                double y;
                if (steady)
                {
                    y = growlSample (s);
                }
                else
                {
                    amount += (target - amount) * smoothCoef;
                    if (std::fabs (target - amount) < 0.000001)
                        amount = target;
                    mix = on > mix ? std::min (mix + mixStep, on) : std::max (mix - mixStep, on);
                    y = growlSample (s) * mix + s * (1.0 - mix);
                }
                out[c + i] += (float) y;
            }
            if (mix <= 0.0)
            {
                // Faded out: the next fade-in starts from a clean loop.
                fbLow = 0.0;
                clearGrowl();
            }
        }
        else
        {
            takeArms (c + len - 1, false); // consumed without a hold while the growl is off
            for (int i = 0; i < len; ++i)
                out[c + i] += scratch[(size_t) i];
            fbOut = 0.0;
            holdEnv = 0.0;
        }
        rendered += len;
        clock = (double) rendered / sampleRate;
    }

    // A hit on the block's last position (offset n) lies beyond every sample of this
    // block; it arms the hold at the start of the next block instead of being lost.
    for (int k = 0; k < gateArmCount; ++k)
        gateArms[(size_t) k].offset = std::max (gateArms[(size_t) k].offset - std::max (n, 0), 0);
}

} // namespace klonkar::body
