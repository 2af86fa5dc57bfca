#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace klonkar::sounds
{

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

} // namespace klonkar::sounds
