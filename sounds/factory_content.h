#pragma once

#include <juce_core/juce_core.h>

namespace klonkar::sounds
{

// Unpacks a zip archive held in memory below `root`: every file entry goes to root/<entry name>, its folders
// created as needed. Folder entries, names holding "..", symbolic links and anything that would land
// outside root are passed over; an existing file is never overwritten, not even by another process
// unpacking the same archive at the same moment. A file appears at its place only complete. A failed entry
// is passed over and the next one tried. Returns the number of files written.
int unpackArchive (const juce::File& root, const void* zipData, size_t zipSize);

} // namespace klonkar::sounds
