#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

class KlonkarProcessor;

namespace klonkar::kits
{

// Writes parameters and pattern lanes of one processor on the user's behalf, each
// parameter write a full change gesture. A write that cannot land (unknown ID, unknown
// choice text, bad rhythm) is skipped and counted; the writers never stop a run.
class Kit
{
public:
    explicit Kit (KlonkarProcessor& target) : processor (target) {}

    // `value` in the parameter's own units.
    Kit& set (const juce::String& id, float value);

    // A choice by its text, or for other ranged parameters the first whole value whose
    // text is `text`.
    Kit& pick (const juce::String& id, const juce::String& text);

    // prefix + "mat_a" .. "mat_d".
    Kit& corners (const juce::String& prefix, const juce::String& a, const juce::String& b, const juce::String& c,
                  const juce::String& d);

    // The lane's four send amounts, chorus, tape, delay, reverb.
    Kit& sends (int lane, float chorus, float tape, float delay, float reverb);

    // The lane's motion shape and rate by name, and its depth.
    Kit& motion (int lane, const juce::String& shape, const juce::String& rate, float depth);

    // Replaces a pattern lane with the steps a rhythm string spells (see the alphabet in
    // kit_writer.cpp); the k-th step that plays gets notes[k mod size] as its pitch.
    Kit& lane (int lane, const juce::String& rhythm, int rate, const std::vector<int>& notes);

    KlonkarProcessor& processor;
    int misses = 0;
    juce::StringArray missList;

private:
    void miss (const juce::String& text);
    void write (juce::RangedAudioParameter& param, float normalised);
};

} // namespace klonkar::kits
