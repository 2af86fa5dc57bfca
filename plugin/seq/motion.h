#pragma once

// Motion of a lane's dot: ten built-in shapes, a seeded random walk, or a drawn path,
// all as pure functions of the beat position so that a passage always moves the same way.

#include <algorithm>
#include <cmath>
#include <vector>

namespace klonkar::motion
{

enum Shape
{
    off = 0,
    circle,
    figure8,
    leftRight,
    upDown,
    diagonalAD,
    diagonalBC,
    square,
    lissajous,
    spiral,
    randomWalk,
    recorded
};

constexpr int numRates = 6;
constexpr int pathPoints = 64;

// Length of one motion cycle in quarter notes: 4 bars, 2 bars, 1 bar, 1/2, 1/4, 1/8.
constexpr double kQuarters[numRates] = { 16.0, 8.0, 4.0, 2.0, 1.0, 0.5 };

struct Point
{
    float x { 0.0f };
    float y { 0.0f };
};

struct Dot
{
    float x { 0.0f };
    float y { 0.0f };
    bool animated { false };
};

// Offset (each coordinate in -1..1) of shapes 1 to 10 at cycle count ph (in cycles) for a lane.
Point shapeOffset (int shape, double ph, int lane);

// The dot for a lane at a beat position. `pointAt (i)` returns point i of the lane's drawn path
// and is only called when `hasPath` is set and the shape is Recorded.
template <typename PathReader>
Dot moveDot (int lane, float x, float y, float shapeValue, float rateValue, float depthValue, double beats,
             bool hasPath, PathReader&& pointAt)
{
    int shape = std::isfinite (shapeValue) ? (int) std::clamp (shapeValue, -1.0f, 100.0f) : 0;
    if (shape <= off)
        return { std::clamp (x, 0.0f, 1.0f), std::clamp (y, 0.0f, 1.0f), false };

    shape = std::min (shape, (int) recorded);
    const int rate = std::isfinite (rateValue) ? std::clamp ((int) std::clamp (rateValue, -1.0f, 10.0f), 0, numRates - 1) : 0;
    const double ph = std::isfinite (beats) && std::abs (beats) < 1.0e12 ? beats / kQuarters[rate] : 0.0;
    const double f = ph - std::floor (ph);
    const double d = std::isfinite (depthValue) ? depthValue : 0.0;

    double nx = x, ny = y;
    bool animated = true;

    if (shape == recorded)
    {
        animated = hasPath;
        if (hasPath)
        {
            const double q = pathPoints * f;
            const int i = ((int) q) % pathPoints;
            const int j = (i + 1) % pathPoints;
            const double t = q - std::floor (q);
            const Point a = pointAt (i);
            const Point b = pointAt (j);
            const double px = a.x + t * (b.x - a.x);
            const double py = a.y + t * (b.y - a.y);
            nx += d * (px - nx);
            ny += d * (py - ny);
        }
    }
    else
    {
        const Point o = shapeOffset (shape, ph, lane);
        nx += 0.5 * d * o.x;
        ny += 0.5 * d * o.y;
    }

    return { (float) std::clamp (nx, 0.0, 1.0), (float) std::clamp (ny, 0.0, 1.0), animated };
}

// Resamples a drawn stroke of two or more points to the 64 points of a closed path,
// each coordinate clamped to the pad. Fewer than two points give an empty result.
std::vector<Point> resamplePath (const std::vector<Point>& stroke);

} // namespace klonkar::motion
