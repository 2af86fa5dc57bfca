// Plays the built Klonkar.vst3 through the render host and listens to what comes out.

#include "render/plugin_host.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>

#include <dlfcn.h>

// Counts the allocations made while `counting` is set, on any code this process runs,
// the loaded plug-in included.
#include "../support/malloc_counter.h"

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;
constexpr float ceiling = 0.8f + 0.2f * 0.42189901f; // the soft clip of the limiter's 0.89

juce::File bundle()
{
    return juce::File (KLONKAR_VST3_BUNDLE);
}

double rmsOf (const juce::AudioBuffer<float>& b, double from, double to)
{
    const auto start = (int) (from * rate);
    const auto end = std::min (b.getNumSamples(), (int) (to * rate));
    double sum = 0.0;

    for (int ch = 0; ch < 2; ++ch)
        for (int i = start; i < end; ++i)
            sum += (double) b.getSample (ch, i) * b.getSample (ch, i);

    return std::sqrt (sum / std::max (1, 2 * (end - start)));
}

// The strongest frequency between 40 Hz and 2 kHz in a window, to a quarter of a
// semitone, by a Goertzel sweep.
double dominantHz (const juce::AudioBuffer<float>& b, double from, double to)
{
    const auto start = (int) (from * rate);
    const auto end = std::min (b.getNumSamples(), (int) (to * rate));
    const auto* x = b.getReadPointer (0);
    double best = 0.0, bestHz = 0.0;

    for (double hz = 40.0; hz < 2000.0; hz *= std::pow (2.0, 1.0 / 48.0))
    {
        const double coeff = 2.0 * std::cos (2.0 * juce::MathConstants<double>::pi * hz / rate);
        double s1 = 0.0, s2 = 0.0;

        for (int i = start; i < end; ++i)
        {
            const double s = x[i] + coeff * s1 - s2;
            s2 = s1;
            s1 = s;
        }

        const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;

        if (power > best)
        {
            best = power;
            bestHz = hz;
        }
    }

    return bestHz;
}

int firstNonZero (const juce::AudioBuffer<float>& b)
{
    for (int i = 0; i < b.getNumSamples(); ++i)
        if (b.getSample (0, i) != 0.0f || b.getSample (1, i) != 0.0f)
            return i;

    return -1;
}

std::vector<TimedMidi> hit (int noteNumber, int velocity = 110, int channel = 1, double at = 0.05)
{
    return { { at, juce::MidiMessage::noteOn (channel, noteNumber, (juce::uint8) velocity) },
             { at + 0.1, juce::MidiMessage::noteOff (channel, noteNumber) } };
}

class Playing : public ::testing::Test
{
protected:
    void SetUp() override
    {
        juce::String error;
        ASSERT_TRUE (host.load (bundle(), rate, blockSize, error)) << error;
    }

    void set (const char* id, const char* text)
    {
        juce::String error;
        ASSERT_TRUE (host.setParameterText (id, text, error)) << error;
    }

    juce::AudioBuffer<float> play (std::vector<TimedMidi> events, double seconds)
    {
        Transport stopped;
        auto out = host.render (std::move (events), seconds, stopped);

        // Whatever still rings fades away before the next render.
        host.render ({}, 3.0, stopped);
        return out;
    }

    PluginHost host;
};
} // namespace

TEST_F (Playing, EachLaneSoundsAndDecays)
{
    struct Case
    {
        const char* lane;
        int note;
    };

    const Case cases[]{ { "BODY", 36 }, { "SNARE", 50 }, { "MACHINE", 64 }, { "METAL", 76 }, { "HIHAT", 90 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.lane);
        const auto out = play (hit (c.note), 2.5);
        const auto early = rmsOf (out, 0.05, 0.3);
        const auto late = rmsOf (out, 2.0, 2.5);

        EXPECT_GT (early, 0.005) << c.lane;
        EXPECT_LT (late, early * 0.05) << c.lane;
        EXPECT_LT (rmsOf (out, 0.0, 0.049), 1e-6) << c.lane;
    }
}

TEST_F (Playing, PitchedLanesFollowTheNote)
{
    // The plain tone of each voice: no wires or snap, no sweep, FM or noise on the kick.
    set ("s_wires", "0");
    set ("s_snap", "0");
    set ("b_punch", "0");
    set ("b_fm", "0");
    set ("b_noise", "0");

    struct Case
    {
        const char* lane;
        int note;
    };

    const Case cases[]{ { "BODY", 36 }, { "SNARE", 48 }, { "METAL", 72 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.lane);
        const auto low = dominantHz (play (hit (c.note), 0.5), 0.1, 0.4);
        const auto high = dominantHz (play (hit (c.note + 7), 0.5), 0.1, 0.4);

        ASSERT_GT (low, 0.0);
        EXPECT_NEAR (high / low, std::pow (2.0, 7.0 / 12.0), 0.03) << low << " Hz to " << high << " Hz";
    }
}

TEST_F (Playing, CornerChannelsPlayTheCornerSounds)
{
    // HIHAT corner A is Closed and corner C Open; the dot sits on A.
    const auto ringOf = [&] (int channel)
    {
        const auto out = play (hit (90, 110, channel), 1.0);
        return rmsOf (out, 0.35, 0.8) / rmsOf (out, 0.05, 0.1);
    };

    const auto closed = ringOf (2);
    const auto open = ringOf (4);
    EXPECT_GT (open, 20.0 * closed);
    EXPECT_LT (ringOf (1), open / 20.0);

    // Corner A made Open: the dot and channel 2 ring like C did, channel 3 (B, Pedal) does not.
    set ("h_mat_a", "Open");
    EXPECT_NEAR (ringOf (1) / open, 1.0, 0.25);
    EXPECT_NEAR (ringOf (2) / open, 1.0, 0.25);
    EXPECT_NEAR (ringOf (6) / open, 1.0, 0.25);
    EXPECT_LT (ringOf (3), open / 20.0);
}

TEST_F (Playing, VelocityScalesByTheLaneSetting)
{
    set ("h_velocity", "0.6");

    const auto loud = rmsOf (play (hit (90, 127, 2), 0.3), 0.05, 0.15);
    const auto soft = rmsOf (play (hit (90, 40, 2), 0.3), 0.05, 0.15);

    EXPECT_NEAR (soft / loud, 0.4 + 0.6 * 40.0 / 127.0, 0.03);

    // With the setting at 0 every velocity plays full.
    set ("h_velocity", "0");
    const auto flat = rmsOf (play (hit (90, 20, 2), 0.3), 0.05, 0.15);
    EXPECT_NEAR (flat / loud, 1.0, 0.03);
}

TEST_F (Playing, SoloAndMuteDecideWhatIsHeard)
{
    set ("s_solo", "On");

    EXPECT_GT (rmsOf (play (hit (50, 110, 1, 0.1), 0.4), 0.1, 0.3), 0.001);
    EXPECT_EQ (rmsOf (play (hit (76, 110, 1, 0.1), 0.4), 0.0, 0.4), 0.0);
    EXPECT_EQ (rmsOf (play (hit (36, 110, 1, 0.1), 0.4), 0.0, 0.4), 0.0);

    set ("s_mute", "On");
    EXPECT_EQ (rmsOf (play (hit (50, 110, 1, 0.1), 0.4), 0.0, 0.4), 0.0);

    set ("s_solo", "Off");
    set ("s_mute", "Off");
    set ("x_mute", "On");
    EXPECT_EQ (rmsOf (play (hit (76, 110, 1, 0.1), 0.4), 0.0, 0.4), 0.0);
    EXPECT_GT (rmsOf (play (hit (90, 110, 1, 0.1), 0.4), 0.1, 0.3), 0.001);
}

TEST_F (Playing, ANoteStartsOnItsExactSample)
{
    for (const int at : { 1000, 1536, 2047 })
    {
        SCOPED_TRACE (at);
        const auto out = play ({ { at / rate, juce::MidiMessage::noteOn (1, 90, (juce::uint8) 120) } }, 0.1);
        const auto first = firstNonZero (out);
        EXPECT_GE (first, at);
        EXPECT_LE (first, at + 2);
    }
}

TEST_F (Playing, LoudGroovesStayUnderTheLimiterAndFinite)
{
    for (const char* id : { "level", "b_level", "s_level", "m_level", "h_level", "grind", "drive", "growl" })
        set (id, "1");

    for (const char* id : { "b_send_reverb", "s_send_delay", "m_send_tape", "x_send_chorus", "h_send_reverb" })
        set (id, "1");

    std::vector<TimedMidi> events;

    for (int step = 0; step < 64; ++step)
        for (int note = 30; note < 100; note += 9)
            events.push_back (
                { step * 0.03, juce::MidiMessage::noteOn (1 + (step + note) % 5, note, (juce::uint8) 127) });

    Transport stopped;
    const auto out = host.render (events, 3.0, stopped);

    for (const auto& level : PluginHost::levelsOf (out))
    {
        EXPECT_TRUE (level.finite);
        EXPECT_GT (level.peak, 0.8f);
        EXPECT_LE (level.peak, ceiling + 1e-6f);
    }
}

namespace
{
// Runs one block of n samples with note-ons (and their note-offs 100 samples later) at the
// given positions, counting the allocations made inside it.
void runBlock (juce::AudioPluginInstance& plugin, juce::AudioBuffer<float>& audio, juce::MidiBuffer& midi, int n,
               std::initializer_list<std::pair<int, int>> notes)
{
    audio.setSize (audio.getNumChannels(), n, false, false, true);
    audio.clear();
    midi.clear();

    for (const auto& [note, pos] : notes)
    {
        midi.addEvent (juce::MidiMessage::noteOn (1 + pos % 5, note, (juce::uint8) 110), pos);
        midi.addEvent (juce::MidiMessage::noteOff (1 + pos % 5, note), std::min (n - 1, pos + 100));
    }

    counting = true;
    plugin.processBlock (audio, midi);
    counting = false;
}
} // namespace

TEST_F (Playing, OneBlockOf16384SamplesPlays)
{
    PluginHost big;
    juce::String error;
    ASSERT_TRUE (big.load (bundle(), rate, 16384, error)) << error;

    juce::AudioBuffer<float> audio (2, 16384);
    juce::MidiBuffer midi;
    runBlock (*big.plugin(), audio, midi, 16384,
              { { 36, 0 }, { 50, 5000 }, { 64, 9000 }, { 76, 12000 }, { 90, 16000 } });

    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_GT (audio.getMagnitude (ch, 0, 5000), 0.001f);
        EXPECT_GT (audio.getMagnitude (ch, 16000, 384), 0.001f);
        EXPECT_LE (audio.getMagnitude (ch, 0, 16384), ceiling + 1e-6f);

        for (int i = 0; i < 16384; ++i)
            ASSERT_TRUE (std::isfinite (audio.getSample (ch, i)));
    }
}

TEST_F (Playing, TheAudioThreadAllocatesNothing)
{
    // The plug-in's calls to malloc bind to this executable's, so its allocations are seen.
    EXPECT_EQ (dlsym (RTLD_DEFAULT, "malloc"), (void*) &malloc);
    const int beforeState = allocations.load();
    counting = true;
    host.getState();
    counting = false;
    EXPECT_GT (allocations.load(), beforeState);

    auto* plugin = host.plugin();
    juce::AudioBuffer<float> audio (2, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);

    // The first blocks with notes on every lane, then many more: those allocate nothing.
    for (int b = 0; b < 20; ++b)
        runBlock (*plugin, audio, midi, blockSize, { { 36, 3 }, { 50, 100 }, { 64, 200 }, { 76, 300 }, { 90, 400 } });

    const int warm = allocations.load();

    for (int b = 0; b < 200; ++b)
        runBlock (*plugin, audio, midi, blockSize,
                  { { 36 + b % 12, b % 512 },
                    { 50 + b % 10, (b * 7) % 512 },
                    { 64 + b % 8, (b * 13) % 512 },
                    { 76 + b % 8, (b * 29) % 512 },
                    { 90 + b % 30, (b * 31) % 512 } });

    EXPECT_EQ (allocations.load(), warm);
}

TEST_F (Playing, TheDefaultPatternPlaysInTimeUnderAPlayingTransport)
{
    // 120 BPM at 48 kHz: a sixteenth is 6000 samples. Each lane alone, so its own steps are heard.
    struct Case
    {
        const char* solo;
        int firstStep;  // the lane's first step that is on
        int laterStep;  // a later step, heard as a fresh onset
    };
    const Case cases[] = {
        { "s_solo", 4, 12 },  // SNARE backbeat
        { "x_solo", 2, 5 },   // METAL
        { "b_solo", 0, 3 },   // BODY on corner A
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.solo);
        set (c.solo, "1");

        // Let the other lanes' gains settle at silence before the transport starts.
        Transport stopped;
        host.render ({}, 0.2, stopped);

        Transport playing { true, 120.0 };
        const auto out = host.render ({}, 2.0, playing);
        set (c.solo, "0");
        host.render ({}, 3.0, stopped);

        // The send buses may still ring faintly from the lane before, so look for the first
        // clearly audible sample rather than the first non-zero one.
        int first = -1;
        for (int i = 0; i < out.getNumSamples() && first < 0; ++i)
            if (std::abs (out.getSample (0, i)) > 0.002f)
                first = i;
        EXPECT_NEAR (first, c.firstStep * 6000, 24);

        // The later step starts a new hit: far louder just after it than just before.
        const double at = c.laterStep * 6000 / rate;
        EXPECT_GT (rmsOf (out, at, at + 0.02), 2.0 * rmsOf (out, at - 0.02, at)) << at;
    }
}
