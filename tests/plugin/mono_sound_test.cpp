/*
 * Checks readMonoSound, which takes a file and fills the caller's buffer and rate, returning
 * whether the file was accepted. The tests write each file into a ScratchFolder, either from
 * WavData or from raw chunk bytes built by the support helpers, and then read it back. Accepted
 * files must come back as the mean of their channels at the file's own rate, cut to at most 20 s
 * and to what the file actually holds. Refused files must return false and leave the buffer empty
 * and the rate at 0. The reader must also return rather than hang on chunk lists that run past the
 * end.
 */
#include "sounds/mono_sound.h"
#include "tests/support/chunk_files.h"
#include "tests/support/wav_files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>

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

    // Tolerances follow the sample format. 16-bit integers round each sample by up to half a step
    // of 1/32768, so 1e-4 covers that. Float mono must be exact, and float stereo gets 1e-7 for
    // the rounding of the averaging.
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
        // Every case reuses the name mix.wav, so each write replaces the file the previous case
        // read.
        const auto file = scratch.write ("mix.wav", WavData{ c.channels, 48000, c.floatData });

        std::vector<float> mono;
        double rate = 0.0;
        ASSERT_TRUE (readMonoSound (file, mono, rate));
        EXPECT_EQ (rate, 48000.0);
        ASSERT_EQ (mono.size(), left.size());

        // Checking every 97th sample spreads the checks over the whole sound without comparing
        // each one.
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

    // The expected counts are seconds times rate, capped at 20 s. For example, 25 s at 8000 Hz
    // caps at 20 * 8000 = 160000, and 0.5 s at 768000 Hz gives 384000.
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

// A refused file leaves the caller's buffer empty and its rate at 0.
static void expectRefused (const juce::File& file)
{
    // The buffer and rate start non-empty and non-zero, so the checks below see that a refusal
    // clears them rather than merely leaving them untouched.
    std::vector<float> mono{ 1.0f };
    double rate = 1.0;
    EXPECT_FALSE (readMonoSound (file, mono, rate));
    EXPECT_TRUE (mono.empty());
    EXPECT_EQ (rate, 0.0);
}

TEST (MonoSound, RefusesFilesThatCannotBeReadOrClaimAnAbsurdRate)
{
    const ScratchFolder scratch;
    // This good WAV only supplies the first 30 bytes for the case cut inside its header.
    const auto good = makeWav ({ { sine (220.0, 44100.0, 0.2) }, 44100 });

    juce::MemoryBlock garbage (4096);
    juce::Random random (7);
    // The fixed seed 7 makes the garbage bytes the same on every run, so a failure can be
    // repeated.
    random.fillBitsRandomly (garbage.getData(), garbage.getSize());

    // 7999 Hz and 768001 Hz sit one step outside the rates the previous test accepts, 8000 and
    // 768000, so they check both edges of the accepted range.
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
        expectRefused (file);
    }
}

TEST (MonoSound, RefusesFilesWhoseDepthOrChunksTheFrameworkCannotReadSafely)
{
    const ScratchFolder scratch;

    for (const auto& bad : badSoundFiles())
    {
        SCOPED_TRACE (bad.what);
        expectRefused (scratch.write (bad.name, bad.bytes));
    }
}

// Each case holds the same tone at 44100 Hz in a different container. The tolerances follow the
// bit depth: 8 bits allow one step of 1/128, 16 bits allow 1e-4, and 24 and 32 bits allow 1e-6.
TEST (MonoSound, ReadsWellFormedAiffAndWavWithTheirMetadata)
{
    const ScratchFolder scratch;
    const auto x = tone (11025);

    juce::MemoryOutputStream version;
    // AIFF fields are big-endian, so the FVER body is written as four big-endian bytes.
    version.writeIntBigEndian ((int) 0xa2805140);

    juce::MemoryOutputStream info;
    info.write ("INFOINAM", 8);
    info.writeInt (4);
    // The 4 bytes of the string literal are "abc" and its terminating zero, which matches the size
    // of 4 written just before.
    info.write ("abc", 4);

    juce::MemoryOutputStream cueTexts;
    cueTexts.write ("adtllabl", 8);
    cueTexts.writeInt (8);
    // The labl body is a 4-byte cue id of 1 followed by the 4 bytes "abc\0", which makes up the
    // size of 8 written just before.
    cueTexts.writeInt (1);
    cueTexts.write ("abc", 4);

    struct Case
    {
        const char* what;
        const char* name;
        juce::MemoryBlock bytes;
        float tolerance;
    };

    const Case cases[]{
        { "AIFF 8 bits", "a.aif", makeAiff (x, 1, 8, AiffLayout::commonFirst), 1.0f / 128.0f },
        { "AIFF 16 bits", "a.aif", makeAiff (x, 1, 16, AiffLayout::commonFirst), 1.0e-4f },
        { "AIFF 24 bits", "a.aif", makeAiff (x, 1, 24, AiffLayout::commonFirst), 1.0e-6f },
        { "AIFF 32 bits", "a.aif", makeAiff (x, 1, 32, AiffLayout::commonFirst), 1.0e-6f },
        { "AIFF 2 x 16 bits", "a.aif", makeAiff (x, 2, 16, AiffLayout::commonFirst), 1.0e-4f },
        { "AIFF sound before its format", "a.aif", makeAiff (x, 1, 16, AiffLayout::soundFirst), 1.0e-4f },
        { "AIFC little-endian", "a.aif",
          container ("FORM", "AIFC",
                     { { "FVER", version.getMemoryBlock() },
                       aiffCommon (1, (std::uint32_t) x.size(), 16, 44100, "sowt"),
                       aiffSound (pcm16 (x, false)) }),
          1.0e-4f },
        { "WAV with metadata", "w.wav",
          wavWithTrailing (x, { { "bext", bytes (602, 0) },
                                { "smpl", bytes (36, 0) },
                                { "cue ", bytes (4, 0) },
                                { "inst", bytes (8, 0) },
                                { "LIST", info.getMemoryBlock() },
                                { "LIST", cueTexts.getMemoryBlock() },
                                { "junk", bytes (3), -1, false } }), // odd, unpadded, last
          1.0e-4f },
        { "WAV ending in cue texts without pad bytes", "w.wav", wavWithTrailing (x, { unpaddedCueTexts() }), 1.0e-4f },
        { "WAV streamed without sizes", "w.wav",
          container ("RIFF", "WAVE", { wavFormat(), { "data", pcm16 (x, false), 0xffffffff } }, 0xffffffff), 1.0e-4f },
        { "RF64", "w.wav", makeRf64 (x), 1.0e-4f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto file = scratch.write (c.name, c.bytes);
        std::vector<float> mono;
        double rate = 0.0;
        ASSERT_TRUE (readMonoSound (file, mono, rate));
        EXPECT_EQ (rate, 44100.0);
        // The reader may return more samples than the tone, so only the first x.size() samples are
        // compared.
        ASSERT_GE (mono.size(), x.size());

        for (size_t i = 0; i < x.size(); i += 97)
            EXPECT_NEAR (mono[i], x[i], c.tolerance) << i;
    }
}

TEST (MonoSound, CueTextListsThatRunPastTheEndAreRefusedPromptly)
{
    const ScratchFolder scratch;
    const auto x = tone (11025);

    // A list of cue texts whose last byte is a stray one: odd, and its pad byte would lie past
    // the end.
    const juce::MemoryBlock stray ("adtlx", 5);
    // An adtl list with no entries, given a header size near 4 GB so that its claimed end lies far
    // past the file's end.
    const juce::MemoryBlock empty ("adtl", 4);

    const std::pair<const char*, juce::MemoryBlock> cases[]{
        { "claims 4 GB", wavWithTrailing (x, { { "LIST", empty, 0xfffffff0 } }) },
        { "unpadded at the end", wavWithTrailing (x, { { "LIST", stray, -1, false } }) },
    };

    for (const auto& [what, bytes] : cases)
    {
        SCOPED_TRACE (what);
        const auto file = scratch.write ("list.wav", bytes);
        std::vector<float> mono;
        double rate = 0.0;

        // The framework's walk would step in place for ever: a test that hangs ends the run.
        auto done = std::async (std::launch::async, [&] { return readMonoSound (file, mono, rate); });
        if (done.wait_for (std::chrono::seconds (20)) != std::future_status::ready)
        {
            std::fprintf (stderr, "reading %s did not end\n", what);
            // std::_Exit ends the process without running destructors. The future from std::async
            // would block in its destructor until the hung read returns, so ending the process is
            // the only way the run can stop.
            std::_Exit (1);
        }

        // get is reached only once the read has finished, and the read must then have refused the
        // file.
        EXPECT_FALSE (done.get());
    }
}
