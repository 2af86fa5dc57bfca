#pragma once

// What a step plays, as the sequencer view shows it.
namespace seqnames
{
inline constexpr const char* kCornerNames[] = { "Dot", "A", "B", "C", "D" };
} // namespace seqnames
