#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <utility>
#include <vector>

// Parameters set under a lock without a word to anyone, told once the lock is released.
//
// A parameter's notification reaches the host at once: the framework's VST3 wrapper calls the
// host's performEdit from the message thread. A host may take a lock of its own there, the one a
// worker of its holds while it waits in a state call for ours; told under our lock, each would
// wait for the other for ever. So a change made whole under the lock collects its parameters
// here, and the caller tells them after releasing it.
class ParamNotices
{
public:
    // Gives the parameter `normalised`, and its raw value (what the audio thread, the saves and
    // the framework's tree read) what the parameter then holds, telling no listener. Returns that
    // value in the parameter's own units. Under the lock. When told later, the framework's tree
    // finds its raw value already current and calls none of its own parameter listeners, of
    // which the instrument has none.
    float setQuietly (juce::RangedAudioParameter& parameter, std::atomic<float>& raw, float normalised)
    {
        const auto before = raw.load();
        parameter.setValue (normalised);
        const auto held = parameter.convertFrom0to1 (parameter.getValue());
        raw.store (held);

        if (held != before)
            moved.push_back (&parameter);

        return held;
    }

    // Tells the listeners of every parameter that moved, the host among them, the value it holds
    // now: a host's own change since then is not undone. With none of the processor's locks held.
    void tell()
    {
        for (auto* parameter : std::exchange (moved, {}))
            parameter->sendValueChangedMessageToListeners (parameter->getValue());
    }

private:
    std::vector<juce::RangedAudioParameter*> moved;
};
