/*
 * Tests for Reverb, a feedback network of numLines delay lines. A test sets target (mix, size,
 * decay, tone, predelay, shimmer, in that brace order), calls prepare with a sample rate, then
 * calls process in place on a left buffer and an optional right buffer, where null means mono.
 * current glides toward target once per controlChunk. Line lengths and gains are derived from it,
 * and prevLength and prevGain hold the ramp start. The active flag shows whether the wet network
 * runs. checkedOnly forces the checked path, which the fast path must match bit for bit. The tests
 * read these members directly to check derived values against their formulas.
 */
#include "orvalis/reverb.h"

#include "common.h"
#include "signal_tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

using orvalis::dsp::Reverb;

using signal_tools::allFinite;
using signal_tools::measureT60;
using signal_tools::Stereo;

namespace
{

// Impulse at sample 0, fully wet, rendered in blocks of `block`.
Stereo impulseResponse (Reverb& rv, int total, int block)
{
    // The buffers start as the input, with an impulse in both channels at sample 0, and process
    // overwrites them with the output.
    Stereo out{std::vector<float> ((size_t)total, 0.0f), std::vector<float> ((size_t)total, 0.0f)};
    out.left[0] = 1.0f;
    out.right[0] = 1.0f;
    for (int pos = 0; pos < total; pos += block)
    {
        const int n = std::min (block, total - pos);
        rv.process (out.left.data() + pos, out.right.data() + pos, n);
    }
    return out;
}

// target is set before prepare, so the glide tests measure from these settings.
Reverb makeReverb (double sr, Reverb::Params params)
{
    Reverb rv;
    rv.target = params;
    rv.prepare (sr);
    return rv;
}

} // namespace

TEST (Reverb, DecaySecondsMapsZeroToOneOntoPointThreeToTwentySeconds)
{
    EXPECT_FLOAT_EQ (Reverb::decaySeconds (0.0f), 0.3f);
    EXPECT_NEAR (Reverb::decaySeconds (1.0f), 20.0f, 1e-4f);
    EXPECT_FLOAT_EQ (Reverb::decaySeconds (-0.5f), 0.3f);
    EXPECT_FLOAT_EQ (Reverb::decaySeconds (3.0f), Reverb::decaySeconds (1.0f));
    // The mapping is exponential: 0.5 gives the geometric mean of 0.3 s and 20 s, 0.3 * sqrt (20 /
    // 0.3), about 2.45 s. Values outside 0..1 clamp.
    EXPECT_NEAR (Reverb::decaySeconds (0.5f), 0.3 * std::sqrt (66.666664), 1e-4);
}

TEST (Reverb, LineGainsLoseSixtyDecibelsPerDecayTime)
{
    for (float decay : {0.0f, 0.5f, 1.0f})
        for (float size : {0.0f, 0.6f, 1.0f})
        {
            Reverb rv = makeReverb (48000.0, {1.0f, size, decay, 0.6f, 0.1f, 0.0f});
            const float samples = Reverb::decaySeconds (decay) * 48000.0f;
            for (int i = 0; i < Reverb::numLines; ++i)
            {
                // Gain per pass raised to the number of passes in one decay time is -60 dB.
                const double passes = samples / rv.lineLength[(size_t)i];
                // Worked case: decay 0 is 0.3 s, or 14400 samples. A line of 2000 samples is
                // passed 7.2 times, so its gain must be 10^(-3/7.2), about 0.383.
                EXPECT_NEAR (20.0 * std::log10 (std::pow ((double)rv.lineGain[(size_t)i], passes)), -60.0, 0.01);
            }
            // At size 0.6 this is 97.3 * 0.98 * 48, about 4577 samples.
            EXPECT_NEAR (rv.lineLength[7], 97.3f * (size * 1.05f + 0.35f) * 48.0f, 1e-2f);
        }
}

TEST (Reverb, ShimmerLowersEveryLineGainByThreePercentAndIsLimitedNearUnityGain)
{
    Reverb plain = makeReverb (48000.0, {1.0f, 1.0f, 1.0f, 0.6f, 0.1f, 0.0f});
    Reverb shim = makeReverb (48000.0, {1.0f, 1.0f, 1.0f, 0.6f, 0.1f, 1.0f});
    float largest = 0.0f;
    for (int i = 0; i < Reverb::numLines; ++i)
    {
        EXPECT_NEAR (shim.lineGain[(size_t)i], plain.lineGain[(size_t)i] * 0.97f, 1e-6f);
        largest = std::max (largest, shim.lineGain[(size_t)i]);
    }
    // At full size and decay the gains lie close to 1, so the shimmer scale 4 * (1 - largest)
    // falls under 0.5. At the short setting below it comes out exactly 1.
    EXPECT_LT (shim.shimmerScale, 0.5f);
    EXPECT_FLOAT_EQ (shim.shimmerScale, 4.0f * (1.0f - largest));

    Reverb shortTail = makeReverb (48000.0, {1.0f, 0.2f, 0.0f, 0.6f, 0.1f, 1.0f});
    EXPECT_EQ (shortTail.shimmerScale, 1.0f);
}

TEST (Reverb, MeasuredTailMatchesDecaySetting)
{
    struct Case
    {
        float decay, size;
        double t0, t1;
    };
    const Case cases[] = {
        {0.0f, 0.6f, 0.3, 0.8}, {0.0f, 0.0f, 0.3, 0.8}, {0.5f, 0.6f, 0.3, 2.0},
        {0.5f, 1.0f, 0.3, 2.0}, {1.0f, 0.6f, 0.5, 4.0},
    };
    for (const auto& c : cases)
    {
        const double sr = 44100.0;
        // Bright, so that damping of the highs does not steepen the measured slope.
        Reverb rv = makeReverb (sr, {1.0f, c.size, c.decay, 1.0f, 0.0f, 0.0f});
        // Renders slightly past the end of the fit window in 512-sample blocks. The fitted T60
        // must be within 12% of decaySeconds.
        const auto ir = impulseResponse (rv, (int)(c.t1 * sr) + 10, 512);
        const double expected = Reverb::decaySeconds (c.decay);
        const double measured = measureT60 (ir, sr, c.t0, c.t1);
        EXPECT_NEAR (measured, expected, expected * 0.12) << c.decay << " " << c.size;
    }
}

TEST (Reverb, DecayTimeDoesNotDependOnBlockSize)
{
    const double sr = 48000.0;
    std::vector<double> t60s;
    for (int block : {16, 256, 8192})
    {
        Reverb rv = makeReverb (sr, {1.0f, 0.5f, 0.4f, 0.6f, 0.1f, 0.0f});
        // Blocks of 16, 256 and 8192 must give T60s within 3% of each other and within 15% of the
        // setting.
        const auto ir = impulseResponse (rv, (int)(1.6 * sr), block);
        t60s.push_back (measureT60 (ir, sr, 0.2, 1.5));
    }
    EXPECT_NEAR (t60s[0], Reverb::decaySeconds (0.4f), 0.15 * Reverb::decaySeconds (0.4f));
    for (double t : t60s)
        EXPECT_NEAR (t, t60s[0], 0.03 * t60s[0]);
}

TEST (Reverb, GlideFollowsTwelveMillisecondTimeConstantWhateverThePartition)
{
    const double sr = 48000.0;
    // The glide steps once per control chunk of the unit's own clock; after two chunks it
    // has come the way 512 samples of a 12 ms time constant take it, whatever the calls.
    const int total = 2 * Reverb::controlChunk;
    // Left uses the first 4096 samples and right the rest, so any block up to total fits in either
    // half.
    std::vector<float> silence (8192, 0.0f);
    std::vector<float> results;
    for (int block : {1, 7, 64, 333, total})
    {
        Reverb rv = makeReverb (sr, {1.0f, 0.0f, 0.5f, 0.6f, 0.1f, 0.0f});
        rv.target.size = 1.0f;
        for (int pos = 0; pos < total; pos += block)
            rv.process (silence.data(), silence.data() + 4096, std::min (block, total - pos));
        results.push_back (rv.current.size);
    }
    // The glide is a one-pole step from size 0 to 1. After 512 samples at 48 kHz this is 1 - exp
    // (-512 / 576), about 0.589. Every block partition must land on it.
    const float expected = 1.0f - (float)std::exp (-(double)total / (0.012 * sr));
    for (float r : results)
        EXPECT_NEAR (r, expected, 2e-5f);
}

TEST (Reverb, GlideSnapsOntoItsTargetWithinOneMillionth)
{
    Reverb rv = makeReverb (48000.0, {1.0f, 0.5f, 0.5f, 0.5f, 0.1f, 0.0f});
    // The gap of 9e-7 is under one millionth, so a single sample snaps current exactly onto
    // target.
    rv.target.tone = 0.5000009f;
    std::vector<float> buf (64, 0.0f);
    rv.process (buf.data(), nullptr, 1);
    EXPECT_EQ (rv.current.tone, rv.target.tone);

    // Settled: nothing changed, so lengths and gains are not ramped.
    rv.process (buf.data(), nullptr, 64);
    // With the settings settled, the ramp start values equal the new ones, so nothing ramps.
    EXPECT_EQ (rv.prevLength, rv.lineLength);
    EXPECT_EQ (rv.prevGain, rv.lineGain);
}

TEST (Reverb, SettingChangeRampsWithoutZipper)
{
    // Jumps in size and mix under a steady tone: the largest sample-to-sample step
    // stays in the same range as without them (an unramped length jump of some
    // 250 samples would tear the signal at the block edge).
    const double sr = 48000.0;
    // Plays 0.6 s of a 220 Hz sine in 256-sample blocks. With jump, size and mix change at the
    // block starting at 14336, the last boundary before 0.3 s. It then returns the largest step
    // between neighbouring samples from 1000 samples before that point.
    auto maxStep = [sr] (bool jump)
    {
        Reverb rv = makeReverb (sr, {0.5f, 0.5f, 0.6f, 0.6f, 0.0f, 0.0f});
        const int total = (int)(0.6 * sr);
        std::vector<float> l ((size_t)total), r ((size_t)total);
        for (int i = 0; i < total; ++i)
            l[(size_t)i] = r[(size_t)i] = 0.5f * (float)std::sin (2.0 * M_PI * 220.0 * i / sr);
        for (int pos = 0; pos < total; pos += 256)
        {
            if (jump && pos == (int)(0.3 * sr) / 256 * 256)
            {
                rv.target.size = 0.55f;
                rv.target.mix = 1.0f;
            }
            rv.process (l.data() + pos, r.data() + pos, std::min (256, total - pos));
        }
        float step = 0.0f;
        for (int i = (int)(0.3 * sr) - 1000; i < total; ++i)
            step = std::max (step, std::fabs (l[(size_t)i] - l[(size_t)i - 1]));
        return step;
    };
    EXPECT_LT (maxStep (true), 1.5f * maxStep (false));
}

TEST (Reverb, MixZeroIsBitIdenticalAndInactive)
{
    // With default-constructed params the output must be bit-identical to the input, and the
    // network must stay inactive.
    Reverb rv = makeReverb (48000.0, {});
    std::vector<float> l (1000), r (1000);
    klonkar::VoiceNoise noise{99};
    for (size_t i = 0; i < l.size(); ++i)
    {
        l[i] = noise.next();
        r[i] = noise.next();
    }
    const auto l0 = l, r0 = r;
    rv.process (l.data(), r.data(), 1000);
    EXPECT_FALSE (rv.active);
    EXPECT_EQ (0, std::memcmp (l.data(), l0.data(), l.size() * sizeof (float)));
    EXPECT_EQ (0, std::memcmp (r.data(), r0.data(), r.size() * sizeof (float)));
}

TEST (Reverb, RaisedMixStartsFromAClearedNetwork)
{
    const double sr = 48000.0;
    Reverb rv = makeReverb (sr, {1.0f, 0.8f, 1.0f, 0.6f, 0.0f, 0.5f});
    klonkar::VoiceNoise noise{5};
    std::vector<float> l (512), r (512);
    // Forty blocks of noise at full decay leave a long tail in the lines.
    for (int b = 0; b < 40; ++b)
    {
        for (auto& x : l)
            x = noise.next();
        r = l;
        rv.process (l.data(), r.data(), 512);
    }
    EXPECT_TRUE (rv.active);

    rv.target.mix = 0.0f;
    int blocks = 0;
    // Silent blocks follow until the unit goes inactive, capped at 1000 blocks so the test cannot
    // hang.
    while (rv.active && blocks++ < 1000)
    {
        std::fill (l.begin(), l.end(), 0.0f);
        std::fill (r.begin(), r.end(), 0.0f);
        rv.process (l.data(), r.data(), 512);
    }
    ASSERT_FALSE (rv.active);

    // Back on, with silence in: a long tail was in the lines, yet nothing comes out.
    rv.target.mix = 1.0f;
    std::fill (l.begin(), l.end(), 0.0f);
    std::fill (r.begin(), r.end(), 0.0f);
    rv.process (l.data(), r.data(), 512);
    EXPECT_TRUE (rv.active);
    // Every sample must be exactly zero: the old tail was dropped when the network went inactive.
    for (size_t i = 0; i < l.size(); ++i)
    {
        ASSERT_EQ (l[i], 0.0f);
        ASSERT_EQ (r[i], 0.0f);
    }
}

TEST (Reverb, PredelayShiftsTheTailByTwoHundredMilliseconds)
{
    // Returns the first sample that is nonzero in either channel, or -1 if none is.
    auto onset = [] (float predelay)
    {
        Reverb rv = makeReverb (48000.0, {1.0f, 0.5f, 0.5f, 0.6f, predelay, 0.0f});
        const auto ir = impulseResponse (rv, 20000, 20000);
        for (size_t i = 0; i < ir.left.size(); ++i)
            if (ir.left[i] != 0.0f || ir.right[i] != 0.0f)
                return (int)i;
        return -1;
    };
    // The first echo leaves the shortest line, whose length swings by up to 0.6 ms (28.8
    // samples) with its modulation while the onset moves.
    const int dry = onset (0.0f);
    EXPECT_GT (dry, 0);
    // Predelay p adds p * 9600 samples at 48 kHz: 9600 for 1 and 4800 for 0.5.
    EXPECT_NEAR (onset (1.0f) - dry, 9600, 29);
    EXPECT_NEAR (onset (0.5f) - dry, 4800, 29);
}

TEST (Reverb, ShimmerZeroLeavesTheShimmerStageAlone)
{
    Reverb rv = makeReverb (48000.0, {1.0f, 0.5f, 0.8f, 0.6f, 0.1f, 0.0f});
    impulseResponse (rv, 10000, 256);
    // With shimmer at 0 an impulse response leaves the shimmer output, position, phase and buffer
    // untouched. With shimmer at 1 the output becomes nonzero.
    EXPECT_EQ (rv.shimmerOut, 0.0f);
    EXPECT_EQ (rv.shimmerPos, 0);
    EXPECT_EQ (rv.shimmerPhase, 0.0f);
    EXPECT_TRUE (std::all_of (rv.shimmerBuffer.begin(), rv.shimmerBuffer.end(), [] (float x) { return x == 0.0f; }));

    Reverb shim = makeReverb (48000.0, {1.0f, 0.5f, 0.8f, 0.6f, 0.1f, 1.0f});
    impulseResponse (shim, 10000, 256);
    EXPECT_NE (shim.shimmerOut, 0.0f);
}

TEST (Reverb, NullRightMeansMonoInput)
{
    Reverb mono = makeReverb (44100.0, {0.7f, 0.5f, 0.5f, 0.6f, 0.1f, 0.3f});
    Reverb stereo = makeReverb (44100.0, {0.7f, 0.5f, 0.5f, 0.6f, 0.1f, 0.3f});
    klonkar::VoiceNoise noise{17};
    std::vector<float> a (300), b (300), c (300);
    for (int block = 0; block < 20; ++block)
    {
        for (auto& x : a)
            x = noise.next();
        b = a;
        c = a;
        mono.process (a.data(), nullptr, 300);
        stereo.process (b.data(), c.data(), 300);
        ASSERT_EQ (0, std::memcmp (a.data(), b.data(), a.size() * sizeof (float)));
    }
}

TEST (Reverb, FractionalReadJustBehindTheStartWrapsOntoIndexZero)
{
    std::vector<float> buffer (5764, 0.0f);
    buffer[0] = 0.75f;
    buffer[1] = 0.25f;
    buffer.back() = -1.0f;

    // The position -1e-5 raised by the size rounds to exactly 5764 in single precision.
    ASSERT_EQ (-1.0e-5f + 5764.0f, 5764.0f);
    Reverb rv;
    // readFrac (buffer, pos, delay) reads pos - delay with linear interpolation and wraps negative
    // positions by the buffer size. Here the read must land on index 0, not one past the end.
    EXPECT_EQ (rv.readFrac (buffer, 0, 1.0e-5f), 0.75f);

    // Ordinary reads on either side of the seam.
    EXPECT_FLOAT_EQ (rv.readFrac (buffer, 0, 0.5f), -0.5f * 1.0f + 0.5f * 0.75f);
    EXPECT_FLOAT_EQ (rv.readFrac (buffer, 1, 0.5f), 0.5f * 0.75f + 0.5f * 0.25f);
    // 3 - 5766 wraps to index 1, which holds 0.25.
    EXPECT_FLOAT_EQ (rv.readFrac (buffer, 3, 5764.0f + 2.0f), 0.25f);
}

TEST (Reverb, LongRandomRenderStaysFiniteAndBounded)
{
    uint32_t rng = 0x1234567u;
    auto uniform = [&rng]
    {
        rng = klonkar::xorshift32 (rng);
        // The top 24 bits of the xorshift state give a uniform float in [0, 1).
        return (float)(rng >> 8) * (1.0f / 16777216.0f);
    };

    for (double sr : {44100.0, 48000.0, 96000.0})
    {
        Reverb rv;
        rv.prepare (sr);
        klonkar::VoiceNoise noise{(uint32_t)sr};
        std::vector<float> l (2048), r (2048);
        const int total = (int)(4.0 * sr);
        float peak = 0.0f;
        bool finite = true;
        for (int pos = 0; pos < total;)
        {
            // Per block: a 20% chance of fresh random settings (mix 0 in 15% of those) and a 2%
            // chance of reset. Block length runs from 1 to 2048, half the blocks are noise and
            // half silence, and 30% are mono.
            if (uniform() < 0.2f)
                rv.target = {
                    uniform() < 0.15f ? 0.0f : uniform(), uniform(), uniform(), uniform(), uniform(), uniform()};
            if (uniform() < 0.02f)
                rv.reset();
            const int n = 1 + (int)(uniform() * 2047.0f);
            const bool loud = uniform() < 0.5f;
            for (int i = 0; i < n; ++i)
            {
                l[(size_t)i] = loud ? noise.next() : 0.0f;
                r[(size_t)i] = loud ? noise.next() : 0.0f;
            }
            rv.process (l.data(), uniform() < 0.3f ? nullptr : r.data(), n);
            for (int i = 0; i < n; ++i)
            {
                finite = finite && std::isfinite (l[(size_t)i]) && std::isfinite (r[(size_t)i]);
                peak = std::max ({peak, std::fabs (l[(size_t)i]), std::fabs (r[(size_t)i])});
            }
            pos += n;
        }
        EXPECT_TRUE (finite) << sr;
        EXPECT_LT (peak, 20.0f) << sr;
        EXPECT_TRUE (allFinite (rv.shimmerBuffer));
    }
}

TEST (Reverb, UnpreparedUnitAddsNothing)
{
    // No wet signal: the dry part keeps the mix's dry gain, so a full-wet owner hears silence.
    for (const float mix : {0.0f, 0.6f, 1.0f})
    {
        SCOPED_TRACE (mix);
        orvalis::dsp::Reverb r;
        r.target.mix = mix;
        r.target.predelay = 0.05f;
        std::vector<float> left (512, 0.25f), right (512, -0.25f), mono (512, 0.5f);
        r.process (left.data(), right.data(), 512);
        r.process (mono.data(), nullptr, 512);
        // Dry gain is sqrt (1 - mix) for mix above 0, so 0.6 keeps sqrt (0.4), about 0.632 of the
        // input. Mix 0 passes it at 1.
        const float dry = mix > 0.0f ? std::sqrt (1.0f - mix) : 1.0f;
        for (size_t i = 0; i < left.size(); ++i)
        {
            ASSERT_EQ (left[i], 0.25f * dry);
            ASSERT_EQ (right[i], -0.25f * dry);
            ASSERT_EQ (mono[i], 0.5f * dry);
        }
        EXPECT_FALSE (r.active);
    }
}

TEST (Reverb, FirstEchoThroughTheToneFilterWorkedOutFromTheFormulas)
{
    // Mix 0.5, size 0.6, decay 0.5, predelay 0.05 at 48 kHz: the impulse leaves the predelay
    // at sample 480 as 0.35 x 0.7^4 and comes back out of line 0 (2224.99 samples, gain
    // 0.87746) through its one-pole damping, times 0.6 and the wet gain. By then line 0's
    // modulation, stepped once per 256-sample chunk at 0.11 Hz, has lengthened it by 1.0492
    // samples (chunk 10). Independent single-precision calculation, per tone setting; the
    // next echo arrives 172 samples later.
    struct Case
    {
        float tone;
        float at2706, at2707, at2708, at2766;
    };
    // 480 + 2224.99 + 1.0492 is about 2706.04, so the interpolated echo starts at sample 2706.
    // Sample 0 is the dry impulse at sqrt (0.5).
    const Case cases[] = {
        {0.0f, 0.00534571148455143f, 0.004624179098755121f, 0.003799803787842393f, 4.304240164287876e-08f},
        {0.55f, 0.016104144975543022f, 0.008152581751346588f, 0.0037741567939519882f, 1.5040366483136084e-22f},
        {1.0f, 0.027143698185682297f, 0.0037480362225323915f, 0.00035523969563655555f, 0.0f},
    };
    for (const bool checked : {false, true})
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << "tone " << c.tone << (checked ? " checked" : " fast"));
            Reverb rv = makeReverb (48000.0, {0.5f, 0.6f, 0.5f, c.tone, 0.05f, 0.0f});
            rv.checkedOnly = checked;
            const auto out = impulseResponse (rv, 4096, 4096);
            EXPECT_FLOAT_EQ (out.left[0], std::sqrt (0.5f));
            EXPECT_EQ (out.left[2705], 0.0f);
            EXPECT_NEAR (out.left[2706], c.at2706, 1e-5f * c.at2706);
            EXPECT_NEAR (out.left[2707], c.at2707, 1e-5f * c.at2707);
            EXPECT_NEAR (out.left[2708], c.at2708, 1e-5f * c.at2708);
            EXPECT_NEAR (out.left[2766], c.at2766, 1e-4f * c.at2766);
            EXPECT_EQ (out.right[2766], 0.0f); // line 1 is longer
        }
}

TEST (Reverb, SettledFastPathGivesTheCheckedPathsBits)
{
    // Long enough for every ring index to wrap many times, at sizes, rates and block sizes
    // that put the wraps in different places.
    struct Case
    {
        double sr;
        float size, decay, tone, predelay;
        int block;
        bool mono;
    };
    // Four rates, sizes and block sizes, one case mono, so the ring wraps fall at different places
    // in the blocks.
    const Case cases[] = {
        {48000.0, 0.6f, 0.5f, 0.55f, 0.05f, 256, false},
        {44100.0, 1.0f, 0.9f, 0.2f, 0.02f, 1000, false},
        {96000.0, 0.0f, 0.1f, 1.0f, 0.0f, 64, true},
        {22050.0, 0.3f, 1.0f, 0.7f, 1.0f, 4096, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.sr << " size " << c.size << " block " << c.block);
        const Reverb::Params params{0.7f, c.size, c.decay, c.tone, c.predelay, 0.0f};
        Reverb fast = makeReverb (c.sr, params);
        Reverb checked = makeReverb (c.sr, params);
        checked.checkedOnly = true;

        const int total = (int)(c.sr * 1.5);
        std::vector<float> l1 ((size_t)total), r1 ((size_t)total);
        uint32_t noise = 0x1234567u;
        for (int i = 0; i < total; ++i)
        {
            noise = noise * 1664525u + 1013904223u;
            // The first third is uniform noise in [-0.5, 0.5), with right at -0.5 times left. The
            // rest is silence, so the tail keeps running through wraps.
            const float v = i < total / 3 ? (float)(noise >> 8) * 0x1.0p-24f - 0.5f : 0.0f;
            l1[(size_t)i] = v;
            r1[(size_t)i] = -0.5f * v;
        }
        auto l2 = l1, r2 = r1;
        for (int pos = 0; pos < total; pos += c.block)
        {
            const int n = std::min (c.block, total - pos);
            fast.process (l1.data() + pos, c.mono ? nullptr : r1.data() + pos, n);
            checked.process (l2.data() + pos, c.mono ? nullptr : r2.data() + pos, n);
        }
        for (size_t i = 0; i < l1.size(); ++i)
        {
            // Compared with exact equality, sample by sample in both channels.
            ASSERT_EQ (l1[i], l2[i]) << i;
            ASSERT_EQ (r1[i], r2[i]) << i;
        }
    }
}
