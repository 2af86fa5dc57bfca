#include "editor/sound_chooser.h"

namespace klonkar_editor
{
const juce::String& soundFilePatterns()
{
    static const juce::String patterns = "*.wav;*.aif;*.aiff;*.flac;*.ogg;*.WAV;*.AIF;*.AIFF;*.FLAC;*.OGG";
    return patterns;
}

void chooseSoundFile (std::unique_ptr<juce::FileChooser>& slot, const juce::String& title,
                      std::function<void (const juce::File&)> chosen)
{
    // Destroying a chooser drops its callback and closes its dialog, so the earlier request
    // ends here, before the new one opens.
    slot.reset();
    slot = std::make_unique<juce::FileChooser> (title, juce::File(), soundFilePatterns(), true);

    slot->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                       [chosen = std::move (chosen)] (const juce::FileChooser& chooser)
                       {
                           // Read before `chosen` runs: it may replace the chooser that calls it.
                           const auto file = chooser.getResult();
                           if (chosen)
                               chosen (file);
                       });
}
} // namespace klonkar_editor
