#include "fx/tape_echo.h"

#include "common.h"

#include <algorithm>
#include <cmath>

namespace klonkar::fx
{

double TapeEcho::feedbackGain (double f) noexcept
{
    const double x = f > 0.0 ? std::min (f, 1.0) : 0.0;
    if (x <= 0.4)
        return 0.85 * x;
    return 0.34 + 0.08 * (1.0 - std::exp (-(x - 0.4) * 0.85 / 0.08));
}

void TapeEcho::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    line.assign ((size_t)(2.1 * newSampleRate) + 8, 0.0f);
    writePos = 0;
    prevIn = highPass = lowPass = 0.0;
}

void TapeEcho::clear() noexcept
{
    std::fill (line.begin(), line.end(), 0.0f);
    writePos = 0;
    prevIn = highPass = lowPass = 0.0;
}

namespace
{
// The body of read(), forced inline into the sample loop.
KLONKAR_ALWAYS_INLINE float readLine (const std::vector<float>& line, int writePos, double delaySamples) noexcept
{
    const int size = (int)line.size();

    // Held to the line, so neither an undefined nor an oversized delay can
    // send the wrap below into a long loop or past the end.
    double d = delaySamples >= 1.0 ? delaySamples : 1.0;
    d = std::min (d, (double)(size - 1));

    double position = (double)writePos - d;
    if (position < 0.0)
        position += (double)size;

    int i = (int)position;
    const double f = position - (double)i;
    if (i >= size) // a position a hair below zero rounds up to the size itself
        i -= size;
    const int next = i + 1 < size ? i + 1 : 0;
    return (float)((1.0 - f) * line[(size_t)i] + f * line[(size_t)next]);
}
} // namespace

float TapeEcho::read (double delaySamples) const noexcept
{
    return readLine (line, writePos, delaySamples);
}

void TapeEcho::process (const float* inL, const float* inR, float* outL, float* outR, int n, const Settings& s) noexcept
{
    if (line.empty())
        return;

    const double sr = sampleRate;
    const double target = std::clamp (divisionSeconds (s.tapeDivision, s.bpm), 0.02, 1.9);
    const double g = feedbackGain (s.tapeFeedback);
    const double wow = s.tapeWow > 0.0f ? std::min ((double)s.tapeWow, 1.0) : 0.0;

    // Tone sweeps the low-pass from 700 Hz to 12 kHz.
    const double t = std::min ((double)s.tapeTone, 1.0);
    const double cutoff = t < 0.0 ? 700.0 : 700.0 * std::pow (17.142857, t);
    const double r = std::exp (-2.0 * M_PI * cutoff / sr);
    const double a = std::exp (-2.0 * M_PI * 160.0 / sr);
    const double timeStep = 1.0 - std::exp (-1.0 / (0.06 * sr));
    const double norm = std::tanh (1.6);
    const int size = (int)line.size();

    for (int j = 0; j < n; ++j)
    {
        time += (target - time) * timeStep;

        wowPhase += 0.7 / sr;
        if (wowPhase >= 1.0)
            wowPhase -= 1.0;
        flutterPhase += 7.5 / sr;
        if (flutterPhase >= 1.0)
            flutterPhase -= 1.0;

        // Up to 3.5 ms of wow at 0.7 Hz and 1.2 ms of flutter at 7.5 Hz.
        const double wobble = (fastSine (wowPhase) * 0.0035 + fastSine (flutterPhase) * 0.0012) * wow;
        const double x = readLine (line, writePos, std::max ((wobble + time) * sr, 1.0));

        highPass = (highPass + x - prevIn) * a;
        prevIn = x;
        lowPass += (highPass - lowPass) * (1.0 - r);

        const double e = softClip (1.6 * lowPass) / norm;

        line[(size_t)writePos] = (float)(0.5 * ((double)inL[j] + (double)inR[j]) + g * e);
        if (++writePos >= size)
            writePos = 0;

        outL[j] += (float)e;
        outR[j] += (float)e;
    }
}

} // namespace klonkar::fx
