#pragma once

// The text forms inside the state document: a lane's 32 steps ("on corner pitch velocity
// chance ratchet", joined by ";") and a recorded motion path (64 points "x y" with four
// decimals, joined by ";"), and the integer parse the readers use.

#include "plugin/seq/motion.h"
#include "plugin/seq/pattern.h"

#include <juce_core/juce_core.h>

#include <array>

namespace klonkar::sounds
{

using PathPoints = std::array<klonkar::motion::Point, klonkar::motion::pathPoints>;

// Leading white space, an optional sign and decimal digits; 0 when there are no digits.
// Saturates far outside every range the readers clamp to, rather than wrapping.
int readInt (const juce::String& text);

// An integer attribute through readInt, or `fallback` when the attribute is absent.
int intAttribute (const juce::XmlElement& element, const juce::String& name, int fallback);

juce::String stepText (const klonkar::seq::Pattern::Lane& lane);

// Reads the first 32 ";"-separated tokens into the lane's steps: a token of at least six
// space-separated parts sets its step from the first six, clamped into the steps' ranges; a
// shorter token leaves its step as it is.
void readStepText (const juce::String& text, klonkar::seq::Pattern::Lane& lane);

juce::String pathText (const PathPoints& points);

// Gathers every ";"-separated field of exactly two space-separated finite numbers as a point,
// clamped into the pad (0..1); other fields are skipped. True, with `points` filled, only
// when exactly 64 points were gathered.
bool readPathText (const juce::String& text, PathPoints& points);

} // namespace klonkar::sounds
