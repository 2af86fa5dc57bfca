#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <array>

// The notes the editor's PLAY buttons sound: each goes on at once on the keyboard state and
// off a fixed time later. The note-offs owed live here, in the processor, so they die with
// it: a note-off can never reach a keyboard state that has gone, however soon the plug-in is
// removed after a press. Pressing a note again while its note-off is owed moves the note-off
// to a full hold after the new press. Message thread only.
class PlayNotes : private juce::Timer
{
public:
    static constexpr int holdMs = 220;

    explicit PlayNotes (juce::MidiKeyboardState& keys) : keyboard (keys) {}
    ~PlayNotes() override;

    // Note on (channel 1..16, note 0..127, velocity 0..1) now, its note-off holdMs later.
    void play (int channel, int note, float velocity);

    // How many note-offs are owed.
    int pending() const noexcept;

private:
    void timerCallback() override;
    void sendDue (double now);

    struct Owed
    {
        int channel = 0;
        double due = 0.0; // 0: nothing owed
    };

    juce::MidiKeyboardState& keyboard;
    std::array<Owed, 128> owed{};

    JUCE_DECLARE_NON_COPYABLE (PlayNotes)
};
