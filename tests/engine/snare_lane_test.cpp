/*
 * Tests the snare voice and lane. A voice mixes a membrane of three modes, a snap noise burst with
 * a short click, and band-limited wire noise, all shaped by drive. The lane cycles through four
 * voices and adds a room reverb whose wet part is gated after each hit. The helpers render either
 * one bare voice in blocks or a whole lane in stereo, triggering at the first block. Frequencies
 * are measured with Hann-windowed Goertzel power and decays with straight-line fits of windowed
 * energy in dB.
 */
#include "snare/lane.h"
#include "snare/type_names.h"

#include "common.h"
#include "signal_tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using klonkar::snare::Hit;
using klonkar::snare::Lane;
using klonkar::snare::Room;
using klonkar::snare::Voice;

namespace
{

// Mutes snap and wires so that spectra and decay slopes show the membrane modes alone.
Hit membraneOnly (float hz, float bodyDecay, float punch)
{
    Hit h;
    h.hz = hz;
    h.body = 1.0f;
    h.bodyDecay = bodyDecay;
    h.punch = punch;
    h.snap = 0.0f;
    h.wires = 0.0f;
    h.level = 1.0f;
    return h;
}

// Mutes body and snap and turns buzz off. The fixed seed makes the noise repeat from run to run.
Hit wiresOnly (float tone, float length)
{
    Hit h;
    h.body = 0.0f;
    h.snap = 0.0f;
    h.wires = 1.0f;
    h.buzz = 0.0f;
    h.tone = tone;
    h.length = length;
    h.level = 1.0f;
    h.seed = 4242;
    return h;
}

// Renders a voice with no lane and no room, in blocks of `block` samples at rate `sr`.
std::vector<float> renderVoice (const Hit& hit, double sr, int total, int block = 256)
{
    Voice v;
    v.sampleRate = sr;
    v.start (hit, 1.0f);
    return signal_tools::renderMono (v, total, block);
}

// Power of x[start, start + len) at frequency f through a Hann window.
double goertzelPower (const std::vector<float>& x, int start, int len, double f, double sr)
{
    return signal_tools::hannPowerAt (x.data() + start, len, f, sr);
}

// Frequency of the strongest component within +-10 % of `near`: a coarse scan, then a 0.1 Hz one.
double peakNear (const std::vector<float>& x, int start, int len, double near, double sr)
{
    auto scan = [&] (double from, double to, double step) {
        return signal_tools::strongestHz (from, to, step,
                                          [&] (double f) { return goertzelPower (x, start, len, f, sr); });
    };
    // Scans ±10 % of `near` in 2 Hz steps, then ±2 Hz around the best point in 0.1 Hz steps. For
    // 185 Hz the coarse scan covers 166.5 to 203.5 Hz.
    const double coarse = scan (near * 0.9, near * 1.1, 2.0);
    return scan (coarse - 2.0, coarse + 2.0, 0.1);
}

double energy (const std::vector<float>& x, int start, int end)
{
    double e = 0.0;
    // Sums the squared samples over [start, end) without normalising, so results compare only over
    // equal lengths.
    for (int i = start; i < end; ++i)
        e += (double)x[(size_t)i] * x[(size_t)i];
    return e;
}

struct LaneOut
{
    std::vector<float> left, right;
};

LaneOut renderLane (const Room& room, const Hit& hit, double sr, int total, int block = 512)
{
    Lane lane;
    // The room is set before prepare and again before every block, and the hit is triggered once
    // just before the first render.
    lane.setRoom (room);
    lane.prepare (sr);
    LaneOut out{std::vector<float> ((size_t)total, 0.0f), std::vector<float> ((size_t)total, 0.0f)};
    for (int pos = 0; pos < total; pos += block)
    {
        lane.setRoom (room);
        if (pos == 0)
            lane.trigger (hit, 1.0f);
        lane.render (out.left.data() + pos, out.right.data() + pos, std::min (block, total - pos));
    }
    return out;
}

} // namespace

TEST (SnareLane, TypeNames)
{
    const char* expected[] = {"Classic", "Fat", "Piccolo", "Industrial", "Trash", "Brush"};
    ASSERT_EQ (klonkar::snare::numTypes, 6);
    for (int i = 0; i < klonkar::snare::numTypes; ++i)
        EXPECT_EQ (std::string (klonkar::snare::typeName (i)), expected[i]);
    // Any index outside 0 to 5 gives an empty name.
    EXPECT_EQ (std::string (klonkar::snare::typeName (-1)), "");
    EXPECT_EQ (std::string (klonkar::snare::typeName (6)), "");
}

TEST (SnareLane, ConstructedStateMatchesDefaults)
{
    const Lane lane;
    EXPECT_EQ (lane.sampleRate, 48000.0);
    EXPECT_EQ (lane.next, 0);
    EXPECT_EQ (lane.room.amount, 0.0f);
    EXPECT_EQ (lane.room.size, 0.6f);
    EXPECT_EQ (lane.room.gate, 1.0f);
    // The room gate starts closed and opens only on a hit, as
    // RoomStaysClosedUntilTheFirstHitAndPanicSilences checks.
    EXPECT_EQ (lane.gateEnv, 0.0);
    for (const auto& v : lane.voices)
    {
        EXPECT_FALSE (v.active);
        EXPECT_EQ (v.hit.hz, 185.0f);
        EXPECT_EQ (v.hit.length, 0.6f);
        EXPECT_EQ (v.hit.seed, 1u);
        EXPECT_EQ (v.hit.wave, nullptr);
    }
}

TEST (SnareLane, ModesSitAtOneAndOneFiftyNineAndTwoFourteenTimesThePitch)
{
    // A one-cycle sine table given as `wave`. The last case expects the same mode frequencies and
    // levels as with no table.
    std::vector<float> sineTable (128);
    for (int i = 0; i < 128; ++i)
        sineTable[(size_t)i] = (float)std::sin (2.0 * M_PI * i / 128.0);

    struct Case
    {
        float hz;
        double sr;
        const float* wave;
    };
    const Case cases[] = {
        {185.0f, 48000.0, nullptr},
        {120.0f, 44100.0, nullptr},
        {290.0f, 96000.0, nullptr},
        {185.0f, 48000.0, sineTable.data()},
    };
    for (const auto& c : cases)
    {
        Hit hit = membraneOnly (c.hz, 2.0f, 0.0f);
        hit.wave = c.wave;
        const int len = (int)(0.5 * c.sr);
        const auto out = renderVoice (hit, c.sr, len);
        // Mode frequency ratios and relative levels, plus each mode's T60 in seconds when
        // bodyDecay is 2.0.
        const double ratios[] = {1.0, 1.59, 2.14};
        const double levels[] = {1.0, 0.55, 0.3};
        const double decays[] = {2.0, 1.4, 0.9};

        // The upper modes fade sooner: weigh each level by its envelope under the window.
        double weight[3] = {};
        // For each mode, sums the Hann window times that mode's decay envelope. The ratio
        // weight[k]/weight[0] corrects the expected level for the upper modes fading sooner inside
        // the window.
        for (int k = 0; k < 3; ++k)
            for (int i = 0; i < len; ++i)
                weight[k] += (0.5 - 0.5 * std::cos (2.0 * M_PI * i / (len - 1))) *
                             std::pow (klonkar::t60Factor (decays[k], c.sr), (double)i);

        const double p0 = goertzelPower (out, 0, len, c.hz, c.sr);
        for (int k = 0; k < 3; ++k)
        {
            const double f = c.hz * ratios[k];
            EXPECT_NEAR (peakNear (out, 0, len, f, c.sr), f, 0.5) << c.hz << " mode " << k;
            // The square root of a power ratio gives an amplitude ratio. It must match within 3 %
            // of the nominal level.
            const double rel = std::sqrt (goertzelPower (out, 0, len, f, c.sr) / p0);
            EXPECT_NEAR (rel, levels[k] * weight[k] / weight[0], 0.03 * levels[k]) << c.hz << " mode " << k;
        }
    }
}

TEST (SnareLane, PunchStartsAnOctavePerUnitUpAndDropsWithTwentyFiveMillisecondConstant)
{
    const double sr = 48000.0;
    for (float punch : {0.0f, 0.4f, 1.0f})
    {
        Voice v;
        v.sampleRate = sr;
        v.start (membraneOnly (200.0f, 0.5f, punch), 1.0f);
        float sink[1] = {};
        // One sample per call: the factor still holds for 16 samples of the strike, from the
        // time at which it was last worked out.
        double t = 0.0;
        for (int j = 0; j < 2400; ++j)
        {
            const double before = v.phase1;
            // Reads v.time before the render on every 16th sample, which is when the factor is
            // taken to be worked out again.
            if (j % 16 == 0)
                t = v.time;
            v.render (sink, 1);
            double step = v.phase1 - before;
            // phase1 stays in [0, 1), so a negative difference means one wrap.
            if (step < 0.0)
                step += 1.0;
            const double factor = step * sr / 200.0;
            // The factor is the actual step divided by the nominal 200/sr. Its log2 must equal
            // punch·e^(−t/0.025), so punch 1 starts exactly one octave up.
            ASSERT_NEAR (std::log2 (factor), punch * std::exp (-t / 0.025), 1e-9) << j;
        }
    }
}

TEST (SnareLane, PitchFactorHoldsForSixteenSamples)
{
    const double sr = 44100.0;
    Voice v;
    v.sampleRate = sr;
    v.start (membraneOnly (150.0f, 0.5f, 1.0f), 1.0f);
    std::vector<float> out (40, 0.0f);
    v.render (out.data(), 40);

    const double t16 = 16.0 * (1.0 / sr);
    const double t32 = 32.0 * (1.0 / sr);
    // The first 16 samples use time 0 (factor 2^1), the next 16 use t16 and the last 8 use t32.
    // Summing these steps and reducing modulo 1 gives the expected phase.
    double expected =
        16.0 * std::exp2 (1.0) + 16.0 * std::exp2 (std::exp (-t16 / 0.025)) + 8.0 * std::exp2 (std::exp (-t32 / 0.025));
    expected *= 150.0 / sr;
    EXPECT_NEAR (v.phase1, expected - std::floor (expected), 1e-9);
}

TEST (SnareLane, MembraneDecaysByItsBodyDecay)
{
    const double sr = 48000.0;
    for (float bodyDecay : {0.1f, 0.3f, 1.0f})
    {
        const auto out = renderVoice (membraneOnly (500.0f, bodyDecay, 0.0f), sr, (int)(bodyDecay * sr) + 10);
        // From half the decay time on, the first mode dominates: fit its slope in 10 ms windows.
        const int win = (int)(0.01 * sr);
        // Fits from 0.45 to 0.95 of the decay time. Over that span the first mode dominates
        // because the upper modes have shorter T60s.
        const int from = (int)(0.45 * bodyDecay * sr);
        const int to = (int)(0.95 * bodyDecay * sr);
        signal_tools::LineFit fit;
        for (int s = from; s + win <= to; s += win)
            fit.add ((s + 0.5 * win) / sr, 10.0 * std::log10 (energy (out, s, s + win)));
        const double slope = fit.slope();
        // The slope is in dB per second, so −60/slope is the T60. It must match bodyDecay within 5
        // %.
        EXPECT_NEAR (-60.0 / slope, bodyDecay, 0.05 * bodyDecay);
    }
}

TEST (SnareLane, VoiceNeverEndsWithinFiftyMillisecondsAndEndsOnceSilent)
{
    struct Case
    {
        float bodyDecay, length;
        double expectEndAfter, expectEndBefore;
    };
    // -80 dB comes after 4/3 of the longer T60; never before 50 ms.
    const Case cases[] = {
        {0.001f, 0.001f, 0.05, 0.0501},
        {0.02f, 0.04f, 0.053, 0.054},
        {0.2f, 0.6f, 0.79, 0.81},
        {1.5f, 0.1f, 1.99, 2.01},
    };
    const double sr = 48000.0;
    for (const auto& c : cases)
    {
        Hit hit;
        hit.bodyDecay = c.bodyDecay;
        hit.length = c.length;
        Voice v;
        v.sampleRate = sr;
        v.start (hit, 1.0f);
        std::vector<float> out (64, 0.0f);
        int rendered = 0;
        // Renders in 64-sample blocks until the voice goes idle, with a 3 s cap so a voice that
        // never ends still stops the loop.
        while (v.active && rendered < (int)(3.0 * sr))
        {
            v.render (out.data(), 64);
            rendered += 64;
        }
        EXPECT_GT (v.time, c.expectEndAfter) << c.bodyDecay;
        EXPECT_LT (v.time, c.expectEndBefore) << c.bodyDecay;
    }
}

TEST (SnareLane, ClickAddsAQuarterForTheFirstZeroPointSixMilliseconds)
{
    for (double sr : {44100.0, 48000.0, 96000.0})
    {
        Hit hit;
        hit.body = 0.0f;
        hit.wires = 0.0f;
        hit.snap = 1.0f;
        hit.level = 1.0f;
        hit.seed = 77;
        const auto out = renderVoice (hit, sr, 200);

        // The snap band-pass alone, driven by the voice's second noise value.
        Voice noise;
        // Seeds a spare voice's noise from the hit seed with this hash. The test expects its
        // stream to match the snapping voice's.
        noise.noiseState = hit.seed * 0x85EBCA77u + 0x165667B1u;
        // Reproduces the snap path on the test side: a state-variable band-pass at 3500 Hz whose
        // input noise falls 60 dB in 12 ms.
        const double g = std::tan (M_PI * 3500.0 / sr);
        const double k = 0.5555555555555556;
        const double envCoef = klonkar::t60Factor (0.012, sr);
        double env = 1.0, ic1 = 0.0, ic2 = 0.0;
        int clickSamples = 0;
        for (int j = 0; j < 200; ++j)
        {
            // Each sample uses two noise values, and only the second feeds the band-pass.
            noise.rnd();
            const double x = noise.rnd() * env;
            const double hp = (x - (g + k) * ic1 - ic2) / (1.0 + g * (g + k));
            const double bp = ic1 + g * hp;
            ic1 = bp + g * hp;
            ic2 += 2.0 * g * bp;
            env *= envCoef;
            // Removing the band-pass scaled by 1.1 and 0.42 leaves only the click. The click must
            // be 0.25 × 0.42 and then exactly 0.
            const double click = out[(size_t)j] - 1.1 * bp * 0.42;
            if (std::fabs (click - 0.25 * 0.42) < 1e-6)
                ++clickSamples;
            else
                EXPECT_NEAR (click, 0.0, 1e-6) << j;
        }
        // The click lasts ceil(0.0006 × sr) samples: 27 at 44.1 kHz, 29 at 48 kHz and 58 at 96
        // kHz.
        EXPECT_EQ (clickSamples, (int)std::ceil (0.0006 * sr)) << sr;
    }
}

TEST (SnareLane, WireNoiseFollowsItsBandAtBothEndsOfTone)
{
    struct Case
    {
        float tone;
        double sr;
        double highPassHz, lowPassHz;
    };
    // Tone 0 puts the corners at 400 Hz high-pass and 3 kHz low-pass. Tone 1 puts them at 3 kHz
    // and 15.9 kHz. Tone 0.5 sits at the geometric means: 400·√7.5 = √(400·3000) and 3000·√5.3 =
    // √(3000·15900).
    const Case cases[] = {
        {0.0f, 48000.0, 400.0, 3000.0},
        {1.0f, 48000.0, 3000.0, 15900.0},
        {1.0f, 96000.0, 3000.0, 15900.0},
        {0.5f, 44100.0, 400.0 * std::sqrt (7.5), 3000.0 * std::sqrt (5.3)},
    };
    for (const auto& c : cases)
    {
        const auto out = renderVoice (wiresOnly (c.tone, 5.0f), c.sr, (int)(1.3 * c.sr));

        // One high-pass pole and two low-pass poles at the named corners.
        const double hp = std::exp (-2.0 * M_PI * c.highPassHz / c.sr);
        const double lp = std::exp (-2.0 * M_PI * c.lowPassHz / c.sr);
        auto model = [&] (double f)
        {
            const double w = 2.0 * M_PI * f / c.sr;
            const double hpMag2 = hp * hp * (2.0 - 2.0 * std::cos (w)) / (1.0 + hp * hp - 2.0 * hp * std::cos (w));
            const double lpMag2 = (1.0 - lp) * (1.0 - lp) / (1.0 + lp * lp - 2.0 * lp * std::cos (w));
            // The low-pass magnitude is squared twice because the model has two low-pass poles.
            return hpMag2 * lpMag2 * lpMag2;
        };

        // Welch estimate past the short burst, averaged over a few bins around each frequency.
        const int len = 2048;
        const double bin = c.sr / len;
        const std::vector<double> freqs = {150, 300, 600, 1200, 2400, 4800, 9000, 14000, 19000};
        std::vector<double> ratioDb;
        for (double f : freqs)
        {
            double p = 0.0;
            // Starts at 0.3 s, past the burst, and uses 2048-sample segments overlapping by half.
            // It sums five bins around each frequency to smooth the noise estimate.
            for (int start = (int)(0.3 * c.sr); start + len <= (int)out.size(); start += len / 2)
                for (int b = -2; b <= 2; ++b)
                    p += goertzelPower (out, start, len, f + b * bin, c.sr);
            ratioDb.push_back (10.0 * std::log10 (p / model (f)));
        }
        // Only the shape matters: every frequency sits on the model within a tolerance.
        std::vector<double> sorted = ratioDb;
        std::sort (sorted.begin(), sorted.end());
        // The median ratio absorbs the overall gain, so every frequency must sit within 1.5 dB of
        // it.
        const double median = sorted[sorted.size() / 2];
        for (size_t i = 0; i < freqs.size(); ++i)
            EXPECT_NEAR (ratioDb[i], median, 1.5) << "tone " << c.tone << " at " << freqs[i] << " Hz";
    }
}

TEST (SnareLane, DriveZeroStaysLinear)
{
    auto scaled = [] (float k, float drive)
    {
        Hit h;
        h.body = 0.3f * k;
        h.snap = 0.25f * k;
        h.wires = 0.35f * k;
        h.drive = drive;
        return renderVoice (h, 48000.0, 4800);
    };
    const auto a = scaled (1.0f, 0.0f), b = scaled (2.0f, 0.0f);
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_EQ (2.0f * a[i], b[i]) << i;

    const auto c = scaled (1.0f, 0.3f), d = scaled (2.0f, 0.3f);
    double diff = 0.0;
    for (size_t i = 0; i < c.size(); ++i)
        diff = std::max (diff, (double)std::fabs (2.0f * c[i] - d[i]));
    // With drive 0.3 the same doubling must break linearity by more than 1e-3.
    EXPECT_GT (diff, 1e-3);
}

TEST (SnareLane, FifthTriggerRestartsTheOldestVoice)
{
    Lane lane;
    lane.prepare (48000.0);
    std::vector<float> l (100), r (100);
    for (int i = 0; i < 5; ++i)
    {
        Hit h;
        // Seeds 10 to 14 mark which trigger each voice holds.
        h.seed = (uint32_t)i + 10;
        lane.trigger (h, 1.0f);
        lane.render (l.data(), r.data(), 100);
        EXPECT_EQ (lane.next, (i + 1) % 4);
    }
    EXPECT_EQ (lane.voices[0].hit.seed, 14u);
    // The fifth trigger restarted voice 0, which then rendered one 100-sample block. Voice 1 has
    // run since the second trigger, four blocks in all.
    EXPECT_NEAR (lane.voices[0].time, 100.0 / 48000.0, 1e-12);
    EXPECT_NEAR (lane.voices[1].time, 400.0 / 48000.0, 1e-12);
    for (const auto& v : lane.voices)
        EXPECT_TRUE (v.active);
}

TEST (SnareLane, VelocityIsClampedAndScalesTheVoice)
{
    Lane lane;
    lane.prepare (48000.0);
    lane.trigger (Hit{}, 3.0f);
    // Velocity is clamped to [0, 1]: 3.0 becomes 1 and −1.0 becomes 0.
    EXPECT_EQ (lane.voices[0].velocity, 1.0f);
    lane.trigger (Hit{}, -1.0f);
    EXPECT_EQ (lane.voices[1].velocity, 0.0f);
}

TEST (SnareLane, RoomGateHoldsThenClosesWithTwelveMillisecondT60)
{
    const double sr = 48000.0;
    const int total = (int)(1.2 * sr);
    Hit hit;
    hit.length = 2.0f;

    // The smallest room, so that its first reflections arrive inside even a short hold.
    const auto dryOnly = renderLane ({0.0f, 0.0f, 0.0f}, hit, sr, total);
    const auto open = renderLane ({1.0f, 0.0f, 1.0f}, hit, sr, total);
    std::vector<float> openWet ((size_t)total);
    for (int i = 0; i < total; ++i)
        openWet[(size_t)i] = open.left[(size_t)i] - dryOnly.left[(size_t)i];
    ASSERT_GT (energy (openWet, 0, total), 1e-3);

    for (float gate : {0.1f, 0.5f, 1.0f - 0.002f})
    {
        // The hold is 30 ms × 33^gate. At gate 0.5 that is about 0.172 s, roughly 8270 samples.
        const int hold = (int)(0.03 * std::pow (33.0, (double)gate) * sr);
        ASSERT_LT (hold + (int)(0.03 * sr), total);
        const auto gated = renderLane ({1.0f, 0.0f, gate}, hit, sr, total);
        std::vector<float> wet ((size_t)total);
        for (int i = 0; i < total; ++i)
            wet[(size_t)i] = gated.left[(size_t)i] - dryOnly.left[(size_t)i];

        // Fully open while holding.
        for (int i = 0; i < hold; ++i)
            ASSERT_NEAR (wet[(size_t)i], openWet[(size_t)i], 1e-6) << gate << " " << i;

        // Then closing: every sample is the open room's times a gain that falls 60 dB in 12 ms.
        const double coef = std::pow (10.0, -3.0 / (0.012 * sr));
        double peak = 0.0, worst = 0.0;
        double gain = 1.0;
        for (int i = hold; i < hold + (int)(0.024 * sr); ++i)
        {
            gain *= coef;
            peak = std::max (peak, (double)std::fabs (openWet[(size_t)i]));
            worst = std::max (worst, std::fabs (wet[(size_t)i] - gain * openWet[(size_t)i]));
        }
        EXPECT_GT (peak, 1e-3) << gate;
        EXPECT_LT (worst, 1e-5 * peak) << gate;
        // After 24 ms the gain is 120 dB down, so almost no wet energy may remain.
        EXPECT_LT (energy (wet, hold + (int)(0.024 * sr), total), 1e-9 * energy (openWet, 0, total));
    }
}

TEST (SnareLane, HoldRunsFromThirtyMillisecondsToAboutOneSecond)
{
    struct Case
    {
        float gate;
        double sr;
        int hold;
    };
    // Gate is clamped to [0, 1]. Gate 0 holds 30 ms (1440 samples at 48 kHz) and gate 1 holds 0.03
    // × 33 = 0.99 s (47520). Gates 2 and −1 act as 1 and 0.
    const Case cases[] = {
        {0.0f, 48000.0, 1440},  {0.0f, 44100.0, 1323},  {1.0f, 48000.0, 47520},
        {2.0f, 48000.0, 47520}, {-1.0f, 96000.0, 2880},
    };
    for (const auto& c : cases)
    {
        Lane lane;
        lane.prepare (c.sr);
        lane.setRoom ({1.0f, 0.5f, c.gate});
        lane.trigger (Hit{}, 1.0f);
        EXPECT_EQ (lane.gateEnv, 1.0);
        EXPECT_NEAR (lane.holdCount, c.hold, 1) << c.gate << " " << c.sr;
        // 6.907755 is ln 1000, so the gate falls 60 dB in 12 ms.
        EXPECT_DOUBLE_EQ (lane.gateCoef, std::exp (-6.907755 / (0.012 * c.sr)));
    }
}

TEST (SnareLane, UngatedRoomFollowsOnlyItsAmount)
{
    const double sr = 44100.0;
    const int total = (int)(1.0 * sr);
    const Hit hit;
    // At gate 0.999 the hold lasts about 0.986 s, covering nearly the whole 1 s render, so the wet
    // part runs ungated.
    const auto dryOnly = renderLane ({0.0f, 0.4f, 0.999f}, hit, sr, total);
    const auto full = renderLane ({1.0f, 0.4f, 0.999f}, hit, sr, total);
    const auto half = renderLane ({0.5f, 0.4f, 0.999f}, hit, sr, total);
    double fullE = 0.0, err = 0.0;
    for (int i = 0; i < total; ++i)
    {
        for (auto ch : {&LaneOut::left, &LaneOut::right})
        {
            const double wetFull = (full.*ch)[(size_t)i] - (dryOnly.*ch)[(size_t)i];
            const double wetHalf = (half.*ch)[(size_t)i] - (dryOnly.*ch)[(size_t)i];
            fullE += wetFull * wetFull;
            // The wet part must scale linearly with amount, so half the amount gives exactly half
            // the wet signal.
            err += (wetHalf - 0.5 * wetFull) * (wetHalf - 0.5 * wetFull);
        }
    }
    EXPECT_GT (fullE, 1e-2);
    EXPECT_LT (err, 1e-10 * fullE);

    // The two sides of the room differ; the dry part is the same on both.
    double sideDiff = 0.0;
    for (int i = 0; i < total; ++i)
        sideDiff += std::fabs (full.left[(size_t)i] - full.right[(size_t)i]);
    EXPECT_GT (sideDiff, 1e-2);
    for (int i = 0; i < total; ++i)
        ASSERT_EQ (dryOnly.left[(size_t)i], dryOnly.right[(size_t)i]);
}

TEST (SnareLane, RoomAmountZeroGivesTheDryVoiceAndBypassesTheReverb)
{
    const double sr = 48000.0;
    const int total = 9000;
    Hit hit;
    hit.seed = 31;
    const auto lane = renderLane ({0.0f, 0.6f, 0.3f}, hit, sr, total, 300);

    // The same voice rendered alone, in the lane's 256-sample steps.
    Voice v;
    v.sampleRate = sr;
    v.start (hit, 1.0f);
    std::vector<float> alone ((size_t)total, 0.0f);
    // Splits each 300-sample block into renders of at most 256 samples, giving 256 then 44, to
    // match how the lane steps the voice.
    for (int block = 0; block < total; block += 300)
        for (int pos = block; pos < std::min (block + 300, total); pos += 256)
            v.render (alone.data() + pos, std::min ({256, block + 300 - pos, total - pos}));
    for (int i = 0; i < total; ++i)
    {
        ASSERT_EQ (lane.left[(size_t)i], alone[(size_t)i]) << i;
        ASSERT_EQ (lane.right[(size_t)i], alone[(size_t)i]) << i;
    }

    // Turning the room off lets the reverb glide out and bypass itself.
    Lane l;
    l.setRoom ({1.0f, 0.6f, 1.0f});
    l.prepare (sr);
    std::vector<float> a (256), b (256);
    for (int i = 0; i < 40; ++i)
        l.render (a.data(), b.data(), 256);
    EXPECT_TRUE (l.reverb.active);
    l.setRoom ({0.0f, 0.6f, 1.0f});
    // Setting amount to 0 sends the reverb's target mix to 0, and within 40 more blocks the reverb
    // is expected to go inactive.
    EXPECT_EQ (l.reverb.target.mix, 0.0f);
    for (int i = 0; i < 40; ++i)
        l.render (a.data(), b.data(), 256);
    EXPECT_FALSE (l.reverb.active);
}

TEST (SnareLane, RoomStaysClosedUntilTheFirstHitAndPanicSilences)
{
    Lane lane;
    lane.setRoom ({1.0f, 0.5f, 0.2f});
    lane.prepare (48000.0);
    EXPECT_EQ (lane.gateEnv, 0.0);
    // The room's settings reach the reverb targets at prepare, before any render.
    EXPECT_EQ (lane.reverb.target.mix, 1.0f);
    EXPECT_EQ (lane.reverb.target.decay, 0.55f);
    EXPECT_EQ (lane.reverb.target.predelay, 0.02f);

    std::vector<float> l (4800, 0.0f), r (4800, 0.0f);
    lane.trigger (Hit{}, 1.0f);
    lane.trigger (Hit{}, 1.0f);
    lane.render (l.data(), r.data(), 4800);
    EXPECT_GT (energy (l, 0, 4800), 1e-3);

    lane.panic();
    // panic keeps the turn, closes the gate and resets every voice to a default hit at the lane's
    // rate. The next render must be fully silent.
    EXPECT_EQ (lane.next, 2);
    EXPECT_EQ (lane.gateEnv, 0.0);
    for (const auto& v : lane.voices)
    {
        EXPECT_FALSE (v.active);
        EXPECT_EQ (v.sampleRate, 48000.0);
        EXPECT_EQ (v.hit.hz, 185.0f);
    }
    std::fill (l.begin(), l.end(), 0.0f);
    std::fill (r.begin(), r.end(), 0.0f);
    lane.render (l.data(), r.data(), 4800);
    EXPECT_EQ (energy (l, 0, 4800) + energy (r, 0, 4800), 0.0);
}

TEST (SnareLane, LongRandomRenderStaysFiniteAndBounded)
{
    // A fixed seed makes the random run repeat exactly.
    uint32_t rng = 0xC0FFEEu;
    auto uniform = [&rng]
    {
        rng = klonkar::xorshift32 (rng);
        // The top 24 bits of the state are scaled into [0, 1).
        return (float)(rng >> 8) * (1.0f / 16777216.0f);
    };
    auto between = [&uniform] (float lo, float hi) { return lo + (hi - lo) * uniform(); };

    std::vector<float> table (128);
    for (int i = 0; i < 128; ++i)
        table[(size_t)i] = i < 64 ? 1.0f : -1.0f;

    for (double sr : {44100.0, 48000.0, 96000.0})
    {
        Lane lane;
        lane.prepare (sr);
        std::vector<float> l (2048), r (2048);
        const int total = (int)(4.0 * sr);
        float peak = 0.0f;
        bool finite = true;
        for (int pos = 0; pos < total;)
        {
            // The room is random on every block, with amount 0 about 30 % of the time and gate 1
            // about 20 %.
            lane.setRoom ({uniform() < 0.3f ? 0.0f : uniform(), uniform(), uniform() < 0.2f ? 1.0f : uniform()});
            const int hits = uniform() < 0.4f ? 1 + (int)(uniform() * 5.0f) : 0;
            for (int h = 0; h < hits; ++h)
            {
                Hit hit;
                hit.hz = between (40.0f, 2000.0f);
                hit.body = uniform();
                hit.bodyDecay = between (0.02f, 2.0f);
                hit.punch = uniform();
                hit.snap = uniform();
                hit.wires = uniform();
                hit.length = between (0.04f, 5.0f);
                // Tone, drive and velocity ranges deliberately go past [0, 1] to exercise
                // clamping.
                hit.tone = between (-0.5f, 1.5f);
                hit.buzz = uniform();
                hit.drive = between (-0.5f, 1.5f);
                hit.level = between (0.0f, 1.0f);
                hit.seed = rng;
                hit.wave = uniform() < 0.3f ? table.data() : nullptr;
                lane.trigger (hit, between (-0.2f, 1.2f));
            }
            if (uniform() < 0.01f)
                lane.panic();

            // Block lengths vary from 1 to 2047. The buffers are cleared before each render, as in
            // the other lane helpers.
            const int n = 1 + (int)(uniform() * 2047.0f);
            std::fill (l.begin(), l.begin() + n, 0.0f);
            std::fill (r.begin(), r.begin() + n, 0.0f);
            lane.render (l.data(), r.data(), n);
            for (int i = 0; i < n; ++i)
            {
                finite = finite && std::isfinite (l[(size_t)i]) && std::isfinite (r[(size_t)i]);
                peak = std::max ({peak, std::fabs (l[(size_t)i]), std::fabs (r[(size_t)i])});
            }
            pos += n;
        }
        EXPECT_TRUE (finite) << sr;
        EXPECT_LT (peak, 30.0f) << sr;
        // The lower bound shows that sound actually came out, so the bounds above are not passing
        // trivially on silence.
        EXPECT_GT (peak, 0.1f) << sr;
    }
}

TEST (SnareVoice, DriveIsTheFormulaAppliedToTheUndrivenSignal)
{
    // Level 1 and velocity 1: the undriven voice writes v itself, so the driven one must write
    // tanh(v (1 + 9 d^2)) / tanh(max((1 + 9 d^2) / 2, 1)) for the same seed, sample by sample.
    for (const float d : {0.2f, 0.55f, 1.0f})
    {
        SCOPED_TRACE (d);
        Hit hit;
        hit.level = 1.0f;
        hit.seed = 77;
        std::vector<float> clean (4000, 0.0f), driven (4000, 0.0f);
        Voice a, b;
        a.start (hit, 1.0f);
        a.render (clean.data(), 4000);
        hit.drive = d;
        b.start (hit, 1.0f);
        b.render (driven.data(), 4000);

        // Drive d sets a gain of 1 + 9d² and a normaliser tanh(max(gain/2, 1)). At d = 1 these are
        // 10 and tanh 5; at d = 0.2 they are 1.36 and tanh 1.
        const double gain = 1.0 + 9.0 * d * d;
        const double norm = std::tanh (std::max (gain / 2.0, 1.0));
        double peak = 0.0;
        for (size_t j = 0; j < clean.size(); ++j)
        {
            // The tolerance scales with gain because any float error in clean is multiplied by it.
            ASSERT_NEAR (driven[j], std::tanh (clean[j] * gain) / norm, 1e-6 * gain) << j;
            peak = std::max (peak, std::abs ((double)clean[j]));
        }
        EXPECT_GT (peak, 0.1);
    }
}
