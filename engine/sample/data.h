#pragma once

#include <vector>

namespace klonkar::sample
{

// A loaded sound: mono floats at the file's own rate. Voices only read it.
struct Data
{
    std::vector<float> pcm;
    double sampleRate { 48000.0 };
};

} // namespace klonkar::sample
