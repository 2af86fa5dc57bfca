#pragma once

// Hand-built WAV, RF64 and AIFF files chunk by chunk, for the tests of what the sound-file reader
// opens: any chunk order, any claimed size, sample depths the formats do not define.

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace klonkar::test
{

struct Chunk
{
    std::string tag;           // four characters
    juce::MemoryBlock body;    // written as it is, then a pad byte when its size is odd
    std::int64_t claimed = -1; // the size field; -1: the body's size
    bool pad = true;           // false: no pad byte after an odd body
};

// A container ("RIFF", "RF64" or "FORM") of the given form type ("WAVE", "AIFF", "AIFC"); sizes
// big-endian for FORM. `claimed` replaces the container's size field when not -1.
inline juce::MemoryBlock container (const char* magic, const char* form, const std::vector<Chunk>& chunks,
                                    std::int64_t claimed = -1)
{
    const bool bigEndian = std::string (magic) == "FORM";
    juce::MemoryOutputStream body;
    const auto writeSize = [bigEndian] (juce::MemoryOutputStream& out, std::uint32_t size)
    {
        if (bigEndian)
            out.writeIntBigEndian ((int) size);
        else
            out.writeInt ((int) size);
    };

    body.write (form, 4);
    for (const auto& c : chunks)
    {
        body.write (c.tag.data(), 4);
        writeSize (body, (std::uint32_t) (c.claimed >= 0 ? c.claimed : (std::int64_t) c.body.getSize()));
        body.write (c.body.getData(), c.body.getSize());
        if (c.pad && c.body.getSize() % 2 == 1)
            body.writeByte (0);
    }

    juce::MemoryOutputStream out;
    out.write (magic, 4);
    writeSize (out, (std::uint32_t) (claimed >= 0 ? claimed : (std::int64_t) body.getDataSize()));
    out << body.getMemoryBlock();
    return out.getMemoryBlock();
}

inline juce::MemoryBlock bytes (std::size_t n, std::uint8_t value = 0x41)
{
    juce::MemoryBlock b (n);
    b.fillWith (value);
    return b;
}

// 16-bit mono PCM fmt chunk.
inline Chunk wavFormat (std::uint32_t rate = 44100, std::uint16_t channels = 1, std::uint16_t bits = 16)
{
    juce::MemoryOutputStream out;
    const auto blockAlign = (std::uint16_t) (channels * bits / 8);
    out.writeShort (1);
    out.writeShort ((short) channels);
    out.writeInt ((int) rate);
    out.writeInt ((int) (rate * blockAlign));
    out.writeShort ((short) blockAlign);
    out.writeShort ((short) bits);
    return { "fmt ", out.getMemoryBlock() };
}

inline juce::MemoryBlock pcm16 (const std::vector<float>& x, bool bigEndian)
{
    juce::MemoryOutputStream out;
    for (float v : x)
    {
        const auto s = (short) std::lround (juce::jlimit (-1.0f, 1.0f, v) * 32767.0f);
        if (bigEndian)
            out.writeShortBigEndian (s);
        else
            out.writeShort (s);
    }
    return out.getMemoryBlock();
}

// Samples of `bits` (8, 16, 24 or 32), big-endian, every channel the same.
inline juce::MemoryBlock pcmBigEndian (const std::vector<float>& x, int channels, int bits)
{
    juce::MemoryOutputStream out;
    for (float v : x)
    {
        const auto full = (std::int64_t) std::llround ((double) juce::jlimit (-1.0f, 1.0f, v) * 2147483647.0);
        for (int c = 0; c < channels; ++c)
            for (int byte = 0; byte < bits / 8; ++byte)
                out.writeByte ((char) ((full >> (24 - 8 * byte)) & 0xff));
    }
    return out.getMemoryBlock();
}

// The COMM chunk: channels, frames, bits and the rate as an 80-bit extended float; with a
// compression type (AIFC) when one is given.
inline Chunk aiffCommon (int channels, std::uint32_t frames, int bits, std::uint32_t rate = 44100,
                         const char* compression = nullptr)
{
    juce::MemoryOutputStream out;
    out.writeShortBigEndian ((short) channels);
    out.writeIntBigEndian ((int) frames);
    out.writeShortBigEndian ((short) bits);

    int e = 0;
    while ((rate >> (e + 1)) != 0)
        ++e;
    out.writeShortBigEndian ((short) (16383 + e));
    out.writeInt64BigEndian ((juce::int64) ((std::uint64_t) rate << (63 - e)));

    if (compression != nullptr)
    {
        out.write (compression, 4);
        out.writeShort (0); // empty name, padded
    }

    return { "COMM", out.getMemoryBlock() };
}

// The SSND chunk: offset 0, block size 0, then the sample bytes.
inline Chunk aiffSound (const juce::MemoryBlock& samples)
{
    juce::MemoryOutputStream out;
    out.writeInt (0);
    out.writeInt (0);
    out << samples;
    return { "SSND", out.getMemoryBlock() };
}

inline std::vector<float> tone (std::size_t n, double hz = 220.0, double rate = 44100.0)
{
    std::vector<float> x (n);
    for (std::size_t i = 0; i < n; ++i)
        x[i] = 0.8f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * (double) i / rate);
    return x;
}

// Where an AIFF file's sound data sits for the framework's chunk walk.
enum class AiffLayout
{
    commonFirst,      // COMM, then SSND
    soundFirst,       // SSND, then COMM: legal, read as usual
    formEndsEarly,    // the FORM size ends the walk after COMM
    commonSpansSound, // COMM's size covers the SSND chunk that follows
    commonPastFile,   // COMM claims nearly 4 GB
};

inline juce::MemoryBlock makeAiff (const std::vector<float>& x, int channels, int bits, AiffLayout layout)
{
    const auto sound = aiffSound (bits >= 8 && bits % 8 == 0 && bits <= 32
                                      ? pcmBigEndian (x, channels, bits)
                                      : bytes (x.size() * (std::size_t) channels * (std::size_t) (bits + 7) / 8, 0x35));
    auto common = aiffCommon (channels, (std::uint32_t) x.size(), bits);

    switch (layout)
    {
    case AiffLayout::commonFirst:
        return container ("FORM", "AIFF", { common, sound });
    case AiffLayout::soundFirst:
        return container ("FORM", "AIFF", { sound, common });
    case AiffLayout::formEndsEarly:
        return container ("FORM", "AIFF", { common, sound }, 4 + 8 + (std::int64_t) common.body.getSize());
    case AiffLayout::commonSpansSound:
        common.claimed = (std::int64_t) common.body.getSize() + 8 + (std::int64_t) sound.body.getSize();
        return container ("FORM", "AIFF", { common, sound });
    case AiffLayout::commonPastFile:
        common.claimed = 0xffffff00;
        return container ("FORM", "AIFF", { common, sound });
    }

    return {};
}

// A list of cue texts as a writer that leaves out pad bytes makes it, for the end of a file: one
// label of odd size, and the list, odd as well, without either pad byte.
inline Chunk unpaddedCueTexts()
{
    juce::MemoryOutputStream out;
    out.write ("adtl", 4);
    out.write ("labl", 4);
    out.writeInt (9);
    out.writeInt (1);
    out.write ("Kick", 5); // with its terminating zero
    return { "LIST", out.getMemoryBlock(), -1, false };
}

// A 16-bit mono WAV of `x` with extra chunks after the sound data, where the framework still
// reads them.
inline juce::MemoryBlock wavWithTrailing (const std::vector<float>& x, const std::vector<Chunk>& trailing)
{
    std::vector<Chunk> chunks{ wavFormat(), { "data", pcm16 (x, false) } };
    chunks.insert (chunks.end(), trailing.begin(), trailing.end());
    return container ("RIFF", "WAVE", chunks);
}

// An RF64 file of `x` as 16-bit mono: the 32-bit sizes of the container and the data say -1, the
// real ones sit in the ds64 chunk; extra chunks follow the data.
inline juce::MemoryBlock makeRf64 (const std::vector<float>& x, const std::vector<Chunk>& trailing = {})
{
    const auto data = pcm16 (x, false);
    juce::MemoryOutputStream ds64;
    ds64.writeInt64 (0); // the container's size, set below
    ds64.writeInt64 ((juce::int64) data.getSize());
    ds64.writeInt64 ((juce::int64) x.size());
    ds64.writeInt (0);

    std::vector<Chunk> chunks{ { "ds64", ds64.getMemoryBlock() }, wavFormat(), { "data", data, 0xffffffff } };
    chunks.insert (chunks.end(), trailing.begin(), trailing.end());

    auto rf64 = container ("RF64", "WAVE", chunks, 0xffffffff);
    const auto riffSize = juce::ByteOrder::swapIfBigEndian ((juce::uint64) rf64.getSize() - 8);
    rf64.copyFrom (&riffSize, 20, 8);
    return rf64;
}

// A file the reader must refuse: the bytes, a file name (whose extension picks the reader) and
// what is wrong with it.
struct BadSoundFile
{
    std::string what;
    std::string name;
    juce::MemoryBlock bytes;
};

// Files that made the framework divide by zero, allocate what a chunk claims or start reading at an
// unset position. Each holds a tone that loads when the file is well formed.
inline std::vector<BadSoundFile> badSoundFiles()
{
    const auto x = tone (11025);
    std::vector<BadSoundFile> files;

    // Fewer than 8 bits: 0..7 mono and 3 stereo give frames of 0 bytes.
    const std::pair<int, int> depths[]{ { 1, 0 }, { 1, 1 }, { 1, 2 }, { 1, 3 }, { 1, 4 },
                                        { 1, 5 }, { 1, 6 }, { 1, 7 }, { 2, 3 } };
    const std::pair<AiffLayout, const char*> layouts[]{
        { AiffLayout::commonFirst, "COMM first" },
        { AiffLayout::soundFirst, "SSND first" },
        { AiffLayout::formEndsEarly, "FORM ends before SSND" },
        { AiffLayout::commonSpansSound, "COMM spans SSND" },
        { AiffLayout::commonPastFile, "COMM past the file" },
    };

    for (const auto& [channels, bits] : depths)
        for (const auto& [layout, where] : layouts)
            files.push_back ({ "AIFF " + std::to_string (channels) + " x " + std::to_string (bits) + " bits, " + where,
                               "low.aif", makeAiff (x, channels, bits, layout) });

    // Well-formed depths whose walk never reaches the sound data, and depths past 32 bits.
    for (const auto& [layout, where] : layouts)
        if (layout != AiffLayout::commonFirst && layout != AiffLayout::soundFirst)
            files.push_back ({ std::string ("AIFF 16 bits, ") + where, "lost.aif", makeAiff (x, 1, 16, layout) });

    files.push_back ({ "AIFF 40 bits", "wide.aif", makeAiff (x, 1, 40, AiffLayout::commonFirst) });

    // 4 stereo bits make 1-byte frames the WAV reader takes.
    files.push_back ({ "WAV 2 x 4 bits", "nibble.wav",
                       container ("RIFF", "WAVE", { wavFormat (44100, 2, 4), { "data", pcm16 (x, false) } }) });

    // Metadata chunks after the sound data that claim nearly 4 GB.
    for (const char* tag : { "bext", "smpl", "cue ", "inst", "acid" })
        files.push_back ({ std::string ("WAV ") + tag + " of 4 GB", "claims.wav",
                           wavWithTrailing (x, { { tag, bytes (64), 0xfffffff0 } }) });

    files.push_back ({ "AIFF INST of 4 GB", "claims.aif",
                       container ("FORM", "AIFF",
                                  { aiffCommon (1, (std::uint32_t) x.size(), 16),
                                    aiffSound (pcm16 (x, true)),
                                    { "INST", bytes (20), 0xfffffff0 } }) });

    files.push_back ({ "RF64 bext of 4 GB", "claims.wav", makeRf64 (x, { { "bext", bytes (64), 0xfffffff0 } }) });

    return files;
}

} // namespace klonkar::test
