#pragma once

// A METAL material as XML attributes: r0, l0, a0 ... r11, l11, a11 (ratio, decay and gain of
// each mode), then base_hz and base_decay, all as doubles. Shared by the state document and
// the METAL lane presets.

#include "metal/material.h"

#include <juce_core/juce_core.h>

void writeMat (juce::XmlElement& element, const klonkar::metal::Material& m);

// Starts from Bar (seed 1): every attribute present replaces its field as written, except a
// ratio that is not a finite number above 0, or a decay or gain that is not finite, which keep
// Bar's value (the voice blends ratios on a logarithmic scale). base_hz and base_decay default
// to 0, and a value of theirs that is not finite reads as 0.
klonkar::metal::Material readMat (const juce::XmlElement& element);
