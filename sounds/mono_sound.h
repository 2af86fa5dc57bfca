#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace klonkar::sounds
{

// What a reader of sound files takes: the longest stretch read from the start, and the lowest
// sample rate accepted (the highest is always 768000 Hz, which the document readers accept).
struct SoundLimits
{
    double maxSeconds = 20.0;
    double minRate = 8000.0;
    bool nonFiniteAsZero = false; // else they are passed on for the caller to refuse
};

// Sound files with more channels than this are refused.
constexpr int maxSoundChannels = 64;

// Reads the start of a sound file with the framework's basic formats, every channel mixed down to
// their mean (samples that are not finite count as 0 when the limits ask for it). At most
// trunc(maxSeconds x rate) samples are read, never more than the file holds: for uncompressed
// formats the length a header claims is also bounded by the file's size. Only a regular file is
// opened (a pipe or a device could block forever), and only after its chunks have passed
// chunksFitStream. Returns false, with `mono` empty and `sampleRate` 0, for a file no format can
// open, a WAV or AIFF file whose chunks do not fit it, an empty file, more than 64 channels, fewer
// than 8 or more than 32 bits per sample, a sample rate below minRate (or not a positive number) or
// above 768000 Hz, a read error or a buffer that cannot be allocated. Message thread only: it blocks
// on the file.
bool readMonoSound (const juce::File& file, std::vector<float>& mono, double& sampleRate, const SoundLimits& limits);

// The MACHINE wave reader's limits: 20 s, 8000..768000 Hz, values passed on as they are.
bool readMonoSound (const juce::File& file, std::vector<float>& mono, double& sampleRate);

// True for an existing regular file (following links); false for folders, pipes, devices.
bool isRegularFile (const juce::File& file);

} // namespace klonkar::sounds
