#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// The factory kits and presets, made by the instrument's own generator. Used by the
// content tool (tools/factory) to write the archive that resources/ compiles in.
namespace klonkar::factory
{

struct Entry
{
    juce::String path; // inside the archive, "/" separated
    juce::String text; // the file's content, empty for a folder entry
};

// The sixteen names every factory kit and lane preset is called by, in archive order.
const juce::StringArray& names();

// Folder entries, then the 16 kits, then the five lanes' 16 presets each. Each kit comes
// from a fresh instrument, so no kit depends on the ones made before it.
std::vector<Entry> makeContent();

// The entries as a zip archive: files deflated, folders stored, every time stamp the same,
// so the same entries always give the same bytes.
juce::MemoryBlock makeArchive (const std::vector<Entry>& entries);

} // namespace klonkar::factory
