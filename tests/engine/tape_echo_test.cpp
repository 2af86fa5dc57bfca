/*
 * Unit tests for the tape echo effect, covering its feedback curve, buffer sizing, tempo-synced
 * echo time, loop decay through the filters, soft-clip saturation, wow and flutter pitch
 * modulation, bounded reads and behaviour under random settings. Most tests first build a tape
 * with settledTape, which runs two seconds of silence so the echo time has glided to the setting
 * and then clears the line. They then feed a signal through run in 512-sample blocks and measure
 * the left output against closed-form predictions built from feedbackGain, loopFilterGain and
 * norm.
 */
#include "fx/tape_echo.h"

#include "signal_tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

using klonkar::fx::Settings;
using klonkar::fx::TapeEcho;
using signal_tools::rms;

namespace
{
// The soft clip as these tests model it has a small-signal slope of 1.6 / norm and a ceiling of 1
// / norm, which is about 1.085.
const double norm = std::tanh (1.6);

// Sets only the tape fields, so every other field keeps its default.
Settings tapeSettings (int division, double bpm, float feedback, float tone, float wow)
{
    Settings s;
    s.tapeDivision = division;
    s.bpm = bpm;
    s.tapeFeedback = feedback;
    s.tapeTone = tone;
    s.tapeWow = wow;
    return s;
}

// Runs `in` through the tape (mono input on both sides) and returns the left output.
std::vector<float> run (TapeEcho& tape, const std::vector<float>& in, const Settings& s, int block = 512)
{
    // The last block may be shorter, e.g. 1000 samples run as 512 then 488, which also exercises
    // partial blocks.
    std::vector<float> outL (in.size(), 0.0f), outR (in.size(), 0.0f);
    for (size_t at = 0; at < in.size(); at += (size_t)block)
    {
        const int n = (int)std::min ((size_t)block, in.size() - at);
        tape.process (&in[at], &in[at], &outL[at], &outR[at], n, s);
    }
    // Both inputs carry the same signal, so the two channels must match sample for sample.
    EXPECT_EQ (outL, outR);
    return outL;
}

// A tape whose time has glided onto the setting, with a clean line.
TapeEcho settledTape (double sr, const Settings& s)
{
    TapeEcho tape;
    tape.prepare (sr);
    // The tests that follow expect the glided time to survive clear, since they see the first echo
    // at the set delay straight away.
    run (tape, std::vector<float> ((size_t)(2.0 * sr), 0.0f), s);
    tape.clear();
    return tape;
}

// Samples outside [start, stop) stay zero, and the phase is zero at start, so a burst begins at a
// zero crossing.
std::vector<float> sine (double sr, double hz, double amplitude, int length, int start = 0, int stop = -1)
{
    std::vector<float> x ((size_t)length, 0.0f);
    for (int i = start; i < (stop < 0 ? length : stop); ++i)
        x[(size_t)i] = (float)(amplitude * std::sin (2.0 * M_PI * hz * (i - start) / sr));
    return x;
}

double toneAmplitude (const std::vector<float>& x, int from, int to, double hz, double sr)
{
    return signal_tools::toneAmplitude (x, hz, sr, (size_t) from, (size_t) to);
}

// Magnitude of the 160 Hz high-pass followed by the tone low-pass at `hz`.
double loopFilterGain (double hz, double sr, float tone)
{
    // One-pole high-pass pole at 160 Hz, written as a(1 - z) / (1 - a z).
    const double a = std::exp (-2.0 * M_PI * 160.0 / sr);
    // The low-pass cutoff runs from 700 Hz at tone 0 to 700 x 17.142857, which is about 12000 Hz,
    // at tone 1.
    const double r = std::exp (-2.0 * M_PI * 700.0 * std::pow (17.142857, (double)tone) / sr);
    const std::complex<double> z = std::polar (1.0, -2.0 * M_PI * hz / sr);
    return std::abs (a * (1.0 - z) / (1.0 - a * z) * (1.0 - r) / (1.0 - r * z));
}
} // namespace

TEST (TapeEcho, FeedbackGainBendsTowardPointFourTwo)
{
    // The expected curve rises linearly with slope 0.85 up to 0.4, giving 0.34, then approaches
    // 0.42 exponentially with scale 0.08. At 1.0 this gives about 0.4199, and inputs are clamped
    // to [0, 1].
    EXPECT_DOUBLE_EQ (TapeEcho::feedbackGain (0.0), 0.0);
    EXPECT_DOUBLE_EQ (TapeEcho::feedbackGain (0.2), 0.17);
    EXPECT_DOUBLE_EQ (TapeEcho::feedbackGain (0.4), 0.34);
    EXPECT_DOUBLE_EQ (TapeEcho::feedbackGain (1.0), 0.34 + 0.08 * (1.0 - std::exp (-0.6 * 0.85 / 0.08)));
    EXPECT_DOUBLE_EQ (TapeEcho::feedbackGain (3.0), TapeEcho::feedbackGain (1.0));
    EXPECT_DOUBLE_EQ (TapeEcho::feedbackGain (-1.0), 0.0);
    EXPECT_LT (TapeEcho::feedbackGain (1.0), 0.42);
    // Continuous, with the same slope on both sides of the bend.
    EXPECT_NEAR (TapeEcho::feedbackGain (0.4 + 1e-9) - TapeEcho::feedbackGain (0.4), 0.85e-9, 1e-13);
}

TEST (TapeEcho, PrepareSizesTheLineAndKeepsTheTime)
{
    TapeEcho tape;
    EXPECT_EQ (tape.time, 0.25);
    tape.prepare (44100.0);
    // Both sizes equal 2.1 s of samples plus 8: 92610 + 8 at 44.1 kHz and 201600 + 8 at 96 kHz.
    EXPECT_EQ (tape.line.size(), (size_t)92618);
    tape.time = 0.7;
    tape.wowPhase = 0.3;
    tape.writePos = 17;
    tape.highPass = 0.1;
    // A second prepare resets the write position and the filter state, but keeps the glided time
    // and the wow phase.
    tape.prepare (96000.0);
    EXPECT_EQ (tape.line.size(), (size_t)201608);
    EXPECT_EQ (tape.time, 0.7);
    EXPECT_EQ (tape.wowPhase, 0.3);
    EXPECT_EQ (tape.writePos, 0);
    EXPECT_EQ (tape.highPass, 0.0);

    // Before prepare there is no line and nothing happens.
    TapeEcho fresh;
    float in[4] = {1, 1, 1, 1}, out[4] = {};
    fresh.process (in, in, out, out, 4, Settings{});
    EXPECT_EQ (out[3], 0.0f);
}

TEST (TapeEcho, EchoTimeFollowsTheDivisionWithinItsLimits)
{
    struct Case
    {
        int division;
        double bpm, seconds;
    };
    // Each case gives the expected delay in seconds: 120 bpm with division 5 gives 0.25 s, and 90
    // bpm with division 8 gives 60/90 s. Cases that would go past 1.9 s or below 0.02 s are held
    // at those limits.
    const Case cases[] = {{5, 120.0, 0.25}, {8, 90.0, 2.0 / 3.0}, {1, 140.0, 60.0 / 140.0 / 6.0},
                          {9, 40.0, 1.9},   {0, 999.0, 0.02},     {9, 63.0, 1.9},
                          {7, 10.0, 1.9},   {2, 300.0, 0.05}};
    for (double sr : {44100.0, 96000.0})
    {
        for (const Case& c : cases)
        {
            const Settings s = tapeSettings (c.division, c.bpm, 0.0f, 1.0f, 0.0f);
            TapeEcho tape = settledTape (sr, s);
            std::vector<float> in ((size_t)(2.0 * sr), 0.0f);
            in[0] = 1.0f;
            const auto out = run (tape, in, s);
            int first = -1;
            for (size_t i = 0; i < out.size() && first < 0; ++i)
                if (std::abs (out[i]) > 1e-6f)
                    first = (int)i;
            // For example, 0.25 s at 44.1 kHz puts the first nonzero sample at 11025, plus or
            // minus one.
            EXPECT_NEAR (first, c.seconds * sr, 1.0) << sr << " " << c.division << " " << c.bpm;
        }
    }
}

// Small signals pass the soft clip at its slope 1.6 / tanh 1.6; each repeat is
// the previous one times the loop gain and the filters.
TEST (TapeEcho, RepeatsDecayByTheLoopGain)
{
    const double sr = 48000.0, hz = 1000.0;
    for (float feedback : {0.1f, 0.4f, 0.7f, 1.0f})
    {
        for (float tone : {0.2f, 0.5f, 1.0f})
        {
            const Settings s = tapeSettings (5, 120.0, feedback, tone, 0.0f);
            TapeEcho tape = settledTape (sr, s);
            // D is the 0.25 s echo period at 48 kHz. The amplitude of 0.001 keeps the clip in its
            // linear region.
            const int D = 12000, burst = 2400;
            const auto out = run (tape, sine (sr, hz, 0.001, 5 * D, 0, burst), s);

            const double path = 1.6 / norm * loopFilterGain (hz, sr, tone);
            double previous = 0.001 / std::sqrt (2.0);
            for (int k = 1; k <= 4; ++k)
            {
                // The window skips the first 480 samples and the last 100 of each repeat, so
                // filter settling at the burst edges stays out of the measurement.
                const double level = rms (out, k * D + 480, k * D + burst - 100);
                // The first echo passes the loop once without feedback. Each later repeat is the
                // previous measured level times the path and feedbackGain.
                const double expected = previous * path * (k == 1 ? 1.0 : TapeEcho::feedbackGain (feedback));
                EXPECT_NEAR (level / expected, 1.0, 0.01) << feedback << " " << tone << " " << k;
                previous = level;
            }
        }
    }

    // Without feedback there is one echo only.
    const Settings s = tapeSettings (5, 120.0, 0.0f, 0.5f, 0.0f);
    TapeEcho tape = settledTape (sr, s);
    const auto out = run (tape, sine (sr, hz, 0.5, 40000, 0, 2400), s);
    // The single echo occupies samples 12000 to 14400, and by 24000 nothing should remain.
    EXPECT_GT (rms (out, 12480, 14300), 0.1);
    EXPECT_LT (rms (out, 24000, 40000), 1e-6);
}

TEST (TapeEcho, LoudInputSaturatesIntoOddHarmonics)
{
    const double sr = 48000.0, hz = 1000.0;
    const Settings s = tapeSettings (5, 120.0, 0.0f, 1.0f, 0.0f);
    // The window from D + 4800 to D + 9600 holds 100 cycles of 1 kHz at 48 kHz, so the tone bins
    // fall exactly.
    const int D = 12000, length = D + 9600;
    const int from = D + 4800, to = D + 9600; // a whole number of cycles, filters settled

    struct Case
    {
        double amplitude, minThird, maxThird;
    };
    // Each case gives the expected range for the ratio of the third harmonic to the fundamental.
    // The input amplitudes move from the linear region to hard saturation.
    for (const Case& c : {Case{0.005, 0.0, 2e-4}, Case{0.3, 0.01, 0.1}, Case{4.0, 0.15, 0.5}})
    {
        TapeEcho tape = settledTape (sr, s);
        const auto out = run (tape, sine (sr, hz, c.amplitude, length), s);
        const double first = toneAmplitude (out, from, to, hz, sr);
        const double third = toneAmplitude (out, from, to, 3.0 * hz, sr) / first;
        EXPECT_GE (third, c.minThird) << c.amplitude;
        EXPECT_LE (third, c.maxThird) << c.amplitude;
        EXPECT_LT (toneAmplitude (out, from, to, 2.0 * hz, sr) / first, 1e-3) << "symmetric clip: no even harmonics";

        double peak = 0.0;
        for (float v : out)
            peak = std::max (peak, (double)std::abs (v));
        EXPECT_LE (peak, 1.0 / norm + 1e-6);
        if (c.amplitude > 3.0)
            EXPECT_GT (peak, 0.999 / norm);
    }
}

// The echo of a steady tone: wow and flutter bend the delay, so the zero
// crossings come early and late; the frequency deviation carries the 0.7 Hz
// wow and the 7.5 Hz flutter with amplitudes 2 pi f x 3.5 ms and 2 pi f x 1.2 ms.
TEST (TapeEcho, WowAndFlutterBendThePitch)
{
    const double sr = 48000.0, hz = 1000.0;
    for (float wow : {0.0f, 0.5f, 1.0f})
    {
        const Settings s = tapeSettings (5, 120.0, 0.0f, 1.0f, wow);
        TapeEcho tape = settledTape (sr, s);
        // Zero crossings are read from sample 15000, after the first echo at 12000 and its
        // settling.
        const int length = (int)(3.6 * sr);
        const auto out = run (tape, sine (sr, hz, 0.1, length), s);

        std::vector<double> crossings;
        for (int i = 15000; i < length; ++i)
            if (out[(size_t)i - 1] < 0.0f && out[(size_t)i] >= 0.0f)
                crossings.push_back (i - 1 + out[(size_t)i - 1] / (double)(out[(size_t)i - 1] - out[(size_t)i]));

        // Least squares: deviation = offset + wow and flutter sinusoids.
        const double freqs[2] = {0.7, 7.5};
        // Normal equations for five unknowns, stored as an augmented 5 x 6 matrix.
        double m[5][6] = {};
        for (size_t i = 1; i < crossings.size(); ++i)
        {
            const double t = 0.5 * (crossings[i] + crossings[i - 1]) / sr;
            // The relative frequency deviation comes from one period between successive upward
            // crossings.
            const double deviation = sr / (crossings[i] - crossings[i - 1]) / hz - 1.0;
            const double row[5] = {1.0, std::sin (2 * M_PI * freqs[0] * t), std::cos (2 * M_PI * freqs[0] * t),
                                   std::sin (2 * M_PI * freqs[1] * t), std::cos (2 * M_PI * freqs[1] * t)};
            for (int a = 0; a < 5; ++a)
            {
                for (int b = 0; b < 5; ++b)
                    m[a][b] += row[a] * row[b];
                m[a][5] += row[a] * deviation;
            }
        }
        // Gauss-Jordan elimination without pivoting leaves m diagonal. This works because the
        // normal matrix of these sinusoids is well conditioned over 3 s.
        for (int p = 0; p < 5; ++p)
            for (int q = 0; q < 5; ++q)
                if (q != p)
                {
                    const double f = m[q][p] / m[p][p];
                    for (int col = 0; col < 6; ++col)
                        m[q][col] -= f * m[p][col];
                }
        double coef[5];
        for (int p = 0; p < 5; ++p)
            coef[p] = m[p][5] / m[p][p];

        const double wowAmp = std::hypot (coef[1], coef[2]);
        const double flutterAmp = std::hypot (coef[3], coef[4]);
        EXPECT_NEAR (coef[0], 0.0, 2e-4) << wow;
        // At wow 1 the expected amplitudes are about 0.0154 for wow and 0.0565 for flutter, and
        // the tolerance is 2% of these plus a small floor.
        EXPECT_NEAR (wowAmp, wow * 2 * M_PI * 0.7 * 0.0035, 1e-5 + 0.02 * wow * 0.0154) << wow;
        EXPECT_NEAR (flutterAmp, wow * 2 * M_PI * 7.5 * 0.0012, 1e-5 + 0.02 * wow * 0.0565) << wow;
    }
}

// The read is held inside the line whatever delay reaches it, including a
// position a hair below zero that rounds up to the line size.
TEST (TapeEcho, ReadStaysInsideTheLine)
{
    TapeEcho tape;
    tape.prepare (48000.0);
    const int size = (int)tape.line.size();
    // Setting each cell to its own index makes the value returned by a read show which cell it
    // came from.
    for (int i = 0; i < size; ++i)
        tape.line[(size_t)i] = (float)i;

    tape.writePos = 5;
    EXPECT_EQ (tape.read (5.0 + 1e-13), 0.0f);
    // A delay of 2 with writePos 5 reads cell 3, so the read position is writePos minus the delay.
    EXPECT_EQ (tape.read (2.0), 3.0f);
    EXPECT_EQ (tape.read (6.0), (float)(size - 1));
    // Halfway between cell 0 and the wrapped last cell, linear interpolation gives half of size -
    // 1.
    EXPECT_FLOAT_EQ (tape.read (5.5), 0.5f * (float)(size - 1));
    // NaN and minus infinity are expected to read at a delay of 1, and huge delays at a delay of
    // size - 1.
    EXPECT_EQ (tape.read (std::nan ("")), 4.0f);
    EXPECT_EQ (tape.read (-HUGE_VAL), 4.0f);
    EXPECT_EQ (tape.read (HUGE_VAL), 6.0f);
    EXPECT_EQ (tape.read (1.0e12), 6.0f);
}

TEST (TapeEcho, RandomSettingsStayFiniteAndBounded)
{
    uint32_t seed = 4242;
    auto next = [&seed]
    {
        seed = seed * 1664525u + 1013904223u;
        // The top 24 bits of the linear congruential state, divided by 2^24, give a value in [0,
        // 1).
        return (float)(seed >> 8) / 16777216.0f;
    };
    for (double sr : {22050.0, 48000.0, 192000.0})
    {
        TapeEcho tape;
        tape.prepare (sr);
        std::vector<float> inL (1024), inR (1024), outL (1024), outR (1024);
        for (int block = 0; block < 300; ++block)
        {
            Settings s;
            // The ranges deliberately go past the valid ones: division -2 to 11, bpm -100 to 1100,
            // and -0.3 to 1.3 for feedback, tone and wow.
            s.tapeDivision = (int)(next() * 14.0f) - 2;
            s.bpm = next() * 1200.0 - 100.0;
            s.tapeFeedback = next() * 1.6f - 0.3f;
            s.tapeTone = next() * 1.6f - 0.3f;
            s.tapeWow = next() * 1.6f - 0.3f;
            for (size_t i = 0; i < inL.size(); ++i)
            {
                // An input of up to plus or minus 8 drives the clip hard.
                inL[i] = (next() * 2.0f - 1.0f) * 8.0f;
                inR[i] = (next() * 2.0f - 1.0f) * 8.0f;
            }
            std::fill (outL.begin(), outL.end(), 0.0f);
            std::fill (outR.begin(), outR.end(), 0.0f);
            // The block length is 1 to 1023, so only the first n outputs are written and the rest
            // stay zero from the fill.
            tape.process (inL.data(), inR.data(), outL.data(), outR.data(), 1 + (int)(next() * 1023.0f), s);
            for (float v : outL)
                ASSERT_LE (std::abs (v), 1.0 / norm + 1e-6);
            // The echo time must stay inside its 0.02 to 1.9 s limits even with nonsense tempos.
            ASSERT_TRUE (std::isfinite (tape.time) && tape.time >= 0.02 && tape.time <= 1.9);
        }
    }
}
