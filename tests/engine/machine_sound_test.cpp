/*
 * Checks the rendered sound of a MACHINE voice by measuring its output: pitch from zero crossings
 * or spectral peaks, level by RMS, and the onsets of pulses. Each test builds a Hit, starts a
 * Voice at a sample rate, renders it and compares the measurements with values derived from the
 * hit's parameters, such as 150 × 80^tone for the noise band or 2 × 100^rate for the pulse rate.
 * Several tests also read the voice's public state (scan, tableScan, attackPhase, env, decayCoef,
 * active) between render calls, so start, render and inspect must come in that order.
 */
#include "machine/voice.h"

#include "common.h"
#include "machine_signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

using klonkar::machine::Hit;
using klonkar::machine::Voice;
using namespace machine_test;
namespace km = klonkar::machine;

namespace
{

// The pitch, squeal and decay tests loop over these rates, so their results must not depend on the
// sample rate.
constexpr double rates[] = {44100.0, 48000.0, 96000.0};

size_t at (double seconds, double sr)
{
    // Truncates toward zero, e.g. 0.4 s at 44100 Hz gives sample 17640.
    return (size_t)(seconds * sr);
}

// A wave hit on the lane's frames with the filter wide open and a long, slow decay.
Hit waveHit (const std::vector<float>& frames, int count, float hz)
{
    // All four corners share one kind, so x and y cannot change what is heard.
    Hit h = hitOf (km::fromFile);
    // Only the pointer is stored, so the vector must stay alive for as long as the hit is
    // rendered.
    h.frames = frames.data();
    h.frameCount = count;
    h.hz = hz;
    h.tone = 1.0f;
    // By the decay test, 60 dB over 2 s costs only about 12 dB within the 0.4 s these tests
    // render.
    h.decay = 2.0f;
    return h;
}

// Onsets of the Pulse kind: peaks above `threshold` of the loudest sample, 2 ms apart at least.
std::vector<size_t> onsets (const std::vector<float>& x, double sr)
{
    // The threshold is relative to the loudest sample of the whole buffer, so callers cut out the
    // stretch whose level should set it.
    float peak = 0.0f;
    for (float v : x)
        peak = std::max (peak, std::fabs (v));
    std::vector<size_t> found;
    // At 48 kHz the gap is 96 samples. It is measured from the last recorded onset, so the loud
    // samples of one pulse count once.
    const auto gap = at (0.002, sr);
    for (size_t i = 0; i < x.size(); ++i)
        if (std::fabs (x[i]) > 0.25f * peak && (found.empty() || i - found.back() > gap))
            found.push_back (i);
    return found;
}

} // namespace

TEST (MachineSound, ScannedWavesPlayAtThePitch)
{
    // Every frame holds the same sine, so whatever the scan reads, the pitch is `hz`.
    const auto frames = sineFrames (4);
    // Laid out as 16 tables of 16 frames, all the same falling saw.
    const auto saws = sawFrames (16 * 16);
    for (double sr : rates)
        for (float hz : {55.0f, 220.0f, 1000.0f, 3000.0f})
        {
            // The lane's frames, and the same pitch with no frames at all (the built-in sine).
            for (bool withFrames : {true, false})
            {
                // An empty vector with a count of 0 leaves the voice its built-in sine.
                const auto out = renderHit (
                    waveHit (withFrames ? frames : std::vector<float>{}, withFrames ? 4 : 0, hz), sr, at (0.4, sr));
                // The first 50 ms are skipped so the attack does not affect the count. The
                // tolerance is 0.1 %, e.g. ±0.22 Hz at 220 Hz.
                EXPECT_NEAR (zeroCrossingHz (out, sr, at (0.05, sr), out.size()), hz, hz * 1e-3) << sr << " " << hz;
            }

            // A built-in saw table.
            Hit h = waveHit ({}, 0, hz);
            for (auto& k : h.kinds)
                k = km::sawRip;
            // Every saw frame is identical, so scanning to frame 15 must not shift the pitch.
            h.builtIn = saws.data();
            h.builtInCount = 16;
            h.builtInScanB = 15.0f;
            const auto out = renderHit (h, sr, at (0.4, sr));
            // The peak is searched only within ±10 % of `hz`.
            EXPECT_NEAR (peakHz (out, sr, at (0.1, sr), out.size(), hz * 0.9, hz * 1.1, hz * 0.002), hz, hz * 0.005)
                << sr << " " << hz;
            // A saw, not a sine: the second harmonic is present at about half the fundamental.
            const double ratio = magnitudeAt (out, 2 * hz, sr, at (0.1, sr), out.size()) /
                                 magnitudeAt (out, hz, sr, at (0.1, sr), out.size());
            // A saw's nth harmonic has amplitude 1/n, so the second is half the first; a sine
            // would give a ratio near 0.
            EXPECT_NEAR (ratio, 0.5, 0.1) << sr << " " << hz;
        }
}

TEST (MachineSound, ScanMovesAcrossFramesOverTheDecayAndHolds)
{
    // Frames 0..3 hold the fundamental, frames 4..7 the third harmonic.
    const auto frames = sineFrames (8, [] (int f) { return f < 4 ? 1 : 3; });
    const double sr = 48000.0;
    const float hz = 200.0f;
    struct Case
    {
        float scanA, scanB;
        double startHz, endHz;
    };
    // Scan up, scan down, and a scan that stays on frame 0.
    const Case cases[] = {{0.0f, 7.0f, hz, 3 * hz}, {7.0f, 0.0f, 3 * hz, hz}, {0.0f, 0.0f, hz, hz}};
    for (const auto& c : cases)
    {
        Hit h = waveHit (frames, 8, hz);
        h.decay = 1.0f;
        h.scanA = c.scanA;
        h.scanB = c.scanB;
        Voice v;
        v.sampleRate = sr;
        v.start (h, 1.0f);
        std::vector<float> out = renderVoice (v, at (0.5, sr));
        // Halfway through the 1 s decay the scan is halfway along: 3.5 for 0 to 7.
        EXPECT_NEAR (v.scan, c.scanA + (c.scanB - c.scanA) * 0.5, 1e-6);
        const auto rest = renderVoice (v, at (0.75, sr));
        out.insert (out.end(), rest.begin(), rest.end());
        // After 1.25 s, past the decay time, the scan has stopped at scanB.
        EXPECT_DOUBLE_EQ (v.scan, c.scanB); // held after the decay time

        // By 0.25 s the scan has moved a quarter of the way, e.g. 0 to 1.75 or 7 to 5.25, so it
        // still reads only frames with the starting harmonic.
        EXPECT_NEAR (zeroCrossingHz (out, sr, at (0.02, sr), at (0.25, sr)), c.startHz, 1.0);
        EXPECT_NEAR (zeroCrossingHz (out, sr, at (1.02, sr), at (1.25, sr)), c.endHz, 1.0);
    }
}

TEST (MachineSound, BuiltInScanFollowsItsOwnRange)
{
    // Built-in frames 0..7 fundamental, 8..15 third harmonic; the lane's scan is elsewhere.
    std::vector<float> tables;
    for (int k = 0; k < 16; ++k)
    {
        // Each of the 16 tables gets the same 16 frames.
        const auto t = sineFrames (16, [] (int f) { return f < 8 ? 1 : 3; });
        tables.insert (tables.end(), t.begin(), t.end());
    }
    const double sr = 48000.0;
    // There are no lane frames, so the lane's scan of 3 to 9 has nothing to read; only tableScan
    // decides the pitch.
    Hit h = waveHit ({}, 0, 300.0f);
    for (auto& k : h.kinds)
        k = km::chipSteps;
    h.decay = 1.0f;
    h.builtIn = tables.data();
    h.builtInCount = 16;
    h.builtInScanA = 15.0f;
    h.builtInScanB = 0.0f;
    h.scanA = 3.0f;
    h.scanB = 9.0f;
    Voice v;
    v.sampleRate = sr;
    v.start (h, 1.0f);
    const auto out = renderVoice (v, at (1.25, sr));
    // The built-in scan ends at builtInScanB = 0, independent of scanA and scanB.
    EXPECT_DOUBLE_EQ (v.tableScan, 0.0);
    // By 0.2 s tableScan has fallen only from 15 to 12, still in the third-harmonic frames: 3 ×
    // 300 = 900 Hz.
    EXPECT_NEAR (zeroCrossingHz (out, sr, at (0.02, sr), at (0.2, sr)), 900.0, 1.0);
    // After the decay, frame 0 holds the fundamental, 300 Hz.
    EXPECT_NEAR (zeroCrossingHz (out, sr, at (1.02, sr), at (1.25, sr)), 300.0, 1.0);
}

TEST (MachineSound, SweepMovesPitchByThreeOctavesOverTheDecay)
{
    const auto frames = sineFrames (1);
    const double sr = 48000.0;
    for (float sweep : {-1.0f, 1.0f, 0.5f})
    {
        Hit h = waveHit (frames, 1, 400.0f);
        h.decay = 1.0f;
        h.sweep = sweep;
        const auto out = renderHit (h, sr, at (1.3, sr));
        const double mid = zeroCrossingHz (out, sr, at (0.48, sr), at (0.52, sr));
        const double end = zeroCrossingHz (out, sr, at (1.05, sr), at (1.3, sr));
        // Halfway through the decay the pitch has moved 1.5 × sweep octaves, e.g. sweep 0.5 gives
        // 400 × 2^0.75 ≈ 673 Hz. The 40 ms window sees a moving pitch, hence the 2 % tolerance.
        EXPECT_NEAR (mid / (400.0 * std::exp2 (1.5 * sweep)), 1.0, 0.02) << sweep;
        // The window starts after the 1 s decay, where the pitch has reached 3 × sweep octaves and
        // holds, e.g. 400 × 2^1.5 ≈ 1131 Hz for sweep 0.5. The tolerance is therefore tighter.
        EXPECT_NEAR (end / (400.0 * std::exp2 (3.0 * sweep)), 1.0, 0.005) << sweep;
    }
}

TEST (MachineSound, SpreadAddsSidesAThirdOfASemitoneAway)
{
    const auto frames = sineFrames (1);
    const double sr = 48000.0;
    Hit h = waveHit (frames, 1, 1000.0f);
    // An 8 s decay keeps the level nearly steady over the one-second window, so each line keeps a
    // steady magnitude.
    h.decay = 8.0f;
    h.spread = 1.0f;
    const auto out = renderHit (h, sr, at (1.05, sr));
    const size_t from = at (0.05, sr), to = out.size();
    const double centre = magnitudeAt (out, 1000.0, sr, from, to);
    // 0.3 semitones up and down from 1000 Hz are about 1017.5 Hz and 982.8 Hz.
    const double up = magnitudeAt (out, 1000.0 * std::exp2 (0.3 / 12.0), sr, from, to);
    const double down = magnitudeAt (out, 1000.0 * std::exp2 (-0.3 / 12.0), sr, from, to);
    // 1009 Hz lies between the centre line and the upper line; a low magnitude there shows
    // separate lines rather than one broadened peak.
    const double between = magnitudeAt (out, 1009.0, sr, from, to);
    EXPECT_NEAR (up / centre, 1.0, 0.15);
    EXPECT_NEAR (down / centre, 1.0, 0.15);
    EXPECT_LT (between, 0.1 * centre);

    // Without spread there is one line only.
    h.spread = 0.0f;
    const auto plain = renderHit (h, sr, at (1.05, sr));
    EXPECT_LT (magnitudeAt (plain, 1000.0 * std::exp2 (0.3 / 12.0), sr, from, to),
               0.02 * magnitudeAt (plain, 1000.0, sr, from, to));
}

TEST (MachineSound, FoldAddsOddHarmonics)
{
    const auto frames = sineFrames (1);
    const double sr = 48000.0;
    // Starting below zero lets fold 0 pass with any distortion; each later fold must beat the one
    // before.
    double previous = -1.0;
    for (float fold : {0.0f, 0.3f, 1.0f})
    {
        Hit h = waveHit (frames, 1, 300.0f);
        h.fold = fold;
        const auto out = renderHit (h, sr, at (0.3, sr));
        const size_t from = at (0.05, sr), to = out.size();
        double odd = 0.0, even = 0.0;
        // Energy of harmonics 2 to 20 is summed by parity as squared magnitudes.
        for (int k = 2; k <= 20; ++k)
        {
            const double m = magnitudeAt (out, 300.0 * k, sr, from, to);
            (k % 2 == 0 ? even : odd) += m * m;
        }
        const double fundamental = magnitudeAt (out, 300.0, sr, from, to);
        const double distortion = std::sqrt (odd) / fundamental;
        EXPECT_GT (distortion, previous) << fold;
        // The fold is an odd function, so even harmonics stay below 1 % of the fundamental.
        EXPECT_LT (std::sqrt (even), 0.01 * fundamental) << fold; // a symmetric fold
        previous = distortion;
    }
    // At fold 1 the odd harmonics together exceed half the fundamental.
    EXPECT_GT (previous, 0.5);
}

TEST (MachineSound, SquealIsTheWaveTwoOctavesUpWithVibrato)
{
    const auto frames = sineFrames (2);
    for (double sr : rates)
    {
        Hit h = waveHit (frames, 2, 110.0f);
        for (auto& k : h.kinds)
            k = km::squeal;
        const auto out = renderHit (h, sr, at (0.6, sr));
        const size_t from = at (0.05, sr), to = out.size();
        // Two octaves above 110 Hz is 440 Hz.
        EXPECT_NEAR (peakHz (out, sr, from, to, 380.0, 500.0, 1.0), 440.0, 6.0) << sr;
        // The wave's own 110 Hz must be almost absent.
        EXPECT_LT (magnitudeAt (out, 110.0, sr, from, to), 0.01 * magnitudeAt (out, 440.0, sr, from, to));

        // The 6 Hz vibrato of +-2 % shows in the short-time pitch.
        double lo = 1e9, hi = 0.0;
        // 20 ms windows in 10 ms steps. ±2 % of 440 Hz is ±8.8 Hz, 17.6 Hz peak to peak, and the
        // limits of 8 to 30 Hz leave room for the coarse short-window estimate.
        for (double t = 0.05; t + 0.02 < 0.6; t += 0.01)
        {
            const double f = peakHz (out, sr, at (t, sr), at (t + 0.02, sr), 400.0, 480.0, 0.5);
            lo = std::min (lo, f);
            hi = std::max (hi, f);
        }
        EXPECT_GT (hi - lo, 8.0) << sr;
        EXPECT_LT (hi - lo, 30.0) << sr;
    }
}

TEST (MachineSound, NoiseKindsSitAroundTheToneFrequency)
{
    const double sr = 48000.0;
    for (int kind : {km::steam, km::grind, km::pulse})
        for (float tone : {0.3f, 0.5f, 0.8f})
        {
            // For example, tone 0.3, 0.5 and 0.8 give about 558, 1342 and 4996 Hz; the found peak
            // must lie within a factor of 1.3 either way.
            const double cut = 150.0 * std::pow (80.0, tone);
            Hit h = hitOf (kind);
            h.tone = tone;
            h.decay = 8.0f;
            h.rate = 1.0f;
            const auto out = renderHit (h, sr, at (1.5, sr));
            const double found = bandPeakHz (out, sr, 0, out.size(), 100.0);
            EXPECT_GT (found, cut / 1.3) << kind << " " << tone;
            EXPECT_LT (found, cut * 1.3) << kind << " " << tone;
        }
}

TEST (MachineSound, GrindIsNoiseChoppedByTheWave)
{
    // At the slowest rate the |sine| gate leaves near-silent gaps; Steam has none.
    const double sr = 48000.0;
    auto spreadOfLevels = [&] (int kind)
    {
        Hit h = hitOf (kind);
        h.rate = 0.0f;
        // By the decay test, a 20 s decay loses only about 6 dB over the 1.9 s measured, well
        // inside Steam's 20 dB limit.
        h.decay = 20.0f;
        const auto out = renderHit (h, sr, at (2.0, sr));
        double lo = 1e9, hi = 0.0;
        for (double t = 0.1; t + 0.01 < 2.0; t += 0.01)
        {
            const double level = rms (out, at (t, sr), at (t + 0.01, sr));
            lo = std::min (lo, level);
            hi = std::max (hi, level);
        }
        // The ratio of the loudest to the quietest 10 ms window, in dB.
        return 20.0 * std::log10 (hi / lo);
    };
    EXPECT_GT (spreadOfLevels (km::grind), 25.0);
    EXPECT_LT (spreadOfLevels (km::steam), 20.0);
}

TEST (MachineSound, PulseSpacingFollowsTheRate)
{
    for (double sr : {44100.0, 48000.0})
        for (float rate : {0.0f, 0.4f, 0.75f, 1.0f})
        {
            Hit h = hitOf (km::pulse);
            h.rate = rate;
            h.tone = 1.0f;
            h.decay = 30.0f;
            const auto out = renderHit (h, sr, at (2.0, sr));
            // Skip the first pulse, which sits inside the 0.5 ms attack.
            const std::vector<float> afterAttack (out.begin() + (long)at (0.001, sr), out.end());
            auto found = onsets (afterAttack, sr);
            for (auto& i : found)
                i += at (0.001, sr);
            // Rates 0, 0.4, 0.75 and 1 give 2, about 12.6, about 63.2 and 200 pulses per second.
            const double hz = 2.0 * std::pow (100.0, rate);
            ASSERT_GE (found.size(), 2u);
            // The first onset found is one period in, e.g. 48000 / 200 = 240 samples.
            EXPECT_NEAR ((double)found.front(), sr / hz, 1.0) << sr << " " << rate;
            // Pulses at T, 2T, and so on before 2 s. At 2 Hz that is 0.5, 1.0 and 1.5 s, three
            // pulses; subtracting 1e-9 keeps an exact 4.0 from counting the pulse at 2 s.
            EXPECT_NEAR ((double)found.size(), std::floor (2.0 * hz - 1e-9), 1.0) << sr << " " << rate;
            const double spacing = (double)(found.back() - found.front()) / (double)(found.size() - 1);
            EXPECT_NEAR (spacing, sr / hz, 1.0) << sr << " " << rate;
        }
}

TEST (MachineSound, PulseRateRisesWithSweep)
{
    const double sr = 48000.0;
    Hit h = hitOf (km::pulse);
    // 2 × 100^0.5 = 20 Hz.
    h.rate = 0.5f; // 20 Hz
    h.tone = 1.0f;
    h.decay = 1.0f;
    h.sweep = 1.0f;
    const auto out = renderHit (h, sr, at (1.3, sr));
    // After the decay time the rate holds at 8 x 20 Hz; the envelope is 60 dB down by then,
    // so the onsets are found relative to the level of that stretch.
    std::vector<float> tail (out.begin() + (long)at (1.0, sr), out.begin() + (long)at (1.08, sr));
    const auto found = onsets (tail, sr);
    // Eighty milliseconds at 160 Hz hold about 12.8 pulses, so at least 10 onsets are expected.
    ASSERT_GE (found.size(), 10u);
    std::vector<double> gaps;
    for (size_t i = 1; i < found.size(); ++i)
        gaps.push_back ((double)(found[i] - found[i - 1]));
    // The median gap tolerates one missed or extra onset. Three octaves above 20 Hz is 160 Hz, a
    // period of 300 samples.
    std::nth_element (gaps.begin(), gaps.begin() + (long)gaps.size() / 2, gaps.end());
    EXPECT_NEAR (gaps[gaps.size() / 2], sr / 160.0, 1.0);
}

TEST (MachineSound, AttackIsALinearRampOfHalfAMillisecondToHalfASecond)
{
    const double sr = 48000.0;
    for (float attack : {0.0f, 0.5f, 1.0f})
    {
        Hit h = hitOf (km::steam);
        h.attack = attack;
        Voice v;
        v.sampleRate = sr;
        v.start (h, 1.0f);
        // For example, attack 0, 0.5 and 1 give 0.5 ms, about 15.8 ms and 0.5 s; at 48 kHz 0.5 ms
        // is 24 samples.
        const double seconds = 0.0005 * std::pow (1000.0, attack);
        EXPECT_DOUBLE_EQ (v.attackInc, 1.0 / (seconds * sr));
        const auto half = (int)(seconds * sr / 2);
        renderVoice (v, half);
        EXPECT_NEAR (v.attackPhase, 0.5, 1.0 / half + 1e-9);
        // The envelope stays at full level while the attack runs; the decay starts only after it.
        EXPECT_EQ (v.env, 1.0);
        // The two extra samples cover the rest of the ramp and its rounding, so the phase has
        // reached and held 1.
        renderVoice (v, half + 2);
        EXPECT_EQ (v.attackPhase, 1.0);
        EXPECT_LT (v.env, 1.0);
        EXPECT_GT (v.env, 0.999); // the decay starts from full level
    }

    // By the sound: the level at 100 ms and 400 ms of a 500 ms attack.
    const auto frames = sineFrames (1);
    Hit h = waveHit (frames, 1, 1000.0f);
    h.attack = 1.0f;
    const auto out = renderHit (h, sr, at (0.6, sr));
    const double early = rms (out, at (0.095, sr), at (0.105, sr));
    const double late = rms (out, at (0.395, sr), at (0.405, sr));
    // The decay has not started by 0.4 s, so the ratio is the linear ramp alone: 0.4 / 0.1 = 4.
    EXPECT_NEAR (late / early, 4.0, 0.05);
}

TEST (MachineSound, DecayFallsSixtyDecibelsInTheDecayTime)
{
    const auto frames = sineFrames (1);
    for (double sr : rates)
        for (float decay : {0.0f, 0.1f, 0.5f, 2.0f})
        {
            // Decay 0 is measured over a 10 ms decay time.
            const double t = std::max (0.01, (double)decay);
            Hit h = waveHit (frames, 1, 2000.0f);
            h.decay = decay;
            const auto out = renderHit (h, sr, at (t * 1.2 + 0.01, sr));
            const double a = rms (out, at (0.1 * t, sr), at (0.2 * t, sr));
            const double b = rms (out, at (0.9 * t, sr), at (1.0 * t, sr));
            // The windows are centred 0.8 t apart (at 0.15 t and 0.95 t), so 60 dB per decay time
            // gives -48 dB.
            EXPECT_NEAR (20.0 * std::log10 (b / a), -48.0, 0.5) << sr << " " << decay;
        }
}

TEST (MachineSound, TheStoppingSampleIsNotWritten)
{
    const double sr = 48000.0;
    Hit h = hitOf (km::steam);
    h.decay = 0.02f;
    Voice v;
    v.sampleRate = sr;
    v.start (h, 1.0f);
    // At attack 0 and 48 kHz this is 24 samples; the 1e-9 keeps a step that sums to a hair over 24
    // from rounding up to 25.
    const int attackSamples = (int)std::ceil (1.0 / v.attackInc - 1e-9);
    // Decay samples while the envelope stays at or above 1e-4.
    int decaySamples = 0;
    // This counts the same multiplications as the voice, up to the sample where the envelope drops
    // below 1e-4.
    for (double e = v.decayCoef; e >= 1.0e-4; e *= v.decayCoef)
        ++decaySamples;

    int written = 0;
    for (int i = 0; i < 10000 && v.active; ++i)
    {
        float s = 0.0f;
        // The voice adds into the buffer, so a written sample is non-zero on a buffer of 0.
        v.render (&s, 1);
        if (v.active)
        {
            EXPECT_NE (s, 0.0f) << i;
            ++written;
        }
        else
        {
            EXPECT_EQ (s, 0.0f);
            EXPECT_LT (v.env, 1.0e-4);
        }
    }
    EXPECT_FALSE (v.active);
    EXPECT_NEAR (written, attackSamples + decaySamples, 1);

    // The rest of a call after the stop adds nothing, and a stopped voice adds nothing at all.
    v.start (h, 1.0f);
    std::vector<float> out (20000, 0.5f);
    v.render (out.data(), (int)out.size());
    EXPECT_FALSE (v.active);
    for (size_t i = (size_t)written; i < out.size(); ++i)
        ASSERT_EQ (out[i], 0.5f) << i;
}

TEST (MachineSound, LevelAndVelocityScaleTheOutput)
{
    const auto frames = sineFrames (1);
    const double sr = 48000.0;
    const Hit h = waveHit (frames, 1, 500.0f);
    const auto full = renderHit (h, sr, 4000, 1.0f);
    const auto soft = renderHit (h, sr, 4000, 0.25f);
    // A velocity of 3 must give exactly the output of velocity 1.
    const auto over = renderHit (h, sr, 4000, 3.0f); // clamped to 1
    Hit quiet = h;
    quiet.level = 0.2f;
    const auto low = renderHit (quiet, sr, 4000, 1.0f);
    for (size_t i = 0; i < full.size(); ++i)
    {
        EXPECT_FLOAT_EQ (soft[i], full[i] * 0.25f);
        EXPECT_EQ (over[i], full[i]);
        // Level 0.2 against the default 0.8 is a factor of 0.25. It is compared with a tolerance
        // because the product is not bit-exact.
        EXPECT_NEAR (low[i], full[i] * 0.25f, 1e-6f);
    }
}

TEST (MachineSound, SameSeedSameSoundOtherSeedOtherNoise)
{
    const auto frames = sineFrames (3);
    Hit h;
    // With the default corners Steam, Grind, Pulse and Squeal, this position mixes all the noise
    // generators, so the seed is audible.
    h.x = 0.3f;
    h.y = 0.6f;
    h.frames = frames.data();
    h.frameCount = 3;
    const auto a = renderHit (h, 48000.0, 8000);
    const auto b = renderHit (h, 48000.0, 8000);
    EXPECT_EQ (a, b);
    h.seed = 2;
    const auto c = renderHit (h, 48000.0, 8000);
    EXPECT_NE (a, c);
    // Another seed changes the samples but keeps the loudness within 30 %.
    EXPECT_NEAR (rms (a, 0, a.size()) / rms (c, 0, c.size()), 1.0, 0.3);
}

TEST (MachineSound, RandomAndExtremeHitsStayFinite)
{
    // A fixed seed makes all 60 trials repeat exactly.
    std::mt19937 gen (12345);
    auto uni = [&] (float lo, float hi) { return std::uniform_real_distribution<float> (lo, hi) (gen); };
    const auto frames = sineFrames (64);
    const auto saws = sawFrames (16 * 16);
    const double srs[] = {8000.0, 22050.0, 44100.0, 96000.0, 192000.0};

    for (int trial = 0; trial < 60; ++trial)
    {
        Hit h;
        for (auto& k : h.kinds)
            k = (int)uni (-3.0f, 25.0f);
        h.x = uni (-0.5f, 1.5f);
        h.y = uni (-0.5f, 1.5f);
        // Every third trial has no lane frames, and every fourth (below) has no built-in tables.
        if (trial % 3 != 0)
        {
            h.frames = frames.data();
            // Counts from 1 to 64 never exceed the 64 frames provided.
            h.frameCount = 1 + trial % 64;
            h.scanA = uni (-10.0f, 80.0f);
            h.scanB = uni (-10.0f, 80.0f);
        }
        if (trial % 4 != 0)
        {
            h.builtIn = saws.data();
            h.builtInCount = 16;
            h.builtInScanA = uni (-2.0f, 20.0f);
            h.builtInScanB = uni (-2.0f, 20.0f);
        }
        h.spread = uni (-1.0f, 2.0f);
        h.fold = uni (-1.0f, 2.0f);
        // Trials with trial % 5 == 0 also use the 8 kHz rate, so 40 kHz is far above its 4 kHz
        // Nyquist limit.
        h.hz = trial % 5 == 0 ? 40000.0f : uni (1.0f, 8000.0f);
        h.attack = uni (-1.0f, 2.0f);
        h.decay = trial % 7 == 0 ? -1.0f : uni (0.0f, 0.5f);
        h.tone = trial % 6 == 0 ? 1.0f : uni (-1.0f, 2.0f);
        h.rate = trial % 6 == 1 ? 1.0f : uni (-1.0f, 2.0f);
        h.sweep = trial % 8 == 0 ? 1.0f : uni (-1.0f, 1.0f);
        h.level = uni (0.0f, 1.0f);
        h.seed = (uint32_t)gen();
        const double sr = srs[trial % 5];
        const auto out = renderHit (h, sr, (int)(0.3 * sr), uni (-0.5f, 1.5f));
        ASSERT_TRUE (allFinite (out)) << trial;
        for (float s : out)
            ASSERT_LT (std::fabs (s), 40.0f) << trial;
    }
}
