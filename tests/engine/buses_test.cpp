/*
 * Tests for klonkar::fx::Buses, a rack of chorus, tape, delay and reverb buses. Each bus takes a
 * stereo send and adds its scaled return into a shared output mix. Rig prepares a rack from given
 * settings, fills the sends for each block from a callback and records the outputs and the elapsed
 * sample count. unitPosition and unitFinite look inside each unit to tell whether it ran and
 * whether its buffers hold only finite values. The tests cover prepare state, exact delay and tape
 * echo times, going idle after silence and waking on input, return-gain glides, recovery from
 * blown-up or NaN state, clear, scratch growth and random settings.
 */
#include "fx/buses.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

using namespace klonkar::fx;

namespace
{
// A prepared rack with its four send pairs and the mix it adds into.
struct Rig
{
    // Settings are stored before prepare, so the rack starts out at them instead of gliding toward
    // them.
    explicit Rig (double sr = 48000.0, int maxBlock = 8192, const Settings& s = {})
    {
        buses->settings = s;
        buses->prepare (sr, maxBlock);
        sampleRate = sr;
    }

    // Runs one block of n samples; `fill` gives the send of bus k at sample j
    // (left and right alike), absent means silence.
    void block (int n, const std::function<float (int bus, int j)>& fill = nullptr)
    {
        float* l[numBuses];
        float* r[numBuses];
        for (int k = 0; k < numBuses; ++k)
        {
            sendL[k].assign ((size_t)n, 0.0f);
            sendR[k].assign ((size_t)n, 0.0f);
            if (fill)
                for (int j = 0; j < n; ++j)
                    sendL[k][(size_t)j] = sendR[k][(size_t)j] = fill (k, j);
            l[k] = sendL[k].data();
            r[k] = sendR[k].data();
        }
        outL.assign ((size_t)n, 0.0f);
        outR.assign ((size_t)n, 0.0f);
        buses->process (l, r, outL.data(), outR.data(), n);
        elapsed += n;
    }

    // A bus counts as asleep once its run of silent samples reaches idleLimit.
    bool idle (int bus) const { return buses->silentSamples[bus] >= buses->idleLimit; }

    float outPeak() const
    {
        float p = 0.0f;
        for (size_t j = 0; j < outL.size(); ++j)
            p = std::max ({p, std::abs (outL[j]), std::abs (outR[j])});
        return p;
    }

    bool outFinite() const
    {
        for (size_t j = 0; j < outL.size(); ++j)
            if (!std::isfinite (outL[j]) || !std::isfinite (outR[j]))
                return false;
        return true;
    }

    std::unique_ptr<Buses> buses = std::make_unique<Buses>();
    std::vector<float> sendL[numBuses], sendR[numBuses], outL, outR;
    double sampleRate = 48000.0;
    long elapsed = 0;
};

// Something in each unit that moves only while the bus runs.
int unitPosition (const Buses& b, int bus)
{
    switch (bus)
    {
    case chorusBus:
        return b.chorus.writePos;
    case tapeBus:
        return b.tape.writePos;
    case delayBus:
        return b.delayL.writePos;
    default:
        return b.reverb.lines[0].writePos;
    }
}

// The tape check also covers its two filter states, and the delay check covers both lines.
bool unitFinite (const Buses& b, int bus)
{
    auto finite = [] (const std::vector<float>& v)
    { return std::all_of (v.begin(), v.end(), [] (float x) { return std::isfinite (x); }); };
    switch (bus)
    {
    case chorusBus:
        return finite (b.chorus.line);
    case tapeBus:
        return finite (b.tape.line) && std::isfinite (b.tape.highPass) && std::isfinite (b.tape.lowPass);
    case delayBus:
        return finite (b.delayL.line) && finite (b.delayR.line);
    default:
        for (const auto& line : b.reverb.lines)
            if (!finite (line.buffer))
                return false;
        return finite (b.reverb.predelayBuffer);
    }
}

// A sine with peak 0.5 stepping 0.0731 rad per sample, so consecutive samples differ by at most
// about 0.5 · 0.0731 ≈ 0.037.
float burst (int j)
{
    return 0.5f * std::sin ((float)j * 0.0731f);
}
} // namespace

TEST (Buses, PrepareStartsIdleAtTheSettings)
{
    Settings s;
    s.chorusReturn = 0.2f;
    s.tapeReturn = 0.4f;
    s.delayReturn = 0.6f;
    s.reverbReturn = 0.8f;
    s.reverbSize = 0.3f;
    Rig rig (44100.0, 512, s);
    const Buses& b = *rig.buses;

    // 4.5 s of silence at 44.1 kHz: 4.5 · 44100 = 198450 samples.
    EXPECT_EQ (b.idleLimit, 198450);
    for (int k = 0; k < numBuses; ++k)
        EXPECT_TRUE (rig.idle (k));
    EXPECT_EQ (b.returnGain[0], 0.2f);
    EXPECT_EQ (b.returnGain[3], 0.8f);
    // A one-pole coefficient for a 3 ms glide, about 132 samples at 44.1 kHz.
    EXPECT_FLOAT_EQ (b.returnCoef, (float)(1.0 - std::exp (-1.0 / (0.003 * 44100.0))));
    EXPECT_EQ (b.tapeOutL.size(), 512u);
    // The tape line holds 2.1 s plus 8 samples of margin, and the tape scratch is sized to the
    // prepared maximum block.
    EXPECT_EQ (b.tape.line.size(), (size_t)(2.1 * 44100.0) + 8);
    EXPECT_EQ (b.chorus.mix, 1.0f);
    EXPECT_EQ (b.chorus.dry, 0.0f);
    EXPECT_EQ (b.reverb.current.size, 0.3f) << "the reverb starts at its settings";
    EXPECT_EQ (b.reverb.current.mix, 1.0f);
    EXPECT_EQ (b.reverb.current.predelay, 0.05f);

    Buses tiny;
    // A maximum block of 0 still gives a one-sample scratch.
    tiny.prepare (48000.0, 0);
    EXPECT_EQ (tiny.tapeOutL.size(), 1u);

    // Nothing happens before prepare.
    Buses unprepared;
    // The same buffers serve as every send for both channels.
    float send[4] = {1, 1, 1, 1}, out[4] = {};
    float* sends[4] = {send, send, send, send};
    unprepared.process (sends, sends, out, out, 4);
    EXPECT_EQ (out[0], 0.0f);
}

// Every sample rate, tempo and division combination must put the first echo at exactly targetDelay
// + 1 samples after the impulse. The time is computed in float, as in the expected value, to match
// the truncation: 500 ms at 48 kHz gives 24000, so the echo arrives at 24001.
TEST (Buses, DelayFollowsEveryDivisionAtSeveralTempos)
{
    for (double sr : {44100.0, 48000.0, 96000.0})
    {
        for (double bpm : {60.0, 97.0, 120.0, 174.0, 999.0})
        {
            for (int division = 0; division < numDivisions; ++division)
            {
                Settings s;
                s.bpm = bpm;
                s.delayDivision = division;
                s.delayFeedback = 0.0f;
                s.delaySpread = 0.0f;
                Rig rig (sr, 8192, s);

                const float ms = (float)(60000.0 / bpm * divisionBeats (division));
                const int expected = (int)(ms * (0.001f * (float)sr)) + 1;
                EXPECT_EQ (rig.buses->delayL.targetDelay, expected - 1);

                // A faint first block wakes the bus and lets the time settle before the impulse.
                rig.block (2048, [] (int bus, int j) { return bus == delayBus && j == 0 ? 1e-6f : 0.0f; });
                int found = -1;
                const long start = rig.elapsed;
                // Searches 4096-sample blocks until the echo appears or the expected time plus one
                // block has passed. Only the first of these blocks carries the impulse.
                while (found < 0 && rig.elapsed - start < expected + 4096)
                {
                    const bool first = rig.elapsed == start;
                    rig.block (4096,
                               [first] (int bus, int j) { return first && bus == delayBus && j == 0 ? 1.0f : 0.0f; });
                    for (int j = 0; j < 4096 && found < 0; ++j)
                        if (rig.outL[(size_t)j] > 0.5f)
                        {
                            found = (int)(rig.elapsed - 4096 - start) + j;
                            // With zero spread both sides echo at once and at the same level.
                            EXPECT_EQ (rig.outR[(size_t)j], rig.outL[(size_t)j]);
                        }
                }
                EXPECT_EQ (found, expected) << sr << " " << bpm << " " << divisionName (division);
            }
        }
    }
}

TEST (Buses, SpreadStretchesTheRightDelay)
{
    struct Case
    {
        float spread, ratio;
    };
    for (const Case& c : {Case{0.0f, 1.0f}, Case{0.3f, 1.15f}, Case{1.0f, 1.5f}, Case{4.0f, 1.5f}, Case{-0.5f, 1.0f}})
    {
        Settings s;
        s.delayDivision = 8;
        s.bpm = 100.0;
        s.delaySpread = c.spread;
        s.delayFeedback = 0.5f;
        Rig rig (48000.0, 8192, s);
        EXPECT_EQ (rig.buses->delayR.targetDelay, (int)(600.0f * c.ratio * 48.0f)) << c.spread;
        EXPECT_EQ (rig.buses->delayL.targetDelay, 28800);
        // A feedback setting of 0.5 becomes a target of 0.45.
        EXPECT_FLOAT_EQ (rig.buses->delayL.feedbackTarget, 0.45f);
        EXPECT_EQ (rig.buses->delayR.mixTarget, 1.0f);
    }
}

// At 96 kHz "1/2" below 44 BPM asks for more than the line holds: the echo
// comes at the longest time the line allows, not one sample later.
TEST (Buses, SlowestDelayHoldsAtTheLongestTime)
{
    Settings s;
    s.bpm = 40.0;
    s.delayDivision = 9;
    s.delayFeedback = 0.0f;
    s.delaySpread = 1.0f;
    Rig rig (96000.0, 8192, s);
    // Both sides clamp to lineMask, since spread 1 would otherwise stretch the right side even
    // further.
    EXPECT_EQ (rig.buses->delayL.targetDelay, orvalis::dsp::VsDelay::lineMask);
    EXPECT_EQ (rig.buses->delayR.targetDelay, orvalis::dsp::VsDelay::lineMask);

    rig.block (4096, [] (int bus, int j) { return bus == delayBus && j == 0 ? 1e-6f : 0.0f; });
    rig.block (4096, [] (int bus, int j) { return bus == delayBus && j == 0 ? 1.0f : 0.0f; });
    long found = -1;
    for (int b = 0; b < 70 && found < 0; ++b)
    {
        rig.block (4096);
        for (int j = 0; j < 4096; ++j)
            if (rig.outL[(size_t)j] > 0.5f && found < 0)
                found = rig.elapsed - 4096 + j - 4096;
    }
    EXPECT_EQ (found, orvalis::dsp::VsDelay::lineSize);
}

// Tape division 8 at 120 BPM is one beat, 0.5 s. After the tape time has settled, one impulse must
// come back 24000 samples later, identical on both channels.
TEST (Buses, TapeEchoRunsOnItsOwnScratchAndLeavesItsSendAlone)
{
    Settings s;
    s.tapeDivision = 8;
    s.bpm = 120.0;
    s.tapeWow = 0.0f;
    s.tapeFeedback = 0.0f;
    s.tapeReturn = 0.5f;
    Rig rig (48000.0, 8192, s);
    rig.block (4096, [] (int bus, int j) { return bus == tapeBus && j == 0 ? 1e-6f : 0.0f; });
    rig.block (4096); // the tape time glides from 0.25 s toward 0.5 s over these blocks
    for (int b = 0; b < 24; ++b)
        rig.block (4096, [] (int bus, int j) { return bus == tapeBus && j == 0 ? 1e-6f : 0.0f; });

    rig.block (8192, [] (int bus, int j) { return bus == tapeBus && j == 0 ? 1.0f : 0.0f; });
    // After processing the send still holds the impulse, so the tape writes its output elsewhere.
    EXPECT_EQ (rig.sendL[tapeBus][0], 1.0f);
    rig.block (8192);
    rig.block (8192);
    // 0.5 s = 24000 samples after the impulse, at the return level.
    int first = -1;
    for (int j = 0; j < 8192 && first < 0; ++j)
        if (std::abs (rig.outL[(size_t)j]) > 0.01f)
            first = j;
    // The echo appears in the third block after the impulse block began, hence the two skipped
    // blocks.
    EXPECT_NEAR (first + 2 * 8192, 24000, 1);
    EXPECT_EQ (rig.outL, rig.outR);
}

// Each bus is driven alone for ten 10 ms blocks, then fed silence until its unit stops moving.
// With feedback and decay at zero the tail ends quickly, so nearly all of the gap before the stop
// is the 4.5 s idle wait.
TEST (Buses, SilentBusesGoIdleAfterFourAndAHalfSecondsAndWakeOnInput)
{
    const double sr = 48000.0;
    const int n = 480;
    Settings s;
    s.delayFeedback = 0.0f;
    s.tapeFeedback = 0.0f;
    s.reverbDecay = 0.0f;
    for (int bus = 0; bus < numBuses; ++bus)
    {
        Rig rig (sr, 8192, s);
        for (int b = 0; b < 10; ++b)
            rig.block (n, [bus] (int k, int j) { return k == bus ? burst (j) : 0.0f; });

        // Silence until the unit stops moving; note the last block that still sounded.
        long lastLoud = rig.elapsed, stoppedAt = -1;
        while (rig.elapsed < (long)(30.0 * sr) && stoppedAt < 0)
        {
            const int before = unitPosition (*rig.buses, bus);
            rig.block (n);
            if (rig.outPeak() > 1e-6f)
                lastLoud = rig.elapsed;
            if (unitPosition (*rig.buses, bus) == before)
                stoppedAt = rig.elapsed;
        }
        ASSERT_GT (stoppedAt, 0) << bus;
        // stoppedAt − n is the end of the last block in which the unit still ran.
        const double quiet = (double)(stoppedAt - n - lastLoud) / sr;
        EXPECT_NEAR (quiet, 4.5, (double)n / sr + 1e-9) << busName (bus);
        EXPECT_TRUE (rig.idle (bus));

        // Faint sends below the floor leave it asleep; the first real one wakes it.
        rig.block (n, [bus] (int k, int) { return k == bus ? 5e-8f : 0.0f; });
        EXPECT_TRUE (rig.idle (bus));
        const int before = unitPosition (*rig.buses, bus);
        rig.block (n, [bus] (int k, int j) { return k == bus && j == 7 ? 2e-7f : 0.0f; });
        EXPECT_NE (unitPosition (*rig.buses, bus), before);
        EXPECT_FALSE (rig.idle (bus));
    }
}

// While a bus sleeps its level waits at the setting, so a rack that slept
// through a return change sounds exactly like one that always had it.
TEST (Buses, WakingUpDoesNotGlideTheReturn)
{
    Settings loud, soft;
    soft.chorusReturn = soft.tapeReturn = soft.delayReturn = soft.reverbReturn = 0.3f;
    // Both rigs start idle from prepare; one begins at the default returns and the other at 0.3.
    Rig changed (48000.0, 8192, loud), reference (48000.0, 8192, soft);

    const std::function<float (int, int)> signal = [] (int, int j) { return burst (j); };
    for (Rig* r : {&changed, &reference})
    {
        for (int b = 0; b < 20; ++b)
            r->block (512);
    }
    changed.buses->setSettings (soft);
    reference.buses->setSettings (soft);
    for (int b = 0; b < 40; ++b)
    {
        // The signal begins at block 2, after the settings change has been applied while both
        // racks slept.
        changed.block (512, b >= 2 ? signal : nullptr);
        reference.block (512, b >= 2 ? signal : nullptr);
        ASSERT_EQ (changed.outL, reference.outL) << b;
        ASSERT_EQ (changed.outR, reference.outR) << b;
    }
    EXPECT_GT (changed.outPeak(), 0.01f);

    // The first sounding samples rise from silence: no step at the wake-up.
    Rig fresh (48000.0, 8192, soft);
    fresh.block (512, [] (int bus, int j) { return bus == chorusBus ? burst (j) : 0.0f; });
    fresh.block (512, [] (int bus, int j) { return bus == chorusBus ? burst (512 + j) : 0.0f; });
    fresh.block (512, [] (int bus, int j) { return bus == chorusBus ? burst (1024 + j) : 0.0f; });
    float jump = 0.0f;
    for (size_t j = 1; j < fresh.outL.size(); ++j)
        jump = std::max (jump, std::abs (fresh.outL[j] - fresh.outL[j - 1]));
    // The return of 0.3 times the burst's largest step, with 20 % margin. A jump to the full
    // return at wake-up would exceed it.
    EXPECT_LT (jump, 0.3f * 0.5f * 0.0731f * 1.2f);
}

TEST (Buses, ReturnChangeGlidesOverThreeMillisecondsAndLands)
{
    Settings s;
    s.delayDivision = 0;
    // At 240 BPM, division 0 is 31.25 ms, 1500 samples, so eight 512-sample blocks of DC fill the
    // delay and the output settles at the full return.
    s.bpm = 240.0; // 31.25 ms
    s.delayFeedback = 0.0f;
    s.delaySpread = 0.0f;
    Rig rig (48000.0, 8192, s);
    auto dc = [] (int bus, int) { return bus == delayBus ? 1.0f : 0.0f; };
    for (int b = 0; b < 8; ++b)
        rig.block (512, dc);
    ASSERT_EQ (rig.outL.back(), 1.0f);

    s.delayReturn = 0.25f;
    rig.buses->setSettings (s);
    rig.block (512, dc);
    // A 3 ms glide at 48 kHz is 144 samples. Sample j shows j + 1 steps of the glide, so the gain
    // is updated before each sample is scaled.
    const double coef = 1.0 - std::exp (-1.0 / 144.0);
    for (int j : {0, 10, 143, 300})
        EXPECT_NEAR (rig.outL[(size_t)j], 0.25 + 0.75 * std::pow (1.0 - coef, j + 1), 1e-4) << j;
    // After a further 4096 samples the glide has snapped exactly onto 0.25.
    rig.block (4096, dc);
    EXPECT_EQ (rig.buses->returnGain[delayBus], 0.25f);
    EXPECT_EQ (rig.outL.back(), 0.25f);
}

// Values of 30 or more, or NaN, anywhere in a bus's output: the unit is
// reset, the bus adds nothing for that block and sleeps until input returns.
TEST (Buses, BlownUpUnitIsResetAndSilenced)
{
    const float nan = std::nanf ("");
    struct Case
    {
        int bus;
        float value;
    };
    for (const Case& c : {Case{chorusBus, 100.0f}, Case{chorusBus, nan}, Case{tapeBus, nan}, Case{delayBus, 100.0f},
                          Case{delayBus, nan}, Case{reverbBus, 1.0e6f}, Case{reverbBus, nan}})
    {
        Settings s;
        s.delayDivision = 0;
        Rig rig (48000.0, 8192, s);
        auto soft = [&c] (int bus, int j) { return bus == c.bus ? 0.01f * burst (j) : 0.0f; };
        // One soft block wakes the bus and fills the unit with ordinary values before they are
        // overwritten with bad ones.
        rig.block (256, soft);

        Buses& b = *rig.buses;
        switch (c.bus)
        {
        case chorusBus:
            std::fill (b.chorus.line.begin(), b.chorus.line.end(), c.value);
            break;
        case tapeBus:
            std::fill (b.tape.line.begin(), b.tape.line.end(), c.value);
            break;
        case delayBus:
            // Only the left line is corrupted; that alone must trip the reset.
            std::fill (b.delayL.line.begin(), b.delayL.line.end(), c.value);
            break;
        default:
            for (auto& line : b.reverb.lines)
                std::fill (line.buffer.begin(), line.buffer.end(), c.value);
        }

        rig.block (256, soft);
        EXPECT_EQ (rig.outPeak(), 0.0f) << busName (c.bus) << " " << c.value;
        EXPECT_TRUE (rig.outFinite());
        EXPECT_TRUE (rig.idle (c.bus));
        EXPECT_TRUE (unitFinite (b, c.bus));

        // With no input the reset bus must not run at all.
        const int position = unitPosition (b, c.bus);
        rig.block (256);
        EXPECT_EQ (unitPosition (b, c.bus), position) << "stays asleep without input";

        // Input brings it back, clean.
        float peak = 0.0f;
        // Feeding the burst for 100 blocks must bring the bus back above 0.01 and below 5.
        for (int k = 0; k < 100; ++k)
        {
            rig.block (256, [&c] (int bus, int j) { return bus == c.bus ? burst (j) : 0.0f; });
            ASSERT_TRUE (rig.outFinite()) << busName (c.bus);
            peak = std::max (peak, rig.outPeak());
        }
        EXPECT_GT (peak, 0.01f) << busName (c.bus);
        EXPECT_LT (peak, 5.0f);
    }
}

// A NaN arriving in a send reaches the unit; whichever block it surfaces in,
// the bus is cleared and the mix never sees it.
TEST (Buses, NanInASendIsClearedAndNeverReachesTheMix)
{
    Settings s;
    // High feedback on delay and tape keeps a NaN circulating until the bus clears it.
    s.delayFeedback = 0.9f;
    s.tapeFeedback = 1.0f;
    s.delayDivision = 2;
    s.tapeDivision = 2;
    for (int bus = 0; bus < numBuses; ++bus)
    {
        Rig rig (48000.0, 8192, s);
        for (int b = 0; b < 200; ++b)
        {
            rig.block (512,
                       [bus, b] (int k, int j)
                       {
                           if (k != bus)
                               return 0.0f;
                           // One NaN at sample 100 of block 3, with the burst everywhere else.
                           return b == 3 && j == 100 ? std::nanf ("") : burst (j);
                       });
            ASSERT_TRUE (rig.outFinite()) << busName (bus) << " block " << b;
        }
        EXPECT_TRUE (unitFinite (*rig.buses, bus)) << busName (bus);
        EXPECT_GT (rig.outPeak(), 0.01f) << busName (bus) << " runs again afterwards";
    }

    // A NaN in the send of a sleeping bus with otherwise silent input does not wake it.
    Rig rig;
    // Every send carries the NaN and is otherwise silent.
    rig.block (512, [] (int, int j) { return j == 5 ? std::nanf ("") : 0.0f; });
    for (int bus = 0; bus < numBuses; ++bus)
    {
        EXPECT_TRUE (rig.idle (bus));
        EXPECT_TRUE (unitFinite (*rig.buses, bus));
    }
    EXPECT_EQ (rig.outPeak(), 0.0f);
}

// After clear every bus is asleep and the delay and chorus lines are zeroed. The tape write
// position also returns to 0.
TEST (Buses, ClearSilencesEveryUnitAndSleeps)
{
    Rig rig;
    for (int b = 0; b < 20; ++b)
        rig.block (512, [] (int, int j) { return burst (j); });
    rig.buses->clear();
    for (int bus = 0; bus < numBuses; ++bus)
        EXPECT_TRUE (rig.idle (bus));
    EXPECT_TRUE (
        std::all_of (rig.buses->delayL.line.begin(), rig.buses->delayL.line.end(), [] (float v) { return v == 0.0f; }));
    EXPECT_TRUE (
        std::all_of (rig.buses->chorus.line.begin(), rig.buses->chorus.line.end(), [] (float v) { return v == 0.0f; }));
    EXPECT_EQ (rig.buses->tape.writePos, 0);

    // Resubmits the current settings, then runs a short burst and one silent block to check that
    // the cleared rack processes finitely.
    rig.buses->setSettings (rig.buses->settings);
    rig.block (512, [] (int, int j) { return j < 20 ? burst (j) : 0.0f; });
    rig.block (512);
    EXPECT_TRUE (rig.outFinite());
}

TEST (Buses, LongerBlockThanPreparedGrowsTheScratch)
{
    // Prepared for 256 samples, then given a 3000-sample block.
    Rig rig (48000.0, 256);
    rig.block (3000, [] (int, int j) { return burst (j); });
    EXPECT_GE (rig.buses->tapeOutL.size(), 3000u);
    EXPECT_TRUE (rig.outFinite());
}

// A fixed-seed linear congruential generator returns its top 24 bits scaled into [0, 1). Each
// block draws new settings, many outside their ranges: divisions −2..11, feedback −0.2..1.2 and
// tempo 10..1010 BPM.
TEST (Buses, RandomSettingsStayFinite)
{
    uint32_t seed = 777;
    auto next = [&seed]
    {
        seed = seed * 1664525u + 1013904223u;
        return (float)(seed >> 8) / 16777216.0f;
    };
    for (double sr : {44100.0, 96000.0})
    {
        Rig rig (sr, 1024);
        for (int b = 0; b < 150; ++b)
        {
            Settings s;
            s.chorusRate = next() * 1.4f - 0.2f;
            s.chorusDepth = next() * 1.4f - 0.2f;
            s.chorusType = next();
            s.tapeDivision = (int)(next() * 14.0f) - 2;
            s.tapeFeedback = next() * 1.4f - 0.2f;
            s.tapeTone = next();
            s.tapeWow = next();
            s.delayDivision = (int)(next() * 14.0f) - 2;
            s.delayFeedback = next() * 1.4f - 0.2f;
            s.delaySpread = next() * 1.4f - 0.2f;
            s.reverbSize = next();
            s.reverbDecay = next();
            s.reverbTone = next();
            s.reverbShimmer = next();
            s.chorusReturn = next();
            s.tapeReturn = next();
            s.delayReturn = next();
            s.reverbReturn = next();
            s.bpm = 10.0 + next() * 1000.0;
            rig.buses->setSettings (s);

            // Block lengths run from 1 to 1500 samples. About 30 % of blocks are silent and the
            // rest carry noise within ±2.
            const int n = 1 + (int)(next() * 1500.0f);
            const bool quiet = next() < 0.3f;
            rig.block (n, [&] (int, int) { return quiet ? 0.0f : (next() * 2.0f - 1.0f) * 2.0f; });
            ASSERT_TRUE (rig.outFinite());
            // The bound is four buses times the blow-up level of 30.
            ASSERT_LT (rig.outPeak(), 4.0f * 30.0f);
        }
    }
}
