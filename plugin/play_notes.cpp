#include "plugin/play_notes.h"

namespace
{
// Due times are checked this often; a note-off comes at most this much after its time.
constexpr int checkMs = 10;
} // namespace

PlayNotes::~PlayNotes()
{
    stopTimer();
}

void PlayNotes::play (int channel, int note, float velocity)
{
    if (!juce::isPositiveAndBelow (note, 128) || channel < 1 || channel > 16)
        return;

    auto& slot = owed[(size_t) note];

    // The same note owed on another channel is released first, so no note is left hanging.
    if (slot.due > 0.0 && slot.channel != channel)
        keyboard.noteOff (slot.channel, note, 0.0f);

    keyboard.noteOn (channel, note, velocity);
    slot = { channel, juce::Time::getMillisecondCounterHiRes() + holdMs };

    if (!isTimerRunning())
        startTimer (checkMs);
}

int PlayNotes::pending() const noexcept
{
    int n = 0;

    for (const auto& slot : owed)
        n += slot.due > 0.0 ? 1 : 0;

    return n;
}

void PlayNotes::timerCallback()
{
    sendDue (juce::Time::getMillisecondCounterHiRes());

    // Idle between presses.
    if (pending() == 0)
        stopTimer();
}

void PlayNotes::sendDue (double now)
{
    for (size_t note = 0; note < owed.size(); ++note)
    {
        auto& slot = owed[note];

        if (slot.due > 0.0 && now >= slot.due)
        {
            slot.due = 0.0;
            keyboard.noteOff (slot.channel, (int) note, 0.0f);
        }
    }
}
