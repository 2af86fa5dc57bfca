#include "plugin/klonkar_processor.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// A host transport the test moves by hand.
struct TestPlayHead : juce::AudioPlayHead
{
    bool isPlaying = true;
    double ppq = 0.0;
    double bpm = 120.0;
    juce::int64 samples = -1; // none reported while negative
    bool looping = false;
    double loopStart = 0.0, loopEnd = 0.0;

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (isPlaying);
        info.setPpqPosition (ppq);
        info.setBpm (bpm);
        if (samples >= 0)
            info.setTimeInSamples (samples);
        if (looping)
        {
            info.setIsLooping (true);
            info.setLoopPoints (LoopPoints{ loopStart, loopEnd });
        }
        return info;
    }
};

struct Heard
{
    int sample;
    juce::MidiMessage message;
};

struct Rig
{
    KlonkarProcessor k;
    TestPlayHead head;
    juce::AudioBuffer<float> audio { 2, 4096 };

    Rig()
    {
        k.prepareToPlay (48000.0, 4096);
    }

    std::vector<Heard> block (int n, bool withHead = true)
    {
        k.setPlayHead (withHead ? &head : nullptr);
        audio.setSize (2, n, false, false, true);
        juce::MidiBuffer midi;
        k.processBlock (audio, midi);

        // The block's own notes are kept beside the host's buffer, which stays untouched.
        EXPECT_TRUE (midi.isEmpty());
        std::vector<Heard> heard;
        for (const auto meta : k.addedMidi)
            heard.push_back ({ meta.samplePosition, meta.getMessage() });
        return heard;
    }

    void setParam (const char* id, float value)
    {
        auto* param = k.apvts.getParameter (id);
        param->setValueNotifyingHost (param->convertTo0to1 (value));
    }
};

const Heard* find (const std::vector<Heard>& heard, bool on, int note)
{
    for (const auto& h : heard)
        if ((on ? h.message.isNoteOn() : h.message.isNoteOff()) && h.message.getNoteNumber() == note)
            return &h;
    return nullptr;
}
} // namespace

TEST (ProcessorSequencer, FollowsTheHostWithTheDefaultPattern)
{
    Rig rig;
    const auto heard = rig.block (4096);
    const auto* kick = find (heard, true, 36);
    ASSERT_NE (kick, nullptr);
    EXPECT_EQ (kick->sample, 0);
    EXPECT_EQ (kick->message.getChannel(), 2);
    EXPECT_EQ (kick->message.getVelocity(), 120);
    const auto* kickOff = find (heard, false, 36);
    ASSERT_NE (kickOff, nullptr);
    EXPECT_EQ (kickOff->sample, 3000);
    EXPECT_NE (find (heard, true, 84), nullptr);
    EXPECT_TRUE (rig.k.playing.load());
    EXPECT_EQ (rig.k.stepNow[0].load(), 0);
    EXPECT_DOUBLE_EQ (rig.k.tempo, 120.0);
}

TEST (ProcessorSequencer, OwnClockStartsAtTheFirstStepAndStopReleasesOnce)
{
    Rig rig;
    rig.block (1000, false); // stopped: nothing plays
    EXPECT_FALSE (rig.k.playing.load());
    EXPECT_EQ (rig.k.stepNow[2].load(), -1);

    rig.k.internalPlay = true;
    auto heard = rig.block (1000, false);
    const auto* kick = find (heard, true, 36);
    ASSERT_NE (kick, nullptr);
    EXPECT_EQ (kick->sample, 0);

    rig.k.internalPlay = false;
    heard = rig.block (512, false);
    int allOff = 0;
    for (const auto& h : heard)
        allOff += h.message.isAllNotesOff() && h.message.getChannel() == 1 ? 1 : 0;
    EXPECT_EQ (allOff, 1);
    EXPECT_FALSE (rig.k.playing.load());
    EXPECT_TRUE (rig.block (512, false).empty());
}

TEST (ProcessorSequencer, PatternEditsReachTheAudioThreadUnlessTheLockIsBusy)
{
    Rig rig;
    rig.k.editPattern ([] (klonkar::seq::Pattern& p)
                       {
                           p = klonkar::seq::Pattern {};
                           p.lanes[3].steps[0].on = 1;
                       });
    EXPECT_EQ (rig.k.copyPattern().lanes[3].steps[0].on, 1);

    {
        // The editor holds the pattern: the block plays the copy it had (the blank one).
        const juce::SpinLock::ScopedLockType busy (rig.k.patternLock);
        EXPECT_EQ (find (rig.block (512), true, 72), nullptr);
    }
    rig.head.ppq = 0.0;
    EXPECT_NE (find (rig.block (512), true, 72), nullptr);
}

TEST (ProcessorSequencer, SwingAndGateComeFromTheParameters)
{
    Rig rig;
    rig.k.editPattern ([] (klonkar::seq::Pattern& p)
                       {
                           p = klonkar::seq::Pattern {};
                           p.lanes[1].steps[1].on = 1;
                       });
    rig.setParam ("swing", 0.5f);
    rig.setParam ("gate", 1.0f);
    const auto heard = rig.block (16000);
    const auto* on = find (heard, true, 48);
    const auto* off = find (heard, false, 48);
    ASSERT_NE (on, nullptr);
    ASSERT_NE (off, nullptr);
    EXPECT_EQ (on->sample, 7500);
    EXPECT_EQ (off->sample, 7500 + 6000);
}

TEST (ProcessorSequencer, MotionMovesAndPublishesTheDot)
{
    Rig rig;
    rig.setParam ("s_x", 0.5f);
    rig.setParam ("s_y", 0.5f);
    rig.setParam ("s_motion", 1.0f);      // Circle
    rig.setParam ("s_motion_rate", 2.0f); // 1 bar
    rig.setParam ("s_motion_depth", 1.0f);
    rig.head.ppq = 1.0;
    rig.block (64);
    float x = 0, y = 0;
    EXPECT_TRUE (rig.k.motionDot (1, x, y));
    EXPECT_NEAR (x, 0.5f, 1e-5);
    EXPECT_NEAR (y, 1.0f, 1e-5);
    EXPECT_EQ (rig.k.dotX[1], x);

    EXPECT_FALSE (rig.k.motionDot (0, x, y)); // BODY does not move
}

TEST (ProcessorSequencer, DrawnPathSwitchesTheLaneToRecorded)
{
    Rig rig;
    EXPECT_TRUE (rig.k.motionPath (3).empty());
    rig.k.setMotionPath (3, { { 0.3f, 0.3f } });
    EXPECT_TRUE (rig.k.motionPath (3).empty());

    rig.k.setMotionPath (3, { { 0.0f, 0.0f }, { 1.0f, 1.0f } });
    const auto path = rig.k.motionPath (3);
    ASSERT_EQ (path.size(), 64u);
    EXPECT_FLOAT_EQ (path[32].x, 0.5f);
    EXPECT_EQ (rig.k.p ("x_motion"), 11.0f);
    EXPECT_EQ (rig.k.p ("x_motion_depth"), 1.0f);

    rig.head.ppq = 2.0; // halfway through a bar: point 32
    rig.setParam ("x_motion_rate", 2.0f);
    rig.block (64);
    float x = 0, y = 0;
    EXPECT_TRUE (rig.k.motionDot (3, x, y));
    EXPECT_NEAR (x, 0.5f, 1e-5);
}

TEST (ProcessorSequencer, TheSameNoteOnTheDotAndACornerKeepsTheSecondHitHeld)
{
    // BODY step 0 on the dot and step 1 on corner A play the same note, the first ending where
    // the second starts (gate 1). The lane's envelope holds notes by number: the second hit
    // must stay held, not be released by the first one's note-off.
    Rig rig;
    rig.k.editPattern (
        [] (klonkar::seq::Pattern& p)
        {
            p = klonkar::seq::Pattern {};
            p.lanes[0].steps[0].on = 1;
            p.lanes[0].steps[1].on = 1;
            p.lanes[0].steps[1].corner = 1;
        });
    rig.setParam ("gate", 1.0f);
    rig.setParam ("b_env_r", 0.0f);
    rig.setParam ("b_env_s", 1.0f);

    for (int b = 0; b < 2; ++b)
    {
        rig.head.ppq = b * 4096 / 24000.0;
        rig.block (4096);
    }
    // Sample 8192: 2192 samples into the second hit, which holds until 12000.
    EXPECT_GT (rig.k.laneEnv[0].level, 0.5);
}

TEST (ProcessorSequencer, FollowsTheHostsLoopAcrossItsEnd)
{
    // The host loops beats 8 to 24 and runs ahead of its loop: a block from 1000 samples before
    // beat 24 to 1000 after it, then one from 1000 samples after beat 8. The loop's start plays
    // at sample 1000: the kick, but not the MACHINE step that beat 24 would have (its 7 steps do
    // not divide the loop); and the kick is held across the host's jump back.
    Rig rig;
    rig.head.looping = true;
    rig.head.loopStart = 8.0;
    rig.head.loopEnd = 24.0;
    rig.head.ppq = 24.0 - 1000 / 24000.0;
    rig.head.samples = 24 * 24000 - 1000 + 272;
    auto heard = rig.block (2000);
    const auto* kick = find (heard, true, 36);
    ASSERT_NE (kick, nullptr);
    EXPECT_EQ (kick->sample, 1000);
    EXPECT_EQ (find (heard, true, 60), nullptr);

    rig.head.ppq = 8.0 + 1000 / 24000.0;
    rig.head.samples = 8 * 24000 + 1000 + 272;
    heard = rig.block (4000);
    const auto* kickOff = find (heard, false, 36);
    ASSERT_NE (kickOff, nullptr);
    EXPECT_EQ (kickOff->sample, 2000);
}
