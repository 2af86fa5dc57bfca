#include "sounds/mono_sound.h"
#include "tests/support/wav_files.h"

#include <gtest/gtest.h>

using namespace klonkar::test;
using klonkar::sounds::readMonoSound;

TEST (MonoSound, ReadsEveryFormatOfOneSoundAsTheMeanOfItsChannels)
{
    const ScratchFolder scratch;
    const auto left = sine (220.0, 48000.0, 0.25);
    const auto right = noise (left.size());

    struct Case
    {
        std::vector<std::vector<float>> channels;
        bool floatData;
        float tolerance;
    };

    const Case cases[]{
        { { left }, false, 1.0e-4f },
        { { left }, true, 0.0f },
        { { left, right }, true, 1.0e-7f },
        { { left, right }, false, 1.0e-4f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.channels.size());
        SCOPED_TRACE (c.floatData);
        const auto file = scratch.write ("mix.wav", WavData{ c.channels, 48000, c.floatData });

        std::vector<float> mono;
        double rate = 0.0;
        ASSERT_TRUE (readMonoSound (file, mono, rate));
        EXPECT_EQ (rate, 48000.0);
        ASSERT_EQ (mono.size(), left.size());

        for (size_t i = 0; i < mono.size(); i += 97)
        {
            float expected = 0.0f;
            for (const auto& channel : c.channels)
                expected += channel[i] / (float) c.channels.size();
            EXPECT_NEAR (mono[i], expected, c.tolerance) << i;
        }
    }
}

TEST (MonoSound, ReadsAtMostTwentySecondsAndNoMoreThanTheFileHolds)
{
    const ScratchFolder scratch;

    struct Case
    {
        double seconds;
        std::uint32_t rate;
        std::int64_t claimedDataBytes;
        size_t expected;
    };

    const Case cases[]{
        { 25.0, 8000, -1, 160000 },  // long file: its first 20 s
        { 1.5, 8000, -1, 12000 },    // short file: its own length
        { 0.5, 768000, -1, 384000 }, // the highest rate accepted
        // A header claiming far more than follows stops where the file ends: 1644 bytes of
        // 16-bit mono, header included, hold no more than 822 samples.
        { 0.1, 8000, 2000000000, 822 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.seconds);
        const auto file = scratch.write (
            "long.wav", WavData{ { sine (220.0, c.rate, c.seconds) }, c.rate, false, c.claimedDataBytes });

        std::vector<float> mono;
        double rate = 0.0;
        ASSERT_TRUE (readMonoSound (file, mono, rate));
        EXPECT_EQ (rate, (double) c.rate);
        EXPECT_EQ (mono.size(), c.expected);
    }
}

TEST (MonoSound, RefusesFilesThatCannotBeReadOrClaimAnAbsurdRate)
{
    const ScratchFolder scratch;
    const auto good = makeWav ({ { sine (220.0, 44100.0, 0.2) }, 44100 });

    juce::MemoryBlock garbage (4096);
    juce::Random random (7);
    random.fillBitsRandomly (garbage.getData(), garbage.getSize());

    const std::pair<const char*, juce::File> cases[]{
        { "missing", scratch.folder.getChildFile ("missing.wav") },
        { "folder", scratch.folder },
        { "empty", scratch.write ("empty.wav", juce::MemoryBlock()) },
        { "garbage", scratch.write ("garbage.wav", garbage) },
        { "cut inside the header", scratch.write ("cut.wav", juce::MemoryBlock (good.getData(), 30)) },
        { "no samples", scratch.write ("none.wav", WavData{ { std::vector<float>() }, 44100 }) },
        { "1 Hz", scratch.write ("slow.wav", WavData{ { sine (0.01, 1.0, 100.0) }, 1 }) },
        { "7999 Hz", scratch.write ("low.wav", WavData{ { sine (220.0, 7999.0, 0.2) }, 7999 }) },
        { "768001 Hz", scratch.write ("high.wav", WavData{ { sine (220.0, 768001.0, 0.02) }, 768001 }) },
        { "2 GHz", scratch.write ("huge.wav", WavData{ { sine (220.0, 44100.0, 0.2) }, 2000000000u }) },
        { "4 GHz", scratch.write ("wrap.wav", WavData{ { sine (220.0, 44100.0, 0.2) }, 4000000000u }) },
    };

    for (const auto& [what, file] : cases)
    {
        SCOPED_TRACE (what);
        std::vector<float> mono{ 1.0f };
        double rate = 1.0;
        EXPECT_FALSE (readMonoSound (file, mono, rate));
        EXPECT_TRUE (mono.empty());
        EXPECT_EQ (rate, 0.0);
    }
}
