/*
 * Renders the snare lane. trigger() restarts voices in turn and opens a gate. render() sums every
 * voice into a mono dry chunk, runs a copy through the reverb for a fully wet stereo return, and
 * adds the dry signal plus the gated, scaled wet signal into the caller's buffers. prepare() must
 * run before rendering, and setRoom() refreshes the reverb target and the gate factor.
 */
#include "snare/lane.h"

#include "common.h"
#include "voice_pool.h"

#include <algorithm>
#include <cmath>

namespace klonkar::snare
{

namespace
{
constexpr double gateReleaseSeconds = 0.012;
constexpr float ungated = 0.999f;
} // namespace

void Lane::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    for (auto& v : voices)
        v.sampleRate = sampleRate;

    reverb.prepare (sampleRate);
    writeReverbTarget();

    // The room stays closed until the first hit.
    gateCoef = t60Factor (gateReleaseSeconds, sampleRate);
    gateEnv = 0.0;
    holdCount = 0;
}

void Lane::writeReverbTarget() noexcept
{
    // A full-wet, fixed-character room; its level and gate are applied by the lane.
    auto& t = reverb.target;
    // The wet mix is all or nothing because the lane applies room.amount itself, so a zero amount
    // also switches the reverb's own output off.
    t.mix = room.amount > 0.0f ? 1.0f : 0.0f;
    t.size = room.size;
    t.decay = 0.55f;
    t.tone = 0.6f;
    t.predelay = 0.02f;
    t.shimmer = 0.0f;
}

void Lane::setRoom (const Room& newRoom) noexcept
{
    room = newRoom;
    writeReverbTarget();
    gateCoef = t60Factor (gateReleaseSeconds, sampleRate);
}

void Lane::trigger (const Hit& hit, float velocity) noexcept
{
    voices[(size_t)next].start (hit, velocity);
    next = (next + 1) % numVoices;

    // Hold 30 ms at gate 0 up to about a second at gate 1.
    gateEnv = 1.0;
    const double gate = std::clamp ((double)room.gate, 0.0, 1.0);
    // Example at 48 kHz: gate 0 gives 1440 samples, gate 0.5 gives 0.03·√33 ≈ 0.172 s ≈ 8270
    // samples, and gate 1 gives 47520 samples.
    holdCount = (int32_t)(0.03 * std::pow (33.0, gate) * sampleRate);
}

void Lane::render (float* left, float* right, int n) noexcept
{
    // A gate at or above 0.999 keeps the wet path at full level and leaves the hold count and gate
    // envelope untouched.
    const bool gated = room.gate < ungated;
    const double amount = room.amount;

    for (int offset = 0; offset < n; offset += chunk)
    {
        // Work goes in pieces of at most chunk samples because the scratch buffers hold 256. For
        // example, n = 600 runs as 256, 256 and 88.
        const int m = std::min (chunk, n - offset);

        std::fill (dry.begin(), dry.begin() + m, 0.0f);
        for (auto& v : voices)
            v.render (dry.data(), m);

        std::copy (dry.begin(), dry.begin() + m, wetL.begin());
        std::copy (dry.begin(), dry.begin() + m, wetR.begin());
        reverb.process (wetL.data(), wetR.data(), m);

        for (int i = 0; i < m; ++i)
        {
            double c = 1.0;
            if (gated)
            {
                // Each sample first spends the hold, and only then multiplies the envelope down by
                // the release factor.
                if (holdCount > 0)
                    --holdCount;
                else
                    gateEnv *= gateCoef;
                c = gateEnv;
            }

            double wl = 0.0, wr = 0.0;
            if (amount > 0.0)
            {
                wl = (double)wetL[(size_t)i] * c * amount;
                wr = (double)wetR[(size_t)i] * c * amount;
            }

            const double d = dry[(size_t)i];
            left[offset + i] += (float)(d + wl);
            right[offset + i] += (float)(d + wr);
        }
    }
}

void Lane::panic() noexcept
{
    silenceVoices (voices, sampleRate);
    reverb.reset();
    gateEnv = 0.0;
}

} // namespace klonkar::snare
