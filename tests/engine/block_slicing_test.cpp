// Every unit with a clock of its own renders the same samples however its caller cuts the
// time into calls: one sample at a time, odd small blocks, long blocks or random ones, with
// the hits landing in the middle of the calls.

#include "fx/buses.h"
#include "machine/lane.h"
#include "metal/lane.h"
#include "orvalis/chorus.h"
#include "orvalis/delay.h"
#include "orvalis/reverb.h"
#include "snare/lane.h"

#include "common.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

namespace
{
// Sample rate shared by every unit under test.
constexpr double sr = 48000.0;

struct Stereo
{
    std::vector<float> left, right;
    // Exact float equality on every sample, so any difference caused by block size fails.
    bool operator== (const Stereo& o) const { return left == o.left && right == o.right; }
};

// Renders `total` samples in calls cut by `cuts` (0 = random sizes from 1 to 4096). The
// callback renders [from, from + n) and may trigger hits due at `from` first.
Stereo sliced (int total, int cuts, const std::function<void (Stereo&, int from, int n)>& step,
               const std::vector<int>& hitsAt = {})
{
    // Both channels start at zero; each step writes only its own slice.
    Stereo out{ std::vector<float> ((size_t) total, 0.0f), std::vector<float> ((size_t) total, 0.0f) };
    // Every call seeds with 11, so every random-cut render (cuts 0) uses the same sequence of
    // sizes.
    std::mt19937 rng (11);
    // Sizes drawn evenly in log space from 1 to 4097, so short and long blocks are about equally
    // likely per octave. The exp is truncated and then clamped to 1..4096.
    std::uniform_real_distribution<double> logSize (0.0, std::log (4097.0));

    for (int start = 0; start < total;)
    {
        const int size = cuts > 0 ? cuts : std::clamp ((int) std::exp (logSize (rng)), 1, 4096);
        const int end = std::min (start + size, total);

        // A hit splits the call the way a note-on splits a block.
        int from = start;
        // Hits are taken in list order, and each must lie after the previous split, so the list is
        // expected ascending. A hit at a call's start needs no split. Example with cuts 4096 and a
        // hit at 5003: the call [4096, 8192) becomes [4096, 5003) and [5003, 8192).
        for (int at : hitsAt)
            if (at > from && at < end)
            {
                step (out, from, at - from);
                from = at;
            }
        // Renders the rest of the call after the last split.
        step (out, from, end - from);
        start = end;
    }

    return out;
}

void expectSameAtEveryCut (int total, const std::function<Stereo (int cuts)>& render)
{
    // Blocks of 512 are the reference. A silent reference would make every comparison pass
    // trivially, hence the energy floor.
    const auto reference = render (512);
    double energy = 0.0;
    for (float x : reference.left)
        energy += (double) x * x;
    ASSERT_GT (energy, 1e-6);

    // 1 is per-sample rendering, 7 and 333 are odd sizes, 4096 the longest, and 0 random.
    for (int cuts : { 1, 7, 64, 333, 4096, 0 })
    {
        SCOPED_TRACE (cuts);
        EXPECT_TRUE (render (cuts) == reference);
    }
}

// Maps the top 24 bits of each xorshift32 state to [-1, 1) and scales by level; seed >> 8 of 0
// gives -level, 2^23 gives 0.
std::vector<float> noise (int n, uint32_t seed, float level)
{
    std::vector<float> x ((size_t) n);
    for (auto& v : x)
    {
        seed = klonkar::xorshift32 (seed);
        v = level * ((float) (seed >> 8) * (2.0f / 16777216.0f) - 1.0f);
    }
    return x;
}
} // namespace

TEST (BlockSlicing, ReverbGlidesRampsAndModulatesOnItsOwnClock)
{
    const int total = 24000;
    const auto input = noise (total, 3, 0.5f);
    expectSameAtEveryCut (total,
                          [&] (int cuts)
                          {
                              // A fresh reverb for each render, so every cut pattern starts from
                              // the same state.
                              orvalis::dsp::Reverb rv;
                              rv.prepare (sr);
                              rv.target = { 0.7f, 0.9f, 0.4f, 0.3f, 0.05f, 0.5f }; // glides from the defaults
                              return sliced (total, cuts,
                                             [&] (Stereo& out, int from, int n)
                                             {
                                                 // Input is copied into both channels of the slice,
                                                 // then processed in place.
                                                 std::copy_n (input.begin() + from, n, out.left.begin() + from);
                                                 std::copy_n (input.begin() + from, n, out.right.begin() + from);
                                                 rv.process (out.left.data() + from, out.right.data() + from, n);
                                             });
                          });
}

TEST (BlockSlicing, ChorusAndDelaySettleOnTheSameSample)
{
    const int total = 12000;
    const auto input = noise (total, 5, 0.5f);
    expectSameAtEveryCut (total,
                          [&] (int cuts)
                          {
                              orvalis::dsp::VsChorus chorus;
                              orvalis::dsp::VsDelay delay;
                              chorus.prepare (sr);
                              delay.prepare (sr);
                              chorus.setParameters (0.5f, 0.5f, 1.0f, 0.9f);
                              chorus.setParameters (0.8f, 0.9f, 0.6f, 0.9f); // glides after the first snap
                              delay.setTimeMs (60.0f);
                              delay.setFeedback (0.7f);
                              delay.mixTarget = 0.8f;
                              return sliced (total, cuts,
                                             [&] (Stereo& out, int from, int n)
                                             {
                                                 std::copy_n (input.begin() + from, n, out.left.begin() + from);
                                                 std::copy_n (input.begin() + from, n, out.right.begin() + from);
                                                 chorus.process (out.left.data() + from, out.right.data() + from, n);
                                                 // The delay runs on the right channel only, after
                                                 // the chorus, so the left channel carries the chorus
                                                 // alone.
                                                 delay.process (out.right.data() + from, n);
                                             });
                          });
}

TEST (BlockSlicing, BusesFallIdleAndWakeOnTheSameSample)
{
    // Two bursts 6 s apart with short echoes: every bus falls idle in between and wakes on
    // the second burst's first sample.
    const int total = (int) (6.5 * sr);
    // 288000 + 37 = 288037, which 7, 64, 333, 512 and 4096 do not divide, so for those sizes the
    // second burst begins inside a call.
    const int second = (int) (6.0 * sr) + 37;
    const auto burst = noise (2000, 9, 0.4f);
    std::vector<bool> wentIdle;

    expectSameAtEveryCut (total,
                          [&] (int cuts)
                          {
                              // Zero feedback and decay keep the echoes short enough for the buses
                              // to go quiet in the 6 s gap.
                              klonkar::fx::Buses buses;
                              klonkar::fx::Settings s;
                              s.tapeFeedback = 0.0f;
                              s.delayFeedback = 0.0f;
                              s.reverbDecay = 0.0f;
                              s.reverbReturn = 0.5f;
                              // 4096 matches the largest cut and the length of each send buffer.
                              buses.prepare (sr, 4096);
                              buses.setSettings (s);
                              bool idle = false;
                              // Buffers 0..3 are the left sends of the four buses, 4..7 the right.
                              std::vector<float> sends[8];
                              for (auto& b : sends)
                                  b.resize (4096);

                              auto out = sliced (
                                  total, cuts,
                                  [&] (Stereo& o, int from, int n)
                                  {
                                      float* sendL[4];
                                      float* sendR[4];
                                      for (int k = 0; k < 4; ++k)
                                      {
                                          sendL[k] = sends[k].data();
                                          sendR[k] = sends[4 + k].data();
                                          for (int i = 0; i < n; ++i)
                                          {
                                              const int t = from + i;
                                              // a is the position inside whichever burst covers t.
                                              // For example, t = 288100 gives a = 63. Outside both
                                              // 2000-sample windows the send is 0.
                                              const int a = t < 2000 ? t : t - second;
                                              const float x = a >= 0 && a < 2000 ? burst[(size_t) a] : 0.0f;
                                              sendL[k][i] = x;
                                              // The right send is the left one inverted at half
                                              // level.
                                              sendR[k][i] = -0.5f * x;
                                          }
                                      }
                                      buses.process (sendL, sendR, o.left.data() + from, o.right.data() + from, n);
                                      // Only calls that end before the second burst count, so the
                                      // flag proves idleness in the gap rather than at the end.
                                      if (from + n < second)
                                          idle = idle || buses.silentSamples[0] >= buses.idleLimit;
                                  });
                              // One entry per render: the reference plus six cut patterns, seven
                              // in all.
                              wentIdle.push_back (idle);
                              return out;
                          });

    for (bool idle : wentIdle)
        EXPECT_TRUE (idle);
}

TEST (BlockSlicing, MachineSweepCrushAndSpaceTail)
{
    const int total = 30000;
    // Hit 0 starts the first call. Passing 5003 and 9111 to sliced guarantees that some call
    // begins exactly on them.
    const std::vector<int> hits{ 0, 5003, 9111 };
    expectSameAtEveryCut (total,
                          [&] (int cuts)
                          {
                              klonkar::machine::Lane lane;
                              lane.prepare (sr);
                              lane.crush = 0.3f;
                              lane.space = { 0.5f, 0.6f, 0.3f, 0.6f, 0.05f, 0.3f };
                              lane.reverb.target = lane.space;
                              klonkar::machine::Hit hit;
                              hit.sweep = -0.8f;
                              hit.decay = 0.15f;
                              return sliced (total, cuts,
                                             [&] (Stereo& out, int from, int n)
                                             {
                                                 // A hit fires only when a call begins on its sample,
                                                 // so a hit missing from the split list would be
                                                 // skipped.
                                                 if (std::find (hits.begin(), hits.end(), from) != hits.end())
                                                     lane.trigger (hit, 0.9f);
                                                 // The space goes off halfway: its tail is cleared 0.3 s later.
                                                 if (from >= 15000)
                                                 {
                                                     lane.space.mix = 0.0f;
                                                     lane.reverb.target.mix = 0.0f;
                                                 }
                                                 // 15000 is in the split list, so the mix change
                                                 // applies from exactly sample 15000 at every cut
                                                 // size.
                                                 lane.render (out.left.data() + from, out.right.data() + from, n);
                                             },
                                             { 5003, 9111, 15000 });
                          });
}

TEST (BlockSlicing, SnarePitchDropAndRoom)
{
    const int total = 20000;
    // Same pattern as the machine test: calls split at 2221 and 6007, and the hit at 0 fires on
    // the first call.
    const std::vector<int> hits{ 0, 2221, 6007 };
    expectSameAtEveryCut (total,
                          [&] (int cuts)
                          {
                              klonkar::snare::Lane lane;
                              lane.prepare (sr);
                              lane.setRoom ({ 0.6f, 0.5f, 0.2f });
                              klonkar::snare::Hit hit;
                              hit.punch = 1.0f;
                              return sliced (total, cuts,
                                             [&] (Stereo& out, int from, int n)
                                             {
                                                 if (std::find (hits.begin(), hits.end(), from) != hits.end())
                                                     lane.trigger (hit, 1.0f);
                                                 lane.render (out.left.data() + from, out.right.data() + from, n);
                                             },
                                             { 2221, 6007 });
                          });
}

TEST (BlockSlicing, MetalVoiceEndsOnTheSameSample)
{
    // A short strike with a drop, then quiet: the voice ends on its own sample, not at the end
    // of whichever call sees it quiet.
    const int total = 30000;
    expectSameAtEveryCut (total,
                          [&] (int cuts)
                          {
                              klonkar::metal::Lane lane;
                              klonkar::metal::Hit hit;
                              hit.decay = 0.05f;
                              hit.drop = 7.0f;
                              hit.rattle = 0.4f;
                              return sliced (total, cuts,
                                             [&] (Stereo& out, int from, int n)
                                             {
                                                 // A single strike at sample 0. The lane renders into
                                                 // the left channel only, so the right stays zero in
                                                 // every render.
                                                 if (from == 0)
                                                     lane.trigger (hit, 1.0f);
                                                 lane.render (out.left.data() + from, n);
                                             });
                          });
}
