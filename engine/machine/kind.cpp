/*
 * Maps a kind number to its display name by indexing a fixed table whose entries follow the order
 * of the Kind enum.
 */
#include "machine/kind.h"

namespace klonkar::machine
{

const char* kindName (int kind) noexcept
{
    static const char* const names[numKinds] = {
        "Steam",     "Grind",    "Pulse",      "Squeal",    "From file",  "Saw Rip",    "Pulse Snap",
        "Fold Fire", "FM Clang", "Vox",        "Bit Grit",  "Organ Bars", "Chip Steps", "Noise Shards",
        "Hollow",    "Razor",    "Reso Sweep", "Rectifier", "Growl",      "Glass",      "Stack",
    };
    // Any value below 0 or from numKinds up, such as 21, returns "" instead of reading past the
    // table.
    return kind >= 0 && kind < numKinds ? names[kind] : "";
}

} // namespace klonkar::machine
