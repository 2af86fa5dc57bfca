// Loads the built Klonkar.vst3 through the render host, as a DAW would.
#include "render/plugin_host.h"
#include "render/render_options.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
constexpr int numOwnParameters = 201;
constexpr int numMidiControllerParameters = 16 * 130;

// The path comes from the KLONKAR_VST3_BUNDLE macro, so every test here loads the same built
// bundle.
juce::File bundle()
{
    return juce::File (KLONKAR_VST3_BUNDLE);
}

// Each test gets a fresh host loaded at 48 kHz with 512-sample blocks; the ASSERT in SetUp ends
// the test at once if loading fails, with the host's error text.
class RenderHost : public ::testing::Test
{
protected:
    void SetUp() override
    {
        juce::String error;
        ASSERT_TRUE (host.load (bundle(), 48000.0, 512, error)) << error;
    }

    // Returns a reference rather than a pointer so tests can compare parameter addresses and read
    // values directly; a missing id is reported with the id in the failure message.
    juce::AudioProcessorParameter& param (const char* id)
    {
        auto* p = host.findParameter (id);
        EXPECT_NE (p, nullptr) << id;
        return *p;
    }

    PluginHost host;
};
} // namespace

// Checks the plug-in's description, then the parameter list: 201 own parameters, the bypass, and
// 2080 controller parameters, 2282 in all, of which only the first 202 are automatable.
TEST_F (RenderHost, ShowsTheParametersInHostOrder)
{
    const auto& d = host.description();
    EXPECT_EQ (d.name, "Klonkar");
    EXPECT_EQ (d.manufacturerName, "TORVU AUDIO");
    EXPECT_EQ (d.version, "0.1.0");
    EXPECT_EQ (d.category, "Instrument|Synth");
    EXPECT_TRUE (d.isInstrument);

    const auto& params = host.plugin()->getParameters();
    ASSERT_EQ (params.size(), numOwnParameters + 1 + numMidiControllerParameters);

    int automatable = 0;

    for (auto* p : params)
        automatable += p->isAutomatable() ? 1 : 0;

    // The plug-in's own parameters come first, then the framework's bypass, then its
    // non-automatable MIDI-controller parameters.
    EXPECT_EQ (automatable, numOwnParameters + 1);
    // Index 0 is the first own parameter, 200 the last (numOwnParameters is 201), and 133 one in
    // between, so any reordering of the plug-in's list shows here.
    EXPECT_EQ (params[0], &param ("source"));
    EXPECT_EQ (params[133], &param ("bpm"));
    EXPECT_EQ (params[200], &param ("reverb_return"));
    // Index 201 is the framework's bypass, the only automatable one after the plug-in's own; 202
    // opens the controller parameters.
    EXPECT_TRUE (params[numOwnParameters]->isAutomatable());
    EXPECT_FALSE (params[numOwnParameters + 1]->isAutomatable());

    EXPECT_EQ (param ("source").getName (100), "Source");
    EXPECT_EQ (param ("tune").getNumSteps(), 73);
    EXPECT_EQ (param ("b_tune").getNumSteps(), 49);
    EXPECT_EQ (param ("bpm").getNumSteps(), 2001);
    EXPECT_EQ (param ("bpm").getLabel(), "BPM");
    EXPECT_EQ (param ("wave").getCurrentValueAsText(), "METAL 48");
    EXPECT_EQ (param ("b_env_r").getCurrentValueAsText(), "Hold");
}

// Each value is typed as text through the host and read back as the parameter's own display text,
// so parsing and formatting must agree across the plug-in boundary.
TEST_F (RenderHost, TypedTextCrossesTheHostBoundary)
{
    struct Case
    {
        const char* id;
        const char* typed;
        const char* shown;
    };

    const Case cases[]{ { "tune", "-7", "-7" },           { "wave", "SAW 42", "SAW 42" },
                        { "m_wave", "CUSTOM", "CUSTOM" }, { "b_env_r", "158 ms", "158 ms" },
                        { "s_gate", "Off", "Off" },       { "h_choke", "1.0 ms", "1.0 ms" } };

    for (const auto& c : cases)
    {
        juce::String error;
        ASSERT_TRUE (host.setParameterText (c.id, c.typed, error)) << error;
        EXPECT_EQ (param (c.id).getCurrentValueAsText(), c.shown) << c.id;
    }
}

// One second at 48 kHz gives 48000 samples; stopped, the peak must be exactly zero, while playing
// at 128 BPM it must pass 0.01.
TEST_F (RenderHost, RendersSilenceWithoutNotesAndThePatternWhilePlaying)
{
    for (const bool playing : { false, true })
    {
        Transport transport{ playing, 128.0 };
        const auto out = host.render ({}, 1.0, transport);

        ASSERT_EQ (out.getNumChannels(), 2);
        ASSERT_EQ (out.getNumSamples(), 48000);

        // Stopped, nothing plays; under a playing host the default pattern does.
        for (const auto& level : PluginHost::levelsOf (out))
        {
            EXPECT_TRUE (level.finite);

            if (playing)
                EXPECT_GT (level.peak, 0.01f);
            else
                EXPECT_EQ (level.peak, 0.0f);
        }
    }
}

TEST_F (RenderHost, RendersFiniteOutputForNotesOnEveryLane)
{
    std::vector<TimedMidi> events;

    for (int i = 0; i < 5; ++i)
    {
        events.push_back ({ 0.05 * i, juce::MidiMessage::noteOn (1, 36 + 12 * i, (juce::uint8) 110) });
        events.push_back ({ 0.05 * i + 0.1, juce::MidiMessage::noteOff (1, 36 + 12 * i) });
    }

    Transport transport;
    for (const auto& level : PluginHost::levelsOf (host.render (events, 0.5, transport)))
        EXPECT_TRUE (level.finite);
}

// The saved state is restored into a second host at 44100 Hz with 256-sample blocks, so it must
// not depend on the rate or block size it was made at.
TEST_F (RenderHost, RestoresASavedState)
{
    juce::String error;
    ASSERT_TRUE (host.setParameterText ("tune", "-7", error));
    ASSERT_TRUE (host.setParameterText ("h_mute", "On", error));
    ASSERT_TRUE (host.setParameterText ("decay", "2.5", error));
    // The normalised value is kept so the restored decay can be compared exactly, not through its
    // text.
    const auto expectedDecay = param ("decay").getValue();
    const auto state = host.getState();

    // The plug-in's own document, without a VST2 header in front of it.
    ASSERT_GT (state.getSize(), 8u);
    // The state must start with these four bytes; its text is then read from offset 8, which is
    // why the size must exceed 8.
    EXPECT_EQ (std::memcmp (state.getData(), "VC2!", 4), 0);
    const auto text =
        juce::String::fromUTF8 (static_cast<const char*> (state.getData()) + 8, (int) state.getSize() - 8);
    EXPECT_TRUE (text.contains ("<KLONKAR")) << text;

    PluginHost other;
    ASSERT_TRUE (other.load (bundle(), 44100.0, 256, error)) << error;
    other.setState (state);

    EXPECT_EQ (other.findParameter ("tune")->getCurrentValueAsText(), "-7");
    EXPECT_EQ (other.findParameter ("h_mute")->getValue(), 1.0f);
    EXPECT_EQ (other.findParameter ("decay")->getValue(), expectedDecay);
    // bpm was never set, so it must come back reading 120.0 rather than a value carried over from
    // the other settings.
    EXPECT_EQ (other.findParameter ("bpm")->getCurrentValueAsText(), "120.0");
}

namespace
{
// What the transport reports at the start of each of `count` blocks of up to `block` samples.
struct Reported
{
    double ppq;
    juce::int64 sample;
    int length;
    bool looping;
    double loopStart, loopEnd;

    // ppq is compared within 1e-9 because expected positions are computed by floating division,
    // such as 23.95 + 512 / 24000.0; the other fields must match exactly.
    bool operator== (const Reported& o) const
    {
        return std::abs (ppq - o.ppq) < 1.0e-9 && sample == o.sample && length == o.length && looping == o.looping &&
               loopStart == o.loopStart && loopEnd == o.loopEnd;
    }
};

// Lets gtest print a mismatch readably; loop points appear only when the transport reports a loop.
std::ostream& operator<< (std::ostream& out, const Reported& r)
{
    return out << "ppq " << r.ppq << ", sample " << r.sample << ", " << r.length << " samples"
               << (r.looping ? ", loop " : ", no loop") << (r.looping ? juce::String (r.loopStart) : "") << ":"
               << (r.looping ? juce::String (r.loopEnd) : "");
}

// Parses the arguments as the render tool would, with "--plugin x.vst3 --play" in front, prepares
// the transport at 48 kHz, then for each block asks how many samples it may render, records the
// position, and advances by that count. When no loop is reported, its points are recorded as 0,
// which the expected entries match.
std::vector<Reported> blocksOf (const juce::StringArray& args, int block, int count)
{
    RenderOptions options;
    juce::String error;
    juce::StringArray all{ "--plugin", "x.vst3", "--play" };
    all.addArray (args);
    EXPECT_TRUE (parseRenderOptions (all, options, error)) << error;
    auto transport = transportOf (options);
    transport.prepare (48000.0);

    std::vector<Reported> reported;
    for (int i = 0; i < count; ++i)
    {
        const auto n = transport.nextBlock (block);
        const auto p = *transport.getPosition();
        const auto loop = p.getLoopPoints().orFallback (juce::AudioPlayHead::LoopPoints{});
        reported.push_back (Reported{ *p.getPpqPosition(), *p.getTimeInSamples(), n, p.getIsLooping(),
                                      p.getIsLooping() ? loop.ppqStart : 0.0, p.getIsLooping() ? loop.ppqEnd : 0.0 });
        transport.advance (n);
    }
    return reported;
}
} // namespace

TEST (RenderTransport, LoopsAsHostsDo)
{
    // 120 BPM: 24000 samples a beat.
    struct Case
    {
        const char* what;
        juce::StringArray args;
        int block;
        std::vector<Reported> expected;
    };
    // First case traced: 23.95 beats is 574800 samples; two 512-sample blocks reach 575824, and
    // beat 24 is 576000, so the third block is cut to 176 samples and the fourth starts back at
    // beat 8, sample 192000.
    const Case cases[] = {
        { "ends a block at the loop's end",
          { "--start", "23.95", "--loop", "8:24" },
          512,
          { { 23.95, 574800, 512, true, 8, 24 },
            { 23.95 + 512 / 24000.0, 575312, 512, true, 8, 24 },
            { 23.95 + 1024 / 24000.0, 575824, 176, true, 8, 24 },
            { 8.0, 192000, 512, true, 8, 24 } } },
        // A quarter-beat loop is 6000 samples: blocks of 8192 start 2192 samples further on each time.
        { "runs past a short loop without reporting it",
          { "--start", "8", "--loop", "8:8.25", "--no-split", "--hide-loop" },
          8192,
          { { 8.0, 192000, 8192, false, 0, 0 },
            { 8.0 + 2192 / 24000.0, 194192, 8192, false, 0, 0 },
            { 8.0 + 4384 / 24000.0, 196384, 8192, false, 0, 0 },
            { 8.0 + 576 / 24000.0, 192576, 8192, false, 0, 0 } } },
        { "moves the loop's start at its end",
          { "--start", "23.95", "--loop", "8:24", "--loop-change", "24:12:24" },
          512,
          { { 23.95, 574800, 512, true, 8, 24 },
            { 23.95 + 512 / 24000.0, 575312, 512, true, 8, 24 },
            { 23.95 + 1024 / 24000.0, 575824, 176, true, 8, 24 },
            { 12.0, 288000, 512, true, 12, 24 } } },
        // 272 samples ahead, the end moves 94 samples past beat 24 (1/256 beat on, rounded up).
        { "moves the loop's end ahead of its transport",
          { "--start", "23.95", "--loop", "8:24", "--ahead", "272", "--loop-change", "24.00390625:8:32" },
          512,
          { { 23.95, 574800, 512, true, 8, 24 },
            { 23.95 + 512 / 24000.0, 575312, 512, true, 8, 24 },
            { 23.95 + 1024 / 24000.0, 575824, 270, true, 8, 24 },
            { 576094 / 24000.0, 576094, 512, true, 8, 32 } } },
        { "switches the loop off",
          { "--start", "23.95", "--loop", "8:24", "--loop-change", "24:off" },
          512,
          { { 23.95, 574800, 512, true, 8, 24 },
            { 23.95 + 512 / 24000.0, 575312, 512, true, 8, 24 },
            { 23.95 + 1024 / 24000.0, 575824, 176, true, 8, 24 },
            { 24.0, 576000, 512, false, 0, 0 } } },
    };
    // Every expected block is compared in order, with its index added to any failure.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto got = blocksOf (c.args, c.block, (int) c.expected.size());
        for (size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ (got[i], c.expected[i]) << "block " << i;
    }

    // Each bad loop change must be refused: only two fields without "off", an end before its
    // start, a beat that is not a number, and a misspelt "off".
    RenderOptions options;
    juce::String error;
    for (const auto* bad : { "24:12", "24:24:12", "x:8:24", "24:of" })
        EXPECT_FALSE (parseRenderOptions ({ "--plugin", "x.vst3", "--loop-change", bad }, options, error)) << bad;
}
