/*
 * Turns a shape, a phase counted in cycles and a lane into a dot offset, and resamples a drawn
 * stroke into the closed path that moveDot reads back. shapeOffset splits the phase into a cycle
 * number and a fraction. The random walk hashes the cycle and the lane into targets, so no state
 * is kept between calls.
 */
#include "plugin/seq/motion.h"

#include <cstdint>

namespace klonkar::motion
{

namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;

// Integer hash of the random walk, read as a number in -1..1.
double walkValue (uint32_t v) noexcept
{
    v ^= v >> 15;
    v *= 0x2C1B3C6Du;
    v ^= v >> 12;
    v *= 0x297A2D39u;
    v ^= v >> 15;
    // The low 16 bits, 0..65535, are scaled to 0..2 and then shifted down by 1, so 0 gives -1 and
    // 65535 gives 1.
    return (double) (v & 0xFFFFu) / 32767.5 - 1.0;
}

Point walkTarget (int64_t n, int lane) noexcept
{
    const uint32_t k = (uint32_t) n * 0x9E3779B1u;
    const uint32_t saltX = (uint32_t) lane * 0x9E3779B9u;
    // The lane salts both coordinates, and the y salt differs from the x salt, so lanes and axes
    // wander apart.
    const uint32_t saltY = saltX ^ 0x85EBCA6Bu;
    return { (float) walkValue (k ^ saltX), (float) walkValue (k ^ saltY) };
}
} // namespace

Point shapeOffset (int shape, double ph, int lane)
{
    // The cycle number and the position in it. A tiny negative phase rounds to f = 1 exactly:
    // that is the start of the next cycle, which the random walk must know as well.
    double cycle = std::floor (ph);
    double f = ph - cycle;
    if (f >= 1.0)
    {
        f = 0.0;
        cycle += 1.0;
    }
    // This also catches a NaN phase, which fails every comparison.
    if (!(f >= 0.0))
        f = 0.0;
    const double a = twoPi * f;

    double dx = 0.0, dy = 0.0;
    switch (shape)
    {
        case circle:     dx = std::cos (a); dy = std::sin (a); break;
        case figure8:    dx = std::sin (a); dy = std::sin (2.0 * a); break;
        case leftRight:  dx = std::sin (a); break;
        case upDown:     dy = std::sin (a); break;
        case diagonalAD: dx = std::sin (a); dy = dx; break;
        case diagonalBC: dx = std::sin (a); dy = -dx; break;
        case square:
        {
            // Runs the edges A -> B -> D -> C -> A.
            const double q = 4.0 * f;
            const int k = std::clamp ((int) q, 0, 3);
            // m runs from -1 to 1 along the current edge: for f = 0.3, q = 1.2, k = 1 and m =
            // -0.6, which gives the point (1, -0.6).
            const double m = 2.0 * (q - k) - 1.0;
            switch (k)
            {
                case 0:  dx = m;    dy = -1.0; break;
                case 1:  dx = 1.0;  dy = m;    break;
                case 2:  dx = -m;   dy = 1.0;  break;
                default: dx = -1.0; dy = -m;   break;
            }
            break;
        }
        case lissajous:  dx = std::sin (3.0 * a); dy = std::sin (2.0 * a); break;
        case spiral:
        {
            // The radius uses the whole phase rather than f, so it swells between 0.1 and 1.0 once
            // every eight cycles.
            const double r = 0.55 + 0.45 * std::sin (twoPi * ph / 8.0);
            dx = r * std::cos (a);
            dy = r * std::sin (a);
            break;
        }
        case randomWalk:
        {
            // Eased blend between this cycle's target and the next one's.
            const int64_t n = (int64_t) cycle;
            // s eases from 0 at f = 0 to 1 at f = 1, so each cycle ends on the next cycle's target
            // and the walk has no jump.
            const double s = 0.5 - 0.5 * std::cos (0.5 * twoPi * f);
            const Point r0 = walkTarget (n, lane);
            const Point r1 = walkTarget (n + 1, lane);
            dx = r0.x + s * ((double) r1.x - r0.x);
            dy = r0.y + s * ((double) r1.y - r0.y);
            break;
        }
        default: break;
    }
    return { (float) dx, (float) dy };
}

std::vector<Point> resamplePath (const std::vector<Point>& stroke)
{
    std::vector<Point> out;
    const int n = (int) stroke.size();
    if (n < 2)
        return out;

    out.resize (pathPoints);
    for (int i = 0; i < pathPoints; ++i)
    {
        // t runs from 0 up to (n - 1) * 63/64, stopping short of the stroke's end so that
        // moveDot's step from point 63 back to point 0 closes the path.
        const double t = (double) i * (n - 1) / pathPoints;
        const int k = (int) t;
        const int k1 = std::min (k + 1, n - 1);
        const double frac = t - k;
        const auto lerp = [frac] (float a, float b) { return (float) std::clamp (a + frac * ((double) b - a), 0.0, 1.0); };
        out[(size_t) i] = { lerp (stroke[(size_t) k].x, stroke[(size_t) k1].x), lerp (stroke[(size_t) k].y, stroke[(size_t) k1].y) };
    }
    return out;
}

} // namespace klonkar::motion
