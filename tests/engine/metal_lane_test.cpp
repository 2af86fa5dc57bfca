/*
 * Checks Lane, which holds six voices, a sample rate and the index next of the voice that the next
 * trigger starts. trigger starts the voice at next from a Hit and a velocity and moves next on
 * cyclically, so once all six play, the oldest voice restarts. render adds every active voice into
 * the caller's buffer, and panic stops them all. The tests cover the constructed state, voice
 * stealing, panic, identical output at any block size, mixing into the buffer, finite output under
 * random settings and the absence of allocation while triggering and rendering.
 */
#include "metal/lane.h"

#include "alloc_counter.h"
#include "signal_tools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

using namespace klonkar::metal;
using alloc_counter::allocationCount;

namespace
{
// Renders n samples in blocks of block samples through the shared test helper.
std::vector<float> renderLane (Lane& lane, int n, int block)
{
    return signal_tools::renderMono (lane, n, block);
}

// A hit that sets two material slots, a position, a seed and nonzero drop, noise, rattle, ring and
// drive, so one trigger runs many parts of a voice.
Hit busyHit (uint32_t seed)
{
    Hit h;
    h.materials[0] = (int32_t) MaterialId::Scrap;
    h.materials[3] = (int32_t) MaterialId::Yours;
    h.x = 0.4f;
    h.y = 0.6f;
    h.seed = seed;
    h.drop = 5.0f;
    h.noise = 0.3f;
    h.noiseLength = 0.05f;
    h.rattle = 0.6f;
    h.ring = 0.4f;
    h.ringHz = 310.0f;
    h.drive = 0.5f;
    return h;
}
} // namespace

TEST (MetalLane, ConstructedState)
{
    Lane lane;
    EXPECT_EQ (lane.next, 0);
    EXPECT_EQ (lane.sampleRate, 48000.0);
    for (const auto& v : lane.voices)
    {
        EXPECT_FALSE (v.active);
        EXPECT_EQ (v.sampleRate, 48000.0);
        // Each voice starts with twelve modes and rattleNext at -1.
        EXPECT_EQ (v.modeCount, 12);
        EXPECT_EQ (v.rattleNext, -1);
        for (const auto& md : v.modes)
        {
            EXPECT_EQ (md.norm, 1.0f);
            EXPECT_EQ (md.a1, 0.0f);
        }
    }

    std::vector<float> out (128, 0.0f);
    lane.render (out.data(), 128);
    // A fresh lane renders silence into a zeroed buffer.
    EXPECT_EQ (out, std::vector<float> (128, 0.0f));
}

TEST (MetalLane, SeventhTriggerRestartsTheOldestVoice)
{
    Lane lane;
    for (int i = 0; i < 6; ++i)
    {
        Hit h;
        h.baseHz = 100.0f + 10.0f * (float) i;
        lane.trigger (h, 1.0f);
        // next counts from 1 to 5 and wraps back to 0 after the sixth trigger.
        EXPECT_EQ (lane.next, (i + 1) % 6);
        renderLane (lane, 64, 64);
    }

    for (const auto& v : lane.voices)
        EXPECT_TRUE (v.active);
    // Voice 0 has run through six 64-sample blocks, 384 samples in all.
    EXPECT_EQ (lane.voices[0].sampleIndex, 6 * 64);

    Hit seventh;
    seventh.baseHz = 500.0f;
    lane.trigger (seventh, 0.5f);
    // The seventh trigger takes voice 0, the oldest, and next moves on to 1.
    EXPECT_EQ (lane.next, 1);
    EXPECT_EQ (lane.voices[0].hit.baseHz, 500.0f);
    EXPECT_EQ (lane.voices[0].sampleIndex, 0);
    EXPECT_EQ (lane.voices[0].velocity, 0.5f);
    // Voice 1 keeps its hit of 110 Hz.
    EXPECT_EQ (lane.voices[1].hit.baseHz, 110.0f);
    for (const auto& md : lane.voices[0].modes)
        EXPECT_EQ (md.y1, 0.0f); // cut off without a fade: the resonators start from rest
}

TEST (MetalLane, PanicSilencesEveryVoiceAndKeepsNext)
{
    Lane lane;
    // The lane's rate and each voice's rate are set one by one, and panic must keep them.
    lane.sampleRate = 96000.0;
    for (auto& v : lane.voices)
        v.sampleRate = 96000.0;

    for (int i = 0; i < 4; ++i)
        lane.trigger (busyHit ((uint32_t) i + 1), 1.0f);
    renderLane (lane, 512, 512);

    lane.panic();
    // panic leaves next where the four triggers put it.
    EXPECT_EQ (lane.next, 4);
    for (const auto& v : lane.voices)
    {
        EXPECT_FALSE (v.active);
        EXPECT_EQ (v.sampleRate, 96000.0);
        EXPECT_EQ (v.sampleIndex, 0);
        EXPECT_EQ (v.hit.baseHz, 220.0f);
        EXPECT_EQ (v.modes[0].y1, 0.0f);
    }

    // After panic, render adds nothing.
    const auto out = renderLane (lane, 256, 256);
    EXPECT_EQ (out, std::vector<float> (256, 0.0f));
}

TEST (MetalLane, SameHitsRenderTheSameAtAnyBlockSize)
{
    Material user = material (MaterialId::Bell, 1);
    // Changing one gain makes the user material differ from the built-in Bell.
    user.gain[4] = 0.2f;

    std::vector<float> reference;

    // Block sizes of 1 and 333 end at different points within each 2000-sample stretch; the output
    // must still match bit for bit.
    for (const int block : { 1, 64, 333, 4096 })
    {
        Lane lane;
        std::vector<float> out;

        for (int i = 0; i < 8; ++i)
        {
            Hit h = busyHit (17u + (uint32_t) i);
            // The lane reads the material through this pointer, so user must outlive the
            // rendering.
            h.userMaterial = &user;
            lane.trigger (h, 0.8f);
            // Eight hits, each followed by 2000 samples, so earlier voices still ring when later
            // ones start.
            const auto part = renderLane (lane, 2000, block);
            out.insert (out.end(), part.begin(), part.end());
        }

        if (reference.empty())
            reference = out;
        else
            EXPECT_EQ (out, reference) << block;
    }

    // Different seeds must give different output, so the seed reaches the sound.
    Lane other;
    std::vector<float> out;
    for (int i = 0; i < 8; ++i)
    {
        Hit h = busyHit (1000u + (uint32_t) i);
        h.userMaterial = &user;
        other.trigger (h, 0.8f);
        const auto part = renderLane (other, 2000, 64);
        out.insert (out.end(), part.begin(), part.end());
    }
    EXPECT_NE (out, reference);
}

TEST (MetalLane, VoicesAddIntoTheBuffer)
{
    Lane lane;
    lane.trigger (Hit {}, 1.0f);
    std::vector<float> alone = renderLane (lane, 1024, 1024);

    Lane again;
    again.trigger (Hit {}, 1.0f);
    // A buffer that already holds 0.25 everywhere.
    std::vector<float> mixed (1024, 0.25f);
    again.render (mixed.data(), 1024);
    // Each sample must be the old content plus what the voice adds on its own.
    for (size_t i = 0; i < mixed.size(); ++i)
        ASSERT_FLOAT_EQ (mixed[i], 0.25f + alone[i]);
}

TEST (MetalLane, RandomSettingsStayFinite)
{
    std::mt19937 gen (12345);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    std::vector<float> exciter (3000);
    for (auto& s : exciter)
        s = 2.0f * unit (gen) - 1.0f;

    Material user = material (MaterialId::Scrap, 5);

    for (const double rate : { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        Lane lane;
        lane.sampleRate = rate;
        for (auto& v : lane.voices)
            v.sampleRate = rate;

        for (int i = 0; i < 24; ++i)
        {
            Hit h;
            for (auto& m : h.materials)
                m = (int32_t) (unit (gen) * 6.0f);
            // Positions run from -0.2 to 1.2, past both ends of 0 to 1.
            h.x = unit (gen) * 1.4f - 0.2f;
            h.y = unit (gen) * 1.4f - 0.2f;
            h.seed = gen();
            h.userMaterial = (i % 3 == 0) ? nullptr : &user;
            // 20 Hz times 2 to a power from 0 to 10 reaches 20480 Hz, above Nyquist at 22050 Hz.
            h.baseHz = 20.0f * std::exp2 (unit (gen) * 10.0f);
            h.decay = 0.01f + unit (gen) * 8.0f;
            h.damping = unit (gen);
            h.position = unit (gen);
            h.brightness = unit (gen);
            h.drop = unit (gen) * 24.0f;
            h.hardness = unit (gen);
            h.noise = unit (gen) * 2.0f;
            h.noiseLength = unit (gen) * 0.5f;
            h.rattle = unit (gen);
            h.rattleTime = unit (gen);
            // Half of the hits also carry the 3000-sample noise exciter, with random through and
            // dry levels.
            if (i % 2 == 0)
            {
                h.exciter = exciter.data();
                h.exciterLength = (int32_t) exciter.size();
                h.through = unit (gen) * 2.0f;
                h.dry = unit (gen) * 2.0f;
            }
            h.ring = unit (gen);
            h.ringHz = unit (gen) * 5000.0f;
            h.drive = i % 4 == 0 ? 0.0f : unit (gen);
            h.level = unit (gen);
            lane.trigger (h, unit (gen) * 1.2f);

            // Random block sizes from 1 to 700.
            for (const float s : renderLane (lane, 1500, 1 + (int) (unit (gen) * 700.0f)))
            {
                ASSERT_TRUE (std::isfinite (s));
                // Every sample must be finite and below 30 in magnitude.
                ASSERT_LT (std::fabs (s), 30.0f);
            }
        }
    }
}

TEST (MetalLane, TriggerAndRenderAllocateNothing)
{
    Material user = material (MaterialId::Pipe, 1);
    std::vector<float> exciter (4800, 0.1f);
    std::vector<float> out (512, 0.0f);
    Lane lane;

    // The count is taken after every buffer and the lane exist, so only trigger, render and panic
    // fall inside the measured span.
    const long before = allocationCount.load();

    for (int i = 0; i < 12; ++i)
    {
        Hit h = busyHit ((uint32_t) i);
        h.userMaterial = &user;
        h.exciter = exciter.data();
        h.exciterLength = (int32_t) exciter.size();
        h.through = 0.5f;
        h.dry = 0.5f;
        lane.trigger (h, 1.0f);
        lane.render (out.data(), (int) out.size());
    }
    lane.panic();
    lane.render (out.data(), (int) out.size());

    EXPECT_EQ (allocationCount.load(), before);

    // The counter does see allocations.
    const auto probe = std::make_unique<float[]> (4);
    EXPECT_GT (allocationCount.load(), before);
}
