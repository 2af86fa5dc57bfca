#include "sounds/loudness_meter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace measure = klonkar::measure;

namespace
{
constexpr double pi = 3.14159265358979323846;

std::vector<float> sine (double hz, double amplitude, double seconds, double phase = 0.0)
{
    std::vector<float> out ((size_t) (seconds * measure::rate));
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = (float) (amplitude * std::sin (2 * pi * hz * (double) i / measure::rate + phase));
    return out;
}

// The same with 10 ms fades at both ends, so that no edge rings above the tone's amplitude.
std::vector<float> fadedSine (double hz, double amplitude, double seconds, double phase)
{
    auto out = sine (hz, amplitude, seconds, phase);
    const size_t fade = 480;
    for (size_t i = 0; i < fade; ++i)
    {
        const auto g = (float) (0.5 - 0.5 * std::cos (pi * (double) i / fade));
        out[i] *= g;
        out[out.size() - 1 - i] *= g;
    }
    return out;
}
} // namespace

// Expected readings worked out from the K-weighting's response at the tone's frequency
// (|H|^2 at 997 Hz is +0.691 dB, at 100 Hz -1.133 dB) and the gating rules.
TEST (LoudnessMeter, ReadsTonesAsTheRecommendationDoes)
{
    struct Case
    {
        double hz, amplitude;
        bool stereo;
        double lufs;
    };
    const Case cases[] = {
        { 997.0, 0.1, false, -23.0103 }, // -20 dBFS in one channel
        { 997.0, 0.1, true, -20.0000 },
        { 100.0, 0.1, true, -21.8245 },
        { 997.0, 1.0, true, -0.0000 },
    };
    for (const auto& c : cases)
    {
        const auto tone = sine (c.hz, c.amplitude, 5.0);
        const auto lufs = measure::loudness (tone.data(), c.stereo ? tone.data() : nullptr, (int) tone.size());
        EXPECT_NEAR (lufs, c.lufs, 0.01) << c.hz << " Hz, " << c.amplitude;
    }
}

TEST (LoudnessMeter, GatesSilenceAndPassagesTenLuUnderTheRest)
{
    // The blocks that straddle the end of the tone pass both gates and pull it down a little.
    auto signal = sine (997.0, 0.1, 10.0);
    signal.resize (signal.size() * 2, 0.0f);
    EXPECT_NEAR (measure::loudness (signal.data(), signal.data(), (int) signal.size()), -20.066, 0.01);

    // The quiet half is 20 dB down: without the relative gate the whole would read -22.97.
    const auto quiet = sine (997.0, 0.01, 10.0, 2 * pi * 997.0 * 10.0);
    std::copy (quiet.begin(), quiet.end(), signal.begin() + (long) quiet.size());
    EXPECT_NEAR (measure::loudness (signal.data(), signal.data(), (int) signal.size()), -20.065, 0.02);

    EXPECT_EQ (measure::loudness (signal.data(), nullptr, 1000), measure::silence);
    const std::vector<float> zeros (48000, 0.0f);
    EXPECT_EQ (measure::loudness (zeros.data(), zeros.data(), (int) zeros.size()), measure::silence);
}

// A tone at a quarter of the rate, 45 degrees off its peaks, has every sample at 0.707 of its
// amplitude: the sample peak reads 3 dB low, the true peak the amplitude itself.
TEST (LoudnessMeter, TruePeakFindsThePeaksBetweenSamples)
{
    const auto quarter = fadedSine (12000.0, 0.5, 0.5, pi / 4);
    EXPECT_NEAR (std::abs (quarter[1000]), 0.5 * std::sqrt (0.5), 1e-6);
    EXPECT_NEAR (20 * std::log10 (*std::max_element (quarter.begin(), quarter.end())), -9.03, 0.01);
    EXPECT_NEAR (measure::truePeak (quarter.data(), nullptr, (int) quarter.size()), -6.02, 0.1);

    const auto low = fadedSine (1000.0, 0.25, 0.5, 0.0);
    const auto high = fadedSine (9000.0, 0.9, 0.5, 0.3);
    EXPECT_NEAR (measure::truePeak (low.data(), high.data(), (int) low.size()), 20 * std::log10 (0.9), 0.1);
}

TEST (LoudnessMeter, BandMapsTellSoundsApartWhateverTheirLevel)
{
    const auto tone = sine (1000.0, 0.5, 1.5);
    const auto soft = sine (1000.0, 0.05, 1.5);
    const auto other = sine (2000.0, 0.5, 1.5);

    const auto map = measure::bandMap (tone.data(), tone.data(), (int) tone.size());
    ASSERT_EQ (map.size(), 150u * 30u);

    // The 1 kHz band (the 18th, centres 1000 * 2^(k/3) from k = -17) holds the tone.
    const auto* frame = &map[50 * 30];
    for (int band = 0; band < 30; ++band)
        if (band != 17)
            EXPECT_LT (frame[band], frame[17] - 10.0f) << band;

    EXPECT_NEAR (measure::mapDistance (map, measure::bandMap (soft.data(), nullptr, (int) soft.size())), 0.0, 0.05);
    EXPECT_GT (measure::mapDistance (map, measure::bandMap (other.data(), nullptr, (int) other.size())), 5.0);
}
