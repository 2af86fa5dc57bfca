// Audio inside XML: the memory-block text, the 16-bit sample form, the float form, and the
// material attributes.

#include "sounds/audio_xml.h"
#include "sounds/material_xml.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

using namespace klonkar::sounds;

namespace
{
juce::MemoryBlock bytesOf (std::initializer_list<std::uint8_t> bytes)
{
    juce::MemoryBlock block;
    for (auto b : bytes)
        block.append (&b, 1);
    return block;
}
} // namespace

TEST (MemoryBlockText, WritesAndReadsTheCountThenSixBitGroupsLowBitFirst)
{
    struct Case
    {
        juce::MemoryBlock bytes;
        const char* text;
    };

    // Worked by hand: 0xFF gives bits 0-5 = 63 ("+") and bits 6-7 = 3 ("C"); 01 02 gives 1 ("A"),
    // then bit 9 of the string as bit 3 of the second group, 8 ("H"), then an empty group (".").
    const Case cases[]{
        { bytesOf ({}), "0." },
        { bytesOf ({ 0x00 }), "1..." },
        { bytesOf ({ 0xff }), "1.+C" },
        { bytesOf ({ 0x01, 0x02 }), "2.AH." },
        { bytesOf ({ 0x3f, 0x00, 0x00 }), "3.+..." },
    };

    // Each case is checked both ways: writing the bytes gives the text, and reading the text gives
    // the bytes back.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        // After the dot there is one character per six bits, rounded up: 2 bytes = 16 bits take
        // three characters, and 3 bytes take four.
        EXPECT_EQ (memoryBlockText (c.bytes), juce::String (c.text));

        juce::MemoryBlock read;
        // 16 is the largest byte count the reader accepts in these calls.
        ASSERT_TRUE (readMemoryBlockText (c.text, 16, read));
        EXPECT_EQ (read, c.bytes);
    }
}

TEST (MemoryBlockText, SkipsStrayCharactersAndZeroFillsMissingOnes)
{
    juce::MemoryBlock read;

    // Spaces and line breaks are skipped; "," lies in the character range and counts as 0.
    ASSERT_TRUE (readMemoryBlockText ("2.A H\n.", 16, read));
    // The space and line break are skipped, so "A", "H" and "." decode as in the worked cases.
    EXPECT_EQ (read, bytesOf ({ 0x01, 0x02 }));

    ASSERT_TRUE (readMemoryBlockText ("2.,H", 16, read));
    EXPECT_EQ (read, bytesOf ({ 0x00, 0x02 }));

    ASSERT_TRUE (readMemoryBlockText ("4.A", 16, read));
    // A count of 4 with one character: the missing groups read as zero, leaving three zero bytes
    // after 0x01.
    EXPECT_EQ (read, bytesOf ({ 0x01, 0x00, 0x00, 0x00 }));

    // Extra characters past the count are dropped.
    ASSERT_TRUE (readMemoryBlockText ("1.+C++++", 16, read));
    EXPECT_EQ (read, bytesOf ({ 0xff }));
}

TEST (MemoryBlockText, RefusesCountsItCannotOrMustNotHoldAndLeavesTheBlock)
{
    const char* bad[]{
        "",
        "AH",
        "-1.",
        "-4.AH",
        "4000000000.",
        "4294967297.AH", // would wrap to 1 in a 32-bit parse
        "99999999999999999999999999.",
        "17.AAAA",
    };

    for (const auto* text : bad)
    {
        SCOPED_TRACE (text);
        auto block = bytesOf ({ 7, 7 });
        EXPECT_FALSE (readMemoryBlockText (text, 16, block));
        // Every refused text must leave the block exactly as it was: two bytes of 7.
        EXPECT_EQ (block, bytesOf ({ 7, 7 }));
    }

    // The limit itself is allowed; a count without digits reads as 0, as the framework reads it.
    juce::MemoryBlock block;
    // Count 16 with no characters is accepted at the limit and filled to 16 bytes.
    EXPECT_TRUE (readMemoryBlockText ("16.", 16, block));
    EXPECT_EQ (block.getSize(), 16u);
    EXPECT_TRUE (readMemoryBlockText ("x.AH", 16, block));
    EXPECT_EQ (block.getSize(), 0u);
    EXPECT_TRUE (readMemoryBlockText ("-0.", 16, block));
    EXPECT_EQ (block.getSize(), 0u);
}

TEST (Pcm16, RoundsTheProductToTheNearestAndStoresLittleEndian)
{
    // 0.25 x 32767 = 8191.75 -> 8192 = 0x2000; 1 -> 32767 = 0x7fff; -1 -> -32767 = 0x8001.
    const float samples[]{ 0.0f, 1.0f, -1.0f, 0.25f, -0.25f, 0.5f };
    // Six samples at two bytes each, low byte first, make 12 bytes.
    const auto bytes = pcm16Bytes (samples, 6);
    EXPECT_EQ (bytes, bytesOf ({ 0x00, 0x00, 0xff, 0x7f, 0x01, 0x80, 0x00, 0x20, 0x00, 0xe0, 0x00, 0x40 }));

    const auto back = pcm16Samples (bytes);
    ASSERT_EQ (back.size(), 6u);
    EXPECT_EQ (back[1], 1.0f);
    EXPECT_EQ (back[2], -1.0f);
    // Decoding divides by 32767, so 0x2000 = 8192 reads back as 8192/32767, not as 0.25.
    EXPECT_EQ (back[3], 8192.0f / 32767.0f);
    EXPECT_EQ (back[5], 16384.0f / 32767.0f);

    // An odd byte count drops its last byte; -32768 reads a little beyond -1.
    const auto odd = pcm16Samples (bytesOf ({ 0x00, 0x80, 0x05 }));
    ASSERT_EQ (odd.size(), 1u);
    EXPECT_EQ (odd[0], -32768.0f / 32767.0f);
}

TEST (Pcm16, SamplesOnTheGridSurviveTheTextExactly)
{
    std::vector<float> grid;
    // Values k/32767, every 97 steps from -32767: each encodes back to exactly k and decodes
    // through the same float expression.
    for (int k = -32767; k <= 32767; k += 97)
        grid.push_back ((float) k / 32767.0f);

    std::vector<float> back;
    // The grid holds 676 values (1352 bytes), well inside the 1 << 20 limit.
    ASSERT_TRUE (readPcm16Text (pcm16Text (grid), 0, 1 << 20, back));
    EXPECT_EQ (back, grid);
}

TEST (Pcm16, LimitsAreTheByteCountsOfTheDocumentReaders)
{
    // Each expected count fits seconds × rate × 2 bytes + 4: 2 × 48000 × 2 + 4 = 192004.
    EXPECT_EQ (pcm16Limit (2.0, 48000.0), 192004u);
    EXPECT_EQ (pcm16Limit (4.0, 44100.0), 352804u);
    // A fractional rate still gives a whole count: 2 × 8000.5 × 2 + 4 = 32006.
    EXPECT_EQ (pcm16Limit (2.0, 8000.5), 32006u);
    // A NaN or negative rate gives a limit of 0.
    EXPECT_EQ (pcm16Limit (2.0, std::numeric_limits<double>::quiet_NaN()), 0u);
    EXPECT_EQ (pcm16Limit (2.0, -1.0), 0u);

    std::vector<float> out{ 0.5f };
    EXPECT_FALSE (readPcm16Text ("3.AAAA", 4, 10, out));
    EXPECT_FALSE (readPcm16Text ("12.AAAAAAAAAAAAAAAA", 4, 10, out));
    // Counts 3 and 12 lie outside 4..10 and are refused, leaving out unchanged; 10, at the upper
    // bound, is read as five samples.
    EXPECT_EQ (out, std::vector<float>{ 0.5f });
    EXPECT_TRUE (readPcm16Text ("10.", 4, 10, out));
    EXPECT_EQ (out.size(), 5u);
}

TEST (FloatForm, LittleEndianIeeeValuesInOrder)
{
    const float values[]{ 1.0f, -2.5f };
    const auto bytes = floatBytes (values, 2);
    // In IEEE single precision, 1.0f is 0x3f800000 and -2.5f is 0xc0200000; each is written low
    // byte first.
    EXPECT_EQ (bytes, bytesOf ({ 0x00, 0x00, 0x80, 0x3f, 0x00, 0x00, 0x20, 0xc0 }));
    EXPECT_EQ (floatsFromBytes (bytes), (std::vector<float>{ 1.0f, -2.5f }));
}

TEST (MaterialXml, AnEmptyElementReadsAsBarWithoutABase)
{
    const juce::XmlElement e ("PLAYED");
    const auto m = readMat (e);
    const auto bar = klonkar::metal::material (klonkar::metal::MaterialId::Bar, 1);

    for (int k = 0; k < klonkar::metal::numModes; ++k)
    {
        EXPECT_EQ (m.ratio[k], bar.ratio[k]);
        EXPECT_EQ (m.decay[k], bar.decay[k]);
        // Missing gains read as 1, while ratios and decays come from Bar.
        EXPECT_EQ (m.gain[k], 1.0f);
    }

    EXPECT_EQ (m.baseHz, 0.0f);
    EXPECT_EQ (m.baseDecay, 0.0f);
}

TEST (MaterialXml, WritesEveryFieldInOrderAndReadsItBackExactly)
{
    klonkar::metal::Material m{};
    for (int k = 0; k < klonkar::metal::numModes; ++k)
    {
        // The 1e-7 term puts detail in the low bits, so the text form must keep full float
        // precision for the values to round-trip.
        m.ratio[k] = 1.0f + (float) k * 1.37f + 1.0e-7f;
        m.decay[k] = 1.0f / (float) (k + 3);
        m.gain[k] = -0.1f * (float) k;
    }
    m.baseHz = 440.4f;
    m.baseDecay = 1.2345678f;

    juce::XmlElement e ("SOUND");
    writeMat (e, m);

    // Three attributes per mode (r, l, a) over twelve modes make 36, plus base_hz and base_decay.
    ASSERT_EQ (e.getNumAttributes(), 38);
    EXPECT_EQ (e.getAttributeName (0), "r0");
    EXPECT_EQ (e.getAttributeName (1), "l0");
    EXPECT_EQ (e.getAttributeName (2), "a0");
    EXPECT_EQ (e.getAttributeName (35), "a11");
    EXPECT_EQ (e.getAttributeName (36), "base_hz");
    EXPECT_EQ (e.getAttributeName (37), "base_decay");

    // Through the text, as a document stores it.
    const auto parsed = juce::parseXML (e.toString());
    ASSERT_NE (parsed, nullptr);
    const auto back = readMat (*parsed);
    // Compares the whole struct bitwise after a trip through XML text.
    EXPECT_EQ (std::memcmp (&back, &m, sizeof (m)), 0);
}

TEST (MaterialXml, ValuesTheVoiceCannotPlayFallBackToBar)
{
    const auto bar = klonkar::metal::material (klonkar::metal::MaterialId::Bar, 1);

    struct Case
    {
        const char* attribute;
        const char* text;
        float expected;
    };

    const Case cases[]{
        { "r1", "0", bar.ratio[1] },   { "r1", "-2", bar.ratio[1] },   { "r1", "nan", bar.ratio[1] },
        { "r1", "inf", bar.ratio[1] }, { "r1", "1e40", bar.ratio[1] }, { "r1", "0.001", 0.001f },
        { "l1", "-3", -3.0f },         { "l1", "-inf", bar.decay[1] }, { "a1", "nan", 1.0f },
        { "a1", "0", 0.0f },           { "a1", "-7.5", -7.5f },        { "r1", "1e30", 1.0e30f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.attribute) + "=" + c.text);
        juce::XmlElement e ("M");
        e.setAttribute (c.attribute, c.text);
        const auto m = readMat (e);
        // The attribute's first letter picks the field: r for ratio, l for decay, anything else
        // for gain.
        const float got = c.attribute[0] == 'r' ? m.ratio[1] : c.attribute[0] == 'l' ? m.decay[1] : m.gain[1];
        // Ratios must be positive and finite as floats: 0, -2, nan, inf and 1e40 (beyond float
        // range) fall back to Bar, while 0.001 and 1e30 are kept. Decay and gain accept negatives;
        // only non-finite values fall back, with gain falling back to 1.
        EXPECT_EQ (got, c.expected);
    }

    juce::XmlElement e ("M");
    e.setAttribute ("base_hz", "nan");
    e.setAttribute ("base_decay", "-inf");
    // Non-finite base values read as 0, the same as a missing attribute.
    EXPECT_EQ (readMat (e).baseHz, 0.0f);
    EXPECT_EQ (readMat (e).baseDecay, 0.0f);
}
