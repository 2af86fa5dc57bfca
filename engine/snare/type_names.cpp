/*
 * Maps a snare type index to its display name, with an empty name outside range.
 */
#include "snare/type_names.h"

namespace klonkar::snare
{

const char* typeName (int index) noexcept
{
    static const char* const names[numTypes] = {"Classic", "Fat", "Piccolo", "Industrial", "Trash", "Brush"};
    return index >= 0 && index < numTypes ? names[index] : "";
}

} // namespace klonkar::snare
