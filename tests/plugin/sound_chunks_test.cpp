// The chunk walk that runs before the framework opens a WAV or AIFF file: where it stops as the
// framework's own walk stops, and what it lets through untouched.

#include "sounds/sound_chunks.h"
#include "tests/support/chunk_files.h"

#include <gtest/gtest.h>

using namespace klonkar::test;
using klonkar::sounds::chunksFitStream;

namespace
{
bool fits (const juce::MemoryBlock& bytes)
{
    juce::MemoryInputStream in (bytes, false);
    return chunksFitStream (in);
}

Chunk version (std::uint32_t v)
{
    juce::MemoryOutputStream out;
    out.writeIntBigEndian ((int) v);
    return { "FVER", out.getMemoryBlock() };
}
} // namespace

TEST (SoundChunks, AiffWalkMustReachTheSoundBeforeItStops)
{
    const auto x = tone (4410);
    const auto common = aiffCommon (1, (std::uint32_t) x.size(), 16);
    const auto sound = aiffSound (pcm16 (x, true));

    // An exponent of 2^-1: no rate the framework reads, so its walk ends at this chunk.
    auto slowCommon = common;
    static_cast<char*> (slowCommon.body.getData())[8] = 0x3f;
    static_cast<char*> (slowCommon.body.getData())[9] = (char) 0xfe;

    // The last chunk, cut after its bits: the framework would read the rate past the end.
    const Chunk cutCommon{ "COMM", juce::MemoryBlock (common.body.getData(), 8) };

    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
        bool fits;
    };

    const Case cases[]{
        { "plain", container ("FORM", "AIFF", { common, sound }), true },
        { "AIFC version", container ("FORM", "AIFC", { version (0xa2805140), common, sound }), true },
        { "version 0", container ("FORM", "AIFF", { version (0), common, sound }), true },
        { "unknown version before the sound", container ("FORM", "AIFF", { common, version (7), sound }), false },
        { "unknown version after the sound", container ("FORM", "AIFF", { common, sound, version (7) }), true },
        { "unreadable rate before the sound", container ("FORM", "AIFF", { common, slowCommon, sound }), false },
        { "no sound", container ("FORM", "AIFF", { common }), false },
        { "ends inside the rate", container ("FORM", "AIFF", { sound, cutCommon }), false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (fits (c.bytes), c.fits) << c.what;
}

TEST (SoundChunks, OtherFormatsPassAndCutHeadersDoNot)
{
    const auto x = tone (4410);
    const auto wav = wavWithTrailing (x, {});

    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
        bool fits;
    };

    const Case cases[]{
        { "FLAC", juce::MemoryBlock ("fLaC\0\0\0\x22", 8), true },
        { "Ogg", juce::MemoryBlock ("OggS\0\x02", 6), true },
        { "three bytes", juce::MemoryBlock ("RIF", 3), true },
        { "RIFF of another form", container ("RIFF", "AVI ", { { "bext", bytes (8), 0xfffffff0 } }), true },
        { "WAV cut inside its header", juce::MemoryBlock (wav.getData(), 10), false },
        { "AIFF cut inside its header", juce::MemoryBlock ("FORM\0\0\0\x04", 8), false },
        { "RF64 without ds64", container ("RF64", "WAVE", { wavFormat(), { "data", pcm16 (x, false) } }), false },
        { "WAV", wav, true },
    };

    for (const auto& c : cases)
        EXPECT_EQ (fits (c.bytes), c.fits) << c.what;
}

TEST (SoundChunks, OnlyTheLastChunkMayLackItsPadByte)
{
    const auto x = tone (4410);

    const auto cueTexts = unpaddedCueTexts();
    auto padded = cueTexts;
    padded.pad = true;
    auto longer = cueTexts;
    longer.claimed = (std::int64_t) cueTexts.body.getSize() + 2;

    // The list ends in one byte of a text header, which the file cuts.
    const Chunk cutHeader{ "LIST", juce::MemoryBlock ("adtlx", 5), -1, false };

    const auto data = pcm16 (x, false);
    const juce::MemoryBlock oddData (data.getData(), data.getSize() - 1);

    struct Case
    {
        const char* what;
        std::vector<Chunk> trailing;
        bool fits;
    };

    const Case cases[]{
        { "cue texts, unpadded", { cueTexts }, true },
        { "cue texts, padded", { padded }, true },
        { "cue texts ending in a cut header, unpadded", { cutHeader }, false },
        { "cue texts claiming 2 bytes more", { longer }, false },
        { "other chunk, unpadded", { { "junk", bytes (3), -1, false } }, true },
        { "other chunk claiming 1 byte more and its pad", { { "junk", bytes (3), 4, false } }, false },
        { "other chunk claiming 2 bytes more", { { "junk", bytes (3), 5, false } }, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (fits (wavWithTrailing (x, c.trailing)), c.fits) << c.what;

    // The sound data itself last, odd and unpadded: its length is the reader's to bound.
    EXPECT_TRUE (fits (container ("RIFF", "WAVE", { wavFormat(), { "data", oddData, -1, false } })));
}
