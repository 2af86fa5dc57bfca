/*
 * Tests for the metal Voice. start() turns a Hit (four corner material ids, a dot, a seed and
 * strike settings) plus a velocity into blended per-mode ratio, decay and gain, resonator
 * coefficients and excitation counters. render() then turns that state into samples. The tests
 * check both the fields left by start() and the rendered sound, measured by RMS, zero-crossing
 * pitch and an FFT peak. sampleRate is always set before start(), since start() computes every
 * coefficient from it.
 */
#include "metal/fft.h"
#include "metal/voice.h"

#include "signal_tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <vector>

using namespace klonkar::metal;

namespace
{
// A full turn in radians, used for resonator angles and the Hann window.
constexpr double twoPi = 6.283185307179586;

// Renders n mono samples through signal_tools::renderMono in blocks of `block` samples, 256 by
// default.
std::vector<float> renderVoice (Voice& v, int n, int block = 256)
{
    return signal_tools::renderMono (v, n, block);
}

// A material whose upper eleven modes sit far above any sample rate's limit:
// the voice then plays mode 0 alone, a single decaying sine.
Material singleMode()
{
    // Bar with seed 1 supplies mode 0. Pushing every other ratio to 1000 puts those modes at
    // hundreds of kHz for any base pitch used here.
    Material m = material (MaterialId::Bar, 1);
    for (int k = 1; k < numModes; ++k)
        m.ratio[k] = 1000.0f;
    return m;
}

// Puts Yours in every corner so the blend is m alone. The Hit keeps only a pointer, so m must
// still exist when start() is called.
Hit yoursHit (const Material& m)
{
    Hit h;
    for (auto& id : h.materials)
        id = (int32_t) MaterialId::Yours;
    h.userMaterial = &m;
    return h;
}

// RMS of count samples starting at from; the caller keeps the range inside x.
double rms (const std::vector<float>& x, size_t from, size_t count)
{
    return signal_tools::rms (x.data() + from, count);
}

// Frequency from upward zero crossings, interpolated between samples.
double crossingHz (const std::vector<float>& x, size_t from, size_t count, double rate)
{
    // Counts only crossings that go upward, in the sample range [from, from + count).
    return signal_tools::zeroCrossingHz (x, rate, from, from + count, signal_tools::Crossing::fromBelowZero);
}

// Loudest frequency of a Hann-windowed 16384-point spectrum.
double loudestHz (const std::vector<float>& x, size_t from, double rate, double* levelAt = nullptr, double atHz = 0.0)
{
    // Needs from + 16384 <= x.size(); nothing checks the bound. At 48 kHz one bin is about 2.93
    // Hz.
    const int n = 16384;
    std::vector<std::complex<double>> buf ((size_t) n);
    for (int i = 0; i < n; ++i)
        buf[(size_t) i] = x[from + (size_t) i] * (0.5 - 0.5 * std::cos (twoPi * i / n));
    Fft (n).forward (buf.data());
    // The search starts at bin 1 to skip DC and stops below Nyquist. best is then at least 1, so
    // best - 1 below is a valid index.
    int best = 1;
    for (int k = 1; k < n / 2; ++k)
        if (std::abs (buf[(size_t) k]) > std::abs (buf[(size_t) best]))
            best = k;
    if (levelAt != nullptr)
    {
        // Optional side result: the largest of the three bins around atHz, relative to the peak.
        // For atHz 1000 at 48 kHz, k = lround(341.33) = 341.
        const int k = (int) std::lround (atHz * n / rate);
        *levelAt = std::max ({ std::abs (buf[(size_t) k - 1]), std::abs (buf[(size_t) k]), std::abs (buf[(size_t) k + 1]) })
                   / std::abs (buf[(size_t) best]);
    }
    // Fits a parabola to the log magnitudes of the peak and its two neighbours. The vertex offset
    // 0.5 (l - r) / (l - 2c + r) refines the pitch to a fraction of a bin.
    const double l = std::log (std::abs (buf[(size_t) best - 1])), c = std::log (std::abs (buf[(size_t) best])),
                 r = std::log (std::abs (buf[(size_t) best + 1]));
    return (best + 0.5 * (l - r) / (l - 2 * c + r)) * rate / n;
}
} // namespace

// When all four corners hold the same material, the blend must give that material back at any dot.
// The expected gains are 1.
TEST (MetalVoice, SameMaterialAtEveryCornerPlaysThatMaterial)
{
    // The dots cover corners, interior points and one point far outside the unit square.
    const float dots[][2] = { { 0, 0 }, { 1, 0 }, { 0.3f, 0.7f }, { 0.5f, 0.5f }, { 1, 1 }, { -3, 7 } };

    for (int id = 0; id <= 4; ++id)
    {
        // The built-in materials 0 to 4 are rebuilt with the same seed 77 that the Hit carries.
        const Material m = material ((MaterialId) id, 77);

        for (const auto& dot : dots)
        {
            Hit h;
            for (auto& c : h.materials)
                c = id;
            h.seed = 77;
            h.x = dot[0];
            h.y = dot[1];

            Voice v;
            v.start (h, 1.0f);

            for (int k = 0; k < numModes; ++k)
            {
                EXPECT_NEAR (v.ratio[k], m.ratio[k], 2e-6f * m.ratio[k]) << id << " mode " << k;
                EXPECT_NEAR (v.decay[k], m.decay[k], 1e-6f) << id << " mode " << k;
                EXPECT_NEAR (v.gain[k], 1.0f, 1e-6f);
            }
        }
    }
}

TEST (MetalVoice, CornersBlendRatiosGeometricallyAndTheRestLinearly)
{
    Material a = material (MaterialId::Bar, 1);
    // Only mode 2 gets a distinct decay and gain, so the linear blend of those two fields can be
    // checked with known numbers.
    a.decay[2] = 0.2f;
    a.gain[2] = 0.4f;
    const Material b = material (MaterialId::Plate, 1);

    struct Case
    {
        float x, y;
    };

    // Corners 0 and 2 hold a and corners 1 and 3 hold Plate, so only x sets the weight. y = 0 and
    // y = 1 at x = 0.25 must agree. For x = 0.25, ratio = exp(0.75 ln a + 0.25 ln b) and gain[2] =
    // 0.75 * 0.4 + 0.25 * 1.0 = 0.55.
    for (const auto c : { Case { 0.5f, 0.0f }, Case { 0.25f, 0.0f }, Case { 0.25f, 1.0f }, Case { 0.9f, 0.5f } })
    {
        Hit h;
        h.materials[0] = h.materials[2] = (int32_t) MaterialId::Yours;
        h.materials[1] = h.materials[3] = (int32_t) MaterialId::Plate;
        Material user = a;
        h.userMaterial = &user;
        h.x = c.x;
        h.y = c.y;

        Voice v;
        v.start (h, 1.0f);

        const double wb = c.x; // B and D share x
        for (int k = 0; k < numModes; ++k)
            EXPECT_NEAR (v.ratio[k], std::exp ((1 - wb) * std::log (a.ratio[k]) + wb * std::log (b.ratio[k])),
                         1e-5 * v.ratio[k]);
        EXPECT_NEAR (v.decay[2], (1 - wb) * 0.2 + wb * b.decay[2], 1e-6);
        EXPECT_NEAR (v.gain[2], (1 - wb) * 0.4 + wb * 1.0, 1e-6);
    }
}

// A Yours corner with no userMaterial falls back to the Scrap material built from h.seed. A second
// voice started from the same Hit must match bit for bit.
TEST (MetalVoice, YoursWithoutUserMaterialPlaysTheSeededScrap)
{
    for (const uint32_t seed : { 1u, 4242u })
    {
        Hit h;
        h.materials[0] = (int32_t) MaterialId::Yours;
        h.seed = seed;
        Voice v;
        v.start (h, 1.0f);

        const Material scrap = material (MaterialId::Scrap, seed);
        for (int k = 0; k < numModes; ++k)
            EXPECT_NEAR (v.ratio[k], scrap.ratio[k], 2e-6f * scrap.ratio[k]);

        Voice again;
        again.start (h, 1.0f);
        for (int k = 0; k < numModes; ++k)
            EXPECT_EQ (again.ratio[k], v.ratio[k]);
    }
}

// Changing the user material after start() and rendering must leave the voice's ratio untouched.
TEST (MetalVoice, UserMaterialIsCopiedAtStart)
{
    Material user = material (MaterialId::Pipe, 1);
    const Hit h = yoursHit (user);
    Voice v;
    v.start (h, 1.0f);
    const float before = v.ratio[3];
    user.ratio[3] = 99.0f;
    renderVoice (v, 1024);
    EXPECT_EQ (v.ratio[3], before);
}

// Gains of zero or below are replaced by 1. A positive gain such as 0.5 passes through unchanged.
TEST (MetalVoice, GainOfZeroOrBelowCountsAsOne)
{
    Material user = material (MaterialId::Bell, 1);
    user.gain[0] = 0.0f;
    user.gain[1] = -2.0f;
    user.gain[2] = 0.5f;
    Voice v;
    v.start (yoursHit (user), 1.0f);
    EXPECT_EQ (v.gain[0], 1.0f);
    EXPECT_EQ (v.gain[1], 1.0f);
    EXPECT_EQ (v.gain[2], 0.5f);
}

// Each bad value is written into every mode of corners B and D. Ratios of zero or below have no
// logarithm. NaN, infinities and FLT_MAX test overflow in the blend.
TEST (MetalVoice, BlendStaysFiniteForAnyCornerMaterial)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float big = std::numeric_limits<float>::max();

    struct Bad
    {
        float ratio, decay, gain;
    };

    // Each entry is a ratio, decay and gain applied to every mode.
    const Bad bads[] = { { 0.0f, 1.0f, 1.0f }, { -1.0f, 1.0f, 1.0f }, { nan, nan, nan },
                         { inf, inf, inf }, { -inf, -inf, -inf }, { big, big, big } };
    const float dots[][2] = { { 0, 0 }, { 1, 0 }, { 0.5f, 0.5f }, { 0.3f, 0.9f } };

    for (const auto& bad : bads)
    {
        Material user = material (MaterialId::Plate, 1);
        for (int k = 0; k < numModes; ++k)
        {
            user.ratio[k] = bad.ratio;
            user.decay[k] = bad.decay;
            user.gain[k] = bad.gain;
        }

        for (const auto& dot : dots)
        {
            Hit h;
            h.materials[0] = h.materials[2] = (int32_t) MaterialId::Bar;
            h.materials[1] = h.materials[3] = (int32_t) MaterialId::Yours; // the bad corner is B and D
            h.userMaterial = &user;
            h.x = dot[0];
            h.y = dot[1];
            Voice v;
            v.start (h, 1.0f);

            for (int k = 0; k < numModes; ++k)
            {
                ASSERT_TRUE (std::isfinite (v.ratio[k])) << bad.ratio << " at " << dot[0];
                ASSERT_TRUE (std::isfinite (v.decay[k]));
                ASSERT_TRUE (std::isfinite (v.gain[k]));
            }

            // At zero weight the bad corner has no say at all.
            if (dot[0] == 0.0f)
            {
                // At x = 0 the result must equal plain Bar, and 4800 rendered samples must all be
                // finite.
                const Material bar = material (MaterialId::Bar, 1);
                for (int k = 0; k < numModes; ++k)
                {
                    EXPECT_NEAR (v.ratio[k], bar.ratio[k], 2e-6f * bar.ratio[k]);
                    EXPECT_NEAR (v.decay[k], bar.decay[k], 1e-6f);
                }
                for (const float s : renderVoice (v, 4800))
                    ASSERT_TRUE (std::isfinite (s));
            }
        }
    }
}

// A dot of (-2, 3.5) must clamp to (0, 1) and render exactly the same samples as the dot inside.
TEST (MetalVoice, DotIsClamped)
{
    Hit inside;
    inside.x = 0.0f;
    inside.y = 1.0f;
    Hit outside = inside;
    outside.x = -2.0f;
    outside.y = 3.5f;

    Voice a, b;
    a.start (inside, 1.0f);
    b.start (outside, 1.0f);
    EXPECT_EQ (renderVoice (a, 4096), renderVoice (b, 4096));
}

// Velocity is clamped to [0, 1]. Loudness scales by 0.25 + 0.75 * velocity, so velocity 0 gives
// exactly a quarter of the full RMS. Velocities of 3 and -1 must render the same as 1 and 0.
TEST (MetalVoice, VelocityScalesFromAQuarterAndIsClamped)
{
    Hit h;
    Voice full, none, over, under;
    full.start (h, 1.0f);
    none.start (h, 0.0f);
    over.start (h, 3.0f);
    under.start (h, -1.0f);
    EXPECT_EQ (over.velocity, 1.0f);

    const auto f = renderVoice (full, 9600);
    const auto z = renderVoice (none, 9600);
    EXPECT_EQ (renderVoice (over, 9600), f);
    EXPECT_EQ (renderVoice (under, 9600), z);
    EXPECT_NEAR (rms (z, 0, 9600) / rms (f, 0, 9600), 0.25, 1e-5);
}

TEST (MetalVoice, StartFigures)
{
    struct Case
    {
        double rate;
        float hardness;
        int mallet;
    };

    // Mallet lengths in samples: 192 is 4 ms at 48 kHz for hardness 0, and 176 is the same span at
    // 44.1 kHz. Hardness 1 gives 14 samples at 48 kHz, twice that at 96 kHz, and 1 at 1 kHz.
    for (const auto c : { Case { 48000, 0.0f, 192 }, Case { 48000, 1.0f, 14 }, Case { 44100, 0.0f, 176 },
                          Case { 96000, 1.0f, 28 }, Case { 1000, 1.0f, 1 } })
    {
        Hit h;
        h.hardness = c.hardness;
        Voice v;
        v.sampleRate = c.rate;
        v.start (h, 1.0f);
        EXPECT_EQ (v.malletLength, c.mallet) << c.rate << " " << c.hardness;
        // 6.9078 is ln 1000: the drop fade falls by 60 dB over 60 ms of samples.
        EXPECT_EQ (v.dropFade, (float) std::exp (-6.907755278982137 / (0.06 * c.rate)));
    }

    Hit h;
    h.seed = 1;
    h.noise = 0.5f;
    h.noiseLength = 0.015625f;
    h.rattle = 0.8f;
    h.rattleTime = 0.25f;
    Voice v;
    v.start (h, 0.6f);
    EXPECT_EQ (v.rng, 3639132858u);
    // 0.015625 s at 48 kHz is 750 samples. The fade below loses ln 100, that is 40 dB, over those
    // 750 samples.
    EXPECT_EQ (v.noiseLeft, 750);
    EXPECT_EQ (v.noiseLevel, 0.5f);
    EXPECT_EQ (v.noiseFade, (float) std::exp (-4.605170185988091 / 750));
    // A rattle time of 0.25 s ends the rattle window at sample 12000.
    EXPECT_EQ (v.rattleEnd, 12000);
    // 0.8f is widened to double exactly as the voice sees it. The product, about 672, truncates to
    // 671.
    EXPECT_EQ (v.rattleNext, (int) (48000.0 * (0.008 + 0.03 * (1.0 - (double) 0.8f))));
    EXPECT_EQ (v.rattleLevel, 0.75f);
    EXPECT_EQ (v.malletPos, 0);
    EXPECT_EQ (v.malletLevel, 1.0f);
    EXPECT_EQ (v.sampleIndex, 0);
    EXPECT_TRUE (v.active);
    EXPECT_FLOAT_EQ (v.rnd(), 0.015653945971280336f);

    // Restarting the same voice must reset the state. No rattle means no restrike is scheduled
    // (-1), and a burst shorter than a sample leaves no noise.
    h.seed = 7;
    h.rattle = 0.0f;
    h.noiseLength = 0.4f / 48000.0f; // shorter than a sample
    v.start (h, 1.0f);
    EXPECT_EQ (v.rng, 3830943992u);
    EXPECT_EQ (v.rattleNext, -1);
    EXPECT_EQ (v.noiseLeft, 0);
    EXPECT_EQ (v.noiseFade, 0.0f);
}

TEST (MetalVoice, ModeCoefficients)
{
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        Hit h;
        // Position 0.5 gives t = 0.5. Brightness 0.3 gives the tilt p = -1.54, so mode 0 has
        // amplitude 1 and mode 1 about 0.25 * 2^-1.54 ≈ 0.086.
        h.baseHz = 100.0f; // mode 0 below the 200 Hz normalising point
        h.position = 0.5f;
        h.brightness = 0.3f;
        h.decay = 1.5f;
        h.damping = 0.4f;
        Voice v;
        v.sampleRate = rate;
        v.start (h, 1.0f);

        const Material bar = material (MaterialId::Bar, 1);
        const double nrm = std::sin (twoPi * 200.0 / rate);
        const float t = 0.05f + 0.9f * 0.5f;
        const float p = -2.2f * (1.0f - 0.3f);

        for (int k = 0; k < numModes; ++k)
        {
            const auto& md = v.modes[k];
            const double f = (double) bar.ratio[k] * 100.0;
            // Modes at or above 0.45 of the rate are switched off: no input and no feedback.
            if (f >= 0.45 * rate)
            {
                EXPECT_EQ (md.input, 0.0f);
                EXPECT_EQ (md.a1, 0.0f);
                continue;
            }

            const float amp = 1.0f * (0.25f + 0.75f * std::fabs (std::sin (3.14159265358979f * (float) (k + 1) * t)))
                              * std::pow ((float) (k + 1), p);
            // Higher modes die faster by (k + 1)^(-1.6 damping), with a 5 ms floor. The radius
            // then makes each mode fall 60 dB (ln 1000) over its decay time.
            const double seconds = std::max (0.005, 1.5 * bar.decay[k] * std::pow (k + 1.0, -1.6 * 0.4));
            const double r = std::exp (-6.9078 / (seconds * rate));
            const double w = twoPi * f / rate;
            // Input is scaled by sin(w) relative to its value at 200 Hz, capped at 1, so only
            // modes below 200 Hz are scaled down.
            const double norm = std::min (1.0, std::sin (w) / nrm);

            EXPECT_NEAR (md.amplitude, amp, 1e-6 * amp) << k;
            EXPECT_NEAR (md.radius, r, 1e-6) << k;
            EXPECT_NEAR (md.omega, w, 1e-6 * w) << k;
            EXPECT_NEAR (md.norm, norm, 1e-6) << k;
            // a1 and a2 are the feedback terms of a two-pole resonator with radius r at angle w.
            EXPECT_NEAR (md.a1, 2.0 * r * std::cos (w), 1e-6) << k;
            EXPECT_NEAR (md.a2, -r * r, 1e-6) << k;
            EXPECT_NEAR (md.input, 40.0 * (1.0 - r) * norm * amp, 1e-4 * std::fabs (md.input) + 1e-9) << k;
        }

        // Mode 0 sits at 100 Hz, under the 200 Hz point. Mode 1 of Bar lies above it, so its norm
        // is capped at exactly 1.
        EXPECT_LT (v.modes[0].norm, 1.0f);
        EXPECT_EQ (v.modes[1].norm, 1.0f);
    }
}

TEST (MetalVoice, ModesAboveTheLimitAreCut)
{
    Hit h;
    h.baseHz = 1000.0f; // Bar: mode 6 is 24.8 kHz, above 0.45 * 48 kHz
    Voice v;
    v.start (h, 1.0f);
    // modeCount counts the modes below the limit: 6 at 48 kHz and 8 at 96 kHz for this base pitch.
    EXPECT_EQ (v.modeCount, 6);
    EXPECT_EQ (v.modes[6].amplitude, 0.0f);
    EXPECT_GT (v.modes[5].input, 0.0f);

    v.sampleRate = 96000.0;
    v.start (h, 1.0f);
    EXPECT_EQ (v.modeCount, 8);
}

TEST (MetalVoice, ModeAboveTheLimitAtTheGlideStartStaysSilent)
{
    Hit h;
    h.baseHz = 1000.0f;
    h.drop = 12.0f; // mode 4 starts at 26.7 kHz, falls to 13.3 kHz
    Voice v;
    v.start (h, 1.0f);
    // A 12-semitone drop doubles every mode at the start, so only modes 0 to 3 fit below 21.6 kHz.
    EXPECT_EQ (v.modeCount, 4);
    EXPECT_EQ (v.modes[4].amplitude, 0.0f);

    // After half a second the glide is within 0.01 semitone and modeCount is back to 6. Modes 4
    // and 5, which began above the limit, must still get no input.
    renderVoice (v, 24000);
    EXPECT_LE (v.dropSemis, 0.01f);
    EXPECT_EQ (v.modeCount, 6);
    EXPECT_EQ (v.modes[4].input, 0.0f);
    EXPECT_EQ (v.modes[5].input, 0.0f);
    EXPECT_GT (v.modes[3].input, 0.0f);
}

TEST (MetalVoice, FirstModeReturnsOnceTheGlideBringsItBelowTheLimit)
{
    const Material m = singleMode();
    Hit h = yoursHit (m);
    h.baseHz = 15000.0f;
    h.drop = 12.0f; // 30 kHz at the start
    h.noise = 0.5f;
    h.noiseLength = 0.1f; // keeps exciting while the glide falls
    Voice v;
    v.start (h, 1.0f);
    // At 30 kHz the only mode starts with zero input, but it keeps its amplitude so it can come
    // back later.
    EXPECT_EQ (v.modeCount, 1);
    EXPECT_EQ (v.modes[0].input, 0.0f);
    EXPECT_GT (v.modes[0].amplitude, 0.0f);

    const auto out = renderVoice (v, 9600);
    // The first 32 samples stay silent. Once the glide falls under the limit the mode is driven
    // again and the second half is audible.
    EXPECT_EQ (*std::max_element (out.begin(), out.begin() + 32), 0.0f);
    EXPECT_GT (v.modes[0].input, 0.0f);
    EXPECT_GT (rms (out, 4800, 4800), 1e-4);
}

TEST (MetalVoice, TinyDropNeverGlides)
{
    const Material m = singleMode();
    Hit h = yoursHit (m);
    h.drop = 0.01f;
    Voice v;
    v.start (h, 1.0f);
    const float omega = v.modes[0].omega;
    // A 0.01-semitone drop sets the pitch 2^(0.01/12) above 220 Hz. After rendering, neither the
    // drop nor omega moves.
    EXPECT_NEAR (omega, twoPi * 220.0 * std::exp2 (0.01 / 12.0) / 48000.0, 1e-7);
    renderVoice (v, 4800);
    EXPECT_EQ (v.dropSemis, 0.01f);
    EXPECT_EQ (v.modes[0].omega, omega);
}

TEST (MetalVoice, PitchAndDecayOfASingleMode)
{
    struct Case
    {
        double rate;
        float hz, decay;
    };

    // Example: at 48 kHz with a 0.6 s decay, 28800 samples are rendered. quarter is 7200 samples
    // and the RMS windows are 960 samples long.
    for (const auto c : { Case { 48000, 330, 0.6f }, Case { 44100, 110, 1.2f }, Case { 96000, 880, 0.3f } })
    {
        const Material m = singleMode();
        Hit h = yoursHit (m);
        h.baseHz = c.hz;
        h.decay = c.decay;
        Voice v;
        v.sampleRate = c.rate;
        v.start (h, 1.0f);
        const auto out = renderVoice (v, (int) (c.rate * c.decay));

        const auto quarter = (size_t) (c.rate * c.decay / 4);
        // Pitch is measured over the second quarter of the decay, within 0.2 %.
        EXPECT_NEAR (crossingHz (out, quarter, quarter, c.rate), c.hz, c.hz * 0.002) << c.rate;

        // Level falls 60 dB over the decay time: 30 dB between the windows at 1/4 and 3/4 of it.
        const auto window = (size_t) (c.rate * 0.02);
        const double fall = 20.0 * std::log10 (rms (out, quarter, window) / rms (out, 3 * quarter, window));
        EXPECT_NEAR (fall, 30.0, 1.0) << c.rate;
    }
}

TEST (MetalVoice, BarStrikeSoundsAtItsBasePitch)
{
    Hit h;
    h.baseHz = 220.0f;
    // Brightness 0 gives the steepest tilt, so the fundamental dominates. The FFT window runs from
    // 50 ms to sample 18784, inside the 24000 rendered samples.
    h.brightness = 0.0f;
    Voice v;
    v.start (h, 1.0f);
    const auto out = renderVoice (v, 24000);
    EXPECT_NEAR (loudestHz (out, 2400, 48000.0), 220.0, 1.0);
}

TEST (MetalVoice, GlideEndsAtTheBasePitch)
{
    const Material m = singleMode();
    Hit h = yoursHit (m);
    h.baseHz = 440.0f;
    h.decay = 2.0f;
    h.drop = 7.0f;
    Voice v;
    v.start (h, 1.0f);
    const auto out = renderVoice (v, 48000);
    // A 7-semitone drop starts near 440 * 1.498 ≈ 659 Hz, so the first 5 ms must read above 560
    // Hz.
    EXPECT_GT (crossingHz (out, 0, 240, 48000.0), 560.0); // well above base at the start
    // The second half settles at the base pitch plus the residual 0.01 semitone.
    EXPECT_NEAR (crossingHz (out, 24000, 24000, 48000.0), 440.0 * std::exp2 (0.01 / 12.0), 0.3);
}

TEST (MetalVoice, RingModulationMovesThePitchToSidebands)
{
    const Material m = singleMode();
    Hit h = yoursHit (m);
    h.baseHz = 1000.0f;
    h.decay = 3.0f;
    h.ring = 1.0f;
    h.ringHz = 150.0f;
    Voice v;
    v.start (h, 1.0f);
    const auto out = renderVoice (v, 24000);
    double centre = 0.0;
    // Full ring modulation at 150 Hz moves a 1000 Hz mode to 850 or 1150 Hz. What stays at 1000 Hz
    // must be under a tenth of the peak.
    const double loudest = loudestHz (out, 4000, 48000.0, &centre, 1000.0);
    EXPECT_TRUE (std::fabs (loudest - 850.0) < 3.0 || std::fabs (loudest - 1150.0) < 3.0) << loudest;
    EXPECT_LT (centre, 0.1);
}

TEST (MetalVoice, DriveFoldStaysWithinItsCeiling)
{
    for (const float drive : { 0.1f, 0.5f, 1.0f })
    {
        Hit h;
        h.drive = drive;
        h.level = 4.0f;
        h.noise = 3.0f;
        h.noiseLength = 0.05f;
        Voice v;
        v.start (h, 1.0f);
        const auto out = renderVoice (v, 9600);
        float peak = 0.0f;
        for (const float s : out)
            peak = std::max (peak, std::fabs (s));
        // Even with level 4 and a strong noise burst, the peak must stay under 0.15 (0.75 - 0.2
        // drive), for example 0.0825 at drive 1. The factor 1.0001 allows for float rounding.
        EXPECT_LE (peak, 0.15f * (0.75f - 0.2f * drive) * 1.0001f);
        EXPECT_GT (peak, 0.0f);
    }
}

TEST (MetalVoice, DryExciterGoesStraightOut)
{
    Material silent = singleMode();
    // Mode 0 is pushed above the limit too, so no resonator sounds.
    silent.ratio[0] = 1000.0f; // every mode above the limit: only the dry path sounds
    std::vector<float> exciter (512);
    for (size_t i = 0; i < exciter.size(); ++i)
        exciter[i] = std::sin ((float) i * 0.1f);

    Hit h = yoursHit (silent);
    h.exciter = exciter.data();
    h.exciterLength = (int32_t) exciter.size();
    h.dry = 0.7f;
    h.level = 0.5f;
    Voice v;
    v.start (h, 0.2f);
    const auto out = renderVoice (v, 1024);
    // With velocity 0.2, g = 0.4. The expected sample is 0.15 * level * g * 0.5 * dry * exciter;
    // the 0.35 term is zero here.
    const float g = 0.25f + 0.75f * 0.2f;
    for (size_t i = 0; i < exciter.size(); ++i)
        ASSERT_FLOAT_EQ (out[i], 0.15f * (0.5f * g * (0.35f * 0.0f + 0.5f * 0.7f * exciter[i]))) << i;
    // Once the exciter's 512 samples run out, the output must be exactly zero.
    for (size_t i = exciter.size(); i < out.size(); ++i)
        ASSERT_EQ (out[i], 0.0f);
}

TEST (MetalVoice, NoiseShorterThanASampleGivesNoNoise)
{
    Hit quiet;
    quiet.noise = 0.0f;
    Hit shortBurst = quiet;
    shortBurst.noise = 1.0f;
    // Half a sample of noise must render exactly like no noise at all.
    shortBurst.noiseLength = 0.5f / 48000.0f;
    Voice a, b;
    a.start (quiet, 1.0f);
    b.start (shortBurst, 1.0f);
    EXPECT_EQ (renderVoice (a, 4800), renderVoice (b, 4800));
}

TEST (MetalVoice, RattleRestrikesAreSpacedAndStopInTime)
{
    for (const float rattle : { 0.0f, 0.3f, 0.8f, 1.0f })
    {
        Hit h;
        h.rattle = rattle;
        h.rattleTime = 0.2f;
        Voice v;
        v.start (h, 1.0f);
        const int first = v.rattleNext;

        std::vector<int> strikes;
        float out = 0.0f;
        for (int i = 0; i < 24000; ++i)
        {
            // Rendering one sample at a time lets each restrike be seen as malletPos returning to
            // 0 on that sample.
            v.render (&out, 1);
            if (v.malletPos == 0)
                strikes.push_back (i);
        }

        if (rattle == 0.0f)
        {
            EXPECT_EQ (first, -1);
            EXPECT_TRUE (strikes.empty());
            continue;
        }

        // Each rattle above zero must give at least two strikes. The first lands on rattleNext,
        // the strikes are at least 8 samples apart, and all fall before 9600, the 0.2 s window.
        ASSERT_GE (strikes.size(), 2u) << rattle;
        EXPECT_EQ (strikes.front(), first);
        for (size_t i = 1; i < strikes.size(); ++i)
            EXPECT_GE (strikes[i] - strikes[i - 1], 8);
        EXPECT_LT (strikes.back(), 9600);
        EXPECT_LE (v.rattleLevel, 0.75f);
    }
}

TEST (MetalVoice, EndsOnlyAfterQuietAndEveryExcitationIsSpent)
{
    std::vector<float> exciter (6000, 0.0f);

    struct Case
    {
        const char* what;
        float noiseLength, rattle;
        bool withExciter;
        int endsAfter;
    };

    // With level 0, the voice ends at the later of its quiet period and its last excitation. 2401
    // samples is one past 2400 (50 ms). 4800 is the 0.1 s noise, 9600 is the 0.2 s rattle window,
    // and 6000 is the exciter length.
    const Case cases[] = {
        { "quiet alone", 0.0f, 0.0f, false, 2401 },
        { "noise burst", 0.1f, 0.0f, false, 4800 },
        { "rattle window", 0.0f, 0.5f, false, 9600 },
        { "exciter", 0.0f, 0.0f, true, 6000 },
    };

    for (const auto& c : cases)
    {
        Hit h;
        h.level = 0.0f; // a silent strike: only the end rules decide
        h.noise = 1.0f;
        h.noiseLength = c.noiseLength;
        h.rattle = c.rattle;
        h.rattleTime = 0.2f;
        if (c.withExciter)
        {
            h.exciter = exciter.data();
            h.exciterLength = (int32_t) exciter.size();
        }

        Voice v;
        v.start (h, 1.0f);
        float out = 0.0f;
        int rendered = 0;
        // The 48000-sample cap stops the loop if the voice never ends.
        while (v.active && rendered < 48000)
        {
            v.render (&out, 1);
            ++rendered;
        }
        EXPECT_EQ (rendered, c.endsAfter) << c.what;
        EXPECT_EQ (out, 0.0f);
    }
}

TEST (MetalVoice, EndTestRunsForEmptyRenders)
{
    Hit h;
    h.level = 0.0f;
    Voice v;
    v.start (h, 1.0f);
    std::vector<float> out (2401, 0.0f);
    // 2401 silent samples end the voice. 2400 do not, and a render of 0 samples still runs the end
    // test without ending it.
    v.render (out.data(), 2401);
    EXPECT_FALSE (v.active);

    v.start (h, 1.0f);
    v.render (out.data(), 2400);
    v.render (out.data(), 0);
    EXPECT_TRUE (v.active);
    // With the quiet count raised past the threshold, even a negative count must run the end test
    // and end the voice.
    v.quietCount = 3000.0f;
    v.render (out.data(), -5);
    EXPECT_FALSE (v.active);
}

TEST (MetalVoice, SoundingStrikeEndsByItself)
{
    Hit h;
    h.decay = 0.3f;
    Voice v;
    v.start (h, 1.0f);
    // A 0.3 s decay must end by itself within two seconds, after an audible first 100 ms.
    const auto out = renderVoice (v, 96000);
    EXPECT_FALSE (v.active);
    EXPECT_GT (rms (out, 0, 4800), 1e-3);

    std::vector<float> more (256, 0.0f);
    // Once inactive, rendering must leave the zeroed buffer all zero.
    v.render (more.data(), 256);
    EXPECT_EQ (more, std::vector<float> (256, 0.0f));
}

TEST (MetalVoice, DriveFoldWorkedOutFromTheUndrivenSignal)
{
    // The undriven voice writes 0.15 o; driven, the same strike writes 0.15 (0.75 - 0.2 D)
    // S((1 + 1.5 D) (P((1 + 14 D) o + 0.25 D) - P(0.25 D)) / 4), P the [7/6] Pade soft clip
    // and S the parabolic sine, sample by sample.
    const auto P = [] (double x)
    {
        // Past ±4.97 the soft clip is held at exactly ±1.
        if (x > 4.97)
            return 1.0;
        if (x < -4.97)
            return -1.0;
        const double x2 = x * x;
        return x * (135135 + 17325 * x2 + 378 * x2 * x2 + x2 * x2 * x2)
               / (135135 + 62370 * x2 + 3150 * x2 * x2 + 28 * x2 * x2 * x2);
    };
    const auto S = [] (double p)
    {
        // x wraps p into [-0.5, 0.5). The parabola 8x - 16x|x| approximates sin(2πx), and the
        // 0.225 term refines its shape.
        const double x = p - std::floor (p + 0.5);
        const double y = 8 * x - 16 * x * std::abs (x);
        return y + 0.225 * (y * std::abs (y) - y);
    };

    for (const float D : {0.1f, 0.5f, 1.0f})
    {
        SCOPED_TRACE (D);
        Hit hit;
        // Both voices use seed 9, so their noise is identical and the driven output can be
        // predicted from the clean one sample by sample.
        hit.seed = 9;
        hit.level = 1.0f;
        hit.noise = 0.3f;
        std::vector<float> clean (6000, 0.0f), driven (6000, 0.0f);
        Voice a, b;
        a.start (hit, 1.0f);
        a.render (clean.data(), 6000);
        hit.drive = D;
        b.start (hit, 1.0f);
        b.render (driven.data(), 6000);

        double peak = 0.0;
        for (size_t i = 0; i < clean.size(); ++i)
        {
            const double o = clean[i] / 0.15;
            // Subtracting P(0.25 D) removes the bias, so a silent input still gives zero. At D = 1
            // the input gain is 15 and the fold scale is 2.5 / 4.
            const double v = P ((1.0 + 14.0 * D) * o + 0.25 * D) - P (0.25 * D);
            const double expected = 0.15 * (0.75 - 0.2 * D) * S ((1.0 + 1.5 * D) * v / 4.0);
            ASSERT_NEAR (driven[i], expected, 2e-6) << i;
            peak = std::max (peak, std::abs (o));
        }
        // The clean signal must reach a peak above 0.05, so the fold is tested on a real signal
        // and not on near-silence.
        EXPECT_GT (peak, 0.05);
    }
}
