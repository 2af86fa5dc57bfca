#pragma once

// Audio kept inside XML documents (state, presets, kits): the framework's memory-block text
// (a byte count, a full stop, then six-bit groups least significant bit first; not standard
// Base64), mono samples as 16-bit little-endian integers, and wave frames as little-endian
// 32-bit floats. Every reader here refuses damaged text without throwing and without
// allocating more than its caller allows.

#include <juce_core/juce_core.h>

#include <cstddef>
#include <vector>

namespace klonkar::sounds
{

// The memory-block text of `bytes` ("<count>.<groups>"), as the framework writes it.
juce::String memoryBlockText (const juce::MemoryBlock& bytes);

// Decodes memory-block text into `out`, refusing (false, `out` untouched) a text without a
// full stop, a negative count, a count above maxBytes, and a block that cannot be allocated.
// The count is read the way the framework reads it (leading space, an optional minus,
// digits), but without wrapping: a count too large for any integer is refused.
bool readMemoryBlockText (const juce::String& text, std::size_t maxBytes, juce::MemoryBlock& out);

// Samples as 16-bit little-endian integers: each is the single-precision product s x 32767
// rounded to the nearest integer, ties to even.
juce::MemoryBlock pcm16Bytes (const float* samples, std::size_t count);
juce::String pcm16Text (const std::vector<float>& samples);

// floor(size / 2) samples, each the 16-bit integer divided by 32767.
std::vector<float> pcm16Samples (const juce::MemoryBlock& bytes);

// Decodes memory-block text in the 16-bit form when its byte count lies in minBytes..maxBytes;
// false leaves `out` untouched.
bool readPcm16Text (const juce::String& text, std::size_t minBytes, std::size_t maxBytes, std::vector<float>& out);

// Floats as little-endian 32-bit IEEE values, in order.
juce::MemoryBlock floatBytes (const float* values, std::size_t count);

// size / 4 floats read back from floatBytes' layout (a trailing partial value is dropped).
std::vector<float> floatsFromBytes (const juce::MemoryBlock& bytes);

// The largest 16-bit block the document readers accept for `seconds` of sound at `rate`:
// trunc(seconds x rate) x 2 + 4 bytes. 0 for a rate or time that is not a positive number.
std::size_t pcm16Limit (double seconds, double rate);

} // namespace klonkar::sounds
