#pragma once

// The elements of the state document, one writer and one reader each, called in the
// document's order by KlonkarProcessor::writeState and readState. The readers take the
// element that was found (or null when the document had none) and apply it to the
// processor; they run under the processor's messageLock.

#include "plugin/klonkar_processor.h"

namespace klonkar::sounds::state
{

// The children of `parent` whose tag is exactly `tag`, in document order. The framework's own
// look-ups by tag ignore case; these are the ones readers of documents use.
std::vector<const juce::XmlElement*> childrenTagged (const juce::XmlElement& parent, const char* tag);

// The first child of `parent` whose tag is exactly `tag`, or null.
const juce::XmlElement* childTagged (const juce::XmlElement& parent, const char* tag);

// YOURS: the played METAL material, whether it is a mutation, and the user sound.
void writeYours (KlonkarProcessor& k, juce::XmlElement& document);
void readYours (KlonkarProcessor& k, const juce::XmlElement* yours);

// SEQ: the editable pattern. Without the element the pattern stays as it is.
void writePattern (KlonkarProcessor& k, juce::XmlElement& document);
void readPattern (KlonkarProcessor& k, const juce::XmlElement& seq);

// PRESETS: the lanes' preset and bank names and the kit name.
void writeNames (const KlonkarProcessor& k, juce::XmlElement& document);
void readNames (KlonkarProcessor& k, const juce::XmlElement& presets);

// SAMPLES: the three lane samples; every slot is emptied first.
void writeSamples (KlonkarProcessor& k, juce::XmlElement& document);
void readSamples (KlonkarProcessor& k, const juce::XmlElement* samples);

// MOTION: the five recorded paths.
void writePaths (const KlonkarProcessor& k, juce::XmlElement& document);
void readPaths (KlonkarProcessor& k, const juce::XmlElement& motion);

// One lane's recorded path as its text, empty while the lane has none.
juce::String lanePathText (const KlonkarProcessor& k, int lane);

// Hides the lane's path, then shows it again holding `text` when that reads as a path.
void readLanePath (KlonkarProcessor& k, int lane, const juce::String& text);

// MWAVE: the custom MACHINE frames, only while there are some.
void writeFrames (const KlonkarProcessor& k, juce::XmlElement& document);
void readFrames (KlonkarProcessor& k, const juce::XmlElement& mwave);

} // namespace klonkar::sounds::state
