/*
 * Tests the wavetable tools. strengthen removes offset and drives quiet frames toward a target
 * RMS. findPeriod measures a sound's cycle length, and fromSound cuts frames of one cycle each
 * from a sound. The frame-source helpers pick and blend frames for each corner kind. Inputs are
 * synthetic sines, seeded noise, and marker frames in which every sample holds a number naming its
 * frame, so any output can be traced to the frame it came from.
 */
#include "wavetable/find_period.h"
#include "wavetable/frame_sources.h"
#include "wavetable/from_sound.h"
#include "wavetable/strengthen.h"

#include "signal_tools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

using namespace klonkar::wavetable;

namespace
{
std::vector<float> sine (double hz, double sampleRate, double seconds, float gain = 0.8f)
{
    std::vector<float> x ((size_t)(seconds * sampleRate));
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = gain * (float)std::sin (2.0 * M_PI * hz * (double)i / sampleRate);
    return x;
}

std::vector<float> noise (size_t n, uint32_t seed)
{
    std::vector<float> x (n);
    for (auto& v : x)
    {
        seed = seed * 1664525u + 1013904223u;
        // The top 24 bits divided by 2^23, minus 1, give values in [-1, 1).
        v = (float)(seed >> 8) / 8388608.0f - 1.0f;
    }
    return x;
}

double rms (const float* f)
{
    return signal_tools::rms (f, frameSize);
}

float peakOf (const float* f)
{
    float p = 0.0f;
    for (int i = 0; i < frameSize; ++i)
        p = std::max (p, std::fabs (f[i]));
    return p;
}

} // namespace

TEST (Strengthen, SineIsOnlyNormalised)
{
    // Its RMS (0.707) is above the target already; offset and level go.
    float f[frameSize];
    for (int i = 0; i < frameSize; ++i)
        f[i] = 0.5f + 0.3f * (float)std::sin (2.0 * M_PI * i / frameSize);
    // The mean of 0.5 is removed and the 0.3 peak is scaled up to 1, leaving a unit sine.
    strengthen (f, strengthTarget);
    for (int i = 0; i < frameSize; ++i)
        EXPECT_NEAR (f[i], std::sin (2.0 * M_PI * i / frameSize), 1e-5) << i;
}

TEST (Strengthen, SawIsDrivenToTheTargetRms)
{
    float f[frameSize];
    for (int i = 0; i < frameSize; ++i)
        f[i] = 2.0f * (float)i / frameSize - 1.0f;
    // A rising ramp has RMS 1/sqrt 3, about 0.577, which is below the target, so drive is applied.
    ASSERT_LT (rms (f), 0.6);
    strengthen (f, strengthTarget);

    EXPECT_NEAR (rms (f), 0.62, 1e-4);
    // The drive reaches RMS 0.62 with the peak still at 1.
    EXPECT_NEAR (peakOf (f), 1.0f, 1e-6f);
    for (int i = 1; i < frameSize; ++i)
        EXPECT_GT (f[i], f[i - 1]) << "the drive keeps the ramp rising, " << i;
}

TEST (Strengthen, ThinPulseReachesAtMostFullDrive)
{
    // A one-point pulse cannot reach the target; the drive stops at its limit and the peak stays 1.
    float f[frameSize] = {};
    f[0] = 1.0f;
    strengthen (f, strengthTarget);
    EXPECT_NEAR (peakOf (f), 1.0f, 1e-6f);
    EXPECT_LT (rms (f), 0.62);
    for (float v : f)
        EXPECT_TRUE (std::isfinite (v));
}

TEST (Strengthen, SilenceAndConstantsStaySilent)
{
    float silent[frameSize] = {};
    strengthen (silent, strengthTarget);
    for (float v : silent)
        EXPECT_EQ (v, 0.0f);

    float constant[frameSize];
    std::fill (constant, constant + frameSize, 0.25f);
    // A constant frame is pure offset, so removing the mean leaves all zeros.
    strengthen (constant, strengthTarget);
    for (float v : constant)
        EXPECT_EQ (v, 0.0f);

    // Below the floor only the mean goes; nothing is blown up from rounding dust.
    float dust[frameSize];
    for (int i = 0; i < frameSize; ++i)
        dust[i] = (i % 2 == 0 ? 1.0e-7f : -1.0e-7f);
    strengthen (dust, strengthTarget);
    EXPECT_LE (peakOf (dust), 1.0e-6f);
}

TEST (FindPeriod, FindsTheCycleOfASine)
{
    const struct
    {
        double hz, rate;
    } cases[] = {{220.0, 48000.0},  {110.0, 44100.0},  {55.0, 96000.0},  {1000.0, 8000.0},
                 {440.0, 192000.0}, {1400.0, 48000.0}, {220.0, 768000.0}};
    for (const auto& c : cases)
    {
        const auto x = sine (c.hz, c.rate, 0.3);
        // The second argument is where analysis starts in x. Starting 1000 samples before the end
        // is too short, and starting past the end is refused.
        const double period = findPeriod (x, 100, c.rate);
        EXPECT_NEAR (period, c.rate / c.hz, 0.01 * c.rate / c.hz) << c.hz << " Hz at " << c.rate;
    }
}

TEST (FindPeriod, RefusesNoiseShortInputAndOutOfRangeRates)
{
    EXPECT_EQ (findPeriod (noise (48000, 3), 0, 48000.0), 0.0);

    const auto x = sine (220.0, 48000.0, 0.3);
    EXPECT_EQ (findPeriod (x, x.size() - 1000, 48000.0), 0.0);
    EXPECT_EQ (findPeriod (x, x.size() + 10, 48000.0), 0.0);
    EXPECT_EQ (findPeriod ({}, 0, 48000.0), 0.0);

    // Rates below 8000 or above 768000, zero, negative rates and non-finite rates all return 0.
    for (double rate : {0.0, -48000.0, 7999.0, 768001.0, 1.0e12, (double)NAN, (double)INFINITY})
        EXPECT_EQ (findPeriod (x, 0, rate), 0.0) << rate;
}

TEST (FromSound, CutsThirtyTwoFramesFromASineAtItsPitch)
{
    for (double rate : {8000.0, 44100.0, 48000.0, 96000.0})
    {
        const auto x = sine (220.0, rate, 1.0);
        std::vector<float> frames;
        double hz = -1.0;
        // Returns the number of frames cut and writes the detected pitch through the pointer.
        ASSERT_EQ (fromSound (x, rate, frames, 32, &hz), 32) << rate;
        ASSERT_EQ (frames.size(), 32u * 128u);
        EXPECT_NEAR (hz, 220.0, 0.5) << rate;

        // Each frame is one cycle from the sample before its rising zero crossing: a unit sine, shifted by
        // less than one sample.
        const double shift = 2.0 * M_PI * 220.0 / rate + 0.01;
        // The tolerance allows one sample of phase at the source rate plus 0.01. The last 16
        // samples of each frame are not compared.
        for (int f = 0; f < 32; ++f)
        {
            const float* frame = frames.data() + f * frameSize;
            EXPECT_NEAR (peakOf (frame), 1.0f, 1e-6f);
            for (int s = 0; s < frameSize - 16; ++s)
                ASSERT_NEAR (frame[s], std::sin (2.0 * M_PI * s / frameSize), shift) << rate << " frame " << f;
        }
    }
}

TEST (FromSound, FrameCountIsClamped)
{
    const auto x = sine (220.0, 48000.0, 1.0);
    std::vector<float> frames;
    // The requested count is clamped to between 1 and 64 frames of 128 samples each.
    EXPECT_EQ (fromSound (x, 48000.0, frames, 0, nullptr), 1);
    EXPECT_EQ (frames.size(), 128u);
    EXPECT_EQ (fromSound (x, 48000.0, frames, 1000, nullptr), 64);
    EXPECT_EQ (frames.size(), 64u * 128u);
}

TEST (FromSound, NoiseIsCutAsIfAt110Hz)
{
    const auto x = noise (48000, 11);
    std::vector<float> frames;
    double hz = -1.0;
    EXPECT_EQ (fromSound (x, 48000.0, frames, 32, &hz), 32);
    // Noise has no pitch, so hz reads 0, yet all 32 frames are still cut.
    EXPECT_EQ (hz, 0.0);
    for (float v : frames)
        ASSERT_TRUE (std::isfinite (v));
}

TEST (FromSound, RefusesWhatCannotMakeAWave)
{
    const double rate = 48000.0;
    auto shortSound = sine (220.0, rate, 0.005);
    std::vector<float> padded (4800, 0.0f);
    // Padding the 5 ms burst with silence to 100 ms must not make it acceptable.
    std::copy (shortSound.begin(), shortSound.end(), padded.begin() + 1000);
    auto withNan = sine (220.0, rate, 0.5);
    for (size_t i = 0; i < withNan.size(); i += 50)
        withNan[i] = NAN;

    const struct
    {
        const char* what;
        std::vector<float> x;
        double rate;
    } cases[] = {
        {"empty", {}, rate},
        {"silence", std::vector<float> (48000, 0.0f), rate},
        {"below the floor", std::vector<float> (48000, 5.0e-6f), rate},
        {"5 ms of sound", shortSound, rate},
        {"5 ms of sound in silence", padded, rate},
        {"not finite", withNan, rate},
        {"rate too low", sine (220.0, 48000.0, 0.5), 7999.0},
        {"rate too high", sine (220.0, 48000.0, 0.5), 768001.0},
        {"no rate", sine (220.0, 48000.0, 0.5), 0.0},
        {"rate not a number", sine (220.0, 48000.0, 0.5), NAN},
    };
    for (const auto& c : cases)
    {
        // frames and hz start non-empty and nonzero, so the test can see fromSound clear them on
        // refusal.
        std::vector<float> frames (5, 1.0f);
        double hz = 7.0;
        EXPECT_EQ (fromSound (c.x, c.rate, frames, 32, &hz), 0) << c.what;
        EXPECT_TRUE (frames.empty()) << c.what;
        EXPECT_EQ (hz, 0.0) << c.what;
    }
}

TEST (FromSound, ShorterThanTwoPeriodsIsRefused)
{
    // 12 ms of a 55 Hz wave passes the 10 ms floor but holds less than two of its (assumed 110 Hz) cycles.
    const auto x = sine (55.0, 48000.0, 0.012);
    std::vector<float> frames;
    EXPECT_EQ (fromSound (x, 48000.0, frames, 32, nullptr), 0);
}

TEST (FromSound, GapsRepeatTheLastCycle)
{
    // Sound, a long silence, sound again: the frames cut in the gap copy the last frame before it.
    const double rate = 48000.0;
    auto x = sine (220.0, rate, 1.0);
    // Half a second of silence, from 0.25 s to 0.75 s.
    for (size_t i = 12000; i < 36000; ++i)
        x[i] = 0.0f;
    std::vector<float> frames;
    ASSERT_EQ (fromSound (x, rate, frames, 32, nullptr), 32);

    int copies = 0;
    for (int f = 1; f < 32; ++f)
        if (std::equal (frames.begin() + f * frameSize, frames.begin() + (f + 1) * frameSize,
                        frames.begin() + (f - 1) * frameSize))
            ++copies;
    // At least 12 of the 31 neighbouring frame pairs must match exactly.
    EXPECT_GE (copies, 12);
    for (float v : frames)
        ASSERT_TRUE (std::isfinite (v));
}

TEST (FromSound, ReadLengthIsBoundedByRateAndRealLength)
{
    const struct
    {
        int64_t length;
        double rate;
        int64_t expected;
    } cases[] = {
        {1000, 48000.0, 1000},
        {5000000, 48000.0, 960000},
        {INT64_MAX, 768000.0, 15360000},
        {INT64_MAX, 8000.0, 160000},
        {0, 48000.0, 0},
        {-5, 48000.0, 0},
        {1000, 7999.0, 0},
        {1000, 768001.0, 0},
        {1000, 1.0e300, 0},
        {1000, NAN, 0},
        {1000, -48000.0, 0},
    };
    // Reads are capped at 20 s of audio: 960000 samples at 48 kHz, 15360000 at 768 kHz, 160000 at
    // 8 kHz. Shorter files are read whole, and invalid lengths or rates give 0.
    for (const auto& c : cases)
        EXPECT_EQ (samplesToRead (c.length, c.rate), c.expected) << c.length << " at " << c.rate;
}

TEST (FromSound, MixDownTakesTheMeanOfTheChannels)
{
    const float left[] = {1.0f, 0.5f, -1.0f};
    const float right[] = {0.0f, 0.5f, 1.0f};
    const float* channels[] = {left, right};
    float mono[3] = {0.0f, 0.0f, 0.0f};
    mixDown (channels, 2, 3, mono);
    EXPECT_FLOAT_EQ (mono[0], 0.5f);
    EXPECT_FLOAT_EQ (mono[1], 0.5f);
    EXPECT_FLOAT_EQ (mono[2], 0.0f);
}

TEST (Frames, AllFinite)
{
    std::vector<float> f (256, 0.5f);
    EXPECT_TRUE (allFinite (f.data(), f.size()));
    EXPECT_TRUE (allFinite (nullptr, 0));
    f[200] = INFINITY;
    EXPECT_FALSE (allFinite (f.data(), f.size()));
    // A NaN with its sign bit set is also caught.
    f[200] = -NAN;
    EXPECT_FALSE (allFinite (f.data(), f.size()));
}

namespace
{
// Frames whose every sample holds a marker of the frame.
std::vector<float> marked (int count, float base)
{
    std::vector<float> v ((size_t)count * frameSize);
    for (int f = 0; f < count; ++f)
        std::fill (v.begin() + f * frameSize, v.begin() + (f + 1) * frameSize, base + (float)f);
    return v;
}

struct Sources
{
    // Markers keep the sources apart: bank frames count from 1000, factory frames from 2000,
    // custom frames from 0.
    std::vector<float> bank = marked (95, 1000.0f);
    std::vector<float> factory = marked (256, 2000.0f);
    std::vector<float> custom = marked (64, 0.0f);

    FrameSources at (int wave, int customCount) const
    {
        return {bank.data(), factory.data(), custom.data(), customCount, wave};
    }
};

} // namespace

TEST (FrameSources, FramesOfEachKind)
{
    const Sources s;
    std::vector<float> out;

    // Factory kinds take 16 frames each, starting at kind 5. Kind 20 is (20 - 5) x 16 = 240 frames
    // in, so its first marker is 2240.
    EXPECT_EQ (kindFrames (s.at (10, 0), 5, out), 16);
    EXPECT_EQ (out.front(), 2000.0f);
    EXPECT_EQ (out.back(), 2015.0f);
    EXPECT_EQ (kindFrames (s.at (10, 0), 20, out), 16);
    EXPECT_EQ (out.front(), 2240.0f);

    const struct
    {
        int wave, customCount, kind, count;
        float first;
    } cases[] = {
        {95, 20, 4, 20, 0.0f},                        // custom frames selected and present
        {95, 0, 4, 1, 1094.0f},                       // CUSTOM without frames plays the last bank wave
        {10, 20, 4, 1, 1010.0f},                      // a bank wave chosen although frames exist
        {-3, 0, 4, 1, 1000.0f},  {10, 0, 3, 0, 0.0f}, // noise kinds have no frames
        {10, 0, 21, 0, 0.0f},    {10, 0, -1, 0, 0.0f},
    };
    for (const auto& c : cases)
    {
        // out is resized on every call, and left empty for kinds that have no frames.
        EXPECT_EQ (kindFrames (s.at (c.wave, c.customCount), c.kind, out), c.count) << c.kind;
        ASSERT_EQ (out.size(), (size_t)c.count * frameSize);
        if (c.count > 0)
        {
            EXPECT_EQ (out.front(), c.first) << c.kind;
        }
    }
}

TEST (FrameSources, PreviewWithoutWaveCornersIsEmpty)
{
    const Sources s;
    std::vector<float> out;
    const int kinds[4] = {0, 1, 2, 3};
    // Kinds 0 to 3 are noise, so no corner supplies a wave.
    EXPECT_EQ (preview (s.at (95, 20), kinds, 0.3f, 0.7f, out), 0);
    EXPECT_TRUE (out.empty());

    // A wave corner with no weight at the dot gives nothing either.
    const int oneWave[4] = {0, 1, 2, 9};
    EXPECT_EQ (preview (s.at (95, 20), oneWave, 0.0f, 0.0f, out), 0);
}

TEST (FrameSources, PreviewSpreadsTwentyCustomFramesOverSixteenRows)
{
    const Sources s;
    std::vector<float> out;
    const int kinds[4] = {4, 4, 4, 4};
    ASSERT_EQ (preview (s.at (95, 20), kinds, 0.3f, 0.6f, out), 16);
    // Row r reads custom frame floor(r x 19 / 15). For example, row 4 gives 76 / 15, which selects
    // frame 5.
    const float rows[16] = {0, 1, 2, 3, 5, 6, 7, 8, 10, 11, 12, 13, 15, 16, 17, 19};
    for (int r = 0; r < 16; ++r)
        EXPECT_NEAR (out[(size_t)r * frameSize + 5], rows[r], 1e-4f) << r;
}

TEST (FrameSources, PreviewBlendsCornersByTheirWeight)
{
    const Sources s;
    std::vector<float> out;
    // A on a built-in table (kind 6 = table 1), B on the bank wave, C and D on noise; halfway from A to B.
    const int kinds[4] = {6, 4, 0, 0};
    ASSERT_EQ (preview (s.at (40, 0), kinds, 0.5f, 0.0f, out), 16);
    for (int r = 0; r < 16; ++r)
        EXPECT_NEAR (out[(size_t)r * frameSize], 0.5f * (2016.0f + r) + 0.5f * 1040.0f, 1e-2f) << r;
}

TEST (FrameSources, SourceInfoText)
{
    // Zero frames means nothing is loaded. Pitch is rounded to whole Hz, and 0 or NaN shows no
    // pitch.
    EXPECT_EQ (sourceInfo ("kick", 0, 220.0), "No file loaded");
    EXPECT_EQ (sourceInfo ("kick", 32, 220.0), "\"kick\"  32 frames  (220 Hz)");
    EXPECT_EQ (sourceInfo ("kick", 32, 219.6), "\"kick\"  32 frames  (220 Hz)");
    EXPECT_EQ (sourceInfo ("hum", 7, 0.0), "\"hum\"  7 frames  (no pitch)");
    EXPECT_EQ (sourceInfo ("x", 1, NAN), "\"x\"  1 frames  (no pitch)");
}
