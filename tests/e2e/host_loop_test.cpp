// The built Klonkar.vst3's sequencer under a DAW's loop playback and tempo changes, through the
// render host: every pass of a loop sounds like the first and like the same beats unlooped.

#include "render/plugin_host.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 1024;
constexpr int window = 48; // 1 ms

constexpr const char* lanePrefixes[]{ "b_", "s_", "m_", "x_", "h_" };

juce::File bundle()
{
    return juce::File (KLONKAR_VST3_BUNDLE);
}

float peakOf (const juce::AudioBuffer<float>& b, int from, int length)
{
    float peak = 0.0f;
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        peak = std::max (peak, b.getMagnitude (ch, from, length));
    return peak;
}

// The windows of 1 ms in which one render sounds and the other is silent: a note missing,
// added, moved or cut in one of them.
std::vector<int> disagreements (const juce::AudioBuffer<float>& a, int aFrom, const juce::AudioBuffer<float>& b,
                                int bFrom, int length)
{
    constexpr float sounds = 0.01f;
    constexpr float silent = sounds / 10.0f;
    std::vector<int> found;
    for (int w = 0; w + window <= length; w += window)
    {
        const auto x = peakOf (a, aFrom + w, window);
        const auto y = peakOf (b, bFrom + w, window);
        if ((x > sounds && y < silent) || (y > sounds && x < silent))
            found.push_back (w);
    }
    return found;
}

// A DAW looping beats 8 to 24: it tells the instrument beat 8 first and wraps its transport at
// the loop's end; `ahead` samples ahead of it, as it runs a track by its playback latency.
Transport looping (double bpm, int ahead)
{
    Transport t{ true, bpm };
    t.startBeat = 8.0;
    t.looping = true;
    t.loopStart = 8.0;
    t.loopEnd = 24.0;
    t.aheadSamples = ahead;
    return t;
}

// The loop's length in samples, as the transport wraps it.
long long passOf (const Transport& t)
{
    const double spb = rate * 60.0 / t.tempo;
    return std::llround (t.loopEnd * spb) - std::llround (t.loopStart * spb);
}

class HostLoop : public ::testing::Test
{
protected:
    void SetUp() override { load (blockSize); }

    void load (int block)
    {
        juce::String error;
        ASSERT_TRUE (host.load (bundle(), rate, block, error)) << error;

        // Each lane's envelope holds its notes at full level and ends them within a few ms of
        // their note-off, so what sounds shows how long every note is.
        for (const auto* prefix : lanePrefixes)
            set (juce::String (prefix) + "env_r", 0.0f);
    }

    void set (const juce::String& id, float normalised)
    {
        juce::String error;
        ASSERT_TRUE (host.setParameterNormalised (id, normalised, error)) << error;
    }

    // Renders `samples` under `transport` with only `lane` heard.
    juce::AudioBuffer<float> render (int lane, Transport transport, long long samples)
    {
        for (int k = 0; k < 5; ++k)
            set (juce::String (lanePrefixes[k]) + "solo", k == lane ? 1.0f : 0.0f);

        // What still sounds fades away and the other lanes' gains settle at silence.
        Transport stopped;
        host.render ({}, 0.5, stopped);
        return host.render ({}, (double) samples / rate, transport);
    }

    // `passes` passes of the transport's loop against the same beats unlooped, with each of
    // `lanes` heard alone.
    void expectEveryPassLikeNoLoop (const Transport& loop, int passes, std::vector<int> lanes = { 0, 1, 2, 3, 4 })
    {
        const auto pass = passOf (loop);
        for (const int lane : lanes)
        {
            SCOPED_TRACE (testing::Message()
                          << loop.tempo << " BPM, " << loop.aheadSamples << " samples ahead, lane " << lane);
            auto straight = loop;
            straight.looping = false;
            const auto expected = render (lane, straight, pass);
            const auto looped = render (lane, loop, passes * pass);
            EXPECT_GT (peakOf (expected, 0, (int) pass), 0.05f);

            for (int k = 0; k < passes; ++k)
            {
                const auto found = disagreements (looped, (int) (k * pass), expected, 0, (int) pass);
                EXPECT_TRUE (found.empty()) << "pass " << k + 1 << ": " << found.size() << " ms differ, from "
                                            << (found.empty() ? 0 : found[0] / window) << " ms into the pass";
            }
        }
    }

    PluginHost host;
};
} // namespace

// The default pattern: its MACHINE and METAL lanes (7 and 12 steps) do not divide the loop's
// 64 sixteenths. The loop's transport runs ahead of its loop by 272 samples, as Ardour's does at
// blocks of 1024, or wraps right at its end.
TEST_F (HostLoop, EveryPassAt126BpmPlaysLikeTheFirst)
{
    for (const int ahead : { 272, 0 })
        expectEveryPassLikeNoLoop (looping (126.0, ahead), 3);
}

TEST_F (HostLoop, EveryPassAt100BpmPlaysLikeTheFirst)
{
    for (const int ahead : { 272, 0 })
        expectEveryPassLikeNoLoop (looping (100.0, ahead), 3);
}

TEST_F (HostLoop, ATempoChangeInsideABlockCutsNoNote)
{
    // 126 to 100 BPM on beat 16, 329 samples into a block; against the same change on a block's edge.
    Transport inside{ true, 126.0 };
    inside.startBeat = 15.0;
    inside.tempoChangeBeat = 16.0;
    inside.laterTempo = 100.0;
    auto onTheEdge = inside;
    onTheEdge.splitAtTempoChange = true;
    const long long length = 2 * 48000;

    for (int lane = 0; lane < 5; ++lane)
    {
        SCOPED_TRACE (lane);
        const auto expected = render (lane, onTheEdge, length);
        const auto got = render (lane, inside, length);
        EXPECT_GT (peakOf (expected, 0, (int) length), 0.05f);
        const auto found = disagreements (got, 0, expected, 0, (int) length);
        EXPECT_TRUE (found.empty()) << found.size() << " ms differ, from " << (found.empty() ? 0 : found[0] / window)
                                    << " ms";
    }
}

TEST_F (HostLoop, ALoopShorterThanABlockPlaysEveryPass)
{
    // A quarter beat from beat 8 at 120 BPM (6000 samples) under blocks of 8192 that run on past
    // the loop's end: every pass has the default pattern's hits on beat 8 (BODY, METAL, HIHAT),
    // as long as unlooped, in all 33 passes of 200,000 samples.
    load (8192);
    auto loop = looping (120.0, 0);
    loop.loopEnd = 8.25;
    loop.splitsAtLoopEnd = false;
    expectEveryPassLikeNoLoop (loop, 33, { 0, 3, 4 });
}

TEST_F (HostLoop, ALoopTheHostDoesNotReportKeepsEveryNoteWhole)
{
    // As Qtractor loops: no loop reported, the block across the loop's end runs on past it and
    // the next starts after the loop's start by as much. The lanes that divide the loop (BODY,
    // SNARE, HIHAT) sound in every pass as unlooped, the notes on the loop's first step too.
    auto loop = looping (126.0, 0);
    loop.splitsAtLoopEnd = false;
    loop.reportsLoop = false;
    expectEveryPassLikeNoLoop (loop, 3, { 0, 1, 4 });
}

TEST_F (HostLoop, ALoopEndMovedBehindTheTransportPlaysOn)
{
    // Beats 8 to 24 looped from beat 20 at 120 BPM; as its transport gets to beat 24 the host
    // moves the loop's end back to 20, behind it, and plays on (also 272 samples ahead, the
    // instrument having wrapped already). Every lane sounds as unlooped from beat 20 on.
    const long long length = 16 * 24000;
    for (const int ahead : { 0, 272 })
    {
        auto loop = looping (120.0, ahead);
        loop.startBeat = 20.0;
        loop.loopChangeBeat = 24.0;
        loop.laterLoopStart = 8.0;
        loop.laterLoopEnd = 20.0;
        auto straight = loop;
        straight.looping = false;
        straight.loopChangeBeat = -1.0;
        for (int lane = 0; lane < 5; ++lane)
        {
            SCOPED_TRACE (testing::Message() << ahead << " samples ahead, lane " << lane);
            const auto expected = render (lane, straight, length);
            const auto got = render (lane, loop, length);
            EXPECT_GT (peakOf (expected, 96000, (int) length - 96000), 0.05f);
            const auto found = disagreements (got, 0, expected, 0, (int) length);
            EXPECT_TRUE (found.empty()) << found.size() << " ms differ, from "
                                        << (found.empty() ? 0 : found[0] / window) << " ms";
        }
    }
}
