#pragma once

// Small helpers for the tests that drive a KlonkarProcessor: parameters set in their own units,
// the host state, sounds whose every value lies on the 16-bit grid, and oversized files.

#include "plugin/klonkar_processor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace klonkar::test
{

// Sets a parameter to `value` in its own units, the way a host does.
inline void setReal (KlonkarProcessor& k, const juce::String& id, float value)
{
    auto* parameter = k.apvts.getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

inline juce::MemoryBlock stateOf (KlonkarProcessor& k)
{
    juce::MemoryBlock block;
    k.getStateInformation (block);
    return block;
}

// `length` samples of one value.
inline std::unique_ptr<klonkar::sample::Data> flatSample (int length, float value, double rate)
{
    auto data = std::make_unique<klonkar::sample::Data>();
    data->pcm.assign ((size_t) length, value);
    data->sampleRate = rate;
    return data;
}

// A rising saw of 40 samples a cycle, every value an exact 16-bit step, so it survives being
// saved and read back unchanged.
inline std::unique_ptr<klonkar::sample::Data> ramp (int n, double rate)
{
    auto data = std::make_unique<klonkar::sample::Data>();
    data->sampleRate = rate;
    for (int i = 0; i < n; ++i)
        data->pcm.push_back (std::round ((float) (i % 40) / 40.0f * 32767.0f) / 32767.0f);
    return data;
}

// The same bytes: a NaN or a zero of the other sign counts as a difference.
inline bool sameBytes (const klonkar::metal::Material& a, const klonkar::metal::Material& b)
{
    return std::memcmp (&a, &b, sizeof (a)) == 0;
}

// Writes `text` and pads it with spaces to exactly `size` bytes: a well-formed document too large
// for a reader to accept. True when the file came out at that size.
inline bool writePadded (const juce::File& file, const juce::String& text, juce::int64 size)
{
    {
        juce::FileOutputStream out (file);
        if (!out.openedOk())
            return false;

        out.writeText (text, false, false, nullptr);
        juce::MemoryBlock pad (1 << 20);
        pad.fillWith (' ');
        while (out.getPosition() + (juce::int64) pad.getSize() <= size)
            out.write (pad.getData(), pad.getSize());
        out.write (pad.getData(), (size_t) (size - out.getPosition()));
    }

    return file.getSize() == size;
}

} // namespace klonkar::test
