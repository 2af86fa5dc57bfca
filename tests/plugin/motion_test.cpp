/*
 * Checks moveDot, which turns a lane's dot position, a motion shape number, a rate, a depth and a
 * beat position into the Dot to draw, with its x and y and whether it is animated. The shapes are
 * checked at known phases of one cycle, along with clamping into the pad and the finiteness of
 * tiny negative phases. The random walk must repeat for the same lane and beat and differ between
 * lanes. A drawn stroke is resampled by resamplePath into a fixed-length path, and the recorded
 * shape reads that path through a reader callback.
 */
#include "plugin/seq/motion.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace klonkar::motion;

namespace
{
Dot at (int shape, double beats, float x = 0.5f, float y = 0.5f, float depth = 1.0f, float rate = 2.0f, int lane = 0)
{
    // Defaults to the pad centre, depth 1, rate 2 ("1 bar") and lane 0. It passes false with a
    // reader that returns an empty Point, so these calls never follow a recorded path.
    return moveDot (lane, x, y, (float) shape, rate, depth, beats, false, [] (int) { return Point {}; });
}
} // namespace

TEST (Motion, OffKeepsTheDot)
{
    const Dot d = at (off, 3.7, 0.2f, 0.9f);
    EXPECT_EQ (d.x, 0.2f);
    EXPECT_EQ (d.y, 0.9f);
    EXPECT_FALSE (d.animated);
}

TEST (Motion, ShapesOverOneCycle)
{
    // Rate "1 bar": one cycle every 4 beats; f = beats / 4.
    struct Case
    {
        int shape;
        double beats;
        float x, y;
    };
    // For example, circle at 1 beat is f = 0.25, a quarter turn from (1, 0.5) to (0.5, 1) around
    // the centre with radius 0.5. Square at 0.5 beat is f = 0.125, halfway along its first edge
    // from (0, 0) to (1, 0), which gives (0.5, 0).
    const Case cases[] = {
        { circle, 0.0, 1.0f, 0.5f },     { circle, 1.0, 0.5f, 1.0f },      { circle, 4.0, 1.0f, 0.5f },
        { circle, 2.0, 0.0f, 0.5f },     { figure8, 0.5, 0.853553f, 1.0f }, { leftRight, 1.0, 1.0f, 0.5f },
        { upDown, 3.0, 0.5f, 0.0f },     { diagonalAD, 1.0, 1.0f, 1.0f },  { diagonalBC, 1.0, 1.0f, 0.0f },
        { square, 0.0, 0.0f, 0.0f },     { square, 1.0, 1.0f, 0.0f },      { square, 2.0, 1.0f, 1.0f },
        { square, 3.0, 0.0f, 1.0f },     { square, 0.5, 0.5f, 0.0f },      { lissajous, 1.0, 0.0f, 0.5f },
        { spiral, 0.0, 0.775f, 0.5f },
    };
    for (const auto& c : cases)
    {
        const Dot d = at (c.shape, c.beats);
        EXPECT_NEAR (d.x, c.x, 1e-5) << c.shape << " at " << c.beats;
        EXPECT_NEAR (d.y, c.y, 1e-5) << c.shape << " at " << c.beats;
        EXPECT_TRUE (d.animated);
    }
}

TEST (Motion, ClampsIntoThePadAndWrapsTinyNegativePhases)
{
    const Dot d = at (circle, 0.0, 0.0f, 0.0f);
    EXPECT_EQ (d.x, 0.5f);
    EXPECT_EQ (d.y, 0.0f);
    // In double arithmetic, -1e-17 plus 1 rounds to exactly 1.0. A phase taken as beats minus its
    // floor can therefore land on 1.0 instead of staying below it, and the square must still give
    // finite coordinates.
    for (double beats : { -1.0e-17, -4.0e-17, -1.0e-300 })
    {
        const Dot s = at (square, beats);
        EXPECT_TRUE (std::isfinite (s.x) && std::isfinite (s.y));
    }
}

TEST (Motion, RandomWalkRepeatsAndDiffersByLane)
{
    for (double b : { 0.0, 1.3, 7.9, 123.25 })
    {
        const Dot a = at (randomWalk, b, 0.5f, 0.5f, 1.0f, 2.0f, 1);
        const Dot again = at (randomWalk, b, 0.5f, 0.5f, 1.0f, 2.0f, 1);
        EXPECT_EQ (a.x, again.x);
        EXPECT_EQ (a.y, again.y);
    }
    int differ = 0;
    // Twenty beat positions 0.7 beats apart, comparing lane 0 with lane 3: more than 15 of them
    // must differ.
    for (int i = 0; i < 20; ++i)
        differ += at (randomWalk, i * 0.7, 0.5f, 0.5f, 1.0f, 2.0f, 0).x != at (randomWalk, i * 0.7, 0.5f, 0.5f, 1.0f, 2.0f, 3).x;
    EXPECT_GT (differ, 15);
    // The walk arrives at each cycle's target exactly on the cycle boundary and moves smoothly between.
    const Dot before = at (randomWalk, 4.0 - 1e-9);
    const Dot after = at (randomWalk, 4.0);
    EXPECT_NEAR (before.x, after.x, 1e-5);
}

TEST (Motion, RecordedPath)
{
    std::vector<Point> stroke = { { 0.0f, 0.0f }, { 1.0f, 1.0f } };
    // The two-point diagonal is resampled into 64 evenly spaced points, 1/64 apart. Point 32 is at
    // 32/64 = 0.5 and the last point, 63, is at 63/64 = 0.984375. The path never reaches the end
    // of the stroke.
    const auto path = resamplePath (stroke);
    ASSERT_EQ (path.size(), 64u);
    EXPECT_FLOAT_EQ (path[32].x, 0.5f);
    EXPECT_FLOAT_EQ (path[63].y, 0.984375f);
    EXPECT_TRUE (resamplePath ({ { 0.3f, 0.3f } }).empty());

    const auto reader = [&path] (int i) { return path[(size_t) i]; };
    // Depth 1 follows the path; one cycle of "1 bar" covers the 64 points.
    Dot d = moveDot (0, 0.9f, 0.1f, (float) recorded, 2.0f, 1.0f, 2.0, true, reader);
    EXPECT_NEAR (d.x, 0.5f, 1e-6);
    EXPECT_TRUE (d.animated);
    // Depth 0 leaves the dot at its own position but still counts it as animated. With the path
    // flag false, the dot stays put and is not animated.
    d = moveDot (0, 0.9f, 0.1f, (float) recorded, 2.0f, 0.0f, 2.0, true, reader);
    EXPECT_EQ (d.x, 0.9f);
    EXPECT_TRUE (d.animated);
    d = moveDot (0, 0.9f, 0.1f, (float) recorded, 2.0f, 1.0f, 2.0, false, reader);
    EXPECT_EQ (d.x, 0.9f);
    EXPECT_FALSE (d.animated);
    // 12 and above play as Recorded.
    d = moveDot (0, 0.9f, 0.1f, 14.0f, 2.0f, 1.0f, 2.0, true, reader);
    EXPECT_NEAR (d.x, 0.5f, 1e-6);
}

TEST (Motion, RandomWalkPinnedValues)
{
    // Worked out from the walk's hash and eased blend, around (0.5, 0.5) at depth 1, rate "1 bar"
    // (ph = beats / 4). A phase a hair below zero belongs to cycle 0 as much as zero itself.
    struct Case
    {
        int lane;
        double beats;
        double x, y;
    };
    // Pinned to the reference values within 2e-6, so any change to the walk's hash or blend shows
    // up here. Lane 4 at beat 0 checks that the lane enters the result.
    const Case cases[] = {
        { 0, 0.0, 0.0, 0.7569390402075227 },
        { 0, -4.0e-17, 0.0, 0.7569390402075227 },
        { 0, -4.0e-9, 0.0, 0.7569390402075227 },
        { 0, 2.0, 0.008216983291370994, 0.4764171816586557 },
        { 0, 5.0, 0.037721071201777256, 0.20126514385296956 },
        { 0, -3.0, 0.25091487098160403, 0.6601808478108273 },
        { 4, 0.0, 0.6401617456321049, 0.5231403067063403 },
    };
    for (const auto& c : cases)
    {
        const Dot d = at (randomWalk, c.beats, 0.5f, 0.5f, 1.0f, 2.0f, c.lane);
        EXPECT_NEAR (d.x, c.x, 2e-6) << c.lane << " at " << c.beats;
        EXPECT_NEAR (d.y, c.y, 2e-6) << c.lane << " at " << c.beats;
    }
}
