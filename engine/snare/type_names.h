#pragma once

// Names of the SNARE corner types, shared by the corner choice lists and the hit builder.

namespace klonkar::snare
{

constexpr int numTypes = 6;

// "Classic", "Fat", "Piccolo", "Industrial", "Trash", "Brush"; an empty name out of range.
const char* typeName (int index) noexcept;

} // namespace klonkar::snare
