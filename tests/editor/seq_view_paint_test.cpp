// What the sequencer view draws: the default pattern, the playing step under a playing
// transport, changes made elsewhere, muted lanes.

#include "seq_view_harness.h"

#include "editor/look.h"
#include "editor/panel.h"

#include <algorithm>

using namespace seqtest;
using klonkar::seq::Pattern;

namespace
{
// The view's picture colours, worked out by hand from the test colours: card 0x30 grey,
// brighter by 0.2 is 255 - 207 / 1.2 = 82.5, by 0.12 is 255 - 207 / 1.12 = 70.2,
// darker by 0.3 is 48 / 1.3 = 36.9 (each truncated).
const juce::Colour card (0xff303030);
const juce::Colour beatCell (0xff525252);   // 82
const juce::Colour otherCell (0xff464646);  // 70
const juce::Colour unusedCell (0xff242424); // 36

juce::Colour over (juce::Colour top, float alpha, juce::Colour below)
{
    auto mix = [alpha] (int a, int b) { return (juce::uint8) std::lround (a * alpha + b * (1.0f - alpha)); };
    return juce::Colour (mix (top.getRed(), below.getRed()), mix (top.getGreen(), below.getGreen()),
                         mix (top.getBlue(), below.getBlue()));
}

// Low in the middle of a cell, clear of the letters at the top and the ratchet marks.
juce::Colour lowInCell (const juce::Image& im, int lane, int j)
{
    const auto c = cellCentre (lane, j);
    return im.getPixelAt ((int) c.x, rowTop (lane) + rowHeight - 5);
}

juce::Colour highInCell (const juce::Image& im, int lane, int j)
{
    const auto c = cellCentre (lane, j);
    return im.getPixelAt ((int) c.x + 12, rowTop (lane) + 7);
}

// A pixel on the left edge of a cell, where the playing step's outline runs.
juce::Colour leftEdge (const juce::Image& im, int lane, int j)
{
    const float x = 237.0f + (float) j * cellPitch;
    return im.getPixelAt ((int) std::lround (x), rowTop (lane) + rowHeight / 2);
}

bool playheadAt (const juce::Image& im, int lane, int j)
{
    // White (the text colour) on every channel; no bar or cell colour comes close on all three.
    const auto c = leftEdge (im, lane, j);
    return std::min ({ c.getRed(), c.getGreen(), c.getBlue() }) > 220;
}

struct PlayHeadAt : public juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (playing);
        info.setPpqPosition (ppq);
        info.setBpm (120.0);
        return info;
    }

    bool playing = true;
    double ppq = 0.0;
};

void playOneBlock (KlonkarProcessor& proc, PlayHeadAt& head)
{
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    proc.setPlayHead (&head);
    proc.processBlock (buffer, midi);
}
} // namespace

TEST (SeqViewPicture, DefaultPattern)
{
    Harness h;
    const auto im = h.picture();

    // Row background and the cells of the pattern's length, beats brighter.
    EXPECT_TRUE (near (im.getPixelAt (230, rowTop (0) + 43), card));
    EXPECT_TRUE (near (lowInCell (im, 1, 1), otherCell));
    EXPECT_TRUE (near (lowInCell (im, 1, 8), beatCell));

    // MACHINE has 7 steps: from cell 7 on the cells are dark.
    EXPECT_TRUE (near (lowInCell (im, 2, 6), otherCell));
    EXPECT_TRUE (near (lowInCell (im, 2, 7), unusedCell));
    EXPECT_TRUE (near (lowInCell (im, 2, 31), unusedCell));

    // BODY step 1: velocity 120, chance 100, full height in red at alpha 0.35 + 0.65 * 120 / 127.
    const float loud = 0.35f + 0.65f * 120.0f / 127.0f;
    EXPECT_TRUE (near (lowInCell (im, 0, 0), over (juce::Colours::red, loud, beatCell)));
    EXPECT_TRUE (near (highInCell (im, 0, 0), over (juce::Colours::red, loud, beatCell)));

    // SNARE step 16: velocity 55, chance 60: a bar (0.6 * 0.7 + 0.3) * 39 = 28 high from the
    // bottom, the cell's top left plain.
    const float ghost = 0.35f + 0.65f * 55.0f / 127.0f;
    EXPECT_TRUE (near (lowInCell (im, 1, 15), over (juce::Colour (0xff00ff00), ghost, otherCell)));
    EXPECT_TRUE (near (highInCell (im, 1, 15), otherCell));

    // An off step shows no bar.
    EXPECT_TRUE (near (lowInCell (im, 4, 1), otherCell));

    // Nothing plays: no outline in the text colour on any cell but the selection's frame.
    for (int lane = 0; lane < 5; ++lane)
        for (int j = 0; j < 32; ++j)
            EXPECT_FALSE (playheadAt (im, lane, j)) << lane << " " << j;

    // The selection (BODY step 1) is framed 1 px outside the cell: lighter than the row.
    const auto frame = im.getPixelAt ((int) cellCentre (0, 0).x, 2);
    const auto noFrame = im.getPixelAt ((int) cellCentre (0, 1).x, 2);
    EXPECT_TRUE (near (noFrame, card));
    EXPECT_GT (frame.getRed(), card.getRed() + 30);

    // Help line in the dim colour, right-aligned above the editor bar; nothing at its left.
    int dimPixels = 0;
    for (int x = viewWidth - 520; x < viewWidth - 6; ++x)
        for (int y = viewHeight - 26; y < viewHeight - 10; ++y)
            if (near (im.getPixelAt (x, y), juce::Colour (0xff808080), 20))
                ++dimPixels;
    EXPECT_GT (dimPixels, 50);
}

TEST (SeqViewPicture, StepBeyondTheLengthStaysDarkAndOnlyItsSelectionShows)
{
    Harness h;
    h.click (cellCentre (1, 20));
    ASSERT_EQ (h.processor.copyPattern().lanes[1].steps[20].on, 1);
    const auto im = h.picture();
    EXPECT_TRUE (near (lowInCell (im, 1, 20), unusedCell));
    const auto frame = im.getPixelAt ((int) cellCentre (1, 20).x, rowTop (1) + 2);
    EXPECT_GT (frame.getRed(), card.getRed() + 30);
    EXPECT_EQ (h.view->stepLabel.getText(), "STEP  SNARE 21");
}

TEST (SeqViewPicture, PlayingStepFollowsAPlayingTransport)
{
    Harness h;
    h.processor.prepareToPlay (48000.0, 512);
    PlayHeadAt head;

    // Beat 1: every 1/16 lane is at step 4, MACHINE (7 steps) too.
    head.ppq = 1.0;
    playOneBlock (h.processor, head);
    auto im = h.picture();
    for (int lane = 0; lane < 5; ++lane)
        EXPECT_TRUE (playheadAt (im, lane, 4)) << lane;
    EXPECT_FALSE (playheadAt (im, 0, 3));
    EXPECT_FALSE (playheadAt (im, 0, 5));

    // Beat 2.5 (step counter 10): BODY at 10, MACHINE at 10 mod 7 = 3, METAL (12) at 10.
    head.ppq = 2.5;
    playOneBlock (h.processor, head);
    im = h.picture();
    EXPECT_TRUE (playheadAt (im, 0, 10));
    EXPECT_TRUE (playheadAt (im, 2, 3));
    EXPECT_TRUE (playheadAt (im, 3, 10));
    EXPECT_FALSE (playheadAt (im, 0, 4));

    // A 1/8 lane moves at half the speed: step 5.
    h.view->row (4).rateBox.setSelectedId (1, juce::sendNotificationSync);
    head.ppq = 2.6;
    playOneBlock (h.processor, head);
    im = h.picture();
    EXPECT_TRUE (playheadAt (im, 4, 5));

    // Stopped: no playing step anywhere.
    head.playing = false;
    playOneBlock (h.processor, head);
    im = h.picture();
    for (int lane = 0; lane < 5; ++lane)
        for (int j = 0; j < 32; ++j)
            EXPECT_FALSE (playheadAt (im, lane, j)) << lane << " " << j;
    h.processor.setPlayHead (nullptr);
}

TEST (SeqViewPicture, OutsideChangesShowAndRefreshUpdatesTheLaneControls)
{
    Harness h;
    auto& snare = h.view->row (1);
    EXPECT_EQ (snare.hits.label.getText(), "3 hits");

    // As a kit load or the generator would: through the pattern's lock, from elsewhere.
    h.processor.editPattern (
        [] (Pattern& p)
        {
            p.lanes[1].length = 12;
            p.lanes[1].rate = 4;
            p.lanes[1].steps[2].on = 1;
            p.lanes[1].steps[2].velocity = 127;
        });

    // The cells show it at the next paint...
    auto im = h.picture();
    EXPECT_TRUE (near (lowInCell (im, 1, 2), juce::Colour (0xff00ff00)));
    EXPECT_TRUE (near (lowInCell (im, 1, 12), unusedCell));
    // ...the lane controls at the next refresh.
    EXPECT_EQ (snare.lengthBox.getText(), "16");

    h.view->refresh();
    EXPECT_EQ (snare.lengthBox.getText(), "12");
    EXPECT_EQ (snare.rateBox.getText(), "1/32");
    EXPECT_EQ (snare.hits.label.getText(), "2 hits"); // steps 2 and 4; 12 and 15 lie beyond the length
    EXPECT_EQ (h.view->stepLabel.getText(), "STEP  BODY 1");

    // The refresh wrote nothing back.
    const auto p = h.processor.copyPattern();
    EXPECT_EQ (p.lanes[1].length, 12);
    EXPECT_EQ (p.lanes[1].rate, 4);
}

TEST (SeqViewPicture, MutedLaneDrawsItsBarsFaint)
{
    Harness h;
    h.click (
        h.view->getLocalPoint (&h.view->row (4).muteButton, h.view->row (4).muteButton.getLocalBounds().getCentre())
            .toFloat());
    ASSERT_GT (h.processor.p ("h_mute"), 0.5f);

    // HIHAT steps 1 (velocity 105) and 3 (velocity 80) alike at alpha 0.25.
    const auto im = h.picture();
    EXPECT_TRUE (near (lowInCell (im, 4, 0), over (juce::Colour (0xff00ffff), 0.25f, beatCell)));
    EXPECT_TRUE (near (lowInCell (im, 4, 2), over (juce::Colour (0xff00ffff), 0.25f, otherCell)));
    // Other lanes keep their velocities.
    EXPECT_TRUE (
        near (lowInCell (im, 1, 4), over (juce::Colour (0xff00ff00), 0.35f + 0.65f * 100.0f / 127.0f, beatCell)));
}

TEST (SeqViewPicture, ThemeColoursComeFromTheLook)
{
    // No theme file in the temporary home: the first palette.
    const KlonkarLook look;
    const auto c = SeqView::themeColours();
    EXPECT_EQ (c.accent, juce::Colour (0xffd0662a));
    EXPECT_EQ (c.card, juce::Colour (0xff1e2023));
    EXPECT_EQ (c.edge, juce::Colour (0xff2e3136));
    EXPECT_EQ (c.text, juce::Colour (0xffdcd7ce));
    EXPECT_EQ (c.dim, juce::Colour (0xff8b877f));
    EXPECT_EQ (c.lane[0], juce::Colour (0xffd0662a));
    EXPECT_EQ (c.lane[4], juce::Colour (0xffb98ad6));
}

TEST (SeqViewPicture, SitsAlongTheBottomOfThePanelInTheThemeColours)
{
    KlonkarProcessor processor;
    KlonkarPanel panel (processor);
    ASSERT_NE (panel.seqView, nullptr);
    EXPECT_EQ (panel.seqView->getParentComponent(), &panel);
    EXPECT_EQ (panel.seqView->getBounds(), juce::Rectangle<int> (20, 794, 1740, 274));
    EXPECT_TRUE (panel.seqView->isVisible());

    // BODY step 1 in the first palette: lane colour d0662a at alpha 0.35 + 0.65 * 120 / 127 over
    // the card 1e2023 brightened by 0.2 (67, 69, 71).
    const auto im = panel.createComponentSnapshot (panel.getLocalBounds(), true, 1.0f);
    const auto at = cellCentre (0, 0).translated (20.0f, 794.0f);
    const float loud = 0.35f + 0.65f * 120.0f / 127.0f;
    EXPECT_TRUE (near (im.getPixelAt ((int) at.x, 794 + rowHeight - 5),
                       over (juce::Colour (0xffd0662a), loud, juce::Colour (0xff434547))));
}
