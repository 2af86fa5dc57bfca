/*
 * Sets up the starting pattern and the per-rate tables, and decides chance hits by hashing.
 * Pattern's constructor gives blank lanes, defaultPattern fills in the groove, and chancePasses
 * depends only on its arguments.
 */
#include "plugin/seq/pattern.h"

#include <algorithm>
#include <cstring>

namespace klonkar::seq
{

Pattern::Pattern()
{
    // Zeroes every byte, padding included, before the fields get their values.
    std::memset (static_cast<void*> (this), 0, sizeof (Pattern));
    for (auto& lane : lanes)
    {
        lane.length = 16;
        // Rate index 2 is 1/16, that is four steps per beat.
        lane.rate = 2;
        for (auto& s : lane.steps)
            s = Step {};
    }
    swing = 0.0f;
    gate = 0.5f;
}

const char* rateName (int rate)
{
    static const char* const names[numRates] = { "1/8", "1/8T", "1/16", "1/16T", "1/32" };
    return rate >= 0 && rate < numRates ? names[rate] : "";
}

double stepBeats (int rate)
{
    // Rate 1 gives kRates[1] = 3 steps per beat, so a step lasts 1/3 beat; an index out of range
    // uses the nearest end of the table.
    return 1.0 / kRates[std::clamp (rate, 0, numRates - 1)];
}

Pattern defaultPattern()
{
    Pattern p;

    auto set = [&p] (int lane, int step, int corner, int velocity, int chance = 100, int ratchet = 1, int pitch = 0)
    {
        auto& s = p.lanes[lane].steps[step];
        s.on = 1;
        s.corner = (uint8_t) corner;
        s.velocity = (uint8_t) velocity;
        s.chance = (uint8_t) chance;
        s.ratchet = (uint8_t) ratchet;
        s.pitch = (int8_t) pitch;
    };

    enum { A = 1, B = 2, C = 3 };

    // BODY on corner A.
    set (0, 0, A, 120);
    for (int s : { 3, 6, 8, 10, 14 })
        set (0, s, A, 100);

    // SNARE: the backbeat and a ghost note.
    set (1, 4, 0, 100);
    set (1, 12, 0, 100);
    set (1, 15, 0, 55, 60);

    // MACHINE: seven steps, so it drifts against the sixteen-step lanes.
    p.lanes[2].length = 7;
    set (2, 0, B, 90);
    set (2, 3, B, 90);
    set (2, 5, C, 90, 100, 2);

    // METAL: twelve steps.
    p.lanes[3].length = 12;
    set (3, 2, 0, 85);
    set (3, 5, 0, 85);
    // Pitch 5 on lane 3 raises base note 72 to 77, which stays inside 72..83.
    set (3, 8, 0, 85, 100, 1, 5);
    set (3, 11, 0, 85, 70);

    // HIHAT.
    for (int s : { 0, 4, 8, 12 })
        set (4, s, 0, 105);
    for (int s : { 2, 6, 14 })
        set (4, s, 0, 80);
    set (4, 7, 0, 50, 50);
    set (4, 10, C, 95);
    set (4, 15, 0, 45, 60, 2);

    return p;
}

bool chancePasses (int lane, int64_t stepCounter, int subHit, int chance)
{
    if (chance > 99)
        return true;

    // Lane, sub-hit and step counter all enter the seed; the + 1 keeps sub-hit 0 from zeroing its
    // term.
    uint64_t h = 0xC2B2AE3D27D4EB4Full * (uint64_t) (subHit + 1) + 0x159571E93EA75A78ull * (uint64_t) lane;
    h ^= (uint64_t) stepCounter * 0x9E3779B97F4A7C15ull;

    // 64-bit finaliser of MurmurHash3.
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 33;

    // The top 53 bits times 2^-53 give u in [0, 1), so chance 60 passes when u < 0.6 and chance 0
    // never passes.
    const double u = (double) (h >> 11) * 0x1.0p-53;
    return u * 100.0 < (double) chance;
}

} // namespace klonkar::seq
