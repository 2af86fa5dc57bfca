#include "plugin/seq/block_link.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

using namespace klonkar::seq;

TEST (BlockLink, SampleTimesFollowOnModulo64Bits)
{
    struct Case
    {
        int64_t last;
        int length;
        int64_t next;
        bool follows;
    };
    const Case cases[] = {
        { 0, 1024, 1024, true },
        { 0, 1024, 1023, false },
        { -5, 10, 5, true },
        { INT64_MAX - 1023, 1024, INT64_MAX, false },
        { INT64_MAX - 1024, 1024, INT64_MAX, true },
        { INT64_MAX - 100, 1024, INT64_MIN + 923, true },
        { INT64_MAX - 100, 1024, INT64_MAX, false },
        { INT64_MIN, 1, INT64_MIN + 1, true },
        { INT64_MIN, 1024, INT64_MAX, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (followsOnInSamples (c.last, c.length, c.next), c.follows) << c.last << " + " << c.length;
}

namespace
{
constexpr double spb120 = 24000.0, spb120at192 = 96000.0, spb126 = 48000.0 * 60.0 / 126.0, spb100 = 28800.0,
                 spb30 = 96000.0, spb240 = 12000.0, spb40 = 72000.0, spb999 = 44100.0 * 60.0 / 999.0,
                 spb999at48 = 48000.0 * 60.0 / 999.0;

// The last block: the host played from `start` for `length` samples at `spb` samples a beat,
// its timeline from `start` with `shift`, wrapping at the loop [a, b) when given; `pastEnd`
// samples after the timeline passed the loop's end ahead of the host, where that is known.
struct Played
{
    double start;
    int length;
    double spb = spb120;
    double a = 0.0, b = 0.0;
    double shift = 0.0;
    bool sampleKnown = false;
    int64_t sample = 0;
    bool hostDriven = true;
    double pastEnd = -1.0;

    operator LastBlock() const
    {
        LastBlock last;
        last.running = true;
        last.hostDriven = hostDriven;
        last.start = start;
        last.end = start + length / spb;
        last.length = length;
        last.samplesPerBeat = spb;
        last.sampleKnown = sampleKnown;
        last.sample = sample;
        last.timeline = { start, shift, b > a && start - shift < b, a, b };
        last.playedUntil = last.end;
        last.pastEnd = pastEnd;
        return last;
    }
};

// The block reported now, with the loop [a, b) when given.
struct Reported
{
    double start;
    double spb = spb120;
    double a = 0.0, b = 0.0;
    bool sampleKnown = false;
    int64_t sample = 0;
    bool hostDriven = true;
    double rate = 48000.0;

    operator NextBlock() const { return { hostDriven, start, spb, sampleKnown, sample, b > a, a, b, rate }; }
};
} // namespace

TEST (BlockLink, ContinuesWrapsOrRelocates)
{
    // 120 BPM at 48 kHz (24000 samples a beat; blocks continue within 1/240 beat, 100 samples)
    // unless a row gives another tempo. The answer: the kind of link, how far the host's
    // positions moved back, and the timeline's shift, whether it wraps and at which loop's end;
    // and the host position the block plays on from: unless a row gives it (`usual`), the last
    // block's end moved back as far as the host's positions (where it continues) or the host's
    // report; where a row gives it, the count of samples past the loop's end kept for the next block.
    const double ahead = 272 / spb120, past = 100 / spb120, usual = std::numeric_limits<double>::quiet_NaN();
    struct Case
    {
        const char* what;
        Played last;
        Reported next;
        BlockLink::Kind kind;
        double moveBack = 0.0, shift = 0.0;
        bool bound = false;
        double loopEnd = 0.0;
        double playFrom = std::numeric_limits<double>::quiet_NaN();
        double pastEnd = std::numeric_limits<double>::quiet_NaN(); // the count kept for the next block
    };
    const auto continues = BlockLink::continues, jumpsBack = BlockLink::jumpsBack, relocates = BlockLink::relocates;
    const Case cases[] = {
        { "follows on", { 0.0, 24000 }, { 1.0 }, continues },
        { "rounded early", { 0.0, 24000 }, { 1.0 - 1.0 / 1920.0 }, continues },
        { "96 samples late", { 0.0, 24000 }, { 1.004 }, continues },
        { "120 samples late", { 0.0, 24000 }, { 1.005 }, relocates },
        { "120 samples early", { 0.0, 24000 }, { 0.995 }, jumpsBack },
        { "half a beat back", { 0.0, 24000 }, { 0.5 }, jumpsBack },
        { "a beat on", { 0.0, 24000 }, { 2.0 }, relocates },
        { "the own clock after the host", { 0.0, 24000 }, { 1.0, spb120, 0.0, 0.0, false, 0, false }, relocates },

        // A tempo change from 126 to 100 BPM inside the last block of 1024: the next block
        // starts 1024 samples at 100 BPM after the last one's start, 0.0092 beat early.
        { "tempo change, samples run on", { 0.0, 1024, spb126, 0, 0, 0, true, 5000 },
          { 1024 / spb100, spb100, 0, 0, true, 6024 }, continues },
        { "tempo change, samples jump", { 0.0, 1024, spb126, 0, 0, 0, true, 5000 },
          { 1024 / spb100, spb100, 0, 0, true, 7000 }, jumpsBack },
        { "tempo change, no sample time", { 0.0, 1024, spb126 }, { 1024 / spb100, spb100 }, jumpsBack },
        { "tempo change at the sample time's end", { 0.0, 1024, spb126, 0, 0, 0, true, INT64_MAX - 100 },
          { 1024 / spb100, spb100, 0, 0, true, INT64_MIN + 923 }, continues },

        // Loop [8, 24): the host wraps where the timeline did, by one loop length.
        { "split at the loop's end", { 23.9, 2400, spb120, 8, 24 }, { 8.0, spb120, 8, 24 }, continues, 16, 0, true, 24 },
        { "split, rounded a little early", { 23.9, 2400, spb120, 8, 24 }, { 8.0 - 1.0 / 1920.0, spb120, 8, 24 },
          continues, 16, 0, true, 24 },
        { "run ahead by 272", { 23.99, 512, spb120, 8, 24 }, { 8.0 + 512 / spb120 - 0.01, spb120, 8, 24 }, continues,
          16, 0, true, 24 },
        // A host that wraps a sample before the timeline would have leaves it that sample of the
        // loop to play before it wraps at the loop's start.
        { "the host's loop a sample short of the beat", { 23.9, 2400 - 1, spb120, 8, 24 },
          { 8.0 - 1 / spb120, spb120, 8, 24 }, continues, 16, -16, true, 24 },
        { "a sample short, then a new end", { 23.9, 2400 - 1, spb120, 8, 24 }, { 8.0 - 1 / spb120, spb120, 8, 20 },
          continues, 16, 0, true, 20 },
        { "a sample short, then a new start", { 23.9, 2400 - 1, spb120, 8, 24 }, { 8.0 - 1 / spb120, spb120, 4, 24 },
          continues, 16, 0, true, 24 },

        // The timeline wrapped at 24 in the last block, 100 samples before its end; the host has not
        // yet (it runs 272 samples ahead of its transport) and reports what it does next.
        { "ahead, the loop as it was", { 23.99, 340, spb120, 8, 24 }, { 24.0 + past, spb120, 8, 24 }, continues, 0, 16,
          true, 24 },
        { "ahead, the end moved behind", { 23.99, 340, spb120, 8, 24 }, { 24.0 + past, spb120, 8, 20 }, continues },
        { "ahead, the end moved ahead", { 23.99, 340, spb120, 8, 24 }, { 24.0 + past, spb120, 8, 32 }, continues, 0, 0,
          true, 32 },
        { "ahead, the end moved behind the reported position only", { 23.99, 340, spb120, 8, 24 },
          { 24.0 + past, spb120, 8, 24.002 }, continues },
        { "ahead, the start moved", { 23.99, 340, spb120, 8, 24 }, { 24.0 + past, spb120, 12, 24 }, continues, 0, 12,
          true, 24 },
        { "ahead, the loop moved away", { 23.99, 340, spb120, 8, 24 }, { 24.0 + past, spb120, 28, 36 }, continues, 0, 0,
          true, 36 },
        { "ahead, the loop off", { 23.99, 340, spb120, 8, 24 }, { 24.0 + past }, continues },
        { "ahead, then the host wraps", { 24.0 + past, 172, spb120, 8, 24, 16 }, { 8.0 + ahead, spb120, 8, 24 },
          continues, 16, 0, true, 24 },

        // The host wrapped under the old loop and reports a new one: the jump is the old length.
        { "wrapped, then a shorter loop", { 23.9, 2400, spb120, 8, 24 }, { 8.0, spb120, 8, 20 }, continues, 16, 0,
          true, 20 },
        { "wrapped ahead, then a shorter loop", { 23.99, 512, spb120, 8, 24 }, { 8.0 + 512 / spb120 - 0.01, spb120, 8, 20 },
          continues, 16, 0, true, 20 },
        { "wrapped, then a loop ending behind", { 23.9, 2400, spb120, 8, 24 }, { 8.0, spb120, 4, 7.75 }, continues, 16,
          0, false, 7.75 },

        // Not a wrap: the timeline has not wrapped, or the loop is not reported.
        { "locate inside the loop", { 12.0, 960, spb120, 8, 24 }, { 8.0, spb120, 8, 24 }, jumpsBack, 0, 0, true, 24 },
        { "locate to the start from before the end", { 23.5, 960, spb120, 8, 24 }, { 8.0, spb120, 8, 24 }, jumpsBack,
          0, 0, true, 24 },
        { "locate just before the loop's start", { 23.9, 2400, spb120, 8, 24 }, { 7.99, spb120, 8, 24 }, jumpsBack, 0,
          0, true, 24 },
        { "loop not reported", { 23.99, 512 }, { 8.0 + ahead }, jumpsBack },
        { "wrapped, then the loop off", { 23.99, 512, spb120, 8, 24 }, { 8.0 + ahead }, continues, 16 },

        // A host at or past the end of a loop it starts, relocates or turns on at plays on.
        { "started at the end", { 6.0, 512 }, { 8.0, spb120, 4, 8 }, relocates, 0, 0, false, 8 },
        { "on at the end", { 8.0 - 512 / spb120, 512 }, { 8.0, spb120, 4, 8 }, continues, 0, 0, false, 8 },
        { "on 40 samples past", { 8.0 + 40 / spb120 - 512 / spb120, 512 }, { 8.0 + 40 / spb120, spb120, 4, 8 },
          continues, 0, 0, false, 8 },
        { "on 40 samples before", { 8.0 - 552 / spb120, 512 }, { 8.0 - 40 / spb120, spb120, 4, 8 }, continues, 0, 0,
          true, 8 },
        { "playing on past the end", { 8.0, 64, spb120, 4, 8 }, { 8.0 + 64 / spb120, spb120, 4, 8 }, continues, 0, 0,
          false, 8 },

        // A host that played on past the end of a loop [8, 9) it reports (as reported) and then
        // jumps back its length wrapped it after all: it reports ahead of its transport, so
        // what it reports past the end lies after the loop's start. Not where it stands too
        // far past the end for any host's run-ahead.
        { "played on, then back by the loop's length", { 9.1, 24000, spb120, 8, 9 }, { 9.1, spb120, 8, 9 }, continues,
          1, 1, true, 9 },
        { "played on, then back into the loop", { 9.1, 24000, spb120, 8, 9 }, { 8.1 + 0.5, spb120, 8, 9 },
          jumpsBack, 0, 0, true, 9 },
        { "played on far past the end, then back by the loop's length", { 20.0, 24000, spb120, 8, 9 },
          { 20.0, spb120, 8, 9 }, jumpsBack },

        // The loop's end moved to a hair behind the host's report: the host's own report, not the
        // timeline's mark a rounding before it, tells that it plays on.
        { "a new end between the mark and the report", { 16.0, 2000 }, { 16.0845, spb120, 14, 16.084 }, continues,
          0, 0, false, 16.084 },

        // The timeline wrapped ahead of a host that runs ahead of its transport; a host still
        // reporting past the loop's end further than any run-ahead (4 seconds and a block) will
        // not wrap there. A linear-phase plug-in after the instrument delays its track by 40000
        // samples at 48 kHz, 60000 at 192 kHz; the blocks of 8192 and 32768 played ahead by
        // 16384 and 30000 samples wrap as they always did.
        { "ahead by 16800 samples", { 9.6, 2400, spb120, 8, 9, 1 }, { 9.7, spb120, 8, 9 }, continues, 0, 1, true, 9 },
        { "ahead by 36000 samples", { 10.4, 2400, spb120, 8, 9, 2 }, { 10.5, spb120, 8, 9 }, continues, 0, 2, true, 9 },
        { "ahead by 40112 samples", { 24.0 + 39600 / spb120, 512, spb120, 8, 24, 16 },
          { 24.0 + 40112 / spb120, spb120, 8, 24 }, continues, 0, 16, true, 24 },
        { "ahead by 60000 samples at 192 kHz", { 24.0 + 59488 / spb120at192, 512, spb120at192, 8, 24, 16 },
          { 24.0 + 60000 / spb120at192, spb120at192, 8, 24, false, 0, true, 192000.0 }, continues, 0, 16, true, 24 },
        { "blocks of 8192, 16384 ahead", { 24.0 + 8191 / spb120, 8192, spb120, 8, 24, 16 },
          { 24.0 + 16383 / spb120, spb120, 8, 24 }, continues, 0, 16, true, 24 },
        { "a block of 32768, 30000 ahead", { 24.0 - 2769 / spb120, 32768, spb120, 8, 24 },
          { 24.0 + 29999 / spb120, spb120, 8, 24 }, continues, 0, 16, true, 24 },
        { "ahead by 4.1 seconds", { 17.1, 2400, spb120, 8, 9, 9 }, { 17.2, spb120, 8, 9 }, continues, 0, 0, false, 9 },

        // The host, rounding its positions to 1/960 beat and ending its blocks at the loop's end,
        // reported the start of the block before the loop's end 12 samples late: the timeline
        // wrapped at beat 1, 12 samples before the host got there. The host turns the loop off,
        // or moves its end on, as it gets to beat 1: the timeline's wrap is undone, and the steps
        // of the host's own positions play on from beat 1 (not from where the wrapped timeline
        // had got to), also where the host reports a rounding before it.
        { "the loop off where the timeline wrapped a rounding early", { 0.9875, 312, spb120, 0, 1 }, { 1.0 },
          continues, 0, 0, false, 0, 1.0 },
        { "the loop's end moved on where the timeline wrapped a rounding early", { 0.9875, 312, spb120, 0, 1 },
          { 1.0, spb120, 0, 2 }, continues, 0, 0, true, 2, 1.0 },
        { "the loop off, reported a rounding before the timeline's wrap", { 0.9875, 312, spb120, 0, 1 },
          { 1.0 - 1.0 / 1920.0 }, continues, 0, 0, false, 0, 1.0 },

        // A host started at beat 10.001 with the loop [0, 1) on played on; two seconds later it
        // relocates to beat 0. Its timeline stands 11 beats past the loop's end, further than any
        // host runs ahead: no wrap, whatever whole number of loops the jump is.
        { "played on 11 beats past the end, then back to the loop's start", { 11.981, 480, spb120, 0, 1 },
          { 0.0, spb120, 0, 1 }, jumpsBack, 0, 0, true, 1 },

        // Loop [8, 8.25), blocks of 8192 not split, a sample time that runs on: 120 BPM, then another
        // tempo from the block after the wrap. The window a tempo change opens covers the unwrapped
        // start as well; the reading nearest the last block's own tempo holds.
        { "a wrap, then 30 BPM", { 8.0, 8192, spb120, 8, 8.25, 0, true, 0 },
          { 8.0 + 8192 / spb120 - 0.25, spb30, 8, 8.25, true, 8192 }, continues, 0.25, 0, true, 8.25 },
        { "a wrap, then 240 BPM", { 8.0, 8192, spb120, 8, 8.25, 0, true, 0 },
          { 8.0 + 8192 / spb120 - 0.25, spb240, 8, 8.25, true, 8192 }, continues, 0.25, 0, true, 8.25 },

        // Blocks of 8192 past loops shorter than them, the next block's start wrapped into the loop.
        { "quarter-beat loop, twice", { 8.1 + 8192 / spb120 - 0.25, 8192, spb120, 8, 8.25 },
          { 8.1 + 2 * 8192 / spb120 - 0.75, spb120, 8, 8.25 }, continues, 0.5, 0, true, 8.25 },
        { "1/8 beat at 999 BPM, 23 times", { 8.05, 8192, spb999at48, 8, 8.125 },
          { 8.05 + 8192 / spb999at48 - 23 * 0.125, spb999at48, 8, 8.125 }, continues, 23 * 0.125, 0, true, 8.125 },

        // A host that played on past the loop [8, 8.25) (started past its end) jumps back whole
        // loops: no more than its transport could have wrapped in the last block, at the fastest
        // tempo followed (999 BPM: 720.7 samples a loop at 48 kHz), are its own wraps. Blocks of
        // 500 leave room for one, so two or four loops back are a relocation; a block of 8192 for
        // twelve, not thirteen.
        { "played on, then back two loops after a block of 500", { 9.5 - 500 / spb120, 500, spb120, 8, 8.25 },
          { 9.0, spb120, 8, 8.25 }, jumpsBack, 0, 0, false, 8.25 },
        { "played on, then back four loops after a block of 500", { 14.0 - 500 / spb120, 500, spb120, 8, 8.5 },
          { 12.0, spb120, 8, 8.5 }, jumpsBack, 0, 0, false, 8.5 },
        { "played on, then back twelve loops after a block of 8192", { 12.0 - 8192 / spb120, 8192, spb120, 8, 8.25 },
          { 9.0, spb120, 8, 8.25 }, continues, 3, 1, true, 8.25 },
        { "played on, then back thirteen loops after a block of 8192", { 12.25 - 8192 / spb120, 8192, spb120, 8, 8.25 },
          { 9.0, spb120, 8, 8.25 }, jumpsBack, 0, 0, false, 8.25 },

        // The timeline wrapped at the end of the loop [0, 16) ahead of a host that runs 2 seconds
        // ahead at 240 BPM; the tempo past the end, where the host reports, fell to 40 BPM, so its
        // 4 beats there count 288000 samples at the tempo reported. 48000 samples have been played
        // since the timeline wrapped: it keeps the wrap, and counts on. Once 4 seconds and a block
        // have been played since, it does not; nor where that count is not known.
        { "ahead 4 beats at a slower tempo, 48512 samples after the wrap",
          { 20.0, 512, spb40, 0, 16, 16, false, 0, true, 48000 }, { 20.0 + 512 / spb40, spb40, 0, 16 }, continues, 0,
          16, true, 16, usual, 48512 },
        { "ahead 4 beats at a slower tempo, 192512 samples after the wrap",
          { 20.0, 512, spb40, 0, 16, 16, false, 0, true, 192000 }, { 20.0 + 512 / spb40, spb40, 0, 16 }, continues, 0,
          0, false, 16 },
        { "ahead 4 beats at a slower tempo, samples after the wrap not known", { 20.0, 512, spb40, 0, 16, 16 },
          { 20.0 + 512 / spb40, spb40, 0, 16 }, continues, 0, 0, false, 16 },
        // The count starts where the timeline wraps ahead of the host, and ends where the host wraps too.
        { "the count starts at the wrap", { 16.0 - 100 / spb240, 512, spb240, 0, 16 },
          { 16.0 + 412 / spb240, spb240, 0, 16 }, continues, 0, 16, true, 16, usual, 412 },
        { "the count ends where the host wraps", { 20.0, 512, spb40, 0, 16, 16, false, 0, true, 96000 },
          { 4.0 + 512 / spb40, spb40, 0, 16 }, continues, 16, 0, true, 16, usual, -1 },
        // A host ahead by more than a loop: the timeline wrapped three times ahead of it at the end
        // of the loop [0, 1), the first 60000 samples ago, and it wraps once. The count starts again
        // there, as the timeline's second wrap came before it.
        { "ahead three loops, the host wraps once", { 3.5, 512, spb120, 0, 1, 3, false, 0, true, 60000 },
          { 2.5 + 512 / spb120, spb120, 0, 1 }, continues, 1, 2, true, 1, usual, 0 },

        // 999 BPM at 44.1 kHz, a loop of 1/8 beat (331 samples) and 272 samples of run-ahead: with
        // the tolerance of 64 samples that is more than a loop; the host still moved back one.
        { "999 BPM, ahead by most of a loop", { 8.125 + 272 / spb999 - 300 / spb999, 300, spb999, 8, 8.125 },
          { 8.0 + 272 / spb999, spb999, 8, 8.125 }, continues, 0.125, 0, true, 8.125 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto link = linkBlocks (c.last, c.next);
        EXPECT_EQ (link.kind, c.kind);
        EXPECT_NEAR (link.moveBack, c.moveBack, 1.0e-9);
        EXPECT_NEAR (link.timeline.shift, c.shift, 1.0e-9);
        EXPECT_EQ (link.timeline.bound, c.bound);
        if (c.bound || c.loopEnd > 0.0)
            EXPECT_EQ (link.timeline.loopEnd, c.loopEnd);
        const LastBlock last = c.last;
        const double playFrom = ! std::isnan (c.playFrom) ? c.playFrom
                              : c.kind == continues       ? last.end - c.moveBack
                                                          : c.next.start;
        EXPECT_NEAR (link.timeline.playFrom, playFrom, 1.0e-9);
        if (! std::isnan (c.pastEnd))
            EXPECT_NEAR (link.pastEnd, c.pastEnd, 1.0e-6);
    }
}

TEST (BlockLink, TheFirstBlockStartsTheTimelineAtTheHostsPosition)
{
    const auto first = linkBlocks (LastBlock {}, Reported { 12.5, spb120, 8, 24 });
    EXPECT_EQ (first.kind, BlockLink::relocates);
    EXPECT_EQ (first.timeline.playFrom, 12.5);
    EXPECT_EQ (first.playedUntil, 12.5);
    EXPECT_TRUE (first.timeline.bound);

    // A continuation that starts a little before the played mark plays on from the mark.
    Played last { 0.0, 24000 };
    const auto early = linkBlocks (last, Reported { 1.0 - 1.0 / 1920.0 });
    EXPECT_EQ (early.timeline.playFrom, 1.0);
}

TEST (BlockLink, TheTimelineWrapsEveryLoopLengthFromItsFirstWrap)
{
    // Bound to [8, 24) with the timeline 16 beats behind the host from host position 30: it
    // wraps at host positions 40, 56, ...
    const Timeline t { 30.0, 16.0, true, 8.0, 24.0 };
    EXPECT_EQ (t.shiftAt (30.0), 16.0);
    EXPECT_EQ (t.shiftAt (39.99), 16.0);
    EXPECT_EQ (t.shiftAt (40.0), 32.0);
    EXPECT_EQ (t.shiftAt (56.5), 48.0);
    const Timeline free { 30.0, 0.0, false, 8.0, 24.0 };
    EXPECT_EQ (free.shiftAt (100.0), 0.0);
}
