#pragma once

// The sixteen built-in scanned wave tables (MACHINE kinds 5..20, and the wave sources of BODY, SNARE and
// HIHAT), rendered once per process and kept until it ends.

#include "wavemaker/recipe.h"

#include <array>
#include <cstddef>

namespace klonkar::wavemaker
{

constexpr int factoryTableCount = 16;

// Table j at offset j * 2048, its frame k at j * 2048 + k * 128.
using FactoryTables = std::array<float, (std::size_t)factoryTableCount * tableSize>;

// Renders the tables on the first call (thread-safe); every later call returns the same tables.
const FactoryTables& allFactory();

// Frame `frame` of table `table`, both clamped into range.
const float* factoryFrame (int table, int frame);

} // namespace klonkar::wavemaker
