/*
 * Tests the drum FM Processor and its Voice. Single voices are driven directly: the test sets
 * sampleRate, calls start, then calls render over half-open sample index ranges and inspects
 * envelope and phase fields. Whole processors receive Events through append and are rendered in
 * chunks with a clock in seconds, which exercises sample-exact event timing, the ring queue, voice
 * stealing, release fades and reset. Every processor gets a seeded xorshift random source, so
 * renders are repeatable bit for bit. The last test compares samples against independently
 * computed reference values.
 */
#include "tz6/drum_fm.h"
#include "tz6/fdlibm.h"

#include "signal_tools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace
{
using tz6::drumfm::HitParams;
using tz6::drumfm::Processor;
using Event = Processor::Event;
using signal_tools::activeVoices;
using signal_tools::Crossing;
using signal_tools::firstNonZero;
using signal_tools::peakIn;
using signal_tools::swingIn;

constexpr double rate = 48000.0;

std::unique_ptr<Processor> makeProcessor (double sampleRate = rate, uint32_t seed = 0x2545F491u)
{
    // The state lives on the heap behind a shared pointer, so every copy of the lambda the
    // Processor keeps advances the same generator.
    auto state = std::make_shared<uint32_t> (seed);
    return std::make_unique<Processor> (sampleRate,
                                        [state]
                                        {
                                            // A xorshift32 step. The top 24 bits, divided by 2^24,
                                            // give a value in [0, 1).
                                            uint32_t x = *state;
                                            x ^= x << 13;
                                            x ^= x >> 17;
                                            x ^= x << 5;
                                            *state = x;
                                            return (double) (x >> 8) * (1.0 / 16777216.0);
                                        });
}

HitParams toneHit (double hz, double ampDecay = 0.5)
{
    // Index 0 and noise 0 leave a plain carrier sine, with only a 10 Hz high-pass on the output.
    HitParams p;
    p.hz = hz;
    p.ampDecay = ampDecay;
    p.index = 0.0;
    p.noise = 0.0;
    p.highPassHz = 10.0;
    return p;
}

Event startAt (double seconds, const HitParams& p)
{
    Event e;
    e.type = Event::start;
    e.timed = true;
    e.time = seconds;
    e.params = p;
    return e;
}

// Renders n samples in chunks of `chunk`, advancing the clock like the lane does.
std::vector<float> renderChunks (Processor& proc, int n, int chunk = 128, double startClock = 0.0)
{
    // The clock passed with each chunk is the time of its first sample in seconds. It advances by
    // the chunk's sample count over the rate, which is how events find their sample inside a
    // chunk.
    std::vector<float> out ((size_t) n, 0.0f);
    double clock = startClock;
    for (int c = 0; c < n; c += chunk)
    {
        const int len = std::min (chunk, n - c);
        proc.process (out.data() + c, len, clock);
        clock += len / proc.sampleRate;
    }
    return out;
}

// Upward crossings from below zero to zero or above; over [from, to).
double zeroCrossingHz (const std::vector<float>& x, int from, int to, double sampleRate)
{
    // Counts only crossings from below zero, so each carrier cycle is counted once.
    return signal_tools::zeroCrossingHz (x, sampleRate, (size_t) from, (size_t) to, Crossing::fromBelowZero);
}

} // namespace

TEST (DrumFm, SteadyPitchWithoutSweep)
{
    for (double hz : { 48.0, 176.0, 640.0 })
    {
        auto proc = makeProcessor();
        proc->append (startAt (0.0, toneHit (hz, 2.0)));
        const auto out = renderChunks (*proc, 24000);
        // Measurement starts after 50 ms to skip the onset, and the estimate must fall within 0.2
        // % of the set pitch.
        EXPECT_NEAR (zeroCrossingHz (out, 2400, 24000, rate), hz, hz * 0.002) << hz;
    }
}

TEST (DrumFm, SweepStartsAnOctaveUpAndFallsWithItsTimeConstant)
{
    Processor::Voice v;
    v.sampleRate = rate;
    HitParams p = toneHit (100.0);
    p.sweepSemis = 12.0;
    p.sweepTime = 0.01;
    // Rendering one sample leaves carrierPhase equal to one sample's phase increment in cycles, so
    // phase times rate reads as the current frequency in Hz.
    v.start (p, 0.5);

    std::vector<float> out (2000, 0.0f);
    v.render (out.data(), 0, 1);
    // A 12-semitone sweep starts the carrier at twice the 100 Hz pitch.
    EXPECT_NEAR (v.carrierPhase * rate, 200.0, 1e-9); // first sample an octave up

    // The sweep depth in semitones decays exponentially. After one time constant, 480 samples, 12
    // semitones have fallen to 12/e, so the pitch is 100 * 2^(1/e) Hz. The increment measured over
    // sample 480 shows this.
    const int tau = (int) (0.01 * rate);
    v.render (out.data(), 1, tau);
    const double before = v.carrierPhase;
    v.render (out.data(), tau, tau + 1);
    const double step = v.carrierPhase - before;
    EXPECT_NEAR (step * rate, 100.0 * std::pow (2.0, 1.0 / std::exp (1.0)), 0.01);

    // Without sweep depth the pitch never moves.
    Processor::Voice flat;
    flat.sampleRate = rate;
    flat.start (toneHit (100.0), 0.5);
    flat.render (out.data(), 0, 1);
    EXPECT_NEAR (flat.carrierPhase * rate, 100.0, 1e-9);
}

TEST (DrumFm, FirstSampleIsSilentAndTheOnsetRampTakesFourTenthsOfAMillisecond)
{
    Processor::Voice v;
    v.sampleRate = rate;
    v.start (toneHit (1000.0), 0.5);
    std::vector<float> out (64, 0.0f);
    v.render (out.data(), 0, 1);
    EXPECT_EQ (out[0], 0.0f);
    // 0.4 ms at 48 kHz rounds to 19 samples. After samples 0 to 18 the attack is still below 1,
    // and it reaches 1 on sample 19.
    const int rampSamples = (int) std::lround (0.0004 * rate);
    v.render (out.data(), 1, rampSamples);
    EXPECT_LT (v.attack, 1.0);
    v.render (out.data(), rampSamples, rampSamples + 1);
    EXPECT_GE (v.attack, 1.0);
}

TEST (DrumFm, ToneEnvelopeFallsSixtyDecibelsInItsDecayTime)
{
    for (double decay : { 0.1, 0.5 })
    {
        Processor::Voice v;
        v.sampleRate = rate;
        v.start (toneHit (200.0, decay), 0.5);
        // After the decay time in samples the amplitude envelope must sit at -60 dB, within 0.01
        // dB.
        const int n = (int) std::lround (decay * rate);
        std::vector<float> out ((size_t) n + 10, 0.0f);
        v.render (out.data(), 0, n);
        EXPECT_NEAR (20.0 * std::log10 (v.ampEnv), -60.0, 0.01) << decay;

        // Measured on the signal: from a quarter to three quarters of the decay, 30 dB.
        const int q1 = n / 4, q3 = 3 * n / 4, win = 480;
        const double drop = 20.0 * std::log10 (swingIn (out, q3 - win, q3 + win) / swingIn (out, q1 - win, q1 + win));
        EXPECT_NEAR (drop, -30.0, 1.0) << decay;
    }
}

TEST (DrumFm, VoiceEndsWhenBothEnvelopesAreBelowTheEndLevel)
{
    auto proc = makeProcessor();
    // A 50 ms decay ends long before 200 ms of output. Once the voice is freed, the last samples
    // must be exactly zero.
    proc->append (startAt (0.0, toneHit (200.0, 0.05)));
    const auto out = renderChunks (*proc, 9600);
    EXPECT_EQ (activeVoices (*proc), 0);
    EXPECT_EQ (peakIn (out, 9000, 9600), 0.0);
}

TEST (DrumFm, FiveStartsAtOneInstantStealVoiceZero)
{
    auto proc = makeProcessor();
    for (int i = 0; i < 5; ++i)
        proc->append (startAt (0.0, toneHit (100.0 + i)));
    std::vector<float> out (1, 0.0f);
    proc->process (out.data(), 1, 0.0);
    // Five starts on the same sample fill the four voices. With none faded further than another,
    // the fifth start takes voice 0.
    EXPECT_EQ (activeVoices (*proc), 4);
    EXPECT_EQ (proc->voices[0].params.hz, 104.0);
    // Each start puts the voices already sounding into release, so voices 1 to 3 fade and only the
    // newest hit in voice 0 does not.
    EXPECT_FALSE (proc->voices[0].releasing);
    for (int i = 1; i < 4; ++i)
    {
        EXPECT_EQ (proc->voices[(size_t) i].params.hz, 100.0 + i);
        EXPECT_TRUE (proc->voices[(size_t) i].releasing);
    }
}

TEST (DrumFm, AllVoicesBusyTakesTheQuietestNotTheLowestIndex)
{
    auto proc = makeProcessor();
    auto at = [] (int sample) { return sample / rate; };
    proc->append (startAt (at (0), toneHit (100.0)));   // voice 0
    proc->append (startAt (at (10), toneHit (101.0)));  // voice 1, voice 0 fades and ends
    proc->append (startAt (at (600), toneHit (102.0))); // voice 0 again
    proc->append (startAt (at (610), toneHit (103.0))); // voice 2
    proc->append (startAt (at (620), toneHit (104.0))); // voice 3
    proc->append (startAt (at (630), toneHit (105.0))); // all busy: voice 1 has faded longest
    renderChunks (*proc, 640);
    EXPECT_EQ (proc->voices[0].params.hz, 102.0);
    EXPECT_EQ (proc->voices[1].params.hz, 105.0);
    EXPECT_EQ (proc->voices[2].params.hz, 103.0);
    EXPECT_EQ (proc->voices[3].params.hz, 104.0);
    EXPECT_FALSE (proc->voices[1].releasing);
}

TEST (DrumFm, AStartFadesTheSoundingVoiceSixtyDecibelsInFourMilliseconds)
{
    auto proc = makeProcessor();
    proc->append (startAt (0.0, toneHit (100.0, 2.0)));
    proc->append (startAt (1000 / rate, toneHit (200.0, 2.0)));
    // The check falls 192 samples, 4 ms, after the second start.
    renderChunks (*proc, 1000 + (int) std::lround (0.004 * rate));
    EXPECT_TRUE (proc->voices[0].releasing);
    // By then the stolen voice's fade gain has fallen 60 dB.
    EXPECT_NEAR (20.0 * std::log10 (proc->voices[0].fade), -60.0, 0.1);
    EXPECT_TRUE (proc->voices[1].active);
    EXPECT_FALSE (proc->voices[1].releasing);
}

TEST (DrumFm, HitsStartOnTheirExactSampleAcrossChunks)
{
    // Offsets 127, 128 and 511 sit on or beside chunk boundaries for the chunk sizes below, so an
    // event due at a chunk's first or last sample is covered.
    for (int offset : { 0, 1, 127, 128, 300, 511 })
    {
        for (int chunk : { 1, 64, 128 })
        {
            auto proc = makeProcessor();
            proc->append (startAt (offset / rate, toneHit (440.0)));
            const auto out = renderChunks (*proc, 1024, chunk);
            // The onset ramp makes the hit's own first sample silent.
            EXPECT_EQ (firstNonZero (out), offset + 1) << offset << " chunk " << chunk;
        }
    }
}

TEST (DrumFm, EventsDueAtTheEndOfTheCallStayPending)
{
    auto proc = makeProcessor();
    // The event is due at exactly sample 128, so the first block over samples 0 to 127 must leave
    // it queued. The block window is half-open.
    proc->append (startAt (128 / rate, toneHit (440.0)));
    std::vector<float> out (128, 0.0f);
    proc->process (out.data(), 128, 0.0);
    EXPECT_EQ (proc->pendingCount, 1);
    EXPECT_EQ (activeVoices (*proc), 0);
    // The next block starts at that very time, so the event starts on that block's first sample.
    proc->process (out.data(), 128, 128 / rate);
    EXPECT_EQ (proc->pendingCount, 0);
    EXPECT_EQ (activeVoices (*proc), 1);
}

TEST (DrumFm, EqualTimesKeepTheirArrivalOrder)
{
    auto proc = makeProcessor();
    proc->append (startAt (0.001, toneHit (100.0)));
    proc->append (startAt (0.001, toneHit (200.0)));
    proc->append (startAt (0.0005, toneHit (50.0)));
    renderChunks (*proc, 256);
    // Queued events are ordered by time, and equal times keep the order they were appended. The 50
    // Hz hit plays first even though it arrived last.
    EXPECT_EQ (proc->voices[0].params.hz, 50.0);
    EXPECT_EQ (proc->voices[1].params.hz, 100.0);
    EXPECT_EQ (proc->voices[2].params.hz, 200.0);
    EXPECT_FALSE (proc->voices[2].releasing);
}

TEST (DrumFm, LateAndUntimedEventsApplyBeforeTheFirstSample)
{
    auto late = makeProcessor();
    late->append (startAt (0.5, toneHit (440.0)));
    std::vector<float> out (64, 0.0f);
    // The event's time lies half a second before the block's clock, so it is applied on sample 0.
    // The onset ramp makes sample 1 the first non-zero one.
    late->process (out.data(), 64, 1.0);
    EXPECT_EQ (firstNonZero (out), 1);

    auto untimed = makeProcessor();
    Event e = startAt (99.0, toneHit (440.0));
    e.timed = false;
    untimed->append (e);
    std::vector<float> out2 (64, 0.0f);
    // An untimed event ignores its time field and starts on the first sample of the next block.
    untimed->process (out2.data(), 64, 5.0);
    EXPECT_EQ (firstNonZero (out2), 1);
}

TEST (DrumFm, ResetSilencesAtOnceAndKeepsLaterEvents)
{
    auto proc = makeProcessor();
    proc->append (startAt (0.0, toneHit (440.0, 2.0)));
    proc->append (startAt (0.5, toneHit (441.0, 2.0))); // pending, to be discarded
    renderChunks (*proc, 1024);
    ASSERT_EQ (activeVoices (*proc), 1);

    Event reset;
    reset.type = Event::reset;
    proc->append (reset);
    std::vector<float> out (128, 0.0f);
    // The reset ends the sounding voice without a fade, so this block is fully silent. It also
    // drops the hit still queued for 0.5 s.
    proc->process (out.data(), 128, 1024 / rate);
    EXPECT_EQ (peakIn (out, 0, 128), 0.0);
    EXPECT_EQ (activeVoices (*proc), 0);
    EXPECT_EQ (proc->pendingCount, 0);

    proc->append (reset);
    // A start appended after a reset survives it. Its time of 0 is already past, so it plays in
    // this block.
    proc->append (startAt (0.0, toneHit (220.0))); // queued behind the reset: still plays
    std::fill (out.begin(), out.end(), 0.0f);
    proc->process (out.data(), 128, 1152 / rate);
    EXPECT_EQ (activeVoices (*proc), 1);
    EXPECT_GT (peakIn (out, 0, 128), 0.0);
}

TEST (DrumFm, ReleaseAllFadesEveryVoiceOverEightMilliseconds)
{
    auto proc = makeProcessor();
    proc->append (startAt (0.0, toneHit (440.0, 2.0)));
    Event release;
    release.type = Event::releaseAll;
    release.timed = true;
    release.time = 100 / rate;
    proc->append (release);
    // The releaseAll event is due at sample 100, and the check falls 8 ms, 384 samples, after it.
    renderChunks (*proc, 100 + (int) std::lround (0.008 * rate));
    EXPECT_TRUE (proc->voices[0].releasing);
    EXPECT_NEAR (20.0 * std::log10 (proc->voices[0].fade), -60.0, 0.1);
}

TEST (DrumFm, FullRingDropsTheNewestEvent)
{
    auto proc = makeProcessor();
    int accepted = 0;
    // Every event lies a second or more in the future, so none leaves the queue while they are
    // appended.
    for (int i = 0; i < 300; ++i)
        accepted += proc->append (startAt (1.0 + i, toneHit (100.0 + i))) ? 1 : 0;
    // The ring keeps one slot free, so it holds queueSize - 1 events. Once full, append returns
    // false for each new event.
    EXPECT_EQ (accepted, Processor::queueSize - 1);
    std::vector<float> out (16, 0.0f);
    proc->process (out.data(), 16, 0.0);
    EXPECT_EQ (proc->pendingCount, Processor::queueSize - 1);
    // The newest pending event is the last one accepted, i = queueSize - 2, so the rejected events
    // were the later ones.
    EXPECT_EQ (proc->pending[(size_t) proc->pendingCount - 1].params.hz, 100.0 + Processor::queueSize - 2);
}

TEST (DrumFm, NoiseBurstsRestartAtEachPeriodThenTheTailDecays)
{
    Processor::Voice v;
    v.sampleRate = rate;
    HitParams p = toneHit (200.0, 1.0);
    p.noise = 1.0;
    p.noiseDecay = 0.2;
    p.repeats = 3.0;
    p.repeatPeriod = 0.01;
    v.start (p, 0.25);
    // A 10 ms period at 48 kHz is 480 samples, and three repeats span 1440 samples.
    EXPECT_EQ (v.burstPeriod, 480.0);
    EXPECT_EQ (v.burstSpan, 1440.0);

    std::vector<float> out (2000, 0.0f);
    for (int burstStart : { 0, 480, 960 })
    {
        // Each render resumes where the previous one stopped and ends just after a burst start.
        // The burst envelope, reset to 1 there, has taken one step of its coefficient.
        v.render (out.data(), burstStart == 0 ? 0 : burstStart - 479, burstStart + 1);
        EXPECT_DOUBLE_EQ (v.burstEnv, v.burstCoef) << burstStart; // e was 1 at this sample
    }
    v.render (out.data(), 961, 1440);
    // During the repeat span the noise tail envelope is held at 1. It takes its first decay step
    // on sample 1440.
    EXPECT_EQ (v.noiseEnv, 1.0); // the tail has not started
    v.render (out.data(), 1440, 1441);
    EXPECT_DOUBLE_EQ (v.noiseEnv, v.noiseCoef);
    // A 9 ms T60 burst has fallen 60 dB after 432 samples.
    EXPECT_NEAR (20.0 * std::log10 (std::pow (v.burstCoef, 0.009 * rate)), -60.0, 1e-4);
}

TEST (DrumFm, NoiseModeOneIsHighPassAnyOtherIsBandPass)
{
    auto renderNoise = [] (int mode)
    {
        Processor::Voice v;
        v.sampleRate = rate;
        HitParams p = toneHit (100.0, 0.3);
        p.noise = 1.0;
        p.noiseMode = mode;
        p.noiseHz = 3000.0;
        v.start (p, 0.3);
        std::vector<float> out (4800, 0.0f);
        v.render (out.data(), 0, 4800);
        return out;
    };
    // Modes 0 and 2 render identical bits, so any mode other than 1 takes the same band-pass path.
    const auto bp0 = renderNoise (0), hp = renderNoise (1), bp2 = renderNoise (2);
    EXPECT_EQ (bp0, bp2);
    EXPECT_NE (bp0, hp);

    // The high-pass branch carries more of the top octave than the band around 3 kHz.
    auto roughness = [] (const std::vector<float>& x)
    {
        // The summed absolute sample-to-sample difference over the summed absolute level is a
        // rough measure of high-frequency content.
        double diff = 0.0, level = 0.0;
        for (size_t i = 1; i < x.size(); ++i)
        {
            diff += std::fabs ((double) x[i] - x[i - 1]);
            level += std::fabs ((double) x[i]);
        }
        return diff / level;
    };
    EXPECT_GT (roughness (hp), roughness (bp0));
}

TEST (DrumFm, CrushHoldsAndQuantisesOnlyInModeThree)
{
    Processor::Voice v;
    v.sampleRate = rate;
    HitParams p = toneHit (100.0);
    p.mode = 3;
    p.fold = 1.0;
    v.start (p, 0.5);
    // In mode 3, fold 1 sets a hold of 41 samples and 8 quantiser levels. A tiny fold leaves a
    // hold of 1 and 0 levels, which turns the crush off.
    EXPECT_EQ (v.holdLength, 41.0);
    EXPECT_EQ (v.levels, 8.0);

    p.fold = 0.001;
    v.start (p, 0.5);
    EXPECT_EQ (v.holdLength, 1.0);
    EXPECT_EQ (v.levels, 0.0);

    // Each value is held for 41 samples: the output only jumps on those boundaries
    // (between them the output high-pass merely relaxes).
    p.fold = 1.0;
    v.start (p, 0.5);
    std::vector<float> out (4000, 0.0f);
    v.render (out.data(), 0, 4000);
    int jumps = 0;
    for (int i = 1; i < 4000; ++i)
    {
        // Only steps larger than 0.01 count as jumps. The slow drift of the output high-pass
        // between holds stays below that.
        if (std::fabs (out[(size_t) i] - out[(size_t) i - 1]) > 0.01f)
        {
            ++jumps;
            EXPECT_EQ (i % 41, 0) << i;
        }
    }
    EXPECT_GT (jumps, 50);

    // Mode 3 never folds: below the crush threshold it plays like no fold at all.
    auto renderWith = [] (int mode, double fold)
    {
        Processor::Voice w;
        w.sampleRate = rate;
        HitParams q = toneHit (150.0);
        q.mode = mode;
        q.fold = fold;
        q.index = 2.0;
        w.start (q, 0.5);
        std::vector<float> o (2000, 0.0f);
        w.render (o.data(), 0, 2000);
        return o;
    };
    // A fold of 0.0009 is below the crush threshold. In mode 3 it renders exactly like no fold,
    // while in mode 1 the same value already folds the signal.
    EXPECT_EQ (renderWith (3, 0.0009), renderWith (3, 0.0));
    EXPECT_NE (renderWith (1, 0.0009), renderWith (1, 0.0));
}

TEST (DrumFm, DriveKeepsUnityAtUnityAndRaisesSmallSignals)
{
    for (double drive : { 0.0, 0.3, 0.7, 1.0 })
    {
        Processor::Voice v;
        v.sampleRate = rate;
        HitParams p = toneHit (100.0);
        p.drive = drive;
        v.start (p, 0.5);
        // The drive normalisation maps an input of 1 back to exactly 1 at any drive.
        EXPECT_NEAR (tz6::fdlibm::tanh (1.0 * v.driveGain) * v.driveNorm, 1.0, 1e-15) << drive;
        // The end-of-voice threshold is divided by the drive gain.
        EXPECT_DOUBLE_EQ (v.endLevel, 0.0001 / v.driveGain);
        if (drive == 0.0)
            EXPECT_NEAR (v.driveNorm, 1.0 / std::tanh (1.0), 1e-12);
    }
}

TEST (DrumFm, SameEventsAndSeedGiveTheSameBits)
{
    auto run = []
    {
        // A fixed rate and seed. With 100-sample chunks the 0.0103 s event falls inside a chunk
        // rather than on a boundary.
        auto proc = makeProcessor (44100.0, 77u);
        HitParams a = toneHit (60.0, 0.4);
        a.noise = 0.5;
        a.index = 3.0;
        a.sweepSemis = 20.0;
        a.drive = 0.4;
        HitParams b = a;
        b.mode = 1;
        b.hz = 180.0;
        proc->append (startAt (0.0, a));
        proc->append (startAt (0.01, b));
        proc->append (startAt (0.0103, a));
        return renderChunks (*proc, 8192, 100);
    };
    EXPECT_EQ (run(), run());
}

TEST (DrumFm, WaveTableReplacesTheCarrierSine)
{
    // A 128-entry table of a half-amplitude square wave, passed by pointer to replace the
    // carrier's sine.
    std::vector<float> square (128);
    for (int i = 0; i < 128; ++i)
        square[(size_t) i] = i < 64 ? 0.5f : -0.5f;
    HitParams p = toneHit (200.0, 1.0);
    p.wave = square.data();
    auto proc = makeProcessor();
    proc->append (startAt (0.0, p));
    const auto out = renderChunks (*proc, 9600);
    // The table is read at the carrier rate, so upward zero crossings still occur at 200 Hz once
    // the first 10 ms have passed.
    EXPECT_NEAR (zeroCrossingHz (out, 480, 9600, rate), 200.0, 1.0);
}

TEST (DrumFm, AnySettingsRenderFiniteOutput)
{
    uint32_t s = 99u;
    auto next = [&s]
    {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return (double) s / 4294967296.0;
    };
    for (int round = 0; round < 40; ++round)
    {
        auto proc = makeProcessor (round % 2 ? 44100.0 : 96000.0, (uint32_t) round + 1);
        HitParams p;
        // Modes run from -1 to 4, and most other fields are drawn past their sensible ranges,
        // including negative decay times, periods and filter frequencies.
        p.mode = (int32_t) (next() * 6.0) - 1;
        p.hz = next() * 20000.0;
        p.ratio2 = next() * 8.0;
        p.ratio3 = next() * 8.0;
        p.sweepSemis = next() * 96.0 - 24.0;
        p.sweepTime = next() * 0.2 - 0.05;
        p.index = next() * 40.0;
        p.indexDecay = next() * 2.0 - 0.5;
        p.feedback = next() * 1.5;
        p.fold = next() * 1.2;
        p.noise = next() * 2.0;
        p.noiseMode = (int32_t) (next() * 3.0);
        p.noiseHz = next() * 40000.0 - 100.0;
        p.noiseQ = next() * 20.0 - 1.0;
        p.noiseDecay = next() * 2.0 - 0.5;
        p.ampDecay = next() * 2.0 - 0.5;
        p.drive = next() * 1.5;
        p.highPassHz = next() * 30000.0 - 10.0;
        p.repeats = next() * 6.0;
        p.repeatPeriod = next() * 0.05 - 0.01;
        proc->append (startAt (next() * 0.01, p));
        const auto out = renderChunks (*proc, 4096);
        for (float v : out)
            ASSERT_TRUE (std::isfinite (v)) << round;
    }
}

TEST (DrumFm, EventsAppendedFromAnotherThreadAllArrive)
{
    std::atomic<int> starts { 0 };
    // The random source doubles as a counter of starts. Expecting exactly total calls means each
    // start draws from it once.
    Processor proc (rate,
                    [&starts]
                    {
                        starts.fetch_add (1);
                        return 0.5;
                    });
    constexpr int total = 2000;
    std::thread producer (
        [&proc]
        {
            for (int i = 0; i < total; ++i)
            {
                Event e = startAt (0.0, toneHit (100.0 + i % 50, 0.01));
                e.timed = false;
                // When the ring is full the producer yields and retries, so no event is lost.
                while (! proc.append (e))
                    std::this_thread::yield();
            }
        });
    std::vector<float> out (32, 0.0f);
    double clock = 0.0;
    // The guard bounds the render loop if starts stop arriving. Otherwise the loop ends once every
    // start has drawn from the source.
    for (int guard = 0; guard < 10000000 && starts.load() < total; ++guard)
    {
        proc.process (out.data(), 32, clock);
        clock += 32 / rate;
    }
    producer.join();
    // One more block after the join lets any events still queued be applied.
    proc.process (out.data(), 32, clock);
    EXPECT_EQ (starts.load(), total);
    for (float v : out)
        EXPECT_TRUE (std::isfinite (v));
}

TEST (DrumFm, SamplesWorkedOutFromTheFormulas)
{
    // Two full hits, one in the chain algorithm with feedback, fold and band-passed noise, one
    // in the parallel algorithm with noise in the carrier phase, three high-passed noise bursts
    // and a heavy drive; the engine's random source gives the voice its noise seed. Expected
    // values from an independent double-precision calculation of the voice, sample by sample.
    HitParams a;
    a.mode = 0;
    a.hz = 60.0;
    a.ratio3 = 2.0;
    a.ratio2 = 1.5;
    a.sweepSemis = 24.0;
    a.sweepTime = 0.02;
    a.index = 3.0;
    a.indexDecay = 0.05;
    a.feedback = 0.4;
    a.fold = 0.3;
    a.noise = 0.3;
    a.noiseMode = 0;
    a.noiseHz = 2000.0;
    a.noiseQ = 1.2;
    a.noiseDecay = 0.08;
    a.noiseGain = 0.8;
    a.ampDecay = 0.4;
    a.drive = 0.3;
    a.highPassHz = 30.0;
    a.gain = 0.9;

    HitParams b = a;
    b.mode = 1;
    b.hz = 180.0;
    b.ratio3 = 3.1;
    b.ratio2 = 1.7;
    b.sweepSemis = 5.0;
    b.sweepTime = 0.01;
    b.index = 2.0;
    b.indexDecay = 0.03;
    b.feedback = 0.6;
    b.fold = 0.0;
    b.noise = 0.6;
    b.noiseMode = 1;
    b.noiseHz = 5000.0;
    b.noiseQ = 0.7;
    b.noiseDecay = 0.1;
    b.noiseGain = 1.2;
    b.ampDecay = 0.2;
    b.drive = 0.7;
    b.highPassHz = 80.0;
    b.repeats = 3.0;
    b.repeatPeriod = 0.002;
    b.gain = 0.7;

    struct Case
    {
        const char* what;
        HitParams params;
        std::vector<std::pair<int, double>> samples;
    };
    const Case cases[] = {
        {"chain",
         a,
         {{0, 0.0}, {1, 0.04461004585027695}, {2, 0.0955502837896347}, {19, 0.14180928468704224},
          {20, -0.27268996834754944}, {100, 0.7159464359283447}, {191, 0.500400722026825},
          {192, 0.4609224200248718}, {400, -0.6614101529121399}, {599, 0.795864999294281}}},
        {"parallel",
         b,
         {{0, 0.0}, {1, 0.1823916733264923}, {2, 0.5150018334388733}, {19, 0.4705418050289154},
          {20, 0.5881394147872925}, {100, 0.20559005439281464}, {191, -0.3903939425945282},
          {192, -0.3814351558685303}, {400, -0.5210348963737488}, {599, -0.7598095536231995}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto proc = makeProcessor();
        Event e = startAt (0.0, c.params);
        // Untimed, so the hit starts on sample 0, whose output is 0 because of the onset ramp.
        e.timed = false;
        ASSERT_TRUE (proc->append (e));
        const auto out = renderChunks (*proc, 600);
        for (const auto& [i, v] : c.samples)
            EXPECT_NEAR (out[(size_t) i], v, 2e-6) << i;
    }
}
