/*
 * Tests how the processor turns a sound file, or a block of frame values handed to it, into a set
 * of custom wavetable frames that it publishes through an atomic pointer for the MACHINE voice,
 * and how that set is read back. A load detects the pitch and cuts the sound into frames. It then
 * selects the custom wave and possibly a corner, reporting each of those changes to the host as a
 * gesture. A refused file or frame block must leave the published pointer, the frames, the count,
 * the name, the path, the pitch and the wave settings exactly as they were. A published set is
 * never written to afterwards: replaced sets wait in a retire list, so a sounding note or a reader
 * on another thread still sees complete frames. The editor helpers return factory tables, bank
 * waves, custom frames or a corner blend, depending on the selected kind and on the published dot.
 */
#include "plugin/klonkar_processor.h"
#include "tests/support/chunk_files.h"
#include "tests/support/wav_files.h"

#include "wavemaker/factory_tables.h"
#include "wavetable/frame.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

using namespace klonkar::test;

namespace
{
// The number of samples in one wavetable frame, used to index the flat frame vectors.
constexpr int frameSize = klonkar::wavetable::frameSize;

// Sets a parameter by its real value, converted to normalized form through `convertTo0to1`. For
// example, 95 on `m_wave` selects wave 95 within that parameter's own range.
void setReal (KlonkarProcessor& k, const char* id, float value)
{
    auto* parameter = k.apvts.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// Frames whose every value is base + frame index / 100, so each frame is recognisable.
std::vector<float> numberedFrames (int count, float base = 0.0f)
{
    std::vector<float> frames ((size_t) (count * frameSize));
    // `i / frameSize` is integer division, which gives the frame index. For example, with base 1,
    // every sample of frame 3 holds 1.03.
    for (size_t i = 0; i < frames.size(); ++i)
        frames[i] = base + (float) (i / frameSize) / 100.0f;
    return frames;
}

// The published custom frames the next MACHINE note would take, empty for none.
const KlonkarProcessor::CustomFrames* published (const KlonkarProcessor& k)
{
    // Atomic load of the published set, or nullptr before any install.
    return k.customFrames.load();
}

std::vector<float> publishedFrames (const KlonkarProcessor& k)
{
    const auto* set = published (k);
    // Copies the frames, so a later comparison sees the values as they were at the time of the
    // snapshot.
    return set != nullptr ? set->frames : std::vector<float>{};
}

// Everything a refused load or install must leave alone.
struct CustomSnapshot
{
    // Captures the published pointer, a copy of its frames, the count, the name, the path, the
    // pitch, `m_wave` and the four corner parameters.
    explicit CustomSnapshot (const KlonkarProcessor& k)
        : set (published (k)), frames (publishedFrames (k)), count (k.customFrameCount()),
          name (k.customName), path (k.customPath), hz (k.customHz),
          wave (k.p ("m_wave")), corners{ k.p ("m_mat_a"), k.p ("m_mat_b"), k.p ("m_mat_c"), k.p ("m_mat_d") }
    {
    }

    // The published pointer is compared by identity, so a refused load that published new frames
    // would still break equality, even if the values were equal.
    bool operator== (const CustomSnapshot& o) const
    {
        return set == o.set && frames == o.frames && count == o.count && name == o.name && path == o.path &&
               hz == o.hz && wave == o.wave && corners == o.corners;
    }

    const KlonkarProcessor::CustomFrames* set;
    std::vector<float> frames;
    int count;
    juce::String name, path;
    double hz;
    float wave;
    std::array<float, 4> corners;
};

// Counts the gestures the processor reports to its host, per parameter index.
struct GestureLog : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    // Counts are keyed by parameter index. Reading an index that was never touched from the
    // `std::map` gives 0.
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { ++begun[index]; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { ++ended[index]; }

    std::map<int, int> begun, ended;
};

// Maps a parameter ID to the index that the listener callbacks report.
int indexOf (KlonkarProcessor& k, const char* id)
{
    return k.apvts.getParameter (id)->getParameterIndex();
}
} // namespace

// Covers integer and float data, one or two channels, and rates from 8000 to 768000. Every case of
// a 220 Hz sine must give 32 frames, a pitch within 0.5 Hz, the file name without its extension,
// and the matching info text.
TEST (MachineWaves, SineFileIsCutIntoThirtyTwoFramesAtItsPitch)
{
    const ScratchFolder scratch;

    struct Case
    {
        std::uint32_t rate;
        int channels;
        bool floatData;
        double seconds;
    };

    const Case cases[]{
        { 44100, 1, false, 1.0 },
        { 48000, 2, true, 0.5 },
        { 8000, 1, false, 1.0 },
        { 768000, 1, false, 0.2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        // The support `sine` takes a frequency, a sample rate and a duration in seconds.
        const auto tone = sine (220.0, c.rate, c.seconds);
        const auto file = scratch.write (
            "kick.wav", WavData{ std::vector<std::vector<float>> ((size_t) c.channels, tone), c.rate, c.floatData });

        KlonkarProcessor k;
        ASSERT_TRUE (k.loadMachineSound (file));

        EXPECT_EQ (k.customFrameCount(), 32);
        EXPECT_NEAR (k.customHz, 220.0, 0.5);
        EXPECT_EQ (k.customName, "kick");
        EXPECT_EQ (k.customPath, file.getFullPathName());
        EXPECT_EQ (k.machineSourceInfo(), "\"kick\"  32 frames  (220 Hz)");

        // Each frame holds one strengthened cycle: peak 1, one rising zero crossing near its start.
        ASSERT_NE (published (k), nullptr);
        const float* live = published (k)->frames.data();
        for (int f = 0; f < 32; ++f)
        {
            const float* frame = live + f * frameSize;
            float peak = 0.0f;
            int rising = 0;
            for (int s = 0; s < frameSize; ++s)
            {
                peak = std::max (peak, std::abs (frame[s]));
                // The modulo wraps the last sample to the first, so a crossing at the frame's seam
                // still counts once and a clean cycle gives exactly one crossing.
                rising += frame[s] <= 0.0f && frame[(s + 1) % frameSize] > 0.0f ? 1 : 0;
            }
            // Every frame is scaled so that its largest magnitude is 1.
            EXPECT_NEAR (peak, 1.0f, 1.0e-4f) << f;
            EXPECT_EQ (rising, 1) << f;
        }
    }
}

// Half a second of noise at 44100 has no pitch, so `customHz` is 0 and the info text says "no
// pitch". The name "hiss.aif" shows that only the last extension is stripped.
TEST (MachineWaves, NoiseIsCutWithoutAPitch)
{
    const ScratchFolder scratch;
    const auto file = scratch.write ("hiss.aif.wav", WavData{ { noise (22050) }, 44100 });

    KlonkarProcessor k;
    ASSERT_TRUE (k.loadMachineSound (file));
    EXPECT_EQ (k.customFrameCount(), 32);
    EXPECT_EQ (k.customHz, 0.0);
    EXPECT_EQ (k.machineSourceInfo(), "\"hiss.aif\"  32 frames  (no pitch)");
}

// Loading always moves `m_wave` to 95, even from 12. Corner values of 4 mark a corner as playing
// "From file". If no corner already does, the corner the cases pair with the dot `(m_x, m_y)` is
// switched to 4. If one already does, every corner keeps its value, even when the dot lies
// elsewhere.
TEST (MachineWaves, LoadingSelectsTheCustomWaveAndTheCornerNearestTheDot)
{
    const ScratchFolder scratch;
    const auto file = scratch.write ("tone.wav", WavData{ { sine (330.0, 44100.0, 0.5) }, 44100 });

    struct Case
    {
        float x, y;
        int fromFileCorner; // -1: one already plays "From file"
        int expectedCorner;
    };

    const Case cases[]{
        { 0.0f, 0.0f, -1, 0 }, { 0.7f, 0.2f, -1, 1 }, { 0.2f, 0.9f, -1, 2 },
        { 0.5f, 0.5f, -1, 3 }, { 0.9f, 0.9f, 1, 1 },  { 0.1f, 0.1f, 2, 2 },
    };

    const char* corners[]{ "m_mat_a", "m_mat_b", "m_mat_c", "m_mat_d" };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.x);
        SCOPED_TRACE (c.y);
        KlonkarProcessor k;
        setReal (k, "m_x", c.x);
        setReal (k, "m_y", c.y);
        setReal (k, "m_wave", 12.0f);
        if (c.fromFileCorner >= 0)
            setReal (k, corners[c.fromFileCorner], 4.0f);

        std::array<float, 4> before{};
        for (size_t i = 0; i < 4; ++i)
            before[i] = k.p (corners[i]);

        GestureLog log;
        k.addListener (&log);
        ASSERT_TRUE (k.loadMachineSound (file));
        k.removeListener (&log);

        // Each changed parameter is reported as one begin and one end gesture.
        EXPECT_EQ (k.p ("m_wave"), 95.0f);
        EXPECT_EQ (log.begun[indexOf (k, "m_wave")], 1);
        EXPECT_EQ (log.ended[indexOf (k, "m_wave")], 1);

        for (size_t i = 0; i < 4; ++i)
        {
            // Only the corner that switched may change or report a gesture. An existing "From
            // file" corner keeps its 4 silently.
            const bool switched = c.fromFileCorner < 0 && (int) i == c.expectedCorner;
            EXPECT_EQ (k.p (corners[i]), switched || (int) i == c.fromFileCorner ? 4.0f : before[i]) << i;
            EXPECT_EQ (log.begun[indexOf (k, corners[i])], switched ? 1 : 0) << i;
            EXPECT_EQ (log.ended[indexOf (k, corners[i])], switched ? 1 : 0) << i;
        }
    }
}

// After a good load, `m_wave` is moved to 7 and `m_mat_a` to 0. That way, a refused load that
// reselected the custom wave or switched a corner would show up in the snapshot.
TEST (MachineWaves, RefusedFilesChangeNothing)
{
    const ScratchFolder scratch;
    const auto good = makeWav ({ { sine (220.0, 44100.0, 1.0) }, 44100 });

    auto spiky = sine (220.0, 44100.0, 0.5);
    spiky[1000] = std::numeric_limits<float>::infinity();
    spiky[2000] = std::numeric_limits<float>::quiet_NaN();

    juce::MemoryBlock garbage (8192);
    juce::Random random (11);
    random.fillBitsRandomly (garbage.getData(), garbage.getSize());

    // The header promises a second of sound; only the first 3 ms of it are there.
    juce::MemoryBlock cut (good.getData(), 44 + 2 * 132);

    // A 5 ms burst, or 220 samples, placed inside half a second of silence.
    std::vector<float> blip (22050, 0.0f);
    const auto burst = sine (220.0, 44100.0, 0.005);
    std::copy (burst.begin(), burst.end(), blip.begin() + 4000);

    // "Shorter than two periods": at 50 Hz one period is 20 ms, so 15 ms of sound covers less than
    // two. "1 Hz" is a rate of 1 sample per second, so 40 s gives 40 samples. 4000000000 fits
    // `std::uint32_t` but exceeds the int range. The missing file is never written.
    const std::pair<const char*, juce::File> cases[]{
        { "5 ms of sound", scratch.write ("blip.wav", WavData{ { blip }, 44100 }) },
        { "silence", scratch.write ("silence.wav", WavData{ { std::vector<float> (44100, 0.0f) }, 44100 }) },
        { "shorter than two periods", scratch.write ("short.wav", WavData{ { sine (50.0, 44100.0, 0.015) }, 44100 }) },
        { "1 Hz", scratch.write ("slow.wav", WavData{ { sine (0.25, 1.0, 40.0) }, 1 }) },
        { "2 GHz", scratch.write ("fast.wav", WavData{ { sine (220.0, 44100.0, 0.5) }, 2000000000u }) },
        { "4 GHz", scratch.write ("wrap.wav", WavData{ { sine (220.0, 44100.0, 0.5) }, 4000000000u }) },
        { "data cut short", scratch.write ("cut.wav", cut) },
        { "header cut short", scratch.write ("head.wav", juce::MemoryBlock (good.getData(), 20)) },
        { "garbage", scratch.write ("garbage.wav", garbage) },
        { "not finite", scratch.write ("spiky.wav", WavData{ { spiky }, 44100, true }) },
        { "missing", scratch.folder.getChildFile ("missing.wav") },
    };

    KlonkarProcessor k;
    ASSERT_TRUE (k.loadMachineSound (scratch.write ("kick.wav", good)));
    setReal (k, "m_wave", 7.0f);
    setReal (k, "m_mat_a", 0.0f);
    const CustomSnapshot before (k);
    const auto info = k.machineSourceInfo();

    for (const auto& [what, file] : cases)
    {
        SCOPED_TRACE (what);
        EXPECT_FALSE (k.loadMachineSound (file));
        // Each refusal must leave the snapshot equal, published pointer identity included, and the
        // info text unchanged.
        EXPECT_TRUE (CustomSnapshot (k) == before);
        EXPECT_EQ (k.machineSourceInfo(), info);
    }
}

// Each of the support's bad sound files is written out and loaded, and every one must be refused
// with nothing changed.
TEST (MachineWaves, FilesTheFrameworkCannotReadSafelyChangeNothing)
{
    const ScratchFolder scratch;
    KlonkarProcessor k;
    ASSERT_TRUE (k.loadMachineSound (scratch.write ("kick.wav", WavData{ { sine (220.0, 44100.0, 0.5) }, 44100 })));
    setReal (k, "m_wave", 7.0f);
    const CustomSnapshot before (k);
    const auto info = k.machineSourceInfo();

    for (const auto& bad : badSoundFiles())
    {
        SCOPED_TRACE (bad.what);
        EXPECT_FALSE (k.loadMachineSound (scratch.write (bad.name, bad.bytes)));
        EXPECT_TRUE (CustomSnapshot (k) == before);
        EXPECT_EQ (k.machineSourceInfo(), info);
    }
}

// Both `setMachineFrames` and `publishMachineFrames` must refuse a NaN, +inf or -inf placed either
// at the first sample or at sample 77 of the fourth frame, and must leave the installed set alone.
TEST (MachineWaves, FramesAreInstalledOnlyWhenEveryValueIsFinite)
{
    KlonkarProcessor k;
    ASSERT_TRUE (k.setMachineFrames (numberedFrames (4), 4, "first", "/a/first.wav", 110.0));

    const float bad[]{ std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                       -std::numeric_limits<float>::infinity() };

    for (const float value : bad)
    {
        for (const size_t at : { (size_t) 0, (size_t) (3 * frameSize + 77) })
        {
            auto frames = numberedFrames (4, 1.0f);
            frames[at] = value;
            const CustomSnapshot before (k);
            EXPECT_FALSE (k.setMachineFrames (frames, 4, "bad", "/a/bad.wav", 220.0));
            EXPECT_FALSE (k.publishMachineFrames (frames, 4, "bad", "/a/bad.wav", 220.0));
            EXPECT_TRUE (CustomSnapshot (k) == before);
        }
    }

    // Values past the installed count are not looked at.
    auto frames = numberedFrames (4, 1.0f);
    frames.back() = std::numeric_limits<float>::quiet_NaN();
    // The NaN sits in frame 4, but the requested count is 3, so only the first three frames are
    // checked and installed.
    EXPECT_TRUE (k.setMachineFrames (frames, 3, "three", "/a/three.wav", 0.0));
    EXPECT_EQ (k.customFrameCount(), 3);
}

// The count becomes the smallest of the requested count, the number of whole frames given, and 64.
// For example, 70 frames with 1000 requested gives 64, and 4 frames with 9 requested gives 4. A
// count of 0 or below is refused and publishes nothing.
TEST (MachineWaves, FrameCountIsBoundedByTheFramesGivenAndBySixtyFour)
{
    struct Case
    {
        int framesGiven, countAsked, expected;
    };

    const Case cases[]{ { 4, 4, 4 }, { 4, 9, 4 }, { 70, 70, 64 }, { 70, 1000, 64 },
                        { 5, 2, 2 }, { 4, 0, 0 }, { 4, -3, 0 },   { 0, 5, 0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.countAsked);
        KlonkarProcessor k;
        auto frames = numberedFrames (c.framesGiven, 1.0f);
        // The extra single value makes the vector one sample longer than a whole number of frames.
        frames.push_back (0.5f); // a partial frame never counts

        EXPECT_EQ (k.setMachineFrames (frames, c.countAsked, "n", "/n.wav", 0.0), c.expected > 0);
        EXPECT_EQ (k.customFrameCount(), c.expected);

        if (c.expected == 0)
        {
            EXPECT_EQ (published (k), nullptr);
            continue;
        }

        ASSERT_NE (published (k), nullptr);
        EXPECT_EQ (published (k)->count, c.expected);
        ASSERT_EQ (published (k)->frames.size(), (size_t) (c.expected * frameSize));

        // Frame f must start with 1 + f / 100, which shows the frames are taken from the start, in
        // order.
        for (int f = 0; f < c.expected; ++f)
            EXPECT_EQ (published (k)->frames[(size_t) (f * frameSize)], 1.0f + (float) f / 100.0f);
    }
}

// A note keeps a pointer into the frames it started with: publishing never writes or frees a set
// that was published, it only hands the next notes a new one.
TEST (MachineWaves, PublishingLeavesEveryPublishedSetAsItWas)
{
    KlonkarProcessor k;
    EXPECT_EQ (published (k), nullptr);
    EXPECT_EQ (k.customFrameCount(), 0);

    // Each earlier set is stored as its pointer plus a copy of its contents at the time it was
    // published.
    std::vector<std::pair<const KlonkarProcessor::CustomFrames*, std::vector<float>>> earlier;

    for (int round = 1; round <= 4; ++round)
    {
        ASSERT_TRUE (k.publishMachineFrames (numberedFrames (round, (float) round), round, "r", "/r.wav", 0.0));
        ASSERT_NE (published (k), nullptr);
        EXPECT_EQ (published (k)->count, round);
        EXPECT_EQ (published (k)->frames, numberedFrames (round, (float) round));

        for (const auto& [set, frames] : earlier)
        {
            // Each round must publish a new address, and every earlier set must still hold exactly
            // its original values.
            EXPECT_NE (set, published (k));
            EXPECT_EQ (set->frames, frames);
        }

        // After four rounds, the three replaced sets are kept in `customRetire` rather than freed.
        earlier.emplace_back (published (k), published (k)->frames);
    }

    // Until the timer frees them, the replaced sets wait for the voices that may hold them.
    EXPECT_EQ (k.customRetire.size(), 3u);
}

// A user auditioning waves while a long MACHINE note rings: the note plays on with the frames it
// started with, block for block as if no other wave had come, and the next note takes the newest.
TEST (MachineWaves, ASoundingNoteKeepsTheFramesItStartedWith)
{
    const ScratchFolder scratch;
    constexpr double rate = 48000.0;
    constexpr int blockSize = 256;
    constexpr int blocks = 40;

    // Three waves apart in shape and length, each recognisable by its first value.
    const auto shaped = [] (int count, float first, float (*shape) (int))
    {
        // Frame f of `count` is the shape scaled by 0.5 + 0.5 × f / count, so frames differ in
        // level. Sample 0 is then overwritten with a marker value.
        std::vector<float> frames ((size_t) (count * frameSize));
        for (size_t i = 0; i < frames.size(); ++i)
            frames[i] = shape ((int) (i % frameSize)) * (0.5f + 0.5f * (float) (i / frameSize) / (float) count);
        frames[0] = first;
        return frames;
    };
    // A 4-frame sine, a 40-frame ramp and a 3-frame square wave.
    const std::vector<std::vector<float>> waves{
        shaped (4, 0.11f, [] (int s) { return std::sin (6.2831853f * (float) s / frameSize); }),
        shaped (40, 0.22f, [] (int s) { return (float) s / frameSize * 2.0f - 1.0f; }),
        shaped (3, 0.33f, [] (int s) { return s < frameSize / 2 ? 0.9f : -0.9f; }),
    };
    const std::vector<juce::File> files{
        scratch.write ("low.wav", WavData{ { sine (110.0, rate, 0.5) }, 48000 }),
        scratch.write ("high.wav", WavData{ { sine (660.0, rate, 0.5) }, 48000 }),
        scratch.write ("hiss.wav", WavData{ { noise (24000) }, 48000 }),
    };

    // The same scenario runs twice: once with files loaded and once with frames handed over
    // directly.
    for (const bool fromFiles : { false, true })
    {
        SCOPED_TRACE (fromFiles ? "loadMachineSound" : "publishMachineFrames");

        const auto install = [&] (KlonkarProcessor& k, size_t wave)
        {
            if (fromFiles)
                return k.loadMachineSound (files[wave]);
            // The count passed is the number of whole frames in that wave.
            return k.publishMachineFrames (waves[wave], (int) (waves[wave].size() / frameSize), "w", "", 0.0);
        };

        // One note on corner A at block 0; with `auditioning`, new waves come before blocks 10 and 20.
        const auto play = [&] (KlonkarProcessor& k, bool auditioning)
        {
            k.prepareToPlay (rate, blockSize);
            // Corner A on "From file" and `m_wave` on 95 make the note read the custom frames. A
            // decay of 4 is there so the note is expected to still sound after 40 blocks of 256
            // samples, which is about 0.21 s at 48 kHz.
            setReal (k, "m_mat_a", 4.0f);
            setReal (k, "m_wave", 95.0f);
            setReal (k, "m_decay", 4.0f);
            EXPECT_TRUE (install (k, 0));

            std::vector<std::vector<float>> out;
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;

            for (int b = 0; b < blocks; ++b)
            {
                // `b / 10` installs wave 1 before block 10 and wave 2 before block 20.
                if (auditioning && (b == 10 || b == 20))
                    EXPECT_TRUE (install (k, (size_t) b / 10));

                midi.clear();
                // A single note-on, on channel 2 with note 60 and velocity 100, at the start of
                // block 0.
                if (b == 0)
                    midi.addEvent (juce::MidiMessage::noteOn (2, 60, (juce::uint8) 100), 0);

                buffer.clear();
                k.processBlock (buffer, midi);
                out.emplace_back (buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
            }

            return out;
        };

        KlonkarProcessor alone, auditioned;
        // `alone` only ever has wave 0, so its output is the reference for a note that was never
        // disturbed.
        const auto expected = play (alone, false);
        const auto heard = play (auditioned, true);

        float level = 0.0f;
        for (const float v : expected.back())
            level = std::max (level, std::abs (v));
        // If the note had died out, equal blocks would prove nothing.
        EXPECT_GT (level, 1.0e-3f) << "the note still sounds at the last block";

        // The output must match sample for sample in every block, so installing new waves never
        // reaches the note that is already sounding.
        for (int b = 0; b < blocks; ++b)
            EXPECT_EQ (heard[(size_t) b], expected[(size_t) b]) << "block " << b;

        // The next note plays the last wave installed, with its own count.
        const auto hit = auditioned.makeMachineHit (60, 1);
        ASSERT_NE (published (auditioned), nullptr);
        EXPECT_EQ (hit.frames, published (auditioned)->frames.data());
        EXPECT_EQ (hit.frameCount, auditioned.customFrameCount());

        if (!fromFiles)
        {
            // The wave handed over directly last was the 3-frame square.
            EXPECT_EQ (hit.frameCount, 3);
            EXPECT_TRUE (std::equal (waves[2].begin(), waves[2].end(), hit.frames));
        }
        else
        {
            // The file loaded last was the noise file, named "hiss".
            EXPECT_EQ (auditioned.customName, "hiss");
        }
    }
}

// The audio thread takes the published set once and reads frames and count from it. Whatever
// moment it reads at, the count is the one of those frames and every frame is complete.
TEST (MachineWaves, ReaderOnASecondThreadAlwaysFindsCompleteFrames)
{
    KlonkarProcessor k;
    constexpr int generations = 300;
    // Cycles the count from 1 to 64. For example, generation 63 has 64 frames and generation 64
    // has 1.
    const auto countOf = [] (int generation) { return 1 + generation % 64; };

    std::atomic<int> seen{ 0 };
    std::atomic<bool> stop{ false };
    std::atomic<int> faults{ 0 };

    std::thread reader (
        [&]
        {
            while (!stop.load())
            {
                // The set is loaded once, and its frames and count are then read only through that
                // pointer.
                const auto* set = k.customFrames.load (std::memory_order_acquire);
                if (set == nullptr)
                    continue;

                const float* frames = set->frames.data();
                // Generation g fills every value with g, so the first value identifies the
                // generation.
                const int generation = (int) frames[0];
                // A set is whole only if its count matches its generation, the generation has not
                // gone backwards, and every value in it equals the generation.
                bool whole = set->count == countOf (generation) && generation >= seen.load();

                for (int i = 0; whole && i < set->count * frameSize; ++i)
                    whole = frames[i] == (float) generation;

                if (!whole)
                    ++faults;

                // Records the newest generation seen, which is what releases the writer's wait.
                seen.store (std::max (seen.load(), generation));
            }
        });

    // The writer stops early once a fault is reported.
    for (int generation = 1; generation <= generations && faults.load() == 0; ++generation)
    {
        const std::vector<float> frames ((size_t) (countOf (generation) * frameSize), (float) generation);
        ASSERT_TRUE (k.setMachineFrames (frames, countOf (generation), "g", "/g.wav", 0.0));

        // The reader holds no voice, so no set may be freed until it has moved on.
        while (seen.load() < generation && faults.load() == 0)
            std::this_thread::yield();
    }

    // Tells the reader to stop and waits for it. The reader must have seen the final generation
    // with no faults.
    stop = true;
    reader.join();
    EXPECT_EQ (faults.load(), 0);
    EXPECT_EQ (seen.load(), generations);
}

// Kinds 5 to 20 give factory tables 0 to 15 with 16 frames each. Kinds -1 to 3 and 21 or above
// give an empty result and a count of 0. Kind 4 is "From file", whose result depends on `m_wave`
// and on the installed custom frames.
TEST (MachineWaves, KindFramesForTheEditor)
{
    KlonkarProcessor k;
    int count = -1;

    for (int kind = 5; kind <= 20; ++kind)
    {
        const auto frames = k.machineKindFrames (kind, count);
        ASSERT_EQ (count, 16);
        ASSERT_EQ (frames.size(), (size_t) (16 * frameSize));
        for (int f = 0; f < 16; ++f)
            EXPECT_TRUE (std::equal (frames.begin() + f * frameSize, frames.begin() + (f + 1) * frameSize,
                                     klonkar::wavemaker::factoryFrame (kind - 5, f)))
                << kind << " " << f;
    }

    for (const int kind : { -1, 0, 1, 2, 3, 21, 1000 })
    {
        EXPECT_TRUE (k.machineKindFrames (kind, count).empty()) << kind;
        EXPECT_EQ (count, 0);
    }

    // Copies one wave's frame out of the flat `bankFrames` array.
    const auto bankFrame = [&k] (int wave) {
        return std::vector<float> (k.bankFrames.begin() + wave * frameSize,
                                   k.bankFrames.begin() + (wave + 1) * frameSize);
    };

    // "From file" without custom frames: the chosen bank wave, CUSTOM falling back to the last one.
    setReal (k, "m_wave", 12.0f);
    // With no custom frames and a bank wave selected, kind 4 gives that one bank frame.
    EXPECT_EQ (k.machineKindFrames (4, count), bankFrame (12));
    EXPECT_EQ (count, 1);
    setReal (k, "m_wave", 95.0f);
    // `m_wave` 95 with no custom frames gives bank wave 94 instead.
    EXPECT_EQ (k.machineKindFrames (4, count), bankFrame (94));
    EXPECT_EQ (count, 1);

    const auto custom = numberedFrames (5, 0.25f);
    ASSERT_TRUE (k.setMachineFrames (custom, 5, "c", "/c.wav", 0.0));
    // Once custom frames exist, `m_wave` 95 gives all of them.
    EXPECT_EQ (k.machineKindFrames (4, count), custom);
    EXPECT_EQ (count, 5);

    setReal (k, "m_wave", 30.0f);
    // A bank wave selection overrides the custom frames again.
    EXPECT_EQ (k.machineKindFrames (4, count), bankFrame (30));
    EXPECT_EQ (count, 1);
}

// The preview blends the table corners using the dot published in index 2 of `publishedX` and
// `publishedY`. Corner values 0 to 3 give no preview, and values 5 and 6 are factory tables 0 and
// 1.
TEST (MachineWaves, PreviewBlendsTheWaveCornersAtThePublishedDot)
{
    KlonkarProcessor k;
    int count = -1;

    const auto setCorners = [&k] (float a, float b, float c, float d)
    {
        setReal (k, "m_mat_a", a);
        setReal (k, "m_mat_b", b);
        setReal (k, "m_mat_c", c);
        setReal (k, "m_mat_d", d);
    };

    setCorners (0, 1, 2, 3);
    EXPECT_TRUE (k.machinePreview (count).empty());
    EXPECT_EQ (count, 0);

    // Corner A on table 0 and B on table 1, the displayed dot a quarter of the way from A to B.
    setCorners (5, 6, 2, 3);
    // With x at 0.25 on A's row, each preview row is 0.75 of A's frame plus 0.25 of B's, checked
    // on every ninth sample.
    k.publishedX[2] = 0.25f;
    k.publishedY[2] = 0.0f;
    auto rows = k.machinePreview (count);
    ASSERT_EQ (count, 16);
    ASSERT_EQ (rows.size(), (size_t) (16 * frameSize));
    for (int r = 0; r < 16; ++r)
        for (int s = 0; s < frameSize; s += 9)
            EXPECT_NEAR (rows[(size_t) (r * frameSize + s)],
                         0.75f * klonkar::wavemaker::factoryFrame (0, r)[s] +
                             0.25f * klonkar::wavemaker::factoryFrame (1, r)[s],
                         1.0e-6f);

    // Only noise corners carry weight at this dot.
    k.publishedX[2] = 0.0f;
    // This dot sits where only corners C and D, on values 2 and 3, carry weight, so the preview is
    // empty.
    k.publishedY[2] = 1.0f;
    EXPECT_TRUE (k.machinePreview (count).empty());
    EXPECT_EQ (count, 0);

    // Twenty custom frames spread over the sixteen rows.
    setCorners (4, 0, 0, 0);
    k.publishedX[2] = 0.0f;
    k.publishedY[2] = 0.0f;
    ASSERT_TRUE (k.setMachineFrames (numberedFrames (20), 20, "twenty", "/t.wav", 0.0));
    rows = k.machinePreview (count);
    ASSERT_EQ (count, 16);
    // The expected frame index for each row equals floor(r × 19 / 15). For example, row 4 gives
    // 5.07, which is frame 5, and row 15 gives frame 19.
    const int expected[]{ 0, 1, 2, 3, 5, 6, 7, 8, 10, 11, 12, 13, 15, 16, 17, 19 };
    for (int r = 0; r < 16; ++r)
        EXPECT_FLOAT_EQ (rows[(size_t) (r * frameSize + 40)], (float) expected[r] / 100.0f) << r;
}

TEST (MachineWaves, LaneWaveFrameIsTheMiddleFrameOfTheLanesTable)
{
    KlonkarProcessor k;
    // Lanes 0, 1 and 4 each pick their table with their own wave parameter.
    const std::pair<int, const char*> lanes[]{ { 0, "b_wave" }, { 1, "s_wave" }, { 4, "h_wave" } };

    for (const auto& [lane, id] : lanes)
    {
        for (const int wave : { 0, 7, 15 })
        {
            setReal (k, id, (float) wave);
            const auto frame = k.laneWaveFrame (lane);
            ASSERT_EQ (frame.size(), (size_t) frameSize);
            // The lane's frame is frame 8 of the selected factory table.
            EXPECT_TRUE (std::equal (frame.begin(), frame.end(), klonkar::wavemaker::factoryFrame (wave, 8)))
                << lane << " " << wave;
        }
    }

    // Lanes 2 and 3, and indexes outside the lanes, give an empty frame.
    for (const int lane : { -1, 2, 3, 5 })
        EXPECT_TRUE (k.laneWaveFrame (lane).empty()) << lane;
}

TEST (MachineWaves, SourceInfoText)
{
    KlonkarProcessor k;
    // The text before anything has been installed.
    EXPECT_EQ (k.machineSourceInfo(), "No file loaded");

    ASSERT_TRUE (k.setMachineFrames (numberedFrames (32), 32, "kick", "/s/kick.wav", 220.4));
    // A pitch of 220.4 is shown as 220 Hz.
    EXPECT_EQ (k.machineSourceInfo(), "\"kick\"  32 frames  (220 Hz)");

    ASSERT_TRUE (k.setMachineFrames (numberedFrames (7), 7, juce::String::fromUTF8 ("bo\xc3\xaete"), "/s/b.wav", 0.0));
    // A non-ASCII name appears unchanged in the text, and a pitch of 0 shows as "no pitch".
    EXPECT_EQ (k.machineSourceInfo(), juce::String::fromUTF8 ("\"bo\xc3\xaete\"  7 frames  (no pitch)"));
}
