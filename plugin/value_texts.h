#pragma once

#include <juce_core/juce_core.h>

// The texts that parameters with a rule of their own show, and the way back from such a
// text to a value. Each reader accepts what its writer shows (case and surrounding space
// aside) and a plain number in the parameter's own unit; "nan" reads as NaN and is left to
// the caller, which stores the default instead.
namespace value_text
{
juce::String waveBank (int value);    // "wave": family name and value + 32, "SINE 32"
juce::String machineWave (int value); // "m_wave": the wave-bank text, "CUSTOM" at 95
juce::String laneWave (int value);    // b_wave, s_wave, h_wave: the MACHINE kind 5 + value
juce::String gate (float value);      // "s_gate": "30 ms" .. "Off"
juce::String choke (float value);     // "h_choke": "1.0 ms" .. "Off"
juce::String release (float value);   // the *_env_r: "5 ms" .. "1.26 s" .. "Hold"

int waveBankFromText (const juce::String& text);
int machineWaveFromText (const juce::String& text);
int laneWaveFromText (const juce::String& text);
float gateFromText (const juce::String& text);
float chokeFromText (const juce::String& text);
float releaseFromText (const juce::String& text);
} // namespace value_text
