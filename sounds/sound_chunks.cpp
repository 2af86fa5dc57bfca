#include "sounds/sound_chunks.h"

#include <cstring>

namespace klonkar::sounds
{
namespace
{
using juce::int64;
using juce::uint64;

bool isTag (const char* bytes, const char* tag) noexcept
{
    return std::memcmp (bytes, tag, 4) == 0;
}

bool readAt (juce::InputStream& in, int64 position, void* dest, int count)
{
    return in.setPosition (position) && in.read (dest, count) == count;
}

// The framework steps through the cue texts of a list up to the list's padded end, jumping from
// each text's header to its padded end (the 32-bit sum, as it adds them). It reads from the file,
// whose position it may set past the file's end; but a step that starts where fewer than the 8
// bytes of a header are left moves at most to the end of the file and stays there, for ever when
// the list's padded end `end` lies beyond it. Every step reads one header and moves forward by at
// least 8 bytes.
bool cueTextsReachTheirEnd (juce::InputStream& in, int64 size, int64 position, int64 end)
{
    while (position < end)
    {
        char header[8];
        if (position + 8 > size || !readAt (in, position, header, 8))
            return false;

        const auto length = juce::ByteOrder::littleEndianInt (header + 4);
        position += 8 + (int64) (juce::uint32) (length + (length & 1));
    }

    return true;
}

bool wavFits (juce::InputStream& in, int64 size, const char* head, bool rf64)
{
    uint64 end = 8u + (uint64) juce::ByteOrder::littleEndianInt (head + 4);
    int64 position = 12;
    int64 rf64DataLength = 0;

    if (rf64)
    {
        // The sizes that do not fit 32 bits sit in the first chunk; the framework refuses an RF64
        // file without it.
        char ds64[8 + 16];
        if (!readAt (in, 12, ds64, (int) sizeof (ds64)) || !isTag (ds64, "ds64"))
            return false;

        const auto length = juce::ByteOrder::littleEndianInt (ds64 + 4);
        if (length < 28 || length > size - 20)
            return false;

        end = 8u + juce::ByteOrder::littleEndianInt64 (ds64 + 8);
        rf64DataLength = (int64) juce::ByteOrder::littleEndianInt64 (ds64 + 16);
        position = 20 + (int64) length + (length & 1);
    }

    while ((uint64) position < end && position + 8 <= size)
    {
        char header[8];
        if (!readAt (in, position, header, 8))
            return false;

        const auto length = juce::ByteOrder::littleEndianInt (header + 4);
        const int64 body = position + 8;
        int64 skip = length;

        if (isTag (header, "data"))
        {
            if (rf64 && rf64DataLength > 0)
                skip = rf64DataLength;
        }
        else
        {
            if (length > size - body)
                return false;

            // A list of cue texts whose pad byte is all that is missing: the last chunk of a file
            // whose writer left that byte out.
            char list[4];
            if (isTag (header, "LIST") && length >= 4 && readAt (in, body, list, 4) && isTag (list, "adtl") &&
                (int64) length + (length & 1) > size - body &&
                !cueTextsReachTheirEnd (in, size, body + 4, body + (int64) length + 1))
                return false;
        }

        if (skip > size - body)
            break; // nothing after it is in the file

        position = body + skip + (skip & 1);
    }

    return true;
}

// The framework reads a sample rate only in this range of the 80-bit float's exponent.
bool aiffRateReadable (const unsigned char* rate) noexcept
{
    const int byte0 = rate[0];
    return (byte0 & 0x80) == 0 && byte0 > 0x3F && byte0 <= 0x40 && !(byte0 == 0x40 && rate[1] > 0x1C);
}

// The framework's AIFF walk stops where it meets a version or a sample rate it does not know; it
// must have met the sound data by then, or its data position is never set.
bool aiffFits (juce::InputStream& in, int64 size, const char* head)
{
    const int64 end = 8 + (int64) (juce::int32) juce::ByteOrder::bigEndianInt (head + 4);
    int64 position = 12;
    bool sound = false;

    while (position < end && position + 8 <= size)
    {
        char header[8];
        if (!readAt (in, position, header, 8))
            return false;

        const auto length = juce::ByteOrder::bigEndianInt (header + 4);
        const int64 body = position + 8;

        if (isTag (header, "SSND"))
        {
            sound = true;
        }
        else
        {
            if (length > size - body)
                return false;

            // Both fields are read whatever the chunk's size says, as the framework reads them.
            if (isTag (header, "FVER"))
            {
                char version[4];
                const auto v = readAt (in, body, version, 4) ? juce::ByteOrder::bigEndianInt (version) : 0u;

                if (v != 0 && v != 0xa2805140u)
                    break;
            }
            else if (isTag (header, "COMM"))
            {
                // Channels, frames and bits, then the 80-bit rate; a file that ends inside them
                // would leave the framework's copy of the rate unset.
                unsigned char fields[18];
                if (!readAt (in, body, fields, 18))
                    return false;

                if (!aiffRateReadable (fields + 8))
                    break;
            }
        }

        const int64 chunkEnd = body + (int64) length;
        position = chunkEnd + (chunkEnd & 1);
    }

    return sound;
}
} // namespace

bool chunksFitStream (juce::InputStream& in)
{
    const int64 size = in.getTotalLength();
    char head[12];

    if (size < 0 || !in.setPosition (0))
        return false;

    const int got = in.read (head, 12);
    if (got < 4)
        return true; // too short for any of these formats; the readers refuse it themselves

    const bool riff = isTag (head, "RIFF");
    const bool rf64 = isTag (head, "RF64");
    const bool form = isTag (head, "FORM");

    if (!riff && !rf64 && !form)
        return true;

    if (got < 12)
        return false;

    if ((riff || rf64) && isTag (head + 8, "WAVE"))
        return wavFits (in, size, head, rf64);

    if (form && (isTag (head + 8, "AIFF") || isTag (head + 8, "AIFC")))
        return aiffFits (in, size, head);

    return true;
}

} // namespace klonkar::sounds
