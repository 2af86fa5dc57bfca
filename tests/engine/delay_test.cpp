/*
 * Tests for VsDelay: a delay count that puts the echo one sample after the set time, clamping at
 * the line's end, feedback repeats, the mix, the smoothstep crossfade on a time change, the soft
 * limiter and finite output under random settings. Most tests build a delay through settledDelay,
 * so the time, feedback and mix glides have reached their targets, and then read an impulse or
 * ramp response. The fields and static helpers of the delay are checked directly beside its
 * processed output.
 */
#include "orvalis/delay.h"

#include "signal_tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using orvalis::dsp::VsDelay;
using signal_tools::firstNonZero;

namespace
{
// A delay that has settled on `ms` and `feedback` after a stretch of silence.
std::unique_ptr<VsDelay> settledDelay (double sr, float ms, float feedback)
{
    auto d = std::make_unique<VsDelay>();
    d->prepare (sr);
    d->setTimeMs (ms);
    d->setFeedback (feedback);
    // Fifty milliseconds of silence give the time, feedback and mix glides room to reach their
    // targets before the caller feeds any signal.
    std::vector<float> silence ((size_t)(0.05 * sr), 0.0f);
    d->process (silence.data(), (int)silence.size());
    d->process (silence.data(), 1); // settled values snap onto their targets
    d->clear();
    return d;
}

std::vector<float> impulseResponse (VsDelay& d, int length)
{
    // The unit impulse at index 0 is processed in place, so the returned vector holds the output
    // and no longer holds the input.
    std::vector<float> x ((size_t)length, 0.0f);
    x[0] = 1.0f;
    d.process (x.data(), length);
    return x;
}
} // namespace

TEST (Delay, EchoArrivesOneSampleAfterTheDelay)
{
    for (double sr : {44100.0, 48000.0, 96000.0})
    {
        for (float ms : {0.0f, 1.0f, 7.5f, 125.0f, 333.33334f, 1000.0f, 2500.0f})
        {
            auto d = settledDelay (sr, ms, 0.0f);
            // The count is computed in single precision and truncated, then the one-sample lag is
            // added. For example, 7.5 ms at 44.1 kHz gives 7.5 * 44.1 = 330.75, so the count is
            // 330 and the echo lands at index 331. A time of 0 ms still echoes at index 1.
            const int expected = (int)(ms * (0.001f * (float)sr)) + 1;
            EXPECT_EQ (d->targetDelay, expected - 1);
            const auto y = impulseResponse (*d, expected + 100);
            EXPECT_EQ (firstNonZero (y), expected) << sr << " " << ms;
            EXPECT_EQ (y[(size_t)expected], 1.0f);
            // With zero feedback exactly one echo may appear, so the search from the sample after
            // it must return -1, meaning no non-zero sample.
            EXPECT_EQ (firstNonZero (y, expected + 1), -1);
        }
    }
}

// In single precision the longest time times the samples per millisecond lands
// on a whole line at the common rates; the count must stay one below it or the
// mask folds a five-second echo into a one-sample resonance.
TEST (Delay, LongestTimeStaysInsideTheLine)
{
    for (double sr : {22050.0, 44100.0, 48000.0, 96000.0, 192000.0})
    {
        VsDelay d;
        d.prepare (sr);
        // An absurdly long time clamps both the stored time and the sample count, and setting
        // maxMs itself must land on the same count.
        d.setTimeMs (1.0e9f);
        EXPECT_EQ (d.timeMs, d.maxMs);
        EXPECT_EQ (d.targetDelay, VsDelay::lineMask) << sr;
        d.setTimeMs (d.maxMs);
        EXPECT_EQ (d.targetDelay, VsDelay::lineMask) << sr;
    }

    // At 96 kHz, 3000 ms asks for 288000 samples, more than the line holds. The count clamps to
    // lineMask, and with the usual one-sample lag the echo appears at index lineSize.
    auto d = settledDelay (96000.0, 3000.0f, 0.0f);
    std::vector<float> x ((size_t)VsDelay::lineSize + 10, 0.0f);
    x[0] = 1.0f;
    d->process (x.data(), (int)x.size());
    EXPECT_EQ (firstNonZero (x), VsDelay::lineSize);

    // Undefined or negative times fall to the shortest echo rather than a wrapped read.
    d->setTimeMs (-5.0f);
    EXPECT_EQ (d->targetDelay, 0);
    // A NaN time must also yield a count of 0.
    d->setTimeMs (std::nanf (""));
    EXPECT_EQ (d->targetDelay, 0);
}

TEST (Delay, FeedbackScalesEachRepeat)
{
    for (float f : {0.2f, 0.5f, 0.9f, 0.99f, -0.6f})
    {
        // At 48 kHz, 10 ms is a count of 480, and the one-sample lag makes each repeat 481 samples
        // after the previous one.
        const int period = 480 + 1;
        auto d = settledDelay (48000.0, 10.0f, f);
        EXPECT_EQ (d->feedback, f);
        const auto y = impulseResponse (*d, period * 12);
        for (int k = 1; k <= 10; ++k)
            EXPECT_NEAR (y[(size_t)(k * period)], std::pow (f, (float)(k - 1)), 1e-5f) << f << " " << k;

        double between = 0.0;
        for (int i = 0; i < (int)y.size(); ++i)
            if (i % period != 0)
                between += std::abs (y[(size_t)i]);
        // Outside the echo positions the response must be exactly zero, so the read lands on whole
        // samples with no interpolation spill.
        EXPECT_EQ (between, 0.0);
    }
}

TEST (Delay, FeedbackAndMixSettings)
{
    VsDelay d;
    d.setFeedback (1.5f);
    // Feedback above the range is clamped to 0.99, while a negative value inside the range is kept
    // as is.
    EXPECT_EQ (d.feedbackTarget, 0.99f);
    d.setFeedback (-0.7f);
    EXPECT_EQ (d.feedbackTarget, -0.7f);
    // The normalised time parameter maps 0 to 1 ms and 1 to 2000 ms, and values below 0 clamp to 1
    // ms.
    EXPECT_FLOAT_EQ (VsDelay::timeMsFromParam (0.0f), 1.0f);
    EXPECT_FLOAT_EQ (VsDelay::timeMsFromParam (1.0f), 2000.0f);
    EXPECT_FLOAT_EQ (VsDelay::timeMsFromParam (-3.0f), 1.0f);

    // prepare keeps the feedback and resets the timing.
    d.feedback = 0.3f;
    d.prepare (44100.0);
    EXPECT_EQ (d.feedback, 0.3f);
    // prepare sets the current delay to one second of samples, here 44100.
    EXPECT_EQ (d.delay, 44100);
    EXPECT_FLOAT_EQ (d.maxMs, 262143.98f * 1000.0f / 44100.0f);

    // Mix 0 passes the input unchanged; mix 1 gives only the delayed signal.
    auto dry = settledDelay (48000.0, 5.0f, 0.5f);
    // Only the mix target is changed, so the 2000 silent samples that follow let the mix glide
    // reach 0 before the sine is checked.
    dry->mixTarget = 0.0f;
    std::vector<float> settle (2000, 0.0f);
    dry->process (settle.data(), 2000);
    std::vector<float> x (3000), x0;
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = std::sin ((float)i * 0.01f);
    x0 = x;
    dry->process (x.data(), (int)x.size());
    EXPECT_EQ (x, x0);

    // The delay is left at its default mix, which this check requires to pass only the echo. 5 ms
    // at 48 kHz is 240 samples plus the lag, so the sine reappears 241 samples late with silence
    // before it.
    auto wet = settledDelay (48000.0, 5.0f, 0.0f);
    wet->process (x.data(), (int)x.size());
    for (size_t i = 0; i < x.size(); ++i)
        EXPECT_EQ (x[i], i >= 241 ? x0[i - 241] : 0.0f);
}

// A ramp makes the read position visible: the output of a ramp through a
// crossfade is the ramp shifted by the blended delay.
TEST (Delay, TimeChangeCrossfadesOverTwentyMillisecondsWithASmoothstep)
{
    for (double sr : {48000.0, 44100.0})
    {
        auto d = settledDelay (sr, 250.0f, 0.0f);
        const int oldDelay = d->delay;
        const float step = 1.0e-6f;
        const int total = (int)(1.2 * sr);
        std::vector<double> ramp ((size_t)total);
        std::vector<float> x ((size_t)total);
        for (int i = 0; i < total; ++i)
            x[(size_t)i] = (float)(ramp[(size_t)i] = (double)i * step);

        // The time changes after 0.6 s of ramp, long after the 250 ms echo has filled the read
        // path.
        const int lead = (int)(0.6 * sr);
        d->process (x.data(), lead);
        d->setTimeMs (500.0f);
        const int newDelay = d->targetDelay;
        d->process (x.data() + lead, total - lead);

        // The fade length is recovered from the per-sample increment. The small subtraction keeps
        // float rounding from adding one extra sample.
        const int fade = (int)std::ceil (1.0 / d->fadeInc - 1e-3);
        EXPECT_NEAR (fade, 0.02 * sr, 1.0);

        double largestJump = 0.0;
        for (int m = 1; m <= fade + 200; ++m)
        {
            const int i = lead + m - 1;
            // The output at sample i is the ramp value at i - 1 - delay, so this recovers the
            // delay actually read. The i - 1 accounts for the one-sample lag.
            const double heardDelay = ((double)(i - 1) * step - (double)x[(size_t)i]) / step;
            // m counts samples from the time change. The expected delay blends old into new by the
            // smoothstep v²(3 - 2v) of the linear fade position.
            const double v = std::min (m * (double)d->fadeInc, 1.0);
            const double s = v * v * (3.0 - 2.0 * v);
            EXPECT_NEAR (heardDelay, oldDelay + s * (newDelay - oldDelay), 0.5) << sr << " " << m;
            largestJump = std::max (largestJump, (double)std::abs (x[(size_t)i] - x[(size_t)i - 1]));
        }
        // The steepest point of the smoothstep moves the read by 1.5 x the change per fade length.
        EXPECT_LT (largestJump, step * (1.0 + 1.5 * (newDelay - oldDelay) / (0.02 * sr)) * 1.05);
        EXPECT_FALSE (d->fading);
        EXPECT_EQ (d->delay, newDelay);
    }
}

TEST (Delay, LoudInputAtHighFeedbackStaysBounded)
{
    // A three-times full-scale sine into a 3 ms delay at 0.99 feedback keeps piling energy into
    // the loop. Only the soft limiter holds it.
    auto d = settledDelay (48000.0, 3.0f, 0.99f);
    std::vector<float> x (48000);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = 3.0f * std::sin ((float)i * 0.0654f);
    for (int block = 0; block < 10; ++block)
    {
        auto y = x;
        d->process (y.data(), (int)y.size());
        for (float v : y)
            ASSERT_LE (std::abs (v), 5.0f);
    }
    // Stored line values must exceed 4, which shows the limiter lets signal past its knee rather
    // than clipping there.
    EXPECT_GT (*std::max_element (d->line.begin(), d->line.end()), 4.0f);
    // Below 4 the limiter is the identity. Past 4 the excess goes through tanh, so -6 maps to -(4
    // + tanh 2) and no input exceeds a magnitude of 5.
    EXPECT_FLOAT_EQ (VsDelay::softLimit (3.9f), 3.9f);
    EXPECT_FLOAT_EQ (VsDelay::softLimit (-6.0f), -(4.0f + std::tanh (2.0f)));
    EXPECT_LE (VsDelay::softLimit (1.0e30f), 5.0f);
}

TEST (Delay, RandomSettingsStayFinite)
{
    uint32_t seed = 99;
    auto next = [&seed]
    {
        // A linear congruential generator whose top 24 bits, divided by 2^24, give values in [0,
        // 1).
        seed = seed * 1664525u + 1013904223u;
        return (float)(seed >> 8) / 16777216.0f;
    };
    for (double sr : {32000.0, 48000.0, 192000.0})
    {
        VsDelay d;
        d.prepare (sr);
        std::vector<float> x (1024);
        for (int block = 0; block < 200; ++block)
        {
            // Times run from -100 to 7900 ms and feedback from -1.5 to 1.5, both past their valid
            // ranges. The mix covers [0, 1) and block lengths run from 1 to 1024 samples.
            d.setTimeMs (next() * 8000.0f - 100.0f);
            d.setFeedback (next() * 3.0f - 1.5f);
            d.mixTarget = next();
            for (float& v : x)
                v = (next() * 2.0f - 1.0f) * 4.0f;
            d.process (x.data(), 1 + (int)(next() * 1023.0f));
            // The whole buffer is checked, including any tail this block left unprocessed, which
            // still holds finite input values.
            for (float v : x)
                ASSERT_TRUE (std::isfinite (v));
        }
    }
}
