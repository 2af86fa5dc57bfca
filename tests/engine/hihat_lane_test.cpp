/*
 * Checks the hi-hat engine's Lane and Voice against worked numbers and off-line reference models.
 * The checks cover type names, constructed defaults, seed scattering into start phases, phase
 * stepping, spectral content, filter response, the metal mix, choke, voice reuse, the voice end,
 * the onset ramp, drive bounds, panic, determinism and extreme settings. Each test sets a Hit,
 * starts a Voice directly or triggers it through a Lane, then renders with
 * signal_tools::renderMono. Results are compared sample by sample, through Hann-windowed power at
 * chosen frequencies, or through state fields such as decayCoef, chokeCoef and the six phases.
 */
#include "hihat/lane.h"
#include "hihat/type_name.h"

#include "common.h"
#include "signal_tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <string>
#include <vector>

using namespace klonkar;
using klonkar::hihat::Hit;
using klonkar::hihat::Lane;
using klonkar::hihat::Voice;
using signal_tools::hannPowerAt;
using signal_tools::rms;

namespace
{
constexpr double pi = 3.14159265358979323846;

// Sets the rate on the lane and on every voice, because each voice holds its own sampleRate and
// would otherwise keep the constructed 48 kHz.
void setRate (Lane& lane, double sr)
{
    lane.sampleRate = sr;
    for (auto& v : lane.voices)
        v.sampleRate = sr;
}

// The block size is passed through so tests can check that splitting a render into blocks changes
// no sample.
std::vector<float> renderVoice (Voice& v, int n, int block = 256)
{
    return signal_tools::renderMono (v, n, block);
}

std::vector<float> renderLane (Lane& lane, int n, int block = 256)
{
    return signal_tools::renderMono (lane, n, block);
}

// Gathers the six named phase fields into an array so loops can index oscillator k; k must lie in
// 0..5.
double phaseOf (const Voice& v, int k)
{
    const double p[6] { v.phase0, v.phase1, v.phase2, v.phase3, v.phase4, v.phase5 };
    return p[k];
}

// Distance on a circle of one cycle, used because phases wrap: 0.99 and 0.01 give d = 0.98, and
// the result is min(0.98, 0.02) = 0.02.
double distanceInCycles (double a, double b)
{
    const double d = std::fabs (a - b);
    return std::min (d, 1.0 - d);
}

// Power response of the two filters, from the z-transform of their update equations: zero-delay
// state-variable stages whose second state takes a single g * bp step per sample.
double filterPower (double tone, double f, double sr)
{
    using C = std::complex<double>;
    // Cutoff moves geometrically with tone: tone 0 gives 3000 Hz and tone 1 gives 14000 Hz.
    const double fc = 3000.0 * std::pow (14.0 / 3.0, tone);
    // Cutoffs are capped at 0.45 sr, which keeps the tan argument below pi/2; at 22050 Hz, tone
    // 1's 14000 Hz is capped to 9922.5 Hz.
    const double g1 = std::tan (pi * std::min (fc, 0.45 * sr) / sr);
    const double g2 = std::tan (pi * std::min (0.55 * fc, 0.45 * sr) / sr);
    // Evaluates each transfer function on the unit circle at frequency f.
    const C z = std::polar (1.0, 2.0 * pi * f / sr);
    const C zm = z - 1.0;

    // High-pass output of one state-variable stage with gain g and damping k, written as a
    // rational function of z.
    auto highOf = [&] (double g, double k)
    { return zm * zm / ((1.0 + g * (g + k)) * zm * zm + 2.0 * g * (g + k) * zm + g * g * (z + 1.0)); };

    // The first stage's band output, damping 0.625, scaled by 2.2; it feeds the second stage.
    const C band = 2.2 * g1 * highOf (g1, 0.625) * (z + 1.0) / zm;
    // The second stage runs at 0.55 of the cutoff with damping 1.4; at tone 0 that is 1650 Hz.
    const C hp2 = highOf (g2, 1.4) * band;
    const C bp2 = g2 * hp2 * (z + 1.0) / zm;
    const C lp2 = g2 * bp2 * z / zm;
    // Subtracting the second stage's damped band and low outputs strips the low body; the squared
    // magnitude is the power gain.
    return std::norm (band - 1.4 * bp2 - lp2);
}

// A 4 s decay keeps the voice sounding through renders of several thousand samples, and full level
// gives measurable output.
Hit longHit()
{
    Hit h;
    h.decay = 4.0f;
    h.level = 1.0f;
    return h;
}
} // namespace

TEST (HihatLane, TypeNames)
{
    const char* expected[] { "Closed", "Pedal", "Open", "Sizzle", "Shaker", "Trash" };
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (std::string (hihat::typeName (i)), expected[i]);
    // Out-of-range indices must yield an empty string rather than null, since building a
    // std::string from a null pointer is undefined.
    EXPECT_EQ (std::string (hihat::typeName (-1)), "");
    EXPECT_EQ (std::string (hihat::typeName (6)), "");
}

TEST (HihatLane, ConstructedStateIsIdleAt48k)
{
    Lane lane;
    EXPECT_EQ (lane.sampleRate, 48000.0);
    EXPECT_EQ (lane.next, 0);
    for (const auto& v : lane.voices)
    {
        EXPECT_EQ (v.sampleRate, 48000.0);
        EXPECT_FALSE (v.active);
        EXPECT_EQ (v.velocity, 1.0f);
        EXPECT_EQ (v.noiseState, 1u);
        EXPECT_EQ (v.hit.ratio, 1.0f);
        EXPECT_EQ (v.hit.decay, 0.08f);
        EXPECT_EQ (v.hit.tone, 0.6f);
        EXPECT_EQ (v.hit.metal, 0.7f);
        EXPECT_EQ (v.hit.level, 0.8f);
        EXPECT_EQ (v.hit.seed, 1u);
        EXPECT_EQ (v.hit.wave, nullptr);
    }
}

TEST (HihatLane, PlaysBeforeAnyRateIsGiven)
{
    // A lane nobody has prepared yet must still sound like a hat, not NaN or silence.
    Lane lane;
    lane.trigger (Hit {}, 1.0f, 1.0f);
    const auto out = renderLane (lane, 2400);
    for (float s : out)
        ASSERT_TRUE (std::isfinite (s));
    // The first 480 samples are 10 ms at the default 48 kHz.
    EXPECT_GT (rms (out.data(), 480), 0.01);
}

TEST (HihatLane, StartPhasesComeFromTheScatteredSeed)
{
    // Mirrors the scattering: multiply and add, move a zero state to 1, take six xorshift32 steps
    // whose top 24 bits give each phase in [0, 1), and keep the last state as the noise state.
    auto reference = [] (uint32_t seed, double* phases, uint32_t& noise)
    {
        uint32_t s = seed * 0x9E3779B1u + 0x9E3779B9u;
        if (s == 0)
            s = 1;
        for (int k = 0; k < 6; ++k)
        {
            s = xorshift32 (s);
            phases[k] = (double) (s >> 8) / 16777216.0;
        }
        noise = s;
    };

    // The multiplier is odd, so one seed scatters to 0; that one is moved to state 1.
    uint32_t inverse = 0x9E3779B1u;
    // Newton step for an inverse modulo 2^32; an odd number is its own inverse to 3 bits, and each
    // step doubles the correct bits, so five steps cover all 32.
    for (int i = 0; i < 5; ++i)
        inverse *= 2u - 0x9E3779B1u * inverse;
    // Solves seed * multiplier + addend = 0 mod 2^32 for the seed.
    const uint32_t zeroSeed = (0u - 0x9E3779B9u) * inverse;
    ASSERT_EQ (zeroSeed * 0x9E3779B1u + 0x9E3779B9u, 0u);

    for (uint32_t seed : { 1u, 2u, 12345u, 0xFFFFFFFFu, zeroSeed })
    {
        Voice v;
        Hit h;
        h.seed = seed;
        v.start (h, 0.5f);

        double phases[6];
        uint32_t noise = 0;
        reference (seed, phases, noise);
        for (int k = 0; k < 6; ++k)
        {
            EXPECT_EQ (phaseOf (v, k), phases[k]) << seed << " osc " << k;
            EXPECT_GE (phaseOf (v, k), 0.0);
            EXPECT_LT (phaseOf (v, k), 1.0);
        }
        EXPECT_EQ (v.noiseState, noise) << seed;
    }

    // After a zero scatter the six steps start from state 1, so b repeats them from 1 by hand.
    Voice a, b;
    Hit h;
    h.seed = zeroSeed;
    a.start (h, 1.0f);
    b.noiseState = 1;
    for (int k = 0; k < 6; ++k)
        b.noiseState = xorshift32 (b.noiseState);
    EXPECT_EQ (a.noiseState, b.noiseState);
}

TEST (HihatLane, StartClampsVelocityAndSetsTheDecay)
{
    struct Case
    {
        float decay, sizzle;
        double lengthening; // the sizzle's stretch of the 60 dB time
    };
    // The lengthening is 1 + 0.6 times sizzle clamped to [0, 1]: sizzle 0.5 gives 1.3, sizzle 3
    // gives 1.6 and sizzle -2 gives 1.0.
    const Case cases[] {
        { 0.08f, 0.0f, 1.0 }, { 0.08f, 1.0f, 1.6 }, { 0.5f, 0.5f, 1.3 },  { 0.008f, 0.0f, 1.0 },
        { 4.0f, 1.0f, 1.6 },  { 0.008f, 1.0f, 1.6 }, { 0.3f, 3.0f, 1.6 }, { 0.3f, -2.0f, 1.0 },
    };

    for (double sr : { 44100.0, 48000.0, 96000.0 })
    {
        for (const auto& c : cases)
        {
            Voice v;
            v.sampleRate = sr;
            Hit h;
            h.decay = c.decay;
            h.sizzle = c.sizzle;
            v.start (h, 1.0f);
            // The decay time has a 0.01 s floor, so the 0.008 s rows expect 0.01 s.
            const double seconds = c.lengthening * std::max ((double) c.decay, 0.01);
            EXPECT_NEAR (v.decayCoef, t60Factor (seconds, sr), 1e-14) << c.decay << " " << c.sizzle;
        }
    }

    // Velocity is stored clamped to [0, 1].
    for (auto [in, stored] : { std::pair { 1.5f, 1.0f }, { -0.2f, 0.0f }, { 0.4f, 0.4f } })
    {
        Voice v;
        v.start (Hit {}, in);
        EXPECT_EQ (v.velocity, stored);
    }
}

TEST (HihatLane, PhasesAdvanceByRatioTimesFrequency)
{
    struct Case
    {
        double sr;
        float ratio;
    };
    // The last rows step a cycle or more per sample: the highest note tuned up, at low rates.
    const Case cases[] {
        { 48000.0, 1.0f },   { 44100.0, 0.7f / 512.0f }, { 96000.0, 2.0f }, { 48000.0, 7.3f },
        { 22050.0, 40.0f },  { 44100.0, 62.4f },         { 48000.0, 62.4f }, { 48000.0, 60.0f },
        { 8000.0, 100.0f },
    };

    for (const auto& c : cases)
    {
        Voice v;
        v.sampleRate = c.sr;
        Hit h = longHit();
        h.ratio = c.ratio;
        h.seed = 99;
        v.start (h, 1.0f);

        double start[6];
        for (int k = 0; k < 6; ++k)
            start[k] = phaseOf (v, k);

        const int n = 3000;
        // An odd block of 97 puts block edges at many different phases.
        renderVoice (v, n, 97);
        ASSERT_TRUE (v.active);

        for (int k = 0; k < 6; ++k)
        {
            // Expected phase is the unwrapped sum over n samples with the fractional part taken;
            // rows with ratios of 40 or more step one cycle or more per sample, so the wrap must
            // hold for large increments too.
            const double inc = (double) c.ratio * hihat::oscillatorHz[k] / c.sr;
            const double total = start[k] + n * inc;
            const double expected = total - std::floor (total);
            const double p = phaseOf (v, k);
            EXPECT_GE (p, 0.0) << c.sr << " x" << c.ratio << " osc " << k;
            EXPECT_LT (p, 1.0) << c.sr << " x" << c.ratio << " osc " << k;
            // Compared on the circle because the rendered and expected phases may sit on opposite
            // sides of the 0/1 wrap.
            EXPECT_LT (distanceInCycles (p, expected), 1e-6) << c.sr << " x" << c.ratio << " osc " << k;
        }
    }
}

TEST (HihatLane, ClusterSoundsAtTheSixFrequencies)
{
    const double sr = 48000.0;
    const int n = 24000;

    // Squares carry odd harmonics; a sine wave table reads back the bare fundamentals.
    std::vector<float> sine (128);
    // One cycle of sine over 128 table points.
    for (int i = 0; i < 128; ++i)
        sine[(size_t) i] = (float) std::sin (2.0 * pi * i / 128.0);

    for (const float* wave : { (const float*) nullptr, (const float*) sine.data() })
    {
        Voice v;
        v.sampleRate = sr;
        Hit h = longHit();
        h.metal = 1.0f;
        h.tone = 0.0f;
        h.ratio = 4.0f;
        h.wave = wave;
        v.start (h, 1.0f);
        const auto out = renderVoice (v, n);

        // Off-line reference: the median power over a spread of frequencies between the partials.
        std::vector<double> floorPowers;
        for (double f = 900.0; f < 6000.0; f += 37.3)
            floorPowers.push_back (hannPowerAt (out.data(), n, f, sr));
        // The median ignores the few probe frequencies that land near a partial or its harmonics.
        std::nth_element (floorPowers.begin(), floorPowers.begin() + (long) floorPowers.size() / 2, floorPowers.end());
        const double floorPower = floorPowers[floorPowers.size() / 2];

        for (double hz : hihat::oscillatorHz)
        {
            // Ratio 4 puts each partial at four times its oscillator frequency.
            const double f = 4.0 * hz;
            const double peak = hannPowerAt (out.data(), n, f, sr);
            EXPECT_GT (10.0 * std::log10 (peak / floorPower), 30.0) << f << (wave ? " wave" : " square");
            // 24000 samples at 48 kHz give 2 Hz resolution, so ±25 Hz is about twelve bins off the
            // peak and must sit 20 dB lower.
            EXPECT_GT (peak, 100.0 * hannPowerAt (out.data(), n, f + 25.0, sr)) << f;
            EXPECT_GT (peak, 100.0 * hannPowerAt (out.data(), n, f - 25.0, sr)) << f;
        }

        // Third harmonic of the lowest partial, alone in the band: present for squares only.
        const double fundamental = hannPowerAt (out.data(), n, 4.0 * hihat::oscillatorHz[0], sr);
        const double third = hannPowerAt (out.data(), n, 3.0 * 4.0 * hihat::oscillatorHz[0], sr);
        if (wave == nullptr)
        {
            // An ideal square's third harmonic is one third of the fundamental, about -9.5 dB, so
            // -20 dB leaves room for the filter's slope.
            EXPECT_GT (10.0 * std::log10 (third / fundamental), -20.0);
        }
        else
        {
            // A sine table has no harmonics, so only leakage and noise remain near the third
            // harmonic.
            EXPECT_LT (10.0 * std::log10 (third / fundamental), -60.0);
        }
    }
}

TEST (HihatLane, FilterResponseFollowsTone)
{
    // Pure noise in: the averaged output spectrum is the filters' power response.
    struct Case
    {
        double sr;
        float tone;
    };
    const Case cases[] { { 48000.0, 0.0f }, { 48000.0, 0.5f }, { 48000.0, 1.0f },
                         { 44100.0, 0.3f }, { 96000.0, 1.0f }, { 22050.0, 1.0f } };

    for (const auto& c : cases)
    {
        std::vector<double> freqs;
        // Probe frequencies rise by 15 % per step from 500 Hz up to 0.42 sr.
        for (double f = 500.0; f < 0.42 * c.sr; f *= 1.15)
            freqs.push_back (f);
        std::vector<double> measured (freqs.size(), 0.0);

        // Half a second of output per seed, split into 1024-sample stretches that overlap by half.
        const int n = (int) c.sr / 2;
        const int seg = 1024;
        for (uint32_t seed = 1; seed <= 8; ++seed)
        {
            Voice v;
            v.sampleRate = c.sr;
            Hit h = longHit();
            h.metal = 0.0f;
            h.tone = c.tone;
            h.seed = seed;
            v.start (h, 1.0f);
            const auto out = renderVoice (v, n);

            for (int o = 0; o + seg <= n; o += seg / 2)
            {
                // Each stretch is weighed by its own energy so the slow decay drops out.
                const double e = rms (out.data() + o, seg);
                for (size_t k = 0; k < freqs.size(); ++k)
                    measured[k] += hannPowerAt (out.data() + o, seg, freqs[k], c.sr) / (e * e);
            }
        }

        std::vector<double> diffDb (freqs.size());
        double mean = 0.0;
        for (size_t k = 0; k < freqs.size(); ++k)
        {
            // Overall gain is unknown, so each frequency's dB difference from the model is
            // compared against the mean difference, within 1.5 dB.
            diffDb[k] = 10.0 * std::log10 (measured[k] / filterPower (c.tone, freqs[k], c.sr));
            mean += diffDb[k] / (double) freqs.size();
        }
        for (size_t k = 0; k < freqs.size(); ++k)
            EXPECT_NEAR (diffDb[k], mean, 1.5) << c.sr << " tone " << c.tone << " at " << freqs[k] << " Hz";
    }

    // The band sits well above the low body: at tone 0 it peaks between the two cutoffs,
    // and 500 Hz lies more than 20 dB down.
    double best = 0.0, bestF = 0.0;
    // Sweeps the tone-0 model in 1 % steps to find its peak.
    for (double f = 500.0; f < 20000.0; f *= 1.01)
    {
        const double p = filterPower (0.0, f, 48000.0);
        if (p > best)
        {
            best = p;
            bestF = f;
        }
    }
    EXPECT_GT (bestF, 1650.0);
    EXPECT_LT (bestF, 3000.0);
    EXPECT_GT (10.0 * std::log10 (best / filterPower (0.0, 500.0, 48000.0)), 20.0);
}

TEST (HihatLane, MetalSharesTheSourceBetweenClusterAndNoise)
{
    for (float sizzle : { 0.0f, 0.7f })
    {
        // The same seed 4242 for every render gives the noise and the oscillators identical
        // starting states across metal values.
        auto render = [&] (float metal)
        {
            Voice v;
            Hit h = longHit();
            h.metal = metal;
            h.sizzle = sizzle;
            h.seed = 4242;
            v.start (h, 0.9f);
            return renderVoice (v, 4800);
        };

        const auto noise = render (0.0f);
        const auto cluster = render (1.0f);
        const double scale = std::max (rms (noise.data(), 4800), rms (cluster.data(), 4800));
        ASSERT_GT (scale, 0.01);

        // Everything before the envelope is linear, so a share mixes the two pure outputs.
        for (float m : { 0.25f, 0.5f, 0.7f, 0.9f })
        {
            const auto mixed = render (m);
            double worst = 0.0;
            for (size_t i = 0; i < mixed.size(); ++i)
            {
                // The expected mix weighs the pure-noise render by 1 - m and the pure-cluster
                // render by m.
                const double expected = (1.0 - (double) m) * noise[i] + (double) m * cluster[i];
                worst = std::max (worst, std::fabs (mixed[i] - expected));
            }
            // The tolerance scales with the louder of the two pure renders.
            EXPECT_LT (worst, 1e-5 * scale) << "metal " << m << " sizzle " << sizzle;
        }
    }

    // Metal 0 ignores the oscillators entirely; metal 1 without sizzle ignores the noise.
    Hit h = longHit();
    h.metal = 0.0f;
    Voice a, b;
    a.start (h, 1.0f);
    b.start (h, 1.0f);
    // Moving the phases must change nothing when metal is 0.
    b.phase0 = b.phase3 = 0.5;
    b.phase1 = 0.123;
    EXPECT_EQ (renderVoice (a, 2400), renderVoice (b, 2400));

    h.metal = 1.0f;
    Voice c, d;
    c.start (h, 1.0f);
    d.start (h, 1.0f);
    // Changing the noise state must change nothing when metal is 1 and sizzle is unset.
    d.noiseState = 0xDEADBEEF;
    EXPECT_EQ (renderVoice (c, 2400), renderVoice (d, 2400));
}

TEST (HihatLane, ChokeCutsSoundingVoices)
{
    const double sr = 48000.0;
    struct Case
    {
        float choke;
        bool cuts;
    };
    // Choke values up to 0.998 cut the sounding voice; 0.999 and 1 leave it alone.
    const Case cases[] { { 0.0f, true },   { -3.0f, true },  { 0.3f, true }, { 0.5f, true },
                         { 0.998f, true }, { 0.999f, false }, { 1.0f, false } };

    for (const auto& c : cases)
    {
        Lane lane;
        setRate (lane, sr);
        lane.trigger (longHit(), 1.0f, 1.0f);
        renderLane (lane, 4800);
        ASSERT_TRUE (lane.voices[0].active);

        // A silent closed hat, so what is heard is the open one alone.
        Hit closed;
        closed.level = 0.0f;
        // The lane's next counter sends the closed hit to voice 1, so voice 0 still holds the open
        // hat.
        lane.trigger (closed, 1.0f, c.choke);
        EXPECT_EQ (lane.voices[1].chokeCoef, 1.0) << "the new hit is never choked";

        const auto& openVoice = lane.voices[0];
        if (c.cuts)
        {
            // 1 ms at 0 up to about 0.3 s just below 0.999.
            const double seconds = 0.001 * std::pow (300.0, std::clamp ((double) c.choke, 0.0, 1.0));
            EXPECT_NEAR (openVoice.chokeCoef, t60Factor (seconds, sr), 1e-14) << c.choke;
            // At choke 0 this is ceil(0.001 * 48000) + 1 = 49 samples, after which the choke
            // envelope must be down 60 dB.
            const int fall = (int) std::ceil (seconds * sr) + 1;
            renderLane (lane, fall, 64);
            EXPECT_LT (openVoice.chokeEnv, 0.001 + 1e-9) << c.choke;
            // Only short chokes are checked for freeing; choke 0.3 gives about 5.5 ms, and four
            // more fall lengths pass the -80 dB point.
            if (seconds < 0.01)
            {
                // Gone soon after: below -80 dB the voice is freed.
                renderLane (lane, 4 * fall);
                EXPECT_FALSE (openVoice.active) << c.choke;
            }
        }
        else
        {
            EXPECT_EQ (openVoice.chokeCoef, 1.0);
            const double before = openVoice.env;
            const auto out = renderLane (lane, 4800);
            EXPECT_TRUE (openVoice.active);
            EXPECT_EQ (openVoice.chokeEnv, 1.0);
            // Unchoked, the envelope keeps falling by the 4 s decay factor for each of the 4800
            // samples.
            EXPECT_NEAR (openVoice.env, before * std::pow (t60Factor (4.0, sr), 4800.0), 1e-9);
            // The last 10 ms must still be audible.
            EXPECT_GT (rms (out.data() + 4320, 480), 0.01);
        }
    }
}

TEST (HihatLane, ChokeSilencesTheOpenHatAudibly)
{
    Lane lane;
    Hit open = longHit();
    open.decay = 1.6f;
    lane.trigger (open, 1.0f, 1.0f);
    const auto before = renderLane (lane, 4800);
    const double level = rms (before.data() + 4320, 480);

    Hit closed;
    closed.level = 0.0f;
    // Choke 0 cuts the open hat in about 1 ms.
    lane.trigger (closed, 1.0f, 0.0f);
    const auto after = renderLane (lane, 480);
    // Skipping the first 2 ms, the rest must sit 60 dB below the open hat's earlier level.
    EXPECT_LT (rms (after.data() + 96, 384), level * 0.001);
    EXPECT_FALSE (lane.voices[0].active);
}

TEST (HihatLane, ChokeLeavesIdleVoicesAlone)
{
    Voice v;
    // An idle voice keeps chokeCoef 1 whatever the time.
    v.choke (0.001);
    EXPECT_EQ (v.chokeCoef, 1.0);

    v.start (Hit {}, 1.0f);
    v.choke (0.0);
    // Choking a started voice with time 0 is expected to use 0.5 ms at the default 48 kHz.
    EXPECT_EQ (v.chokeCoef, t60Factor (0.0005, 48000.0));
}

TEST (HihatLane, VoicesAreReusedInTurn)
{
    Lane lane;
    for (int i = 0; i < 5; ++i)
    {
        Hit h;
        h.seed = (uint32_t) (100 + i);
        lane.trigger (h, 1.0f, 1.0f);
        // next wraps after four voices, so the fifth trigger reuses voice 0.
        EXPECT_EQ (lane.next, (i + 1) % 4);
    }
    EXPECT_EQ (lane.voices[0].hit.seed, 104u);
    // Voice 1 keeps its own seed because only voice 0 was taken again.
    EXPECT_EQ (lane.voices[1].hit.seed, 101u);
    for (const auto& v : lane.voices)
        EXPECT_TRUE (v.active);
}

TEST (HihatLane, VoiceEndsBelowEightyDecibels)
{
    for (double sr : { 44100.0, 48000.0 })
    {
        Voice v;
        v.sampleRate = sr;
        Hit h;
        h.decay = 0.01f;
        v.start (h, 1.0f);

        // -80 dB is four thirds of the 60 dB time.
        const int end = (int) std::ceil (0.01 * sr * 4.0 / 3.0);
        renderVoice (v, end - 8);
        EXPECT_TRUE (v.active);

        std::vector<float> tail (64, 0.0f);
        v.render (tail.data(), 64);
        EXPECT_FALSE (v.active);

        // Nothing after the end sample is touched.
        const auto last = std::find_if (tail.rbegin(), tail.rend(), [] (float s) { return s != 0.0f; });
        // The tail's last nonzero sample must lie within its first 16, about 8 samples past the
        // end point.
        EXPECT_LT (tail.rend() - last, 16);

        std::vector<float> more (64, 0.0f);
        v.render (more.data(), 64);
        // An inactive voice leaves the buffer untouched.
        EXPECT_EQ (more, std::vector<float> (64, 0.0f));
    }
}

TEST (HihatLane, OnsetRampsOverAFewSamples)
{
    Voice v;
    Hit h = longHit();
    v.start (h, 1.0f);
    float one = 0.0f;
    v.render (&one, 1);
    // The step is 1 / 14.4, about 0.0694, so after one sample the ramp holds one step.
    EXPECT_DOUBLE_EQ (v.attack, 1.0 / (0.0003 * 48000.0));
    renderVoice (v, 13);
    // After 14 samples the ramp is about 0.972, still below 1.
    EXPECT_LT (v.attack, 1.0);
    renderVoice (v, 1);
    // The 15th sample would reach about 1.04, and the ramp is held at 1.
    EXPECT_EQ (v.attack, 1.0);
}

TEST (HihatLane, DriveBoundsTheLevel)
{
    for (float drive : { 0.25f, 1.0f })
    {
        Voice v;
        Hit h = longHit();
        h.drive = drive;
        h.level = 1.0f;
        h.metal = 0.0f;
        v.start (h, 1.0f);
        const auto out = renderVoice (v, 9600);
        // Drive 0.25 gives 0.9 / sqrt(3.25), about 0.499; drive 1 gives 0.9 / sqrt(10), about
        // 0.285.
        const double bound = 0.9 / std::sqrt (1.0 + 9.0 * drive);
        for (float s : out)
            ASSERT_LE (std::fabs (s), bound + 1e-6);
    }
}

TEST (HihatLane, PanicSilencesAndTakesTheLaneRate)
{
    Lane lane;
    setRate (lane, 96000.0);
    lane.trigger (longHit(), 1.0f, 1.0f);
    lane.trigger (longHit(), 1.0f, 1.0f);
    renderLane (lane, 512);

    lane.sampleRate = 44100.0;
    lane.panic();
    // Panic leaves next where the two triggers put it.
    EXPECT_EQ (lane.next, 2);
    for (const auto& v : lane.voices)
    {
        EXPECT_FALSE (v.active);
        // Voices take the lane's current rate, 44.1 kHz, not the 96 kHz they were set to.
        EXPECT_EQ (v.sampleRate, 44100.0);
        EXPECT_EQ (v.noiseState, 1u);
        EXPECT_EQ (v.velocity, 1.0f);
    }
    EXPECT_EQ (renderLane (lane, 256), std::vector<float> (256, 0.0f));
}

TEST (HihatLane, SameHitsRenderTheSameSamples)
{
    auto play = [] (uint32_t firstSeed, int block)
    {
        Lane lane;
        setRate (lane, 44100.0);
        std::vector<float> all;
        for (int i = 0; i < 6; ++i)
        {
            Hit h;
            h.seed = firstSeed + (uint32_t) i;
            h.decay = 0.3f;
            h.sizzle = 0.5f;
            h.drive = 0.3f;
            // Odd hits use choke 0.4, which cuts the voice before them, so choke paths are part of
            // the comparison.
            lane.trigger (h, 0.8f, i % 2 == 0 ? 1.0f : 0.4f);
            const auto part = renderLane (lane, 3000, block);
            all.insert (all.end(), part.begin(), part.end());
        }
        return all;
    };

    // Block size does not change a sample.
    EXPECT_EQ (play (7, 256), play (7, 256));
    // A block of 33 against 256 must give identical samples.
    EXPECT_EQ (play (7, 256), play (7, 33));
    EXPECT_NE (play (7, 256), play (8, 256));
}

TEST (HihatLane, FiniteAtExtremeNotesAndTunes)
{
    std::vector<float> saw (128);
    for (int i = 0; i < 128; ++i)
        saw[(size_t) i] = (float) i / 64.0f - 1.0f;

    // Ratios of the lowest type at the lowest note tuned down, up to the highest type at note 127 tuned up.
    const float ratios[] { 0.7f * std::exp2 (-9.0f), 0.7f * 0.25f, 1.0f, 1.3f * std::exp2 (43.0f / 12.0f),
                           1.3f * std::exp2 (67.0f / 12.0f) };

    for (double sr : { 22050.0, 48000.0, 192000.0 })
        for (float ratio : ratios)
            for (int flags = 0; flags < 8; ++flags)
            {
                Lane lane;
                setRate (lane, sr);
                Hit h;
                h.ratio = ratio;
                // Bit 1 sets tone and metal, bit 2 sets drive and decay, and bit 4 sets sizzle and
                // the saw table.
                h.tone = (flags & 1) ? 1.0f : 0.0f;
                h.drive = (flags & 2) ? 1.0f : 0.0f;
                h.sizzle = (flags & 4) ? 1.0f : 0.0f;
                h.metal = (flags & 1) ? 1.0f : 0.5f;
                h.decay = (flags & 2) ? 4.0f : 0.008f;
                h.wave = (flags & 4) ? saw.data() : nullptr;
                h.seed = (uint32_t) flags * 7919u;
                lane.trigger (h, 1.0f, 1.0f);
                // The middle trigger has choke 0 and cuts the first voice at once, exercising the
                // fastest choke.
                lane.trigger (h, 1.0f, 0.0f);
                lane.trigger (h, 1.0f, 1.0f);

                const auto out = renderLane (lane, 4096);
                for (float s : out)
                {
                    ASSERT_TRUE (std::isfinite (s)) << sr << " x" << ratio << " flags " << flags;
                    ASSERT_LT (std::fabs (s), 4.0f) << sr << " x" << ratio << " flags " << flags;
                    // Subnormal samples are rejected alongside non-finite and oversized ones.
                    ASSERT_NE (std::fpclassify (s), FP_SUBNORMAL);
                }
                for (const auto& v : lane.voices)
                    for (int k = 0; k < 6; ++k)
                    {
                        ASSERT_GE (phaseOf (v, k), 0.0);
                        ASSERT_LT (phaseOf (v, k), 1.0);
                    }
            }
}

TEST (HihatVoice, SizzleAndDriveWorkedOutFromTheUndrivenSignal)
{
    // The same seed with and without sizzle: the level dips by 1 - 0.8 s f, f a 45 Hz follower
    // of the rectified second noise draw of each sample (xorshift32 seeded as the voice does),
    // and the decay stretches by 1 + 0.6 s. Drive on top: clip(v (1 + 9 d)) / sqrt(1 + 9 d).
    constexpr double sr = 48000.0;
    Hit hit;
    // With level 1/0.9, the driven expectation below needs no extra scale: clip(x) / sqrt(g) is
    // compared directly.
    hit.level = 1.0f / 0.9f;
    hit.seed = 12345;
    hit.decay = 0.2f;
    hit.metal = 0.4f;

    const auto render = [&] (float sizzle, float drive)
    {
        Hit h = hit;
        h.sizzle = sizzle;
        h.drive = drive;
        Voice v;
        v.sampleRate = sr;
        v.start (h, 1.0f);
        std::vector<float> out (3000, 0.0f);
        v.render (out.data(), 3000);
        return out;
    };

    const auto xorshift = [] (uint32_t s)
    {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    };

    for (const float sizzle : {0.5f, 1.0f})
    {
        SCOPED_TRACE (sizzle);
        const auto clean = render (0.0f, 0.0f);
        const auto sizzled = render (sizzle, 0.0f);
        const auto driven = render (sizzle, 0.6f);

        // Repeats the voice's seed scatter and six phase draws so the sample loop starts from the
        // voice's noise state.
        uint32_t s = 12345u * 0x9E3779B1u + 0x9E3779B9u;
        for (int i = 0; i < 6; ++i)
            s = xorshift (s);

        // Per-sample decay factors for 0.2 s and for the stretched time; with sizzle 1 the
        // stretched time is 0.32 s, and their ratio builds up the extra level.
        const double c0 = std::exp (-6.907755 / (0.2 * sr));
        const double cs = std::exp (-6.907755 / ((1.0 + 0.6 * sizzle) * 0.2 * sr));
        // A one-pole follower coefficient, 2 pi 45 / 48000, about 0.00589.
        const double c45 = 2.0 * M_PI * 45.0 / sr;
        double follow = 0.0, stretch = 1.0;
        int checked = 0;
        for (size_t j = 0; j < clean.size(); ++j)
        {
            s = xorshift (s); // the source's draw
            s = xorshift (s); // the sizzle's draw
            // The top 24 bits map to [-1, 1).
            const double r = (double)(s >> 8) * (1.0 / 8388608.0) - 1.0;
            follow += (std::abs (r) - follow) * c45;
            stretch *= cs / c0;
            const double expected = clean[j] * (1.0 - 0.8 * sizzle * follow) * stretch;
            ASSERT_NEAR (sizzled[j], expected, 1e-6 + 1e-5 * std::abs (expected)) << j;

            // Drive 0.6 gives gain 1 + 9 * 0.6 = 6.4.
            const double g = 1.0 + 9.0 * 0.6;
            const double x = sizzled[j] * g;
            // Saturates to ±1 beyond |x| = 4.97 and follows a rational curve inside that range.
            const double clip = std::abs (x) > 4.97 ? (x > 0 ? 1.0 : -1.0)
                                                    : x * (135135 + x * x * (17325 + x * x * (378 + x * x)))
                                                          / (135135 + x * x * (62370 + x * x * (3150 + 28 * x * x)));
            ASSERT_NEAR (driven[j], clip / std::sqrt (g), 1e-5) << j;
            // Counts samples with |clean| above 0.05 so the test fails if it only compared
            // near-silence.
            checked += std::abs (clean[j]) > 0.05f;
        }
        EXPECT_GT (checked, 100);
    }
}
