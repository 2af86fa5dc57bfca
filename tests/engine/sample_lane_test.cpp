/*
 * Tests the sample lane, in which a Lane holds eight voices and each trigger starts the voice at
 * `next` and then moves `next` on in turn, wrapping around. The helpers build synthetic Data, wrap
 * it in a Hit and render every voice into one shared block, a block at a time. The tests check
 * playback by linear interpolation at any pitch ratio and rate pair, and that a voice stops once
 * its data runs out or its decay or choke envelope falls far enough. They also check how tone sets
 * the filters, how velocity and drive set the level, what prepare resets, and that output does not
 * depend on block size.
 */
#include "sample/lane.h"

#include "common.h"
#include "signal_tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <vector>

using namespace klonkar;
using klonkar::sample::Data;
using klonkar::sample::Hit;
using klonkar::sample::Lane;
using klonkar::sample::Voice;
using signal_tools::activeVoices;
using signal_tools::rms;

namespace
{
constexpr double pi = 3.14159265358979323846;

// A smooth, non-periodic test signal of exactly `n` samples (so reads past the end are caught).
std::unique_ptr<Data> makeData (int n, double rate)
{
    auto d = std::make_unique<Data>();
    d->sampleRate = rate;
    // The vector holds exactly n samples with no guard sample at the end. The amplitudes 0.6 and
    // 0.3 keep every value within ±0.9.
    d->pcm.resize ((size_t) n);
    for (int i = 0; i < n; ++i)
        d->pcm[(size_t) i] = (float) (0.6 * std::sin (0.05 * i) + 0.3 * std::cos (0.0131 * i + 0.4));
    return d;
}

// Builds a half-scale sine of `hz` with seconds × rate samples, truncated. It starts at phase 0,
// so sample 0 is exactly 0.
std::unique_ptr<Data> makeSine (double hz, double rate, double seconds)
{
    auto d = std::make_unique<Data>();
    d->sampleRate = rate;
    d->pcm.resize ((size_t) (seconds * rate));
    for (size_t i = 0; i < d->pcm.size(); ++i)
        d->pcm[i] = (float) (0.5 * std::sin (2.0 * pi * hz * (double) i / rate));
    return d;
}

// Renders every voice in turn, the way the processor does, in blocks.
std::vector<float> renderLane (Lane& lane, int n, int block = 128)
{
    std::vector<float> out ((size_t) n, 0.0f);
    // Blocks form the outer loop and voices the inner one, so every voice renders block i before
    // any voice moves on to the next. The last block is cut short by the min: with n = 40 and
    // block = 128, each voice gets a single call of 40 samples.
    for (int i = 0; i < n; i += block)
        for (auto& v : lane.voices)
            v.render (out.data() + i, std::min (block, n - i));
    return out;
}

// The Hit keeps the address of `d`, so `d` must outlive every voice started from it. Decay, tone
// and drive keep their Hit defaults of 100, 0.5 and 0, which the tests below treat as no decay, no
// filtering and a linear level.
Hit plainHit (const Data& d, float ratio = 1.0f)
{
    Hit h;
    h.data = &d;
    h.ratio = ratio;
    h.level = 1.0f;
    return h;
}

} // namespace

TEST (SampleLane, ConstructedStateIsIdleAt48k)
{
    Lane lane;
    EXPECT_EQ (lane.sampleRate, 48000.0);
    EXPECT_EQ (lane.next, 0);
    for (const auto& v : lane.voices)
    {
        EXPECT_EQ (v.sampleRate, 48000.0);
        EXPECT_FALSE (v.active);
        EXPECT_EQ (v.pos, 0.0);
        EXPECT_EQ (v.env, 1.0);
        // A coefficient of 1.0 is the "off" value here. It keeps env and chokeEnv fixed, and it is
        // what ToneSetsTheFilters reads as a bypassed filter.
        EXPECT_EQ (v.decayCoef, 1.0);
        EXPECT_EQ (v.chokeEnv, 1.0);
        EXPECT_EQ (v.chokeCoef, 1.0);
        EXPECT_EQ (v.lpCoef, 1.0);
        EXPECT_EQ (v.hpCoef, 1.0);
        EXPECT_EQ (v.velocity, 1.0f);
        EXPECT_EQ (v.hit.data, nullptr);
        EXPECT_EQ (v.hit.ratio, 1.0f);
        EXPECT_EQ (v.hit.decay, 100.0f);
        EXPECT_EQ (v.hit.tone, 0.5f);
        EXPECT_EQ (v.hit.drive, 0.0f);
        EXPECT_EQ (v.hit.level, 0.8f);
    }
}

TEST (SampleLane, PlaysEveryRatioWithLinearInterpolationToTheEnd)
{
    struct Rates
    {
        double data, out;
    };
    // The pairs cover equal rates, upsampling, downsampling and an 8 kHz to 192 kHz extreme. At
    // that extreme the step is ratio/24, so at ratio 1/32 the voice writes about half a million
    // samples.
    const Rates rates[] { { 48000.0, 48000.0 }, { 44100.0, 48000.0 }, { 96000.0, 44100.0 }, { 8000.0, 192000.0 } };
    const float ratios[] { 1.0f / 32.0f, 0.1f, 0.25f, 0.5f, 1.0f, 1.5f, 2.0f, 3.7f, 8.0f };
    const int size = 700;

    for (const auto& r : rates)
    {
        const auto data = makeData (size, r.data);
        for (float ratio : ratios)
        {
            Lane lane;
            lane.prepare (r.out);
            lane.trigger (plainHit (*data, ratio), 1.0f, -1.0);

            // The read position advances by ratio × data rate / output rate for each output
            // sample. At 44.1 kHz into 48 kHz with ratio 1 that is 0.91875.
            const double step = (double) ratio * r.data / r.out;
            int written = 0;
            // Counts the positions that still have a right neighbour (p < size − 1), since these
            // are the only samples that can be interpolated. With step 2 and size 700, p runs 0,
            // 2, …, 698, which gives 350 samples.
            for (double p = 0.0; p < size - 1; p += step)
                ++written;

            // Renders 300 extra samples so that any tail after the end is caught. The odd block
            // size of 61 puts block boundaries at arbitrary points in the run.
            const auto out = renderLane (lane, written + 300, 61);
            EXPECT_EQ (activeVoices (lane), 0) << "the voice ends with its data";

            double p = 0.0;
            double worst = 0.0;
            for (int j = 0; j < written; ++j, p += step)
            {
                const auto i = (size_t) p;
                const double f = p - (double) i;
                // Reference linear interpolation between pcm[i] and pcm[i + 1]. Because p < size −
                // 1, i + 1 never passes the last sample.
                const double expected = data->pcm[i] * (1.0 - f) + data->pcm[i + 1] * f;
                worst = std::max (worst, std::fabs (out[(size_t) j] - expected));
            }
            EXPECT_LT (worst, 2e-6) << r.data << " -> " << r.out << " x" << ratio;

            // ASSERT stops at the first stray tail sample, so one bad case does not flood the log.
            for (size_t j = (size_t) written; j < out.size(); ++j)
                ASSERT_EQ (out[j], 0.0f) << "nothing after the end, " << r.data << " -> " << r.out << " x" << ratio;
        }
    }
}

TEST (SampleLane, RatioTwoSkipsEveryOtherSample)
{
    const auto data = makeData (64, 48000.0);
    Lane lane;
    lane.trigger (plainHit (*data, 2.0f), 1.0f, -1.0);
    const auto out = renderLane (lane, 40);
    // With 64 samples at step 2, positions 0 to 62 have a right neighbour, so there are 32
    // outputs. Each lies at a whole position where the interpolation weight is 0, so it must equal
    // pcm[2j] exactly.
    for (int j = 0; j < 32; ++j)
        EXPECT_EQ (out[(size_t) j], data->pcm[(size_t) (2 * j)]) << j;
    for (int j = 32; j < 40; ++j)
        EXPECT_EQ (out[(size_t) j], 0.0f) << j;
}

TEST (SampleLane, ForeignRateStepsByTheRateRatio)
{
    const auto data = makeData (100, 44100.0);
    Lane lane;
    lane.trigger (plainHit (*data), 1.0f, -1.0);
    std::vector<float> out (10, 0.0f);
    // The lane defaults to 48 kHz and the ratio is 1, so one sample moves pos by 44100 / 48000 =
    // 0.91875.
    lane.voices[0].render (out.data(), 1);
    EXPECT_DOUBLE_EQ (lane.voices[0].pos, 0.91875);
    lane.voices[0].render (out.data() + 1, 9);
    // After ten samples pos is 9.1875. The check is near rather than exact because the position is
    // built by repeated addition.
    EXPECT_NEAR (lane.voices[0].pos, 10 * 0.91875, 1e-12);
}

TEST (SampleLane, ShortAndMissingDataStayQuiet)
{
    Lane lane;

    // A single sample has no right neighbour to interpolate with. The voice is expected to start
    // active, write nothing and go idle on its first render.
    Data one;
    one.pcm = { 0.7f };
    lane.trigger (plainHit (one), 1.0f, -1.0);
    EXPECT_TRUE (lane.voices[0].active);
    EXPECT_EQ (renderLane (lane, 16), std::vector<float> (16, 0.0f));
    EXPECT_FALSE (lane.voices[0].active);

    // With two samples only position 0 can be interpolated, so exactly one output sample, 0.7, is
    // written.
    Data two;
    two.pcm = { 0.7f, -0.2f };
    lane.trigger (plainHit (two), 1.0f, -1.0);
    auto out = renderLane (lane, 4);
    EXPECT_EQ (out, (std::vector<float> { 0.7f, 0.0f, 0.0f, 0.0f }));

    // Empty pcm and a Hit with null data each leave their voice idle.
    Data empty;
    lane.trigger (plainHit (empty), 1.0f, -1.0);
    EXPECT_FALSE (lane.voices[2].active);
    lane.trigger (Hit {}, 1.0f, -1.0);
    EXPECT_FALSE (lane.voices[3].active);
    // Every trigger takes a turn even when its voice stays idle, so four triggers bring `next` to
    // 4.
    EXPECT_EQ (lane.next, 4);
    EXPECT_EQ (renderLane (lane, 16), std::vector<float> (16, 0.0f));
}

TEST (SampleLane, DecayShapesTheLevel)
{
    const double sr = 48000.0;
    auto flat = std::make_unique<Data>();
    flat->sampleRate = sr;
    flat->pcm.assign (48000, 0.5f);

    struct Case
    {
        float decay;
        bool decays;
    };
    // A decay of 10 s or more counts as no decay, while 9.99 s already decays. Decays under 5 ms,
    // negative ones included, are held at 5 ms.
    const Case cases[] { { 100.0f, false }, { 10.0f, false }, { 9.99f, true }, { 0.1f, true }, { 0.001f, true }, { -1.0f, true } };

    for (const auto& c : cases)
    {
        Lane lane;
        Hit h = plainHit (*flat);
        h.decay = c.decay;
        lane.trigger (h, 1.0f, -1.0);
        const auto& v = lane.voices[0];

        if (! c.decays)
        {
            EXPECT_EQ (v.decayCoef, 1.0);
            const auto out = renderLane (lane, 48000);
            EXPECT_EQ (out[0], 0.5f);
            // 48000 samples at step 1 give 47999 positions that can be interpolated, so index
            // 47999 is the first silent one.
            EXPECT_EQ (out[47998], 0.5f) << "full level up to the last sample";
            EXPECT_EQ (out[47999], 0.0f);
        }
        else
        {
            // Held at 5 ms at the shortest.
            const double seconds = std::max ((double) c.decay, 0.005);
            EXPECT_EQ (v.decayCoef, t60Factor (seconds, sr)) << c.decay;
            const int t60 = (int) std::lround (seconds * sr);
            // The check runs only when the T60 fits well inside the 48000-sample source, so the
            // data does not end first. For example, 0.1 s gives 4800 samples and is checked, while
            // 9.99 s is skipped.
            if (t60 < 40000)
            {
                const auto out = renderLane (lane, t60 + 1);
                // The input is flat at 0.5, so the output level is the envelope itself. After t60
                // samples it must sit 60 dB down.
                EXPECT_NEAR (20.0 * std::log10 (out[(size_t) t60] / 0.5), -60.0, 0.01) << c.decay;
            }
        }
    }
}

TEST (SampleLane, VoiceEndsBelowEightyDecibels)
{
    auto flat = std::make_unique<Data>();
    flat->pcm.assign (48000, 0.5f);
    Lane lane;
    Hit h = plainHit (*flat);
    // A 0.01 s decay at 48 kHz is 480 samples per 60 dB. The voice is expected to end as it passes
    // −80 dB, which is 4/3 of that, about 640 samples.
    h.decay = 0.01f;
    lane.trigger (h, 1.0f, -1.0);
    const auto out = renderLane (lane, 1000);
    EXPECT_FALSE (lane.voices[0].active);
    const auto last = std::find_if (out.rbegin(), out.rend(), [] (float s) { return s != 0.0f; });
    // Counts from the first sample through the last non-zero one. The reverse iterator `last`
    // points at that last non-zero sample.
    const long written = out.rend() - last;
    EXPECT_NEAR ((double) written, 0.01 * 48000.0 * 4.0 / 3.0, 2.0);
}

TEST (SampleLane, ToneSetsTheFilters)
{
    for (double sr : { 44100.0, 48000.0, 96000.0 })
    {
        struct Case
        {
            float tone;
            double lpHz, hpHz; // 0 = bypassed
        };
        // Tone below 0.5 lowers a low-pass corner from 18 kHz down to 300 Hz at tone 0. Tone above
        // 0.5 raises a high-pass corner from 20 Hz up to 2 kHz at tone 1. Tone 0.5 bypasses both,
        // and values outside [0, 1] act as the ends. The quarter points lie at geometric means:
        // 300·√60 = √(300·18000) and 200 = √(20·2000).
        const Case cases[] {
            { 0.5f, 0.0, 0.0 },   { 0.0f, 300.0, 0.0 },  { -1.0f, 300.0, 0.0 }, { 1.0f, 0.0, 2000.0 },
            { 3.0f, 0.0, 2000.0 }, { 0.25f, 300.0 * std::sqrt (60.0), 0.0 },   { 0.75f, 0.0, 200.0 },
        };

        for (const auto& c : cases)
        {
            Voice v;
            v.sampleRate = sr;
            Hit h;
            h.tone = c.tone;
            v.start (h, 1.0f);
            if (c.lpHz > 0.0)
                EXPECT_NEAR (v.lpCoef, 1.0 - std::exp (-2.0 * pi * c.lpHz / sr), 1e-8) << c.tone;
            else
                EXPECT_EQ (v.lpCoef, 1.0) << c.tone;
            if (c.hpHz > 0.0)
                EXPECT_NEAR (v.hpCoef, std::exp (-2.0 * pi * c.hpHz / sr), 1e-8) << c.tone;
            else
                EXPECT_EQ (v.hpCoef, 1.0) << c.tone;
        }
    }

    // Just either side of the middle the filters sit at the top of the range and the bottom.
    Voice below, above;
    Hit h;
    h.tone = 0.4999f;
    below.start (h, 1.0f);
    h.tone = 0.5001f;
    above.start (h, 1.0f);
    // The jump from 18 kHz low-pass to 20 Hz high-pass across 0.5 shows the middle is a
    // switch-over point with no filter on either side.
    EXPECT_NEAR (below.lpCoef, 1.0 - std::exp (-2.0 * pi * 18000.0 / 48000.0), 1e-3);
    EXPECT_NEAR (above.hpCoef, std::exp (-2.0 * pi * 20.0 / 48000.0), 1e-5);
}

TEST (SampleLane, ToneFiltersTheSound)
{
    const double sr = 48000.0;
    struct Case
    {
        float tone;
        double hz;
    };
    const Case cases[] { { 0.0f, 300.0 }, { 0.0f, 3000.0 }, { 1.0f, 2000.0 }, { 1.0f, 200.0 }, { 0.5f, 1000.0 }, { 0.5f, 50.0 } };

    for (const auto& c : cases)
    {
        const auto sine = makeSine (c.hz, sr, 0.5);
        Lane lane;
        Hit h = plainHit (*sine);
        h.tone = c.tone;
        lane.trigger (h, 1.0f, -1.0);
        const auto& v = lane.voices[0];

        // Steady-state gain of the one-pole low-pass and high-pass at that frequency.
        const std::complex<double> zi = std::polar (1.0, -2.0 * pi * c.hz / sr);
        double gain = 1.0;
        if (v.lpCoef < 1.0)
            gain *= std::abs (v.lpCoef / (1.0 - (1.0 - v.lpCoef) * zi));
        if (v.hpCoef < 1.0)
            gain *= std::abs (v.hpCoef * (1.0 - zi) / (1.0 - v.hpCoef * zi));

        const auto out = renderLane (lane, 24000);
        // Compares 9600 samples (0.2 s) starting at 0.25 s, after the filter transients settle,
        // with the same span of the input. The result is the measured gain.
        const double measured = rms (out.data() + 12000, 9600) / rms (sine->pcm.data() + 12000, 9600);
        EXPECT_NEAR (measured, gain, 0.01 * gain) << "tone " << c.tone << " at " << c.hz << " Hz";

        if (c.tone == 0.5f)
        {
            // The loop stops one short of 24000 because the last input sample cannot be
            // interpolated, so its output is 0.
            for (int i = 0; i < 24000 - 1; ++i)
                ASSERT_EQ (out[(size_t) i], sine->pcm[(size_t) i]) << "tone 0.5 is untouched";
        }
    }
}

TEST (SampleLane, VoicesAreReusedInTurn)
{
    const auto data = makeData (4800, 48000.0);
    Lane lane;
    for (int i = 0; i < 9; ++i)
    {
        Hit h = plainHit (*data);
        h.level = 0.1f * (float) (i + 1);
        lane.trigger (h, 1.0f, -1.0);
        // `next` wraps after eight voices. The ninth hit goes back to voice 0 and restarts it even
        // though it is still sounding.
        EXPECT_EQ (lane.next, (i + 1) % 8);
    }
    EXPECT_EQ (activeVoices (lane), 8);
    EXPECT_EQ (lane.voices[0].hit.level, 0.1f * 9.0f) << "the ninth hit restarts voice 0";
    EXPECT_EQ (lane.voices[1].hit.level, 0.1f * 2.0f);
}

TEST (SampleLane, ChokeCutsSoundingVoices)
{
    const double sr = 48000.0;
    const auto data = makeData (48000, sr);

    struct Case
    {
        double choke;
        double seconds; // 0 = no choke
    };
    // The third field is the choke time in seconds given to trigger. A negative value means no
    // choke, 0 and anything under 1 ms are raised to 1 ms, and 0.05 s is used as given.
    const Case cases[] { { 0.0, 0.001 }, { 0.0002, 0.001 }, { 0.05, 0.05 }, { -1.0, 0.0 }, { -0.0001, 0.0 } };

    for (const auto& c : cases)
    {
        Lane lane;
        lane.trigger (plainHit (*data), 1.0f, -1.0);
        lane.trigger (plainHit (*data), 1.0f, -1.0);
        // Renders 480 samples so that voices 0 and 1 are both sounding before the choke.
        renderLane (lane, 480);

        Hit quiet = plainHit (*data);
        quiet.level = 0.0f;
        // The choking hit has level 0, so afterwards only voices 0 and 1 can make sound.
        lane.trigger (quiet, 1.0f, c.choke);

        EXPECT_EQ (lane.voices[2].chokeCoef, 1.0) << "the new hit is never choked";
        EXPECT_EQ (lane.voices[3].chokeCoef, 1.0) << "idle voices are left alone";

        if (c.seconds > 0.0)
        {
            for (int k = 0; k < 2; ++k)
                EXPECT_EQ (lane.voices[k].chokeCoef, t60Factor (c.seconds, sr)) << c.choke;

            // After ceil(T60 × sr) samples, each choked voice still active must have a choke
            // envelope at or below 0.001, which is −60 dB.
            const int fall = (int) std::ceil (c.seconds * sr);
            renderLane (lane, fall);
            for (int k = 0; k < 2; ++k)
            {
                if (lane.voices[k].active)
                {
                    EXPECT_LE (lane.voices[k].chokeEnv, 0.001 + 1e-9) << c.choke;
                }
            }

            // Below -80 dB the voices are freed and fall silent.
            renderLane (lane, fall);
            // A second `fall` takes the choked voices to −120 dB, past −80 dB, so they are freed.
            // Only the silent voice 2 stays active.
            EXPECT_EQ (activeVoices (lane), 1) << c.choke;
            EXPECT_EQ (renderLane (lane, 64), std::vector<float> (64, 0.0f)) << c.choke;
        }
        else
        {
            for (int k = 0; k < 2; ++k)
                EXPECT_EQ (lane.voices[k].chokeCoef, 1.0);
            const auto out = renderLane (lane, 4800);
            EXPECT_GT (rms (out.data() + 4320, 480), 0.3);
        }
    }
}

TEST (SampleLane, VelocityAndDriveSetTheLevel)
{
    const auto data = makeData (4800, 48000.0);
    for (float velocity : { 0.5f, 1.5f })
    {
        Lane lane;
        Hit h = plainHit (*data);
        h.level = 0.8f;
        lane.trigger (h, velocity, -1.0);
        EXPECT_EQ (lane.voices[0].velocity, velocity) << "stored as given";
        const auto out = renderLane (lane, 100);
        for (int i = 0; i < 100; ++i)
            EXPECT_NEAR (out[(size_t) i], data->pcm[(size_t) i] * 0.8f * velocity, 1e-6);
    }

    for (float drive : { 0.1f, 0.5f, 1.0f })
    {
        auto loud = std::make_unique<Data>();
        loud->pcm.resize (4800);
        for (size_t i = 0; i < loud->pcm.size(); ++i)
            loud->pcm[i] = (float) (3.0 * std::sin (0.01 * (double) i));

        Lane lane;
        Hit h = plainHit (*loud);
        h.drive = drive;
        lane.trigger (h, 1.0f, -1.0);
        const auto out = renderLane (lane, 4800);
        // Drive d sets an input gain of 1 + 9d, so d = 1 gives ×10. The output is
        // softClip(x·g)/√g, and the bound checked below is 1/√g.
        const double g = 1.0 + 9.0 * drive;
        double peak = 0.0;
        // Stops before the last sample, which cannot be interpolated and stays 0.
        for (size_t i = 0; i + 1 < out.size(); ++i)
        {
            ASSERT_LE (std::fabs (out[i]), 1.0 / std::sqrt (g) + 1e-6);
            peak = std::max (peak, (double) std::fabs (out[i]));
            const double x = (double) loud->pcm[i] * g;
            EXPECT_NEAR (out[i], softClip (x) / std::sqrt (g), 1e-6);
        }
        // The 3.0-amplitude source driven by g reaches the clip, so the peak must come close to
        // the bound and not merely stay under it.
        EXPECT_GT (peak, 0.99 / std::sqrt (g));
    }
}

TEST (SampleLane, PrepareResetsVoicesAndKeepsTheTurn)
{
    const auto data = makeData (4800, 48000.0);
    Lane lane;
    // Each hit chokes the voices before it with the 1 ms minimum, so voices 0 to 2 get used and
    // `next` ends at 3.
    for (int i = 0; i < 3; ++i)
        lane.trigger (plainHit (*data), 1.0f, 0.0);
    renderLane (lane, 64);

    lane.prepare (44100.0);
    EXPECT_EQ (lane.sampleRate, 44100.0);
    // prepare clears every voice but keeps the turn, so the next trigger still goes to voice 3.
    EXPECT_EQ (lane.next, 3);
    for (const auto& v : lane.voices)
    {
        EXPECT_FALSE (v.active);
        EXPECT_EQ (v.sampleRate, 44100.0);
        EXPECT_EQ (v.pos, 0.0);
        EXPECT_EQ (v.chokeCoef, 1.0);
        EXPECT_EQ (v.hit.data, nullptr);
        EXPECT_EQ (v.velocity, 1.0f);
    }
    EXPECT_EQ (renderLane (lane, 64), std::vector<float> (64, 0.0f));
}

TEST (SampleLane, SameHitsRenderTheSameSamples)
{
    const auto data = makeData (9000, 44100.0);
    auto play = [&] (int block)
    {
        Lane lane;
        lane.prepare (48000.0);
        std::vector<float> all;
        for (int i = 0; i < 10; ++i)
        {
            Hit h = plainHit (*data, 0.5f + 0.3f * (float) i);
            h.tone = 0.1f * (float) i;
            h.drive = 0.05f * (float) i;
            h.decay = 0.2f;
            // Every third hit chokes the earlier ones with a 10 ms time, so both choke and decay
            // paths run in the comparison.
            lane.trigger (h, 0.9f, i % 3 == 0 ? 0.01 : -1.0);
            const auto part = renderLane (lane, 1000, block);
            all.insert (all.end(), part.begin(), part.end());
        }
        return all;
    };
    EXPECT_EQ (play (128), play (128));
    // Block sizes of 128 and 37 must give identical samples, so no state may depend on where a
    // block starts.
    EXPECT_EQ (play (128), play (37));
}

TEST (SampleLane, FiniteAcrossRatiosTonesAndRates)
{
    // Ratios from the lowest BODY note tuned down to the highest HIHAT note tuned up.
    const float ratios[] { 1.0f / 32.0f, 0.25f, 1.0f, 8.0f, std::exp2 (67.0f / 12.0f) };
    const float tones[] { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f };

    for (double outRate : { 22050.0, 48000.0, 192000.0 })
        for (double dataRate : { 8000.0, 44100.0, 96000.0 })
        {
            const auto data = makeData (2000, dataRate);
            for (float ratio : ratios)
                for (float tone : tones)
                {
                    Lane lane;
                    lane.prepare (outRate);
                    Hit h = plainHit (*data, ratio);
                    h.tone = tone;
                    h.drive = tone;
                    // Low tones pair with the shortest 5 ms decay and high tones with no decay, so
                    // both envelope extremes run at every ratio.
                    h.decay = tone < 0.5f ? 0.005f : 100.0f;
                    lane.trigger (h, 1.0f, -1.0);
                    // The second trigger chokes the first with the 1 ms minimum, so a voice is cut
                    // sharply while another starts.
                    lane.trigger (h, 1.0f, 0.0);
                    const auto out = renderLane (lane, 4000);
                    for (float s : out)
                    {
                        ASSERT_TRUE (std::isfinite (s)) << outRate << " " << dataRate << " x" << ratio;
                        ASSERT_LT (std::fabs (s), 4.0f);
                        // Decaying envelopes and filters must not leave subnormal values in the
                        // output.
                        ASSERT_NE (std::fpclassify (s), FP_SUBNORMAL);
                    }
                }
        }
}
