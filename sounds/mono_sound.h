#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace klonkar::sounds
{

// Reads the start of a sound file with the framework's basic formats, every channel mixed down to their
// mean. At most 20 s are read, and never more than the file holds. Returns false, with `mono` empty and
// `sampleRate` 0, for a file no format can open, an empty file, a sample rate outside 8000..768000 Hz
// or a read error. Message thread only: it blocks on the file.
bool readMonoSound (const juce::File& file, std::vector<float>& mono, double& sampleRate);

} // namespace klonkar::sounds
