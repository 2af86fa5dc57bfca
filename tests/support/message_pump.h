#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>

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

// Delivers posted messages, timers and window events until `done()` holds or `limitMs`
// milliseconds have passed; returns whether it holds. Tests wait on the state they expect
// instead of a fixed time, so a loaded machine only makes them slower, never wrong.
template <typename Condition> bool pumpUntil (Condition&& done, int limitMs = 10000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) limitMs;

    while (!done())
    {
        if (juce::Time::getMillisecondCounter() >= end)
            return done();

        if (!juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }

    return true;
}

// Delivers every message posted before the call (the queue is first in, first out), then,
// `rounds` times over, what those posted in turn. Unlike waiting on a condition, this leaves the
// framework's own timers no time to step in: a check that something closed must see the
// window's own doing, not a timer's (the framework closes call-out boxes and menus of a
// process without the keyboard focus a moment after they open).
inline bool pumpPosted (int rounds = 1, int limitMs = 10000)
{
    for (int i = 0; i < rounds; ++i)
    {
        auto reached = std::make_shared<std::atomic<bool>> (false);
        juce::MessageManager::callAsync ([reached] { *reached = true; });

        if (!pumpUntil ([&] { return reached->load(); }, limitMs))
            return false;
    }

    return true;
}
