// The block callback, driven directly: notes to lanes, corners, velocity, gate events,
// mute and solo, sends, the tail, one-channel output and the output stage.

#include "plugin/klonkar_processor.h"

#include "fx/settings.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Sample rate that the processors are prepared at; the choke coefficient at the end is also
// derived from it.
constexpr double rate = 48000.0;

// Takes a plain parameter value, maps it into the 0..1 range through the parameter's own
// conversion, and sets it with host notification. An unknown id fails the assertion with the id in
// the message. ASSERT only returns from this helper, so the calling test carries on after the
// failure.
void set (KlonkarProcessor& k, const juce::String& id, float value)
{
    auto* param = k.apvts.getParameter (id);
    ASSERT_NE (param, nullptr) << id;
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

// One block handed to processBlock: the audio the processor writes into and the MIDI it reads,
// with events placed by sample offset.
struct Block
{
    juce::AudioBuffer<float> audio;
    juce::MidiBuffer midi;

    // Two channels by default; the one-channel test passes 1.
    explicit Block (int n, int channels = 2) : audio (channels, n) {}

    // Adds a note-on at sample `pos` and returns the block so hits can be chained. Channel 1 is
    // the default because the MIDI channel also picks the strike corner. Velocity is cast to
    // uint8, so it should stay within 0..127, and 0 is read as a note-off.
    Block& on (int note, int velocity, int pos, int channel = 1)
    {
        midi.addEvent (juce::MidiMessage::noteOn (channel, note, (juce::uint8) velocity), pos);
        return *this;
    }

    Block& off (int note, int pos, int channel = 1)
    {
        midi.addEvent (juce::MidiMessage::noteOff (channel, note), pos);
        return *this;
    }

    // Output lands in `audio`, so tests read the result from the block afterwards.
    void run (KlonkarProcessor& k) { k.processBlock (audio, midi); }
};

// Largest absolute value in [from, to); it returns 0 for an empty range and does not check bounds.
float peakOf (const std::vector<float>& b, int from, int to)
{
    float peak = 0.0f;

    for (int i = from; i < to; ++i)
        peak = std::max (peak, std::abs (b[(size_t) i]));

    return peak;
}

// The lane buffers after a block, left side: BODY, SNARE, MACHINE, METAL, HIHAT.
const std::vector<float>& laneBuffer (const KlonkarProcessor& k, int lane)
{
    // Indexed by lane 0..4 with no bounds check. SNARE and MACHINE are stereo, so only their left
    // buffers are shown.
    const std::vector<float>* buffers[]{ &k.bodyBuf, &k.snareL, &k.machineL, &k.metalBuf, &k.hihatBuf };
    return *buffers[lane];
}

// Exact comparison with zero: the first sample that is not exactly silent, or -1 if none of the
// first n is.
int firstSoundingSample (const std::vector<float>& b, int n)
{
    for (int i = 0; i < n; ++i)
        if (b[(size_t) i] != 0.0f)
            return i;

    return -1;
}
} // namespace

TEST (BlockCallback, NoteRangesPickTheLanes)
{
    struct Case
    {
        int note;
        int lane;
    };

    const Case cases[]{ { 0, 0 },  { 36, 0 }, { 47, 0 }, { 48, 1 }, { 59, 1 }, { 60, 2 },
                        { 71, 2 }, { 72, 3 }, { 83, 3 }, { 84, 4 }, { 127, 4 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.note);
        // A fresh processor per case, so no voice or gate state carries over between notes.
        KlonkarProcessor k;
        k.prepareToPlay (rate, 512);
        Block (512).on (c.note, 120, 0).run (k);

        ASSERT_EQ (k.gateEventCount, 1);
        EXPECT_EQ (k.gateEvents[0].lane, c.lane);
        EXPECT_TRUE (k.gateEvents[0].on);

        // Every other lane must be exactly zero, not just quiet.
        for (int lane = 0; lane < KlonkarProcessor::numLanes; ++lane)
        {
            const auto peak = peakOf (laneBuffer (k, lane), 0, 512);

            if (lane == c.lane)
                EXPECT_GT (peak, 1e-4f) << "lane " << lane;
            else
                EXPECT_EQ (peak, 0.0f) << "lane " << lane;
        }
    }
}

TEST (BlockCallback, ChannelsPickCornersAndVelocityScales)
{
    struct Case
    {
        int channel;
        float x, y;
        int velocity;
        float sensitivity;
        float expected;
    };

    const Case cases[]{
        { 1, 0.25f, 0.25f, 127, 0.7f, 1.0f },
        { 2, 0.0f, 0.0f, 64, 0.7f, 0.3f + 0.7f * 64.0f / 127.0f },
        { 3, 1.0f, 0.0f, 1, 0.0f, 1.0f },
        { 4, 0.0f, 1.0f, 100, 1.0f, 100.0f / 127.0f },
        { 5, 1.0f, 1.0f, 32, 0.5f, 0.5f + 0.5f * 32.0f / 127.0f },
        { 6, 0.25f, 0.25f, 90, 0.25f, 0.75f + 0.25f * 90.0f / 127.0f },
        { 16, 0.25f, 0.25f, 127, 1.0f, 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.channel);
        KlonkarProcessor k;
        k.prepareToPlay (rate, 256);
        set (k, "velocity", c.sensitivity);
        // Note 76 falls in the METAL band, so the hit lands on metalLane's first voice.
        Block (256).on (76, c.velocity, 10, c.channel).run (k);

        const auto& voice = k.metalLane.voices[0];
        ASSERT_TRUE (voice.active);
        EXPECT_EQ (voice.hit.x, c.x);
        EXPECT_EQ (voice.hit.y, c.y);
        EXPECT_FLOAT_EQ (voice.velocity, c.expected);
        // Every hit carries a pointer to the processor's own blockMaterial.
        EXPECT_EQ (voice.hit.userMaterial, &k.blockMaterial);
    }
}

// A note-on with velocity 0 starts no voice but still sends one gate-off event for its lane, METAL
// = 3.
TEST (BlockCallback, VelocityZeroIsANoteOff)
{
    KlonkarProcessor k;
    k.prepareToPlay (rate, 256);
    Block (256).on (76, 0, 10).run (k);

    EXPECT_FALSE (k.metalLane.voices[0].active);
    ASSERT_EQ (k.gateEventCount, 1);
    EXPECT_FALSE (k.gateEvents[0].on);
    EXPECT_EQ (k.gateEvents[0].lane, 3);
}

// Controllers 123 and 120 each yield five gate-off events, one per lane, at the controller's own
// sample offset 40. Their lane field holds 10 plus the lane index.
TEST (BlockCallback, AllNotesOffReleasesEveryLane)
{
    for (const int controller : { 123, 120 })
    {
        KlonkarProcessor k;
        k.prepareToPlay (rate, 256);
        Block b (256);
        b.midi.addEvent (juce::MidiMessage::controllerEvent (9, controller, 0), 40);
        b.run (k);

        ASSERT_EQ (k.gateEventCount, 5);

        for (int lane = 0; lane < 5; ++lane)
        {
            EXPECT_EQ (k.gateEvents[(size_t) lane].lane, 10 + lane);
            EXPECT_EQ (k.gateEvents[(size_t) lane].offset, 40);
            EXPECT_FALSE (k.gateEvents[(size_t) lane].on);
        }
    }
}

// The first non-zero sample must fall within two samples after the note's offset, at both block
// edges (0 and 511) and in between.
TEST (BlockCallback, HitsStartOnTheirExactSample)
{
    struct Case
    {
        int note;
        int lane;
        int pos;
    };

    const Case cases[]{ { 50, 1, 0 },   { 50, 1, 301 }, { 64, 2, 77 }, { 76, 3, 0 },
                        { 76, 3, 511 }, { 90, 4, 128 }, { 36, 0, 200 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.note << " at " << c.pos);
        KlonkarProcessor k;
        k.prepareToPlay (rate, 512);
        Block (512).on (c.note, 127, c.pos).run (k);

        const auto first = firstSoundingSample (laneBuffer (k, c.lane), 512);
        EXPECT_GE (first, c.pos);
        EXPECT_LE (first, c.pos + 2);
    }

    // Two METAL notes at one position both start there.
    KlonkarProcessor k;
    k.prepareToPlay (rate, 512);
    // Both voices are started at offset 333, so by the block's end each has run 512 − 333 = 179
    // samples.
    Block (512).on (76, 127, 333).on (79, 127, 333).run (k);
    EXPECT_TRUE (k.metalLane.voices[0].active);
    EXPECT_TRUE (k.metalLane.voices[1].active);
    EXPECT_EQ (k.metalLane.voices[0].sampleIndex, k.metalLane.voices[1].sampleIndex);
    EXPECT_EQ (k.metalLane.voices[0].sampleIndex, 512 - 333);
}

TEST (BlockCallback, SoloAndMuteSilenceLanes)
{
    KlonkarProcessor k;
    k.prepareToPlay (rate, 1024);
    // Set before the first block so that the mute gains ramp during the empty block.
    set (k, "s_solo", 1.0f);

    // The first block ramps the other lanes down; from then on only SNARE sounds.
    Block (1024).run (k);
    Block b (1024);
    // All five lanes are struck, but only the soloed SNARE may sound.
    b.on (36, 120, 0).on (50, 120, 0).on (64, 120, 0).on (76, 120, 0).on (90, 120, 0).run (k);

    EXPECT_GT (peakOf (k.snareL, 0, 1024), 1e-3f);

    for (const int lane : { 0, 2, 3, 4 })
        EXPECT_EQ (peakOf (laneBuffer (k, lane), 0, 1024), 0.0f) << lane;

    // muteGain is indexed by lane: SNARE (1) is fully open and BODY (0) is fully closed.
    EXPECT_EQ (k.muteGain[1], 1.0f);
    EXPECT_EQ (k.muteGain[0], 0.0f);

    // Muted as well: SNARE ramps down within 5 ms, then is silent.
    set (k, "s_mute", 1.0f);
    // Muting the soloed lane ramps its gain to 0 within the block. Five milliseconds at 48 kHz is
    // 240 samples, so from sample 240 on the lane is silent, while the start of the ramp still
    // sounds.
    Block c (1024);
    c.on (50, 120, 0).run (k);
    EXPECT_EQ (k.muteGain[1], 0.0f);
    EXPECT_EQ (peakOf (k.snareL, 240, 1024), 0.0f);
    EXPECT_GT (peakOf (k.snareL, 0, 200), 0.0f);

    // Once the ramp is done, a new hit is silent on both sides of the stereo lane.
    Block (1024).on (50, 120, 0).run (k);
    EXPECT_EQ (peakOf (k.snareL, 0, 1024), 0.0f);
    EXPECT_EQ (peakOf (k.snareR, 0, 1024), 0.0f);
}

TEST (BlockCallback, LanesMutedAtPrepareAreSilentFromTheFirstSample)
{
    // A project that starts with BODY muted and SNARE soloed, playing at once.
    KlonkarProcessor k;
    // These parameters are set before prepareToPlay, so the mute gains start at their targets and
    // nothing ramps during the first block.
    set (k, "b_mute", 1.0f);
    set (k, "s_solo", 1.0f);
    k.prepareToPlay (rate, 1024);
    Block b (1024);
    b.on (36, 127, 0).on (50, 127, 0).on (64, 127, 0).run (k);

    EXPECT_EQ (peakOf (k.bodyBuf, 0, 1024), 0.0f);
    EXPECT_EQ (peakOf (k.machineL, 0, 1024), 0.0f);
    EXPECT_GT (peakOf (k.snareL, 0, 1024), 1e-3f);
    EXPECT_EQ (k.muteGain[1], 1.0f);
}

// Before prepareToPlay the callback writes silence into both channels, overwriting host input
// (sample 7) and ignoring notes, even with room and internalPlay on.
TEST (BlockCallback, SilentUntilPrepared)
{
    // SNARE with room and MACHINE with space (on by default) before any prepareToPlay.
    KlonkarProcessor k;
    set (k, "s_room", 0.8f);
    k.internalPlay = true;
    for (int i = 0; i < 3; ++i)
    {
        Block b (512);
        b.audio.setSample (0, 7, 0.5f);
        b.on (36, 127, 0).on (50, 127, 3).on (64, 127, 9).run (k);
        EXPECT_EQ (b.audio.getMagnitude (0, 512), 0.0f);
        EXPECT_EQ (b.audio.getMagnitude (1, 512), 0.0f);
    }

    // After preparing, the same processor plays a SNARE hit into the output.
    k.prepareToPlay (rate, 512);
    Block b (512);
    b.on (50, 127, 0).run (k);
    EXPECT_GT (b.audio.getMagnitude (0, 512), 1e-3f);
}

// A send glides towards a new target over more than one block, then lands exactly on it. sendNow
// is indexed [lane][bus] in the order chorus, tape, delay, reverb, so [3][3] is METAL's reverb
// send.
TEST (BlockCallback, SendsGlideAndSnapOntoTheirTarget)
{
    KlonkarProcessor k;
    k.prepareToPlay (rate, 512);
    ASSERT_EQ (k.sendNow[3][3], 0.0f);
    set (k, "x_send_reverb", 1.0f);

    Block (512).on (76, 127, 0).run (k);
    EXPECT_GT (k.sendNow[3][3], 0.9f);
    EXPECT_LT (k.sendNow[3][3], 1.0f);

    for (int i = 0; i < 10; ++i)
        Block (512).run (k);

    EXPECT_EQ (k.sendNow[3][3], 1.0f);
    // The delay send of the same lane is not touched.
    EXPECT_EQ (k.sendNow[3][2], 0.0f);
}

// With every echo at zero, the tail is a fixed 6 s.
TEST (BlockCallback, TailFollowsTheLongestEcho)
{
    {
        KlonkarProcessor k;
        k.prepareToPlay (rate, 512);
        set (k, "space", 0.0f);
        set (k, "reverb_decay", 0.0f);
        set (k, "delay_feedback", 0.0f);
        set (k, "tape_feedback", 0.0f);
        Block (512).run (k);
        EXPECT_DOUBLE_EQ (k.getTailLengthSeconds(), 6.0);
    }

    // A long, fed-back delay with full spread: the right side runs 1.5 times as long.
    {
        KlonkarProcessor k;
        k.prepareToPlay (rate, 512);
        set (k, "space", 0.0f);
        set (k, "reverb_decay", 0.0f);
        set (k, "tape_feedback", 0.0f);
        set (k, "delay_time", 9.0f);
        set (k, "delay_feedback", 0.6f);
        set (k, "delay_spread", 1.0f);
        Block (512).run (k);

        // The delay time in seconds at 120 BPM, made 1.5 times longer by full spread.
        const double d = klonkar::fx::divisionBeats (9) * 60.0 / 120.0 * 1.5;
        // The number of repeats needed to fall to 1e-5 at a gain of 0.9·feedback, plus 2 s. With
        // feedback 0.6 the gain is 0.54, and ln(1e-5)/ln(0.54) ≈ 18.7 repeats. The feedback is
        // read back through p() rather than taken as the literal 0.6.
        const double expected = d * std::log (0.00001) / std::log (0.9 * (double) k.p ("delay_feedback")) + 2.0;
        EXPECT_NEAR (k.getTailLengthSeconds(), expected, 1e-9);
    }

    // Everything at its longest still stops at 120 s.
    {
        KlonkarProcessor k;
        k.prepareToPlay (rate, 512);
        set (k, "delay_time", 9.0f);
        set (k, "delay_feedback", 1.0f);
        set (k, "tape_feedback", 1.0f);
        set (k, "reverb_decay", 1.0f);
        // A 20 BPM tempo stretches every beat-based time, but the tail still stops at 120 s.
        k.tempo = 20.0;
        Block (512).run (k);
        EXPECT_DOUBLE_EQ (k.getTailLengthSeconds(), 120.0);
    }
}

TEST (BlockCallback, OneChannelOutputIsTheHalfSumWithoutGrind)
{
    // Renders 40 blocks with notes every 8 blocks, using identical settings for one channel and
    // for two, and returns a single mono stream for comparison.
    const auto play = [] (int channels)
    {
        KlonkarProcessor k;
        k.prepareToPlay (rate, 512);

        for (int lane = 0; lane < KlonkarProcessor::numLanes; ++lane)
            for (const char* bus : { "send_chorus", "send_tape", "send_delay", "send_reverb" })
                set (k, KlonkarProcessor::lanePrefix (lane) + bus, 0.3f);

        // Levels at 0.2 keep the sum below 0.8, where the soft clip starts bending, so the two
        // renders can match within 1e-5.
        for (const char* id : { "level", "b_level", "s_level", "m_level", "h_level" })
            set (k, id, 0.2f);

        std::vector<float> out;

        for (int block = 0; block < 40; ++block)
        {
            Block b (512, channels);

            if (block % 8 == 0)
                b.on (36, 100, 5).on (50, 100, 17).on (64, 100, 99).on (76, 100, 150).on (90, 100, 300);

            b.run (k);

            for (int i = 0; i < 512; ++i)
                out.push_back (channels == 1 ? b.audio.getSample (0, i)
                                             : 0.5f * (b.audio.getSample (0, i) + b.audio.getSample (1, i)));
        }

        return out;
    };

    const auto mono = play (1);
    const auto stereo = play (2);
    float peak = 0.0f;

    for (size_t i = 0; i < mono.size(); ++i)
    {
        peak = std::max (peak, std::abs (mono[i]));
        ASSERT_NEAR (mono[i], stereo[i], 1e-5f) << i;
    }

    // The upper bound checks that the one-channel path stayed in the same unclipped range.
    EXPECT_GT (peak, 0.01f);
    EXPECT_LT (peak, 0.8f);
}

TEST (BlockCallback, LoudOutputStaysUnderTheCeilingAndFinite)
{
    KlonkarProcessor k;
    k.prepareToPlay (rate, 256);

    // All levels and drives at maximum, together with grind, push the output stage as hard as
    // these parameters allow.
    for (const char* id :
         { "level", "b_level", "s_level", "m_level", "h_level", "grind", "drive", "b_drive", "s_drive", "h_drive" })
        set (k, id, 1.0f);

    float peak = 0.0f;

    for (int block = 0; block < 200; ++block)
    {
        Block b (256);

        // Ten notes, 30..93 in steps of 7, spread over all five lane bands. Their offsets vary per
        // block, and channels 1..5 are cycled.
        for (int note = 30; note < 100; note += 7)
            b.on (note, 127, (block * 37 + note) % 256, 1 + note % 5);

        b.run (k);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
            {
                const float v = b.audio.getSample (ch, i);
                ASSERT_TRUE (std::isfinite (v));
                peak = std::max (peak, std::abs (v));
            }
    }

    // The limiter holds 0.89 and the soft clip bends what is above 0.8.
    EXPECT_GT (peak, 0.8f);
    // The limiter ceiling of 0.89 is 0.09 above the 0.8 knee, and the soft clip maps that excess
    // through 0.2·tanh(x / 0.2). The bound is about 0.8 + 0.2·0.422 ≈ 0.884.
    EXPECT_LE (peak, 0.8f + 0.2f * std::tanh (0.09f / 0.2f) + 1e-6f);
}

TEST (BlockCallback, OutputStageSilencesNonFinitePairsAndBendsPeaks)
{
    KlonkarProcessor k;
    k.prepareToPlay (rate, 256);
    juce::AudioBuffer<float> buffer (2, 4);
    float* l = buffer.getWritePointer (0);
    float* r = buffer.getWritePointer (1);
    // Pair 1 has NaN on the left and pair 2 has infinity on the right; in each case one bad side
    // should silence the whole pair.
    const float input[4][2]{ { 0.1f, 0.1f }, { NAN, 0.5f }, { 0.2f, INFINITY }, { 0.1f, 0.1f } };

    for (int i = 0; i < 4; ++i)
    {
        l[i] = input[i][0];
        r[i] = input[i][1];
    }

    k.outputStage (buffer, l, r, true, 4);

    // The same with the bad pairs given as silence.
    KlonkarProcessor clean;
    clean.prepareToPlay (rate, 256);
    juce::AudioBuffer<float> expected (2, 4);

    for (int i = 0; i < 4; ++i)
    {
        const bool bad = i == 1 || i == 2;
        expected.setSample (0, i, bad ? 0.0f : input[i][0]);
        expected.setSample (1, i, bad ? 0.0f : input[i][1]);
    }

    clean.outputStage (expected, expected.getWritePointer (0), expected.getWritePointer (1), true, 4);

    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (l[i], expected.getSample (0, i)) << i;
        EXPECT_EQ (r[i], expected.getSample (1, i)) << i;
    }

    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (k.dcState[(size_t) i], clean.dcState[(size_t) i]);

    // A 1.5 full-scale sum leaves the stage below 1.0.
    KlonkarProcessor loud;
    loud.prepareToPlay (rate, 256);
    juce::AudioBuffer<float> big (2, 256);

    for (int i = 0; i < 256; ++i)
    {
        big.setSample (0, i, (i % 2 == 0) ? 1.5f : -1.5f);
        big.setSample (1, i, 1.5f);
    }

    loud.outputStage (big, big.getWritePointer (0), big.getWritePointer (1), true, 256);
    EXPECT_LT (big.getMagnitude (0, 256), 1.0f);
    EXPECT_LE (big.getMagnitude (0, 256), 0.8f + 0.2f * std::tanh (0.09f / 0.2f) + 1e-6f);
}

TEST (BlockCallback, LongBlocksGrowTheBuffers)
{
    KlonkarProcessor k;
    k.prepareToPlay (rate, 512);
    // Preparing with 512-sample blocks still sets up buffers of 8192.
    ASSERT_EQ (k.preparedBufferSize(), 8192u);

    // A block twice that size grows the lane and send buffers to 16384 during the callback. Hits
    // up to the last sample, 16383, still play, and METAL starts exactly at 16000.
    Block b (16384);
    b.on (36, 120, 0).on (50, 120, 9000).on (64, 120, 12000).on (76, 120, 16000).on (90, 120, 16383);
    b.run (k);

    EXPECT_EQ (k.bodyBuf.size(), 16384u);
    EXPECT_EQ (k.sendL[0].size(), 16384u);
    EXPECT_EQ (firstSoundingSample (k.metalBuf, 16384), 16000);
    // Covers samples 9000..16383, from the SNARE hit on.
    EXPECT_GT (b.audio.getMagnitude (0, 9000, 7384), 0.0f);
}

TEST (BlockCallback, PlayButtonsJoinTheBlockWithoutTouchingTheHostBuffer)
{
    KlonkarProcessor k;
    k.prepareToPlay (rate, 512);

    // A note from the on-screen keyboard state joins the block's events. The host's MIDI buffer
    // must keep its size, and each source yields its own gate event.
    k.keyboardState.noteOn (1, 50, 0.85f);
    Block b (512);
    b.on (76, 100, 20);
    const auto hostBytes = b.midi.data.size();
    b.run (k);

    EXPECT_EQ (b.midi.data.size(), hostBytes);
    EXPECT_EQ (k.gateEventCount, 2);
    EXPECT_GT (peakOf (k.snareL, 0, 512), 0.0f);
    EXPECT_GT (peakOf (k.metalBuf, 0, 512), 0.0f);
}

TEST (BlockCallback, WorstCaseAddedMidiFitsItsReserve)
{
    // 999 BPM, 1/32 ratcheted four times: a sub-hit every 60 / 999 / 32 s on each lane.
    for (const auto& [sampleRate, block] : { std::pair{ 48000.0, 512 }, std::pair{ 44100.0, 8192 },
                                             std::pair{ 8000.0, 16384 }, std::pair{ 192000.0, 64 } })
    {
        // The reserve is sized for at least minBufferSize samples, so small blocks are rounded up
        // first.
        const auto blockSamples = std::max (block, KlonkarProcessor::minBufferSize);
        // One sub-hit every 1/32 beat at 999 BPM. At 48 kHz that is 48000·60/999/32 ≈ 90.1
        // samples, so the count is the block length over that, rounded up.
        const auto subHits = (int) std::ceil (blockSamples / (sampleRate * 60.0 / 999.0 / 32.0));
        juce::MidiBuffer worst;

        // Each lane gets a note-on and a note-off per sub-hit, on notes 36, 48, 60, 72 and 84, one
        // per lane band. Only the buffer's byte size is compared.
        for (int lane = 0; lane < 5; ++lane)
            for (int i = 0; i < subHits; ++i)
            {
                worst.addEvent (juce::MidiMessage::noteOn (1, 36 + 12 * lane, (juce::uint8) 100), i);
                worst.addEvent (juce::MidiMessage::noteOff (1, 36 + 12 * lane), i);
            }

        EXPECT_LE ((size_t) worst.data.size(), KlonkarProcessor::addedMidiBytes (sampleRate, block)) << sampleRate;
    }
}

TEST (BlockCallback, SampleSourcesPlayTheirSlots)
{
    struct Case
    {
        float choke;
        bool choked;
    };

    for (const auto& c : { Case{ 1.0f, false }, Case{ 0.0f, true } })
    {
        SCOPED_TRACE (c.choke);
        KlonkarProcessor k;
        k.prepareToPlay (rate, 256);
        // Source 2 with a sample published into slot 2 plays HIHAT hits from sampleLanes[2]
        // instead of the lane's own voices.
        set (k, "h_source", 2.0f);
        set (k, "h_choke", c.choke);
        set (k, "h_decay", 3.0f);

        auto data = std::make_unique<klonkar::sample::Data>();
        // One second of constant 0.25 at 48 kHz, long enough that the first voice is still
        // sounding at the second hit.
        data->pcm.assign (48000, 0.25f);
        k.publishSample (2, std::move (data), 0);

        Block (256).on (90, 100, 0).run (k);
        EXPECT_TRUE (k.sampleLanes[2].voices[0].active);
        EXPECT_FALSE (k.hihatLane.voices[0].active);
        EXPECT_GT (peakOf (k.hihatBuf, 0, 256), 0.0f);

        Block (256).on (90, 100, 0).run (k);
        // The second hit starts another voice instead of restarting the first.
        EXPECT_TRUE (k.sampleLanes[2].voices[1].active);

        // A choke of 0 cuts the sounding voice within 1 ms.
        const auto expected = c.choked ? std::exp (-6.907755 / (0.001 * rate)) : 1.0;
        EXPECT_NEAR (k.sampleLanes[2].voices[0].chokeCoef, expected, 1e-9);
    }

    // Without a published sample the lane plays its own voices.
    KlonkarProcessor k;
    k.prepareToPlay (rate, 256);
    // Slot 1 has no sample published, so SNARE with source 2 falls back to snareLane.
    set (k, "s_source", 2.0f);
    Block (256).on (50, 100, 0).run (k);
    EXPECT_TRUE (k.snareLane.voices[0].active);
    EXPECT_FALSE (k.sampleLanes[1].voices[0].active);

    // BODY's sample holds the growl for as long as it plays.
    set (k, "b_source", 2.0f);
    set (k, "b_decay", 0.5f);
    auto body = std::make_unique<klonkar::sample::Data>();
    body->pcm.assign (12000, 0.25f);
    k.publishSample (0, std::move (body), 0);
    Block (256).on (36, 100, 17).run (k);
    EXPECT_TRUE (k.sampleLanes[0].voices[0].active);
    // The BODY gate is held for the sample's own length: 12000 samples at 48 kHz is 0.25 s.
    EXPECT_NEAR (k.bodyLane.gateLength, 12000.0 / 48000.0, 1e-9);
}
