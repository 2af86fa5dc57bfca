#pragma once

#include <juce_core/juce_core.h>

namespace klonkar::sounds
{

// The file-system form of a name the user typed: trimmed, then without the characters that file names may
// not hold, at most 128 characters. A name made only of dots ("." and ".." among them) would name a
// folder itself or its parent, so it becomes empty like a name of spaces.
juce::String legalName (const juce::String& typed);

// True for a name that may stand as one folder below a lane folder as it is: non-empty, already in its
// legal form and not made only of dots.
bool isPlainFolderName (const juce::String& name);

// The listing order of presets, kits and banks: the framework's natural order ignoring case (Kick 2 before
// Kick 10), and between names that differ only in case, byte order, so that "A" always lists before "a"
// whatever the file system returns first.
bool listsBefore (const juce::String& a, const juce::String& b);

// Sorts files by their names (extension included) in the listing order.
void sortForListing (juce::Array<juce::File>& files);

} // namespace klonkar::sounds
