// A project's state through the built Klonkar.vst3: what one instance saves, a fresh one loads
// and plays the same, pattern, paths, samples, custom waves and METAL material included.

#include "render/plugin_host.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Sample rate and block size shared by all three hosts, so one project renders alike, sample for
// sample, in each of them.
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

juce::File bundle()
{
    return juce::File (KLONKAR_VST3_BUNDLE);
}

// The plug-in's block as the host keeps it: the instrument's envelope ("VC2!", length, text,
// zero), then the framework's own trailer, which is kept as it is.
struct Saved
{
    std::unique_ptr<juce::XmlElement> document;
    juce::MemoryBlock trailer;
};

// Returns an empty Saved, with a null document and an empty trailer, when the block is too short,
// lacks the four-byte tag or states a length it cannot hold. Otherwise it parses the text and
// copies everything after the terminating zero as the trailer. Example: length 100 in a 150-byte
// block leaves bytes 109 to 149, 41 bytes, as the trailer.
Saved split (const juce::MemoryBlock& block)
{
    Saved saved;
    const auto* b = static_cast<const char*> (block.getData());

    // Nine bytes is the smallest envelope: four tag bytes, four length bytes and the terminating
    // zero.
    if (block.getSize() < 9 || std::memcmp (b, "VC2!", 4) != 0)
        return saved;

    const auto length = (size_t) juce::ByteOrder::littleEndianInt (b + 4);

    // Checking before parsing keeps both reads below inside the block.
    if (8 + length + 1 > block.getSize())
        return saved;

    saved.document = juce::parseXML (juce::String::fromUTF8 (b + 8, (int) length));
    saved.trailer.append (b + 8 + length + 1, block.getSize() - (8 + length + 1));
    return saved;
}

// Rebuilds a block in the layout split reads: copyXmlToBinary writes the envelope, and the kept
// trailer follows unchanged, so the host's own part survives the edit.
juce::MemoryBlock join (const juce::XmlElement& document, const juce::MemoryBlock& trailer)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (document, block);
    block.append (trailer.getData(), trailer.getSize());
    return block;
}

// Sets every direct PARAM child whose id matches; an id with no such element changes nothing and
// reports nothing.
void setParam (juce::XmlElement& document, const char* id, double value)
{
    for (auto* e = document.getFirstChildElement(); e != nullptr; e = e->getNextElement())
        if (e->getTagName() == "PARAM" && e->getStringAttribute ("id") == id)
            e->setAttribute ("value", value);
}

// A decaying sine of length 16-bit samples, peak 0.8 of full scale, written as little-endian
// shorts and returned as base64 text. Sample 0 is 0, and the envelope falls to exp(-4), about
// 0.018, by the last sample.
juce::String pcmText (int length)
{
    juce::MemoryOutputStream out;

    for (int i = 0; i < length; ++i)
    {
        const double x = 0.8 * std::sin (0.07 * i) * std::exp (-4.0 * i / length);
        out.writeShort ((short) std::lround (x * 32767.0));
    }

    return out.getMemoryBlock().toBase64Encoding();
}

// frames tables of 128 floats each; i / 128 counts the table, so table n (from 0) holds n + 1 sine
// cycles. Four frames give 512 floats, 2048 bytes before base64.
juce::String framesText (int frames)
{
    juce::MemoryOutputStream out;

    for (int i = 0; i < frames * 128; ++i)
        out.writeFloat ((float) std::sin (2.0 * juce::MathConstants<double>::pi * (i % 128) / 128.0 * (1 + i / 128)));

    return out.getMemoryBlock().toBase64Encoding();
}

// Edits that touch every part of the document: the pattern, a recorded path, a BODY sample,
// custom MACHINE frames and a mutated METAL material, with the parameters that play them.
void enrich (juce::XmlElement& document)
{
    // The default document must hold SEQ with at least four child elements; getChildElement counts
    // from zero, so index 3 is the fourth.
    auto* seq = document.getChildByName ("SEQ");
    seq->getChildElement (3)->setAttribute ("steps", "1 0 -7 127 100 2;1 2 0 90 100 1;0 0 0 100 100 1;1 4 12 60 100 3");
    seq->getChildElement (3)->setAttribute ("length", 4);

    // 64 points on a circle of radius 0.45 around (0.5, 0.5), so every coordinate lies in 0.05 to
    // 0.95; 64 × 0.098 is about 6.27, just short of a full turn.
    juce::StringArray points;
    for (int i = 0; i < 64; ++i)
        points.add (juce::String (0.5 + 0.45 * std::cos (i * 0.098), 4) + " " +
                    juce::String (0.5 + 0.45 * std::sin (i * 0.098), 4));
    document.getChildByName ("MOTION")->getChildElement (3)->setAttribute ("path", points.joinIntoString (";"));
    setParam (document, "x_motion", 11.0);
    setParam (document, "x_motion_depth", 1.0);
    setParam (document, "x_motion_rate", 4.0);

    // Slot 0 gets 6000 samples at 44100 Hz, about 0.136 s of sound.
    auto* lane = document.getChildByName ("SAMPLES")->createNewChildElement ("LANE");
    lane->setAttribute ("slot", 0);
    lane->setAttribute ("name", "Thud");
    lane->setAttribute ("sr", 44100.0);
    lane->setAttribute ("pcm", pcmText (6000));
    setParam (document, "b_source", 2.0);

    auto* mwave = document.createNewChildElement ("MWAVE");
    mwave->setAttribute ("name", "Cut");
    mwave->setAttribute ("path", "/nowhere/cut.wav");
    mwave->setAttribute ("hz", 110.0);
    mwave->setAttribute ("frames", 4);
    mwave->setAttribute ("data", framesText (4));
    setParam (document, "m_wave", 95.0);
    setParam (document, "m_mat_a", 4.0);

    auto* yours = document.getChildByName ("YOURS");
    auto* played = yours->getChildByName ("PLAYED");
    yours->setAttribute ("mutated", 1);
    // Scales r1 to r11 by 1.13; an absent attribute reads as 0 and is written back as 0.
    for (int k = 1; k < 12; ++k)
        played->setAttribute ("r" + juce::String (k), played->getDoubleAttribute ("r" + juce::String (k)) * 1.13);
    setParam (document, "mat_a", 5.0);

    setParam (document, "tune", -5.0);
    setParam (document, "b_tune", 3.0);
}

// Four seconds of a playing transport at 128 BPM; every instance gets the same call, so equal
// output means equal state.
juce::AudioBuffer<float> play (PluginHost& host)
{
    Transport transport (true, 128.0);
    return host.render ({}, 4.0, transport);
}

// Exact float equality on both channels, with no tolerance; buffers of different length count as
// different.
bool sameAudio (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumSamples() != b.getNumSamples())
        return false;

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (a.getSample (ch, i) != b.getSample (ch, i))
                return false;

    return true;
}
} // namespace

TEST (HostState, AFreshInstancePlaysTheSavedProjectAlike)
{
    juce::String error;
    // untouched keeps the default state and shows that the edits change the sound at all.
    PluginHost original, fresh, untouched;
    ASSERT_TRUE (original.load (bundle(), rate, blockSize, error)) << error;
    ASSERT_TRUE (fresh.load (bundle(), rate, blockSize, error)) << error;
    ASSERT_TRUE (untouched.load (bundle(), rate, blockSize, error)) << error;

    auto start = split (original.getState());
    ASSERT_NE (start.document, nullptr);
    enrich (*start.document);
    // The edited document goes in through the plug-in, so the next getState returns the plug-in's
    // own rewrite, not the test's text.
    original.setState (join (*start.document, start.trailer));

    const auto project = original.getState();
    const auto saved = split (project);
    ASSERT_NE (saved.document, nullptr);

    // The project holds every part, as the plug-in itself wrote it back.
    EXPECT_EQ (saved.document->getChildByName ("SAMPLES")->getNumChildElements(), 1);
    EXPECT_EQ (saved.document->getChildByName ("MWAVE")->getIntAttribute ("frames"), 4);
    EXPECT_EQ (saved.document->getChildByName ("YOURS")->getIntAttribute ("mutated"), 1);
    EXPECT_TRUE (
        saved.document->getChildByName ("MOTION")->getChildElement (3)->getStringAttribute ("path").isNotEmpty());
    EXPECT_TRUE (saved.document->getChildByName ("SEQ")->getChildElement (3)->getStringAttribute ("steps").startsWith (
        "1 0 -7 127 100 2;1 2 0 90 100 1;"));

    fresh.setState (project);
    // Byte-for-byte equality of the whole block, trailer included.
    EXPECT_EQ (fresh.getState(), project);

    const auto played = play (original);
    EXPECT_GT (played.getMagnitude (0, played.getNumSamples()), 0.01f);
    EXPECT_TRUE (sameAudio (play (fresh), played));
    // Without this the comparison could pass with no state restored at all.
    EXPECT_FALSE (sameAudio (play (untouched), played));
}
