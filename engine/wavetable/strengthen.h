#pragma once

// Frame strengthening: every single-cycle frame the MACHINE lane scans passes through this, so thin
// frames (a saw, a narrow pulse) stand as loud as full ones.

#include "wavetable/frame.h"

namespace klonkar::wavetable
{

// Shapes one 128-sample frame in place: mean removed, peak 1, then a tanh drive just strong enough to lift
// the RMS to `target`. A frame already at or above the target is only normalised; silence stays silent.
void strengthen (float* frame, float target);

} // namespace klonkar::wavetable
