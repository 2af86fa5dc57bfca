// PLAY owes a note-off a moment later; the plug-in may be removed before it is due.
#include "editor/klonkar_editor.h"

#include "../../tools/render/bare_display.h"
#include "../support/message_pump.h"

#include <gtest/gtest.h>

namespace
{
const bool displayReady = (prepareBareDisplay(), true);
} // namespace

TEST (PlayTeardown, PlayThenRemoveThePlugInBeforeTheNoteOff)
{
    // Window first, then the processor, as a host removes a plug-in; then the note-offs'
    // time comes and goes. Twice, once with the window closed first by itself.
    for (int round = 0; round < 2; ++round)
    {
        auto processor = std::make_unique<KlonkarProcessor>();
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditor());
        auto& panel = *dynamic_cast<KlonkarEditor&> (*editor).getPanel();

        for (auto& play : panel.play)
            play.triggerClick();

        pumpUntil ([&] { return processor->playNotes.pending() == 5; });
        EXPECT_TRUE (processor->keyboardState.isNoteOn (1, 60));
        EXPECT_EQ (processor->playNotes.pending(), 5);

        editor.reset();

        if (round == 1)
            pumpMessages (60);

        processor.reset();
        pumpMessages (400);
    }
}

TEST (PlayTeardown, NoteOffsOwedGoWithTheirOwner)
{
    juce::MidiKeyboardState keys;
    {
        PlayNotes notes (keys);
        notes.play (1, 40, 0.85f);
        notes.play (2, 40, 0.85f);
        EXPECT_FALSE (keys.isNoteOn (1, 40)) << "the same note on another channel is released first";
        EXPECT_TRUE (keys.isNoteOn (2, 40));
        EXPECT_EQ (notes.pending(), 1);
    }

    // Destroyed with a note-off owed: nothing comes later.
    pumpMessages (300);
    EXPECT_TRUE (keys.isNoteOn (2, 40));

    PlayNotes notes (keys);
    notes.play (3, 128, 1.0f);
    notes.play (0, 40, 1.0f);
    EXPECT_EQ (notes.pending(), 0);
    notes.play (2, 40, 0.5f);
    pumpUntil ([&] { return notes.pending() == 0; });
    EXPECT_FALSE (keys.isNoteOn (2, 40));
    EXPECT_EQ (notes.pending(), 0);
}
