#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace klonkar_editor
{
// The sound files the instrument reads. Listed in both cases: the framework matches patterns
// case-sensitively where the file system is, and recorders often write "KICK.WAV".
const juce::String& soundFilePatterns();

// Opens a file chooser for one sound file in `slot`, replacing the one it holds. A chooser still
// open when it is replaced is closed without calling back, so a result never reaches a caller
// that asked for a later one. `chosen` gets the picked file, or a default File when the user
// picked nothing; it must check that whatever it calls back into still exists.
void chooseSoundFile (std::unique_ptr<juce::FileChooser>& slot, const juce::String& title,
                      std::function<void (const juce::File&)> chosen);
} // namespace klonkar_editor
