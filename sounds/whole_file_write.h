#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace klonkar::sounds
{

// Whole-file reads and writes of the documents users keep and swap (presets, kits, factory files).

// What a whole-file write does when the target already exists.
enum class IfExists
{
    replace, // the new content takes its place in one step
    keep     // the existing file stays and the write counts as not done
};

// Writes a file so that no reader, and no other process writing the same file, ever sees it doubled or cut
// short: `fill` writes the content into a fresh temporary file in the target's folder, which is flushed to
// disk and then moved into place in one step. `fill` returns false when its content is incomplete; the
// temporary file is then deleted and the target left as it was. The target's folder must exist. Returns
// whether this call put its content at the target. Message thread or any thread that may block on files.
bool writeWholeFile (const juce::File& target, const std::function<bool (juce::OutputStream&)>& fill,
                     IfExists ifExists);

// The same for a text or byte block held in memory.
bool writeWholeFile (const juce::File& target, const void* data, size_t size, IfExists ifExists);

// Makes a folder with every missing parent. A folder that another process makes at the same moment counts as
// made: the framework's own call fails when its create finds the folder already there, and two instruments
// unpacking the factory content at once would otherwise both pass over the same file.
bool makeFolder (const juce::File& folder);

// Reads a whole regular file of at most maxBytes into `out`. False, with `out` untouched, for a missing file, a
// folder, a pipe or device (which could block forever), a larger file (also one that grew while it was read) or a
// read error.
bool readWholeFile (const juce::File& file, size_t maxBytes, juce::MemoryBlock& out);

} // namespace klonkar::sounds
