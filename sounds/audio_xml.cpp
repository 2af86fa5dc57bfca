/*
 * Converts audio between byte blocks and the text kept in XML attributes. readMemoryBlockText
 * validates the byte count with parseCount before it allocates anything, then fills bits from
 * groupValue. pcm16Bytes and pcm16Samples map floats to 16-bit little-endian integers and back,
 * and pcm16Text and readPcm16Text join those with the text step. pcm16Limit computes an upper byte
 * bound for those readers from a length of sound, and floatBytes and floatsFromBytes carry raw
 * float frames.
 */
#include "sounds/audio_xml.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <new>

namespace klonkar::sounds
{
namespace
{
// The value of one text character in the memory-block alphabet; -1 for a character the
// reader skips. Characters from '+' to 'z' that are not in the alphabet count as 0.
int groupValue (juce::juce_wchar c) noexcept
{
    if (c == '+')
        return 63;
    if (c == '.')
        return 0;
    if (c >= 'A' && c <= 'Z')
        return 1 + (int) (c - 'A');
    if (c >= 'a' && c <= 'z')
        return 27 + (int) (c - 'a');
    if (c >= '0' && c <= '9')
        return 53 + (int) (c - '0');
    if (c >= '+' && c <= 'z')
        return 0;
    return -1;
}

// The byte count in front of the full stop. False for a negative count or one that does not
// fit in 64 bits; text that holds no digits reads as 0, as the framework's parse gives.
bool parseCount (juce::String::CharPointerType text, juce::String::CharPointerType dot, std::uint64_t& count)
{
    auto s = text.findEndOfWhitespace();
    // A minus sign counts only ahead of the full stop; with no digits after it the count reads as
    // 0, so "-." passes as an empty block.
    const bool negative = s != dot && *s == '-';

    if (negative)
        ++s;

    std::uint64_t v = 0;
    // The limit is a tenth of the maximum less ten, so v x 10 plus any digit stays below 2^64 and
    // the loop refuses before it could wrap.
    constexpr auto limit = std::numeric_limits<std::uint64_t>::max() / 10 - 10;

    while (s != dot && *s >= '0' && *s <= '9')
    {
        if (v > limit)
            return false;

        v = v * 10 + (std::uint64_t) (*s - '0');
        ++s;
    }

    if (negative && v != 0)
        return false;

    count = v;
    return true;
}

std::int16_t toPcm16 (float s) noexcept
{
    const float scaled = s * 32767.0f;

    // Producers keep samples within magnitude 1; a damaged value must still not overflow.
    if (!std::isfinite (scaled))
        return 0;

    // Ties go to even: 0.5 scales to 16383.5 and becomes 16384.
    const float rounded = std::nearbyint (scaled);
    // The clamp admits -32768, which only samples below -1 reach; -1 itself gives -32767.
    return (std::int16_t) juce::jlimit (-32768.0f, 32767.0f, rounded);
}
} // namespace

juce::String memoryBlockText (const juce::MemoryBlock& bytes)
{
    return bytes.toBase64Encoding();
}

bool readMemoryBlockText (const juce::String& text, std::size_t maxBytes, juce::MemoryBlock& out)
{
    const auto start = text.getCharPointer();
    // The first full stop separates the count from the groups; without one the pointer reaches the
    // terminator and the text is refused.
    const auto dot = juce::CharacterFunctions::find (start, (juce::juce_wchar) '.');

    if (dot.isEmpty())
        return false;

    std::uint64_t count = 0;
    if (!parseCount (start, dot, count) || count > (std::uint64_t) maxBytes)
        return false;

    juce::MemoryBlock block;

    try
    {
        // Zero-filled because the loop below only ORs bits in; bytes the text runs short of stay
        // 0.
        block.setSize ((size_t) count, true);
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }

    auto* bytes = static_cast<std::uint8_t*> (block.getData());
    const std::uint64_t totalBits = count * 8;
    std::uint64_t bit = 0;

    for (auto s = dot + 1; !s.isEmpty() && bit < totalBits;)
    {
        const int value = groupValue (s.getAndAdvance());
        if (value < 0)
            continue;

        // Six bits per character, least significant first, packed from bit 0 of byte 0 onward:
        // "1.B" gives value 2, so bit 1 is set and the single byte is 0x02.
        for (int k = 0; k < 6 && bit < totalBits; ++k, ++bit)
            if ((value >> k) & 1)
                bytes[bit / 8] = (std::uint8_t) (bytes[bit / 8] | (1u << (bit % 8)));
    }

    // Only here is out replaced, so every refusal above leaves it as it was.
    out = std::move (block);
    return true;
}

juce::MemoryBlock pcm16Bytes (const float* samples, std::size_t count)
{
    juce::MemoryBlock bytes (count * 2, false);
    auto* b = static_cast<std::uint8_t*> (bytes.getData());

    for (std::size_t i = 0; i < count; ++i)
    {
        const auto v = (std::uint16_t) toPcm16 (samples[i]);
        b[2 * i] = (std::uint8_t) (v & 0xff);
        b[2 * i + 1] = (std::uint8_t) (v >> 8);
    }

    return bytes;
}

juce::String pcm16Text (const std::vector<float>& samples)
{
    return memoryBlockText (pcm16Bytes (samples.data(), samples.size()));
}

std::vector<float> pcm16Samples (const juce::MemoryBlock& bytes)
{
    const auto* b = static_cast<const std::uint8_t*> (bytes.getData());
    std::vector<float> samples (bytes.getSize() / 2);

    for (std::size_t i = 0; i < samples.size(); ++i)
    {
        // Reassembled low byte first; -32768 reads back as slightly below -1.
        const auto v = (std::int16_t) (std::uint16_t) (b[2 * i] | (b[2 * i + 1] << 8));
        samples[i] = (float) v / 32767.0f;
    }

    return samples;
}

bool readPcm16Text (const juce::String& text, std::size_t minBytes, std::size_t maxBytes, std::vector<float>& out)
{
    juce::MemoryBlock bytes;

    if (!readMemoryBlockText (text, maxBytes, bytes) || bytes.getSize() < minBytes)
        return false;

    try
    {
        out = pcm16Samples (bytes);
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }

    return true;
}

juce::MemoryBlock floatBytes (const float* values, std::size_t count)
{
    juce::MemoryOutputStream stream;

    for (std::size_t i = 0; i < count; ++i)
        stream.writeFloat (values[i]);

    return stream.getMemoryBlock();
}

std::vector<float> floatsFromBytes (const juce::MemoryBlock& bytes)
{
    std::vector<float> values (bytes.getSize() / 4);
    juce::MemoryInputStream stream (bytes, false);

    for (auto& v : values)
        v = stream.readFloat();

    return values;
}

std::size_t pcm16Limit (double seconds, double rate)
{
    const double samples = std::trunc (seconds * rate);

    // The negated test also refuses NaN, and the 1e15 cap keeps the size_t conversion and the
    // doubling in range: 1.5 s at 44100 gives 66150 samples, 132304 bytes.
    if (!(samples > 0.0) || samples > 1.0e15)
        return 0;

    return (std::size_t) samples * 2 + 4;
}

} // namespace klonkar::sounds
