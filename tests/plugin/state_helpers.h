#pragma once

// Helpers for the state document tests: blocks in and out of a processor, the envelope built
// by hand, and small sounds on the 16-bit grid.

#include "plugin/klonkar_processor.h"
#include "sounds/audio_xml.h"
#include "sounds/material_xml.h"
#include "tests/support/processor_helpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

namespace klonkar::test
{

inline juce::MemoryBlock save (KlonkarProcessor& k)
{
    juce::MemoryBlock block;
    k.getStateInformation (block);
    return block;
}

inline void load (KlonkarProcessor& k, const juce::MemoryBlock& block)
{
    k.setStateInformation (block.getData(), (int) block.getSize());
}

// The text inside a block: after the magic and the length, before the closing zero.
inline std::string textOf (const juce::MemoryBlock& block)
{
    return std::string (static_cast<const char*> (block.getData()) + 8, block.getSize() - 9);
}

inline std::unique_ptr<juce::XmlElement> documentOf (const juce::MemoryBlock& block)
{
    return juce::parseXML (juce::String::fromUTF8 (textOf (block).c_str()));
}

// "VC2!", the text's byte count as a little-endian 32-bit number, the text, a zero byte.
inline juce::MemoryBlock envelope (const std::string& text)
{
    juce::MemoryBlock block;
    block.append ("VC2!", 4);
    const auto length = (juce::uint32) text.size();

    for (int i = 0; i < 4; ++i)
    {
        const char byte = (char) ((length >> (8 * i)) & 0xff);
        block.append (&byte, 1);
    }

    block.append (text.data(), text.size());
    block.append ("", 1);
    return block;
}

// A decaying tone whose every value is an exact 16-bit step.
inline std::unique_ptr<klonkar::sample::Data> gridSample (int length, double rate)
{
    auto data = std::make_unique<klonkar::sample::Data>();
    data->sampleRate = rate;

    for (int i = 0; i < length; ++i)
    {
        const double x = 0.9 * std::sin (0.3 * i) * std::exp (-3.0 * i / length);
        data->pcm.push_back ((float) std::round (x * 32767.0) / 32767.0f);
    }

    return data;
}

// A METAL user sound named "Pan" with a strike of 1000 grid values.
inline std::unique_ptr<juce::XmlElement> soundElement()
{
    auto e = std::make_unique<juce::XmlElement> ("SOUND");
    e->setAttribute ("name", "Pan");
    e->setAttribute ("path", "/nowhere/pan.wav");

    klonkar::metal::Material m;
    for (int i = 0; i < klonkar::metal::numModes; ++i)
    {
        m.ratio[i] = 1.0f + 0.71f * (float) i;
        m.decay[i] = 1.0f / (1.0f + (float) i);
        m.gain[i] = 0.9f - 0.05f * (float) i;
    }
    m.baseHz = 440.4f;
    m.baseDecay = 1.5f;
    writeMat (*e, m);

    e->setAttribute ("sr", 48000.0);
    e->setAttribute ("pcm", klonkar::sounds::pcm16Text (gridSample (1000, 48000.0)->pcm));
    return e;
}

inline void expectSameMaterial (const klonkar::metal::Material& a, const klonkar::metal::Material& b)
{
    for (int i = 0; i < klonkar::metal::numModes; ++i)
    {
        EXPECT_EQ (a.ratio[i], b.ratio[i]) << i;
        EXPECT_EQ (a.decay[i], b.decay[i]) << i;
        EXPECT_EQ (a.gain[i], b.gain[i]) << i;
    }

    EXPECT_EQ (a.baseHz, b.baseHz);
    EXPECT_EQ (a.baseDecay, b.baseDecay);
}

} // namespace klonkar::test
