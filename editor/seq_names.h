#pragma once

// Texts the sequencer view shows for lanes and for what a step plays.
namespace seqnames
{
inline constexpr const char* kLaneNames[] = { "BODY", "SNARE", "MACHINE", "METAL", "HIHAT" };
inline constexpr const char* kCornerNames[] = { "Dot", "A", "B", "C", "D" };
} // namespace seqnames
