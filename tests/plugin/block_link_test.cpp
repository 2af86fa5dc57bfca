#include "plugin/seq/block_link.h"

#include <gtest/gtest.h>

#include <climits>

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

TEST (BlockLink, ContinuesWrapsOrRelocates)
{
    // 120 BPM at 48 kHz (24000 samples a beat; blocks continue within 1/240 beat, 100 samples)
    // unless a row gives another tempo. A loop row gives the loop the host reports now.
    constexpr double at126 = 48000.0 * 60.0 / 126.0, at100 = 28800.0, at999 = 48000.0 * 60.0 / 999.0;
    constexpr double ahead = 272 / 24000.0;
    struct Case
    {
        const char* what;
        LastBlock last;
        NextBlock next;
        BlockLink::Kind kind;
        int64_t loops;
    };
    const auto loop = [] (double start, double spb, double a, double b, bool sampleKnown = false, int64_t sample = 0)
    { return NextBlock{ start, spb, sampleKnown, sample, true, a, b }; };
    const auto plain = [] (double start, double spb = 24000.0, bool sampleKnown = false, int64_t sample = 0)
    { return NextBlock{ start, spb, sampleKnown, sample, false, 0.0, 0.0 }; };

    const Case cases[] = {
        { "follows on", { 0.0, 1.0, 24000 }, plain (1.0), BlockLink::continues, 0 },
        { "rounded early", { 0.0, 1.0, 24000 }, plain (1.0 - 1.0 / 1920.0), BlockLink::continues, 0 },
        { "96 samples late", { 0.0, 1.0, 24000 }, plain (1.004), BlockLink::continues, 0 },
        { "120 samples late", { 0.0, 1.0, 24000 }, plain (1.005), BlockLink::relocates, 0 },
        { "120 samples early", { 0.0, 1.0, 24000 }, plain (0.995), BlockLink::jumpsBack, 0 },
        { "half a beat back", { 0.0, 1.0, 24000 }, plain (0.5), BlockLink::jumpsBack, 0 },
        { "a beat on", { 0.0, 1.0, 24000 }, plain (2.0), BlockLink::relocates, 0 },

        // A tempo change from 126 to 100 BPM inside the last block of 1024: the next block
        // starts 1024 samples at 100 BPM after the last one's start, 0.0092 beat early.
        { "tempo change, samples run on",
          { 0.0, 0.0448, 1024, true, 5000 },
          plain (1024 / at100, at100, true, 6024),
          BlockLink::continues,
          0 },
        { "tempo change, samples jump",
          { 0.0, 0.0448, 1024, true, 5000 },
          plain (1024 / at100, at100, true, 7000),
          BlockLink::jumpsBack,
          0 },
        { "tempo change, no sample time", { 0.0, 0.0448, 1024 }, plain (1024 / at100, at100), BlockLink::jumpsBack, 0 },
        { "tempo change at the sample time's end",
          { 0.0, 0.0448, 1024, true, INT64_MAX - 100 },
          plain (1024 / at100, at100, true, INT64_MIN + 923),
          BlockLink::continues,
          0 },

        // Loop [8, 24).
        { "split at the loop's end",
          { 23.9, 24.0, 2400, false, 0, true },
          loop (8.0, 24000.0, 8.0, 24.0),
          BlockLink::continues,
          1 },
        { "run ahead by 272",
          { 23.99, 24.0 + ahead, 500, false, 0, true },
          loop (8.0 + ahead, 24000.0, 8.0, 24.0),
          BlockLink::continues,
          1 },
        { "run ahead, back at the loop's start",
          { 23.99, 24.0 + ahead, 500, false, 0, true },
          loop (8.0, 24000.0, 8.0, 24.0),
          BlockLink::continues,
          1 },
        { "run ahead, back between",
          { 23.99, 24.0 + ahead, 500, false, 0, true },
          loop (8.005, 24000.0, 8.0, 24.0),
          BlockLink::continues,
          1 },
        { "timeline not wrapped",
          { 23.99, 24.0 + ahead, 500 },
          loop (8.0 + ahead, 24000.0, 8.0, 24.0),
          BlockLink::jumpsBack,
          0 },
        { "loop not reported",
          { 23.99, 24.0 + ahead, 500, false, 0, true },
          plain (8.0 + ahead),
          BlockLink::jumpsBack,
          0 },
        { "locate inside the loop",
          { 12.0, 12.04, 960, false, 0, true },
          loop (8.0, 24000.0, 8.0, 24.0),
          BlockLink::jumpsBack,
          0 },
        { "locate just before the loop's start",
          { 23.9, 24.0, 2400, false, 0, true },
          loop (7.99, 24000.0, 8.0, 24.0),
          BlockLink::jumpsBack,
          0 },
        { "start moved to 12 at the wrap",
          { 23.9, 24.0, 2400, false, 0, true },
          loop (12.0, 24000.0, 12.0, 24.0),
          BlockLink::continues,
          1 },

        // Blocks of 8192 past loops shorter than them, the next block's start wrapped into the loop.
        { "quarter-beat loop, once",
          { 8.1, 8.1 + 8192 / 24000.0, 8192, false, 0, true },
          loop (8.0 + 0.1 + 8192 / 24000.0 - 0.25, 24000.0, 8.0, 8.25),
          BlockLink::continues,
          1 },
        { "quarter-beat loop, twice",
          { 8.1 + 8192 / 24000.0 - 0.25, 8.1 + 2 * 8192 / 24000.0 - 0.25, 8192, false, 0, true },
          loop (8.1 + 2 * 8192 / 24000.0 - 0.75, 24000.0, 8.0, 8.25),
          BlockLink::continues,
          2 },
        { "1/8 beat at 999 BPM, 23 times",
          { 8.05, 8.05 + 8192 / at999, 8192, false, 0, true },
          loop (8.05 + 8192 / at999 - 23 * 0.125, at999, 8.0, 8.125),
          BlockLink::continues,
          23 },
        { "126 BPM, run ahead",
          { 23.98, 24.0 + 272 / at126, 500, false, 0, true },
          loop (8.0 + 272 / at126, at126, 8.0, 24.0),
          BlockLink::continues,
          1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto link = linkBlocks (c.last, c.next);
        EXPECT_EQ (link.kind, c.kind);
        EXPECT_EQ (link.loopsBack, c.loops);
    }
}
