#pragma once

#include <juce_events/juce_events.h>

namespace juce
{
// The framework's own step of its message loop (what its modal loops call); the plug-in's
// shared code is built without modal loops, so tests pump messages through it directly.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

// Delivers posted messages, timers and window events for about `ms` milliseconds.
inline void pumpMessages (int ms)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;

    do
    {
        if (!juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    } while (juce::Time::getMillisecondCounter() < end);
}
