#pragma once

#include "render/plugin_host.h"

#include <utility>
#include <vector>

// What one run of the render host does, read from its command line.
struct RenderOptions
{
    juce::File plugin;
    double sampleRate = 48000.0;
    int blockSize = 512;
    double seconds = 2.0;
    bool list = false;

    // Parameter settings in order: string ID or name, and a text the plug-in reads
    // (plain numbers in the parameter's unit, or what the parameter shows).
    std::vector<std::pair<juce::String, juce::String>> texts;
    std::vector<std::pair<juce::String, float>> normalised;

    juce::File stateIn, stateOut, output;
    std::vector<TimedMidi> events;

    // The host transport: stopped unless --play; --no-host-tempo hides the tempo.
    bool play = false;
    double bpm = 120.0;
    bool hostTempo = true;

    // --start, --loop, --ahead, --no-split, --hide-loop, --loop-change and --tempo-change: see Transport.
    double startBeat = 0.0;
    bool loop = false;
    double loopStart = 0.0, loopEnd = 0.0;
    int aheadSamples = 0;
    bool loopSplits = true, loopReported = true;
    double loopChangeBeat = -1.0;
    bool laterLoop = false;
    double laterLoopStart = 0.0, laterLoopEnd = 0.0;
    double tempoChangeBeat = -1.0, laterBpm = 120.0;

    // With a file: open the editor while audio runs, write what it shows as a PNG after
    // `editorMs` milliseconds, then close it (still while audio runs).
    juce::File editorSnapshot;
    int editorMs = 1000;
};

bool parseRenderOptions (const juce::StringArray& args, RenderOptions& options, juce::String& error);

// The transport the options ask for.
Transport transportOf (const RenderOptions& options);

// Reads "seconds note [velocity [length [channel]]]" lines; '#' starts a comment.
bool parseEventLines (const juce::String& text, std::vector<TimedMidi>& events, juce::String& error);

juce::String renderUsage();
