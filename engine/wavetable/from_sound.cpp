/*
 * Turns a mono sound into scanned wave frames. The quiet ends are trimmed, a period is found with
 * findPeriod, and one period is read at evenly spaced points. Each period is resampled to 128
 * samples from a rising zero crossing, smoothed at its loop point and strengthened. samplesToRead
 * and mixDown prepare the mono input. Nothing reaches `out` unless every frame came out finite.
 */
#include "wavetable/from_sound.h"

#include "wavetable/find_period.h"
#include "wavetable/strengthen.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace klonkar::wavetable
{

int64_t samplesToRead (int64_t fileLength, double sampleRate)
{
    if (fileLength < 1 || !isUsableSoundRate (sampleRate))
        return 0;
    // At 48000 Hz the cap is 960000 samples.
    return std::min (fileLength, (int64_t)(maxSoundSeconds * sampleRate));
}

void mixDown (const float* const* channels, int numChannels, int numSamples, float* mono)
{
    if (numChannels < 1)
        return;
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            mono[i] += channels[c][i] / (float)numChannels;
}

int fromSound (const std::vector<float>& x, double sampleRate, std::vector<float>& out, int maxFrames, double* hz)
{
    out.clear();
    if (hz != nullptr)
        *hz = 0.0;

    if (x.empty() || !isUsableSoundRate (sampleRate))
        return 0;

    float peak = 0.0f;
    for (float v : x)
        peak = std::fmax (peak, std::fabs (v));
    if (!(peak >= 1.0e-5f))
        return 0;

    // Trim to the part above 2 % of the peak.
    const float floor = 0.02f * peak;
    size_t j = 0;
    // Both scans stop, because the sample that set the peak is above 2 % of it.
    while (!(std::fabs (x[j]) >= floor))
        ++j;
    size_t b = x.size();
    while (!(std::fabs (x[b - 1]) >= floor))
        --b;
    const size_t length = b - j;
    // At 48000 Hz, 10 ms is 480 samples.
    if (length < (size_t)(0.01 * sampleRate))
        return 0;

    // The attack rarely holds a steady pitch, so look a tenth of the way in first.
    double period = findPeriod (x, j + length / 10, sampleRate);
    if (period <= 0.0)
        period = findPeriod (x, j, sampleRate);
    if (hz != nullptr)
        *hz = period > 0.0 ? sampleRate / period : 0.0;
    // The frames are cut at 110 Hz even though hz stays 0. At 44100 Hz that is about 400.9
    // samples.
    if (period <= 0.0)
        period = sampleRate / 110.0;

    const size_t cycle = (size_t)std::ceil (period);
    if (length < 2 * cycle + 4)
        return 0;

    const int count = std::clamp (maxFrames, 1, maxCustomFrames);
    std::vector<float> frames ((size_t)count * frameSize, 0.0f);
    // Stops the zero-crossing search a cycle plus 2 short of the trimmed end. This way the
    // resampling below, which reads up to position start + period + 1, stays inside x.
    const size_t usableEnd = b - (cycle + 2);
    const size_t span = length - (2 * cycle + 4);
    const size_t steps = (size_t)std::max (count - 1, 1);
    const size_t searchLength = (size_t)period;

    int kept = 0;
    for (int f = 0; f < count; ++f)
    {
        // Spaces the start points from j to j + span in count - 1 steps. With 64 frames, frame 63
        // starts at j + span. With one frame, steps is 1 and the only start is j.
        const size_t t = j + (size_t)((uint64_t)span * (uint64_t)f / steps);

        // Each cycle starts on a rising zero crossing, so the frames line up in phase while scanned.
        size_t start = t;
        // Searches at most one period. If no crossing is found, the cycle starts at t unaligned.
        for (size_t i = t; i < t + searchLength && i + 1 < usableEnd; ++i)
        {
            if (x[i] <= 0.0f && x[i + 1] > 0.0f)
            {
                start = i;
                break;
            }
        }

        float frame[frameSize];
        for (int s = 0; s < frameSize; ++s)
        {
            // Reads the period in 128 equal steps with linear interpolation, so a 400.9-sample
            // period advances about 3.13 samples per frame sample.
            const double position = (double)start + s * period / frameSize;
            const size_t i0 = (size_t)position;
            const double fraction = position - (double)i0;
            frame[s] = (float)(x[i0] + ((double)x[i0 + 1] - (double)x[i0]) * fraction);
        }

        // Bend the last 16 samples so the cycle runs smoothly back into its first sample.
        const float jump = frame[0] - (2.0f * frame[frameSize - 1] - frame[frameSize - 2]);
        for (int q = 0; q < 16; ++q)
            frame[frameSize - 16 + q] += jump * (float)(q + 1) / 16.0f;

        float framePeak = 0.0f;
        for (float v : frame)
            framePeak = std::fmax (framePeak, std::fabs (v));

        float* slot = frames.data() + (size_t)kept * frameSize;
        // The silence test is relative to the whole sound's peak.
        if (!(framePeak >= 1.0e-4f * peak))
        {
            // A gap inside the sound repeats the last cycle; silence before the first one is skipped.
            if (kept == 0)
                continue;
            // Copying the previous slot, which is already strengthened, keeps the frame count and
            // the scanning position intact.
            std::memcpy (slot, slot - frameSize, sizeof (frame));
        }
        else
        {
            std::memcpy (slot, frame, sizeof (frame));
            strengthen (slot, strengthTarget);
        }
        ++kept;
    }

    frames.resize ((size_t)kept * frameSize);
    // A single non-finite frame refuses the whole set, and the pitch is reported as none.
    if (kept == 0 || !allFinite (frames.data(), frames.size()))
    {
        if (hz != nullptr)
            *hz = 0.0;
        return 0;
    }

    out = std::move (frames);
    return kept;
}

} // namespace klonkar::wavetable
