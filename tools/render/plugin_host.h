#pragma once

#include "render/transport.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <vector>

// One MIDI message at a time in seconds from the start of a render.
struct TimedMidi
{
    double seconds = 0.0;
    juce::MidiMessage message;
};

struct ChannelLevel
{
    float peak = 0.0f;
    float rms = 0.0f;
    bool finite = true;
};

// Loads one VST3 plug-in through the framework's hosting, the way a DAW would, and
// renders it offline. Message thread only: the framework's VST3 hosting wants its state
// and set-up calls there.
class PluginHost
{
public:
    PluginHost();
    ~PluginHost();

    // Loads the first plug-in of a .vst3 bundle and prepares it for a stereo output.
    bool load (const juce::File& bundle, double sampleRate, int blockSize, juce::String& error);

    juce::AudioPluginInstance* plugin() const noexcept { return instance.get(); }
    const juce::PluginDescription& description() const noexcept { return loaded; }
    double sampleRate() const noexcept { return rate; }

    // The parameter whose string ID (as the plug-in declares it) or name is given.
    juce::AudioProcessorParameter* findParameter (const juce::String& idOrName) const;

    // The VST3 parameter ID that the framework's VST3 client derives from a string ID.
    static juce::String hostedIdOf (const juce::String& parameterId);

    // Sets a parameter from text, through the plug-in's own text-to-value conversion.
    bool setParameterText (const juce::String& idOrName, const juce::String& text, juce::String& error);
    bool setParameterNormalised (const juce::String& idOrName, float value, juce::String& error);

    // The plug-in's own state bytes, as a DAW stores them in its project.
    juce::MemoryBlock getState() const;
    void setState (const juce::MemoryBlock& state);

    // Renders `seconds` of audio, playing `events` under `transport`, in blocks of the prepared
    // size that the transport may end early (at its loop's end).
    juce::AudioBuffer<float> render (std::vector<TimedMidi> events, double seconds, Transport& transport);

    // Renders blocks without MIDI under `transport` until `stop` is set; for a thread of its own
    // that keeps audio running while the message thread works with the editor.
    void renderUntil (const std::atomic<bool>& stop, Transport& transport);

    // Opens the plug-in's editor in a window of its own on the display; null, with `error`,
    // when there is no display or no editor.
    std::unique_ptr<juce::AudioProcessorEditor> openEditor (juce::String& error);

    // Runs the message loop for `ms` milliseconds, so that windows appear and timers run.
    static void runMessages (int ms);

    // Writes what a component shows now as a PNG file.
    static bool writeSnapshot (juce::Component& component, const juce::File& file, juce::String& error);

    static std::vector<ChannelLevel> levelsOf (const juce::AudioBuffer<float>& buffer);
    static bool writeWav (const juce::AudioBuffer<float>& buffer, double sampleRate, const juce::File& file,
                          juce::String& error);

private:
    juce::AudioPluginFormatManager formats;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    juce::PluginDescription loaded;
    double rate = 48000.0;
    int block = 512;
};
