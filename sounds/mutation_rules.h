#pragma once

#include <vector>

namespace klonkar::sounds
{

// One mutation rule: the parameter it moves and the normalised range that bounds the new value.
struct MutSpec
{
    const char* id;
    float lo;
    float hi;
};

// A lane's rules (0 BODY .. 4 HIHAT) in the order they apply and draw random numbers; empty for
// any other lane. Levels, velocities, envelopes, sends, mute and solo have no rule, nor do the
// METAL tune and the knobs the METAL material mutation sets.
const std::vector<MutSpec>& mutSpecs (int lane);

} // namespace klonkar::sounds
