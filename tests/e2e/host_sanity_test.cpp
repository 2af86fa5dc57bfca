// What a host's validation run tries on the built Klonkar.vst3: its buses, odd rates and
// block sizes, random and non-finite parameter values, and a state round trip.
#include "render/plugin_host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace
{
constexpr int numOwnParameters = 201;

juce::File bundle()
{
    return juce::File (KLONKAR_VST3_BUNDLE);
}

// A few notes on every lane, on the dot and on corners.
std::vector<TimedMidi> notesOnEveryLane (double spacing)
{
    std::vector<TimedMidi> events;

    for (int i = 0; i < 10; ++i)
    {
        const int note = 36 + 12 * (i % 5);
        const int channel = 1 + i % 6;
        events.push_back ({ spacing * i, juce::MidiMessage::noteOn (channel, note, (juce::uint8) (40 + 8 * i)) });
        events.push_back ({ spacing * i + 0.05, juce::MidiMessage::noteOff (channel, note) });
    }

    return events;
}

void expectFiniteAndBelowFullScale (const juce::AudioBuffer<float>& out, const juce::String& where)
{
    for (const auto& level : PluginHost::levelsOf (out))
    {
        EXPECT_TRUE (level.finite) << where;
        EXPECT_LT (level.peak, 1.0f) << where;
    }
}

// Sets every one of the plug-in's own parameters to a random normalised value.
void randomise (PluginHost& host, std::mt19937& rng)
{
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    auto& params = host.plugin()->getParameters();

    for (int i = 0; i < numOwnParameters; ++i)
        params[i]->setValueNotifyingHost (unit (rng));

    // The timer rebuilds the METAL material for the new source settings.
    PluginHost::runMessages (150);
}
} // namespace

TEST (HostSanity, OneStereoOutputNamedOutputAndMidiIn)
{
    PluginHost host;
    juce::String error;
    ASSERT_TRUE (host.load (bundle(), 48000.0, 512, error)) << error;
    auto& plugin = *host.plugin();

    EXPECT_EQ (plugin.getBusCount (true), 0);
    ASSERT_EQ (plugin.getBusCount (false), 1);
    EXPECT_EQ (plugin.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (plugin.getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (plugin.acceptsMidi());
    EXPECT_FALSE (plugin.producesMidi());
    EXPECT_DOUBLE_EQ (plugin.getTailLengthSeconds(), 6.0);
}

TEST (HostSanity, OddRatesAndBlockSizesRenderFiniteAudio)
{
    struct Case
    {
        double rate;
        int block;
    };

    const Case cases[]{ { 22050.0, 1 }, { 44100.0, 16384 }, { 48000.0, 333 }, { 96000.0, 4097 }, { 192000.0, 64 } };

    for (const auto& c : cases)
    {
        PluginHost host;
        juce::String error;
        ASSERT_TRUE (host.load (bundle(), c.rate, c.block, error)) << error;

        Transport transport{ true, 140.0 };
        const auto out = host.render (notesOnEveryLane (0.03), 0.5, transport);
        expectFiniteAndBelowFullScale (out, juce::String (c.rate) + " Hz, blocks of " + juce::String (c.block));
    }
}

TEST (HostSanity, RandomAndNonFiniteParametersRenderFiniteAudio)
{
    PluginHost host;
    juce::String error;
    ASSERT_TRUE (host.load (bundle(), 44100.0, 256, error)) << error;
    PluginHost fresh;
    ASSERT_TRUE (fresh.load (bundle(), 44100.0, 256, error)) << error;
    std::mt19937 rng (20261213u);
    auto& params = host.plugin()->getParameters();

    for (int round = 0; round < 4; ++round)
    {
        randomise (host, rng);
        Transport transport{ round % 2 == 0, 90.0 + 40.0 * round };
        expectFiniteAndBelowFullScale (host.render (notesOnEveryLane (0.02), 0.3, transport),
                                       "random round " + juce::String (round));
    }

    for (const float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity() })
    {
        for (int i = 0; i < numOwnParameters; ++i)
            params[i]->setValueNotifyingHost (bad);

        PluginHost::runMessages (150);

        // The plug-in keeps the defaults: its state reads like a fresh instance's.
        EXPECT_EQ (host.getState(), fresh.getState());

        Transport transport{ true, 120.0 };
        expectFiniteAndBelowFullScale (host.render (notesOnEveryLane (0.02), 0.3, transport), "non-finite values");
    }
}

TEST (HostSanity, RandomParametersSurviveAStateRoundTrip)
{
    PluginHost host, other;
    juce::String error;
    ASSERT_TRUE (host.load (bundle(), 48000.0, 512, error)) << error;
    ASSERT_TRUE (other.load (bundle(), 48000.0, 512, error)) << error;
    std::mt19937 rng (7u);

    for (int round = 0; round < 3; ++round)
    {
        randomise (host, rng);
        other.setState (host.getState());

        // Saved again after loading, the state gives the same bytes.
        EXPECT_EQ (other.getState(), host.getState()) << "round " << round;
    }
}
