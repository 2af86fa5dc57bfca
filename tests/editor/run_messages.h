#pragma once

#include <juce_events/juce_events.h>

namespace juce
{
// One step of the framework's own message loop. The shared code is built without modal loops,
// so a test that needs posted messages, timers or window events delivered calls it directly.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

// Delivers whatever is due for about `ms` milliseconds.
inline void runMessages (int ms)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;

    do
    {
        if (!juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    } while (juce::Time::getMillisecondCounter() < end);
}
