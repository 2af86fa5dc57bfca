/*
 * Tests machine Lane, which sums several voices into a stereo block and can pass them through a
 * crusher (quantise and hold) and a reverb network controlled by its space settings. The tests
 * cover prepare and round-robin voice stealing, and check that the dry mix equals the voices
 * rendered in chunks of 256. They also check that the block size never changes the output and how
 * the crusher steps and holds. The reverb tests measure its decay, stereo width and shimmer, and
 * its tail counter and one-time clear after the space is switched off. Further tests cover panic,
 * hits that point into a double-buffered frame store, determinism, zero allocation and empty
 * renders. The helpers render a lane in blocks, set the space as the owner would, inspect the
 * reverb buffers and build a wavetable hit from sine frames.
 */
#include "machine/lane.h"

#include "alloc_counter.h"
#include "machine_signals.h"
#include "signal_tools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <vector>

using klonkar::machine::Hit;
using klonkar::machine::Lane;
using orvalis::dsp::Reverb;
using namespace machine_test;
using alloc_counter::allocationCount;
using signal_tools::measureT60;
using signal_tools::Stereo;
namespace km = klonkar::machine;

namespace
{

Stereo render (Lane& lane, int n, int block = 512)
{
    // Both sides start at zero because render adds into the given buffers instead of overwriting
    // them.
    Stereo out{std::vector<float> ((size_t)n, 0.0f), std::vector<float> ((size_t)n, 0.0f)};
    for (int pos = 0; pos < n; pos += block)
        lane.render (out.left.data() + pos, out.right.data() + pos, std::min (block, n - pos));
    return out;
}

void append (Stereo& to, const Stereo& more)
{
    to.left.insert (to.left.end(), more.left.begin(), more.left.end());
    to.right.insert (to.right.end(), more.right.begin(), more.right.end());
}

// What the owner does before each block: the lane reads `space`, the reverb glides to its target.
void setSpace (Lane& lane, float mix, float decay = 0.5f, float shimmer = 0.0f, float size = 0.6f)
{
    lane.space = {mix, size, decay, 0.6f, 0.05f, shimmer};
    // Only the target is set, so the reverb glides from its current settings; the tail tests rely
    // on that glide after mix drops to 0.
    lane.reverb.target = lane.space;
}

// Every delay line and the predelay buffer must be exactly zero; the tests use this to show the
// network was cleared.
bool networkIsSilent (const Reverb& r)
{
    for (const auto& line : r.lines)
        for (float v : line.buffer)
            if (v != 0.0f)
                return false;
    for (float v : r.predelayBuffer)
        if (v != 0.0f)
            return false;
    return true;
}

Hit sineHit (const std::vector<float>& frames, int count, float hz, float decay)
{
    Hit h = hitOf (km::fromFile);
    // The hit borrows the vector's storage, so the vector must outlive any voice playing this hit.
    h.frames = frames.data();
    h.frameCount = count;
    h.hz = hz;
    h.decay = decay;
    h.tone = 1.0f;
    return h;
}

} // namespace

TEST (MachineLane, PrepareSetsEveryRateAndClearsTheCrusher)
{
    Lane lane;
    EXPECT_EQ (lane.sampleRate, 48000.0);
    EXPECT_EQ (lane.space.mix, 0.0f);
    EXPECT_EQ (lane.space.size, 0.6f);
    EXPECT_EQ (lane.space.predelay, 0.1f);
    // Non-zero crusher state is planted so the checks can see prepare clear it.
    lane.crushHold = 0.5;
    lane.crushPhase = 0.7;
    lane.prepare (44100.0);
    EXPECT_EQ (lane.sampleRate, 44100.0);
    EXPECT_EQ (lane.reverb.sampleRate, 44100.0);
    for (const auto& v : lane.voices)
        EXPECT_EQ (v.sampleRate, 44100.0);
    EXPECT_EQ (lane.crushHold, 0.0);
    EXPECT_EQ (lane.crushPhase, 0.0);
}

TEST (MachineLane, SevenQuickTriggersRestartTheFirstVoice)
{
    Lane lane;
    lane.prepare (48000.0);
    Hit h = hitOf (km::steam);
    for (uint32_t i = 1; i <= 6; ++i)
    {
        h.seed = i;
        lane.trigger (h, 1.0f);
    }
    // Rendering advances every voice's time, so the restarted voice can be told apart by its time
    // of 0.
    render (lane, 480);
    // Six triggers bring the round-robin index back to 0 with every voice active.
    EXPECT_EQ (lane.next, 0);
    for (const auto& v : lane.voices)
        EXPECT_TRUE (v.active);

    h.seed = 7;
    lane.trigger (h, 0.5f);
    // The seventh trigger takes voice 0 and moves the index on to 1.
    EXPECT_EQ (lane.next, 1);
    EXPECT_EQ (lane.voices[0].hit.seed, 7u);
    EXPECT_EQ (lane.voices[0].velocity, 0.5f);
    EXPECT_EQ (lane.voices[0].time, 0.0); // cut off and started again
    EXPECT_EQ (lane.voices[1].hit.seed, 2u);
    EXPECT_GT (lane.voices[1].time, 0.0);
}

TEST (MachineLane, WithoutCrushOrSpaceTheLaneAddsTheVoicesToBothSides)
{
    const auto frames = sineFrames (2);
    Lane lane;
    lane.prepare (48000.0);
    Hit a = sineHit (frames, 2, 330.0f, 0.3f);
    Hit b = hitOf (km::grind);
    b.seed = 99;
    lane.trigger (a, 0.9f);
    lane.trigger (b, 0.6f);

    const int n = 256 * 40;
    // Different constants on each side show that the lane adds the same mono sum onto whatever
    // each buffer held.
    Stereo out{std::vector<float> ((size_t)n, 0.25f), std::vector<float> ((size_t)n, -0.5f)};
    // Blocks of 768 are three of the lane's 256-sample chunks.
    for (int pos = 0; pos < n; pos += 768)
        lane.render (out.left.data() + pos, out.right.data() + pos, std::min (768, n - pos));

    // The same voices alone, in the lane's chunks of 256.
    km::Voice va, vb;
    va.start (a, 0.9f);
    vb.start (b, 0.6f);
    std::vector<float> chunk (256);
    for (int pos = 0; pos < n; pos += 256)
    {
        std::fill (chunk.begin(), chunk.end(), 0.0f);
        va.render (chunk.data(), 256);
        vb.render (chunk.data(), 256);
        for (int i = 0; i < 256; ++i)
        {
            // Exact equality requires the two voices to be summed in the same order (a, then b)
            // with no extra gain.
            ASSERT_EQ (out.left[(size_t)(pos + i)], 0.25f + chunk[(size_t)i]) << pos + i;
            ASSERT_EQ (out.right[(size_t)(pos + i)], -0.5f + chunk[(size_t)i]) << pos + i;
        }
    }
}

TEST (MachineLane, BlockSizeDoesNotChangeTheSound)
{
    // With a steady filter (no sweep) every partition gives the same samples, and the crusher's
    // hold value and clock carry over from chunk to chunk and from block to block.
    const auto frames = sineFrames (4);
    auto play = [&] (int block)
    {
        Lane lane;
        lane.prepare (44100.0);
        lane.crush = 0.7f;
        Hit h = sineHit (frames, 4, 150.0f, 0.5f);
        h.scanB = 3.0f;
        h.x = 0.5f; // half Grind
        h.kinds[1] = km::grind;
        h.kinds[3] = km::grind;
        lane.trigger (h, 1.0f);
        return render (lane, 20000, block).left;
    };
    const auto reference = play (256);
    // The block sizes lie below, at and above the 256-sample chunk, and include 1 and a size that
    // does not divide it.
    for (int block : {1, 7, 100, 1000, 4096})
        EXPECT_EQ (play (block), reference) << block;
}

TEST (MachineLane, CrushQuantisesAndHolds)
{
    const auto frames = sineFrames (1);
    const double sr = 48000.0;
    struct Case
    {
        float crush;
        double levels, holdSamples;
    };
    // The expected values follow 2^(2 + 13(1 - crush)) levels per unit and a hold of 12^crush
    // samples; for example, crush 0.5 gives about 362 levels and a hold of about 3.46 samples.
    const Case cases[] = {
        {1.0f, 4.0, 12.0}, // four steps per unit at 4000 Hz
        {0.75f, std::pow (2.0, 5.25), std::pow (12.0, 0.75)},
        {0.5f, std::pow (2.0, 8.5), std::sqrt (12.0)},
        {0.25f, std::pow (2.0, 11.75), std::pow (12.0, 0.25)},
        {3.0f, 4.0, 12.0}, // held at 1
    };
    for (const auto& c : cases)
    {
        Lane lane;
        lane.prepare (sr);
        lane.crush = c.crush;
        Hit h = sineHit (frames, 1, 97.0f, 2.0f);
        // A level of 0.9 keeps the sine below the ±1 clip, so every sample shows the quantiser
        // alone.
        h.level = 0.9f;
        lane.trigger (h, 1.0f);
        const auto out = render (lane, 24000).left;

        int changes = 0;
        for (size_t i = 0; i < out.size(); ++i)
        {
            ASSERT_LE (std::fabs (out[i]), 1.0f);
            const double steps = out[i] * c.levels;
            ASSERT_NEAR (steps, std::round (steps), 2e-3) << c.crush << " " << i;
            if (i > 0 && out[i] != out[i - 1])
                ++changes;
        }
        // The output can only change when the hold clock ticks.
        EXPECT_LE (changes, (int)(out.size() / c.holdSamples) + 1) << c.crush;
        // More than 20 changes rules out a constant output passing the hold check by accident.
        EXPECT_GT (changes, 20) << c.crush;
    }
}

TEST (MachineLane, FullCrushOfALoudSineGivesNineValuesHeldForTwelveSamples)
{
    const auto frames = sineFrames (1);
    Lane lane;
    lane.prepare (48000.0);
    lane.crush = 1.0f;
    Hit h = sineHit (frames, 1, 50.0f, 5.0f);
    h.level = 1.5f; // clipped at +-1 before quantising
    lane.trigger (h, 1.0f);
    const auto out = render (lane, 9600).left;

    const std::set<float> values (out.begin(), out.end());
    // Four steps per unit over -1..1 give exactly these nine values.
    EXPECT_EQ (values, (std::set<float>{-1.0f, -0.75f, -0.5f, -0.25f, 0.0f, 0.25f, 0.5f, 0.75f, 1.0f}));

    // Runs between changes are whole numbers of 12-sample holds (the clock adds 1/12 in
    // double precision, so a hold may come out one sample long or short).
    size_t start = 0;
    for (size_t i = 1; i < out.size(); ++i)
        if (out[i] != out[i - 1])
        {
            const double run = (double)(i - start);
            // The first run is skipped because it starts at sample 0 rather than at a clock tick.
            if (start > 0)
                EXPECT_NEAR (run, 12.0 * std::round (run / 12.0), 1.0) << i;
            start = i;
        }
}

TEST (MachineLane, NoCrushLeavesTheSignalUntouched)
{
    auto play = [] (float crush)
    {
        Lane lane;
        lane.prepare (48000.0);
        lane.crush = crush;
        lane.trigger (hitOf (km::pulse), 1.0f);
        return render (lane, 6000).left;
    };
    const auto reference = play (0.0f);
    // Negative and NaN crush are treated like 0, while even 0.01 already changes the sound.
    EXPECT_EQ (play (-1.0f), reference);
    EXPECT_EQ (play (std::nanf ("")), reference);
    EXPECT_NE (play (0.01f), reference);
}

TEST (MachineLane, SpaceMakesTheLaneStereoWithTheAskedDecay)
{
    const double sr = 48000.0;
    for (float decay : {0.2f, 0.5f})
    {
        Lane lane;
        lane.prepare (sr);
        setSpace (lane, 0.6f, decay);
        Hit h = hitOf (km::steam);
        // A short, dark hit makes the measured tail mostly reverb.
        h.tone = 0.0f;
        h.decay = 0.05f;
        h.level = 1.0f;
        lane.trigger (h, 1.0f);
        const double seconds = Reverb::decaySeconds (decay);
        // The render covers 0.3 s plus 0.8 of the expected decay time, enough for the measurement
        // window below.
        const auto out = render (lane, (int)(sr * (0.3 + 0.8 * seconds)));
        EXPECT_NE (out.left, out.right);
        EXPECT_TRUE (allFinite (out.left) && allFinite (out.right));
        // T60 is measured from 0.2 s over 0.6 of the expected decay time and must be within 8% of
        // it.
        EXPECT_NEAR (measureT60 (out, sr, 0.2, 0.2 + 0.6 * seconds) / seconds, 1.0, 0.08) << decay;
    }

    // Without the space both sides are the same.
    Lane dry;
    dry.prepare (sr);
    dry.trigger (hitOf (km::steam), 1.0f);
    const auto out = render (dry, 4800);
    EXPECT_EQ (out.left, out.right);
}

TEST (MachineLane, ShimmerAddsTheOctaveAboveToTheTail)
{
    const auto frames = sineFrames (1);
    const double sr = 48000.0;
    auto octaveShare = [&] (float shimmer)
    {
        Lane lane;
        lane.prepare (sr);
        setSpace (lane, 0.6f, 0.6f, shimmer);
        lane.trigger (sineHit (frames, 1, 300.0f, 0.1f), 1.0f);
        const auto out = render (lane, (int)(1.5 * sr));
        // The analysis starts at 0.4 s, after the 0.1 s hit has faded, so it measures the tail
        // alone; both sides are summed.
        const size_t from = (size_t)(0.4 * sr), to = out.left.size();
        const double base = magnitudeAt (out.left, 300.0, sr, from, to) + magnitudeAt (out.right, 300.0, sr, from, to);
        const double up = magnitudeAt (out.left, 600.0, sr, from, to) + magnitudeAt (out.right, 600.0, sr, from, to);
        return up / base;
    };
    const double plain = octaveShare (0.0f);
    const double shimmer = octaveShare (1.0f);
    EXPECT_LT (plain, 0.15);
    EXPECT_GT (shimmer, 4.0 * plain);
}

TEST (MachineLane, SpaceTailRingsForPointThreeSecondsThenIsClearedOnce)
{
    const double sr = 48000.0;
    // 0.3 s at 48000 Hz is 14400 samples.
    const int tailLength = (int)(0.3 * sr);
    Lane lane;
    lane.prepare (sr);
    setSpace (lane, 0.6f, 0.8f);
    Hit h = hitOf (km::steam);
    h.decay = 0.05f; // over before the space goes off: what follows is the reverb alone
    lane.trigger (h, 1.0f);
    render (lane, (int)(0.4 * sr));
    EXPECT_FALSE (lane.voices[0].active);
    // While the space is on, the tail counter stays at 0.
    EXPECT_EQ (lane.tail, 0);

    setSpace (lane, 0.0f, 0.8f);
    const auto ringing = render (lane, 1000, 100);
    EXPECT_GT (rms (ringing.left, 0, 400), 1e-4); // the wet signal fades with the glide
    EXPECT_EQ (lane.tail, 1000);

    // Blocks of 100 samples: the tail counter stops at the first multiple past 0.3 s.
    render (lane, tailLength - 1000, 100);
    // 14400 is a whole number of 100-sample blocks, so the counter stops exactly at the tail
    // length.
    EXPECT_EQ (lane.tail, tailLength);
    EXPECT_TRUE (networkIsSilent (lane.reverb));
    EXPECT_FALSE (lane.reverb.active);

    // Cleared once: later chunks neither process nor clear the network again.
    lane.reverb.lines[3].buffer[10] = 0.125f;
    render (lane, 5000, 100);
    EXPECT_EQ (lane.tail, tailLength);
    EXPECT_EQ (lane.reverb.lines[3].buffer[10], 0.125f);

    // Turning the space up again starts from silence.
    setSpace (lane, 0.6f, 0.8f);
    const auto reopened = render (lane, 4800);
    EXPECT_EQ (lane.tail, 0);
    // With no voice sounding and the network cleared, the reopened space outputs exact zeros.
    for (size_t i = 0; i < reopened.left.size(); ++i)
    {
        ASSERT_EQ (reopened.left[i], 0.0f) << i;
        ASSERT_EQ (reopened.right[i], 0.0f) << i;
    }
}

TEST (MachineLane, TailCounterGrowsByWholeChunks)
{
    Lane lane;
    lane.prepare (48000.0);
    render (lane, 1000, 1000); // chunks of 256, 256, 256, 232
    EXPECT_EQ (lane.tail, 1000);
    render (lane, 300, 300); // 256 + 44
    EXPECT_EQ (lane.tail, 1300);

    // A space switched back on within the tail starts counting again when it goes off.
    setSpace (lane, 0.3f);
    // A single chunk rendered with the space on resets the counter to 0.
    render (lane, 256);
    EXPECT_EQ (lane.tail, 0);
    setSpace (lane, 0.0f);
    render (lane, 500, 500);
    EXPECT_EQ (lane.tail, 500);
}

TEST (MachineLane, PanicSilencesVoicesSpaceAndCrusherButKeepsItsPlace)
{
    Lane lane;
    lane.prepare (44100.0);
    setSpace (lane, 0.6f, 0.7f, 0.5f);
    lane.crush = 0.6f;
    const auto frames = sineFrames (1);
    for (int i = 0; i < 3; ++i)
        lane.trigger (sineHit (frames, 1, 110.0f + 70.0f * (float)i, 2.0f), 1.0f);
    render (lane, 10000);
    // The crusher must hold a value here, so the panic checks below have something to clear.
    ASSERT_NE (lane.crushHold, 0.0);

    lane.panic();
    // The round-robin index stays at 3 after three triggers, which is the place panic keeps.
    EXPECT_EQ (lane.next, 3);
    EXPECT_EQ (lane.tail, 0);
    EXPECT_EQ (lane.crushHold, 0.0);
    EXPECT_EQ (lane.crushPhase, 0.0);
    EXPECT_TRUE (networkIsSilent (lane.reverb));
    for (const auto& v : lane.voices)
    {
        EXPECT_FALSE (v.active);
        EXPECT_EQ (v.sampleRate, 44100.0);
        // Voices are reset to a default hit but keep their sample rate.
        EXPECT_EQ (v.hit.seed, Hit{}.seed);
        EXPECT_EQ (v.env, 0.0);
    }

    // With crush off, silence afterwards cannot come from a stale held value.
    lane.crush = 0.0f;
    const auto out = render (lane, 4410);
    EXPECT_TRUE (std::all_of (out.left.begin(), out.left.end(), [] (float s) { return s == 0.0f; }));
}

TEST (MachineLane, CustomFramesFollowTheBufferEachHitWasGiven)
{
    // The owner's double buffer: two fixed 64-frame buffers and a live index. A hit keeps
    // the pointer it was built with; publishing fills the other buffer and flips the index.
    constexpr int capacity = 64;
    std::vector<float> buffers[2]{std::vector<float> (capacity * frameSize, 0.0f),
                                  std::vector<float> (capacity * frameSize, 0.0f)};
    int live = 0;
    int liveCount = 0;
    auto publish = [&] (const std::vector<float>& frames, int count)
    {
        const int other = 1 - live;
        std::copy (frames.begin(), frames.end(), buffers[other].begin());
        live = other;
        liveCount = count;
    };
    auto hitOnLive = [&] (float hz)
    {
        Hit h = sineHit (buffers[live], liveCount, hz, 3.0f);
        // scanB spans every live frame, so the scan covers the whole published set.
        h.frames = buffers[live].data();
        h.scanB = (float)(liveCount - 1);
        return h;
    };

    const double sr = 48000.0;
    Lane lane;
    lane.prepare (sr);

    publish (sineFrames (8), 8);
    lane.trigger (hitOnLive (220.0f), 1.0f);
    publish (sineFrames (4, [] (int) { return 3; }), 4);
    lane.trigger (hitOnLive (220.0f), 1.0f);
    // The first publish flipped live from 0 to 1, so the first voice points at buffer 1 and the
    // second at buffer 0.
    ASSERT_EQ (lane.voices[0].hit.frames, buffers[1].data());
    ASSERT_EQ (lane.voices[1].hit.frames, buffers[0].data());

    // The first voice keeps its fundamental, the second plays its third harmonic.
    const auto both = render (lane, 9600);
    const size_t from = 960, to = both.left.size();
    const double fundamental = magnitudeAt (both.left, 220.0, sr, from, to);
    const double third = magnitudeAt (both.left, 660.0, sr, from, to);
    // A ratio near 1 means both voices sound at about the same strength.
    EXPECT_NEAR (third / fundamental, 1.0, 0.1);

    // A later load reuses the first voice's buffer, with fewer frames than that voice counts:
    // the voice reads the new data, never outside the buffer.
    publish (sineFrames (2, [] (int) { return 2; }), 2);
    ASSERT_EQ (lane.voices[0].hit.frames, buffers[1].data());
    EXPECT_EQ (lane.voices[0].hit.frameCount, 8);
    const auto after = render (lane, 9600);
    EXPECT_TRUE (allFinite (after.left));
    // Its scan is still on frames 0 and 1 (the new second harmonic) and the fundamental is gone.
    const double second = magnitudeAt (after.left, 440.0, sr, from, to);
    EXPECT_GT (second, 0.1 * magnitudeAt (after.left, 660.0, sr, from, to));
    EXPECT_LT (magnitudeAt (after.left, 220.0, sr, from, to), 0.05 * second);
}

TEST (MachineLane, RandomPlayIsFiniteAndDeterministic)
{
    const auto frames = sineFrames (32, [] (int f) { return 1 + f % 5; });
    const auto tables = sawFrames (16 * 16);
    for (double sr : {22050.0, 48000.0, 96000.0})
    {
        auto play = [&]
        {
            // Both runs seed the generator alike, so any difference between them comes from the
            // lane.
            std::mt19937 gen (77);
            auto uni = [&] (float lo, float hi) { return std::uniform_real_distribution<float> (lo, hi) (gen); };
            Lane lane;
            lane.prepare (sr);
            std::vector<float> left, right;
            std::vector<float> bl (700), br (700);
            for (int block = 0; block < 120; ++block)
            {
                lane.crush = block % 3 == 0 ? 0.0f : uni (0.0f, 1.0f);
                // The space is on for 25 of every 40 blocks, so tails, clears and reopenings all
                // occur.
                setSpace (lane, block % 40 < 25 ? uni (0.0f, 0.6f) : 0.0f, uni (0.0f, 1.0f), uni (0.0f, 1.0f),
                          uni (0.0f, 1.0f));
                if (block % 4 == 0)
                {
                    Hit h;
                    for (auto& k : h.kinds)
                        k = (int)uni (0.0f, 21.0f);
                    h.x = uni (0.0f, 1.0f);
                    h.y = uni (0.0f, 1.0f);
                    h.frames = frames.data();
                    h.frameCount = 32;
                    h.scanB = uni (0.0f, 31.0f);
                    h.builtIn = tables.data();
                    h.builtInCount = 16;
                    h.builtInScanB = 15.0f;
                    h.hz = uni (30.0f, 2000.0f);
                    h.decay = uni (0.01f, 1.0f);
                    h.sweep = uni (-1.0f, 1.0f);
                    h.spread = uni (0.0f, 1.0f);
                    h.fold = uni (0.0f, 1.0f);
                    h.tone = uni (0.0f, 1.0f);
                    h.rate = uni (0.0f, 1.0f);
                    h.attack = uni (0.0f, 0.5f);
                    h.level = 1.0f;
                    // The seed is forced odd, so it is never zero.
                    h.seed = (uint32_t)gen() | 1u;
                    lane.trigger (h, uni (0.0f, 1.0f));
                }
                // Block lengths vary from 1 to 700 samples.
                const int n = 1 + (int)(gen() % 700);
                std::fill (bl.begin(), bl.end(), 0.0f);
                std::fill (br.begin(), br.end(), 0.0f);
                lane.render (bl.data(), br.data(), n);
                left.insert (left.end(), bl.begin(), bl.begin() + n);
                right.insert (right.end(), br.begin(), br.begin() + n);
            }
            return Stereo{left, right};
        };
        const auto a = play();
        const auto b = play();
        EXPECT_EQ (a.left, b.left) << sr;
        EXPECT_EQ (a.right, b.right) << sr;
        EXPECT_TRUE (allFinite (a.left) && allFinite (a.right)) << sr;
        for (float s : a.left)
            ASSERT_LT (std::fabs (s), 30.0f);
        EXPECT_GT (rms (a.left, 0, a.left.size()), 1e-3) << sr;
    }
}

TEST (MachineLane, TriggerRenderAndPanicAllocateNothing)
{
    const auto frames = sineFrames (16);
    const auto tables = sawFrames (16 * 16);
    Lane lane;
    lane.prepare (48000.0);
    std::vector<float> left (4096), right (4096);
    Hit h;
    h.x = 0.6f;
    h.y = 0.3f;
    h.kinds[3] = km::fmClang;
    h.frames = frames.data();
    h.frameCount = 16;
    h.scanB = 15.0f;
    h.builtIn = tables.data();
    h.builtInCount = 16;
    h.spread = 0.5f;
    h.fold = 0.4f;
    h.sweep = -0.5f;

    // The counter is read after every buffer and hit is built, so only work done during the loop
    // counts.
    const long before = allocationCount.load();
    for (int block = 0; block < 60; ++block)
    {
        lane.crush = block % 2 == 0 ? 0.5f : 0.0f;
        setSpace (lane, block < 30 ? 0.6f : 0.0f, 0.7f, 0.8f);
        if (block % 5 == 0)
            lane.trigger (h, 0.8f);
        if (block == 45)
            lane.panic();
        // Block lengths step through 1..4096 with a stride of 389, so many chunk splits are
        // exercised.
        lane.render (left.data(), right.data(), 1 + (block * 389) % 4096);
    }
    EXPECT_EQ (allocationCount.load() - before, 0);
}

TEST (MachineLane, EmptyRenderDoesNothing)
{
    Lane lane;
    lane.prepare (48000.0);
    lane.trigger (hitOf (km::steam), 1.0f);
    float l = 1.0f, r = 2.0f;
    lane.render (&l, &r, 0);
    // Zero and negative counts leave both samples and the voice's time unchanged.
    lane.render (&l, &r, -5);
    EXPECT_EQ (l, 1.0f);
    EXPECT_EQ (r, 2.0f);
    EXPECT_EQ (lane.voices[0].time, 0.0);
}

TEST (MachineLane, CrushOffOrPanicForgetsTheHeldValue)
{
    for (const bool byPanic : { false, true })
    {
        SCOPED_TRACE (byPanic ? "panic" : "crush off");
        Lane lane;
        lane.prepare (48000.0);
        // Stale crusher values are planted before either way of forgetting them.
        lane.crushHold = 0.5;
        lane.crushPhase = 0.3;
        std::vector<float> left (4096, 0.0f), right (4096, 0.0f);
        if (byPanic)
        {
            lane.panic();
        }
        else
        {
            lane.crush = 0.0f;
            // One render with crush 0 is enough to drop the held value.
            lane.render (left.data(), right.data(), 4096);
        }

        // Nothing plays: crush turned (back) on must output silence, not the stale 0.5.
        lane.crush = 1.0f;
        std::fill (left.begin(), left.end(), 0.0f);
        std::fill (right.begin(), right.end(), 0.0f);
        lane.render (left.data(), right.data(), 4096);
        for (size_t i = 0; i < left.size(); ++i)
            ASSERT_EQ (left[i], 0.0f) << i;
    }
}
