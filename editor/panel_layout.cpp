/*
 * Lays the panel out at fixed design coordinates and paints its static backdrop. The *Bounds
 * functions give the places of the separately built pieces; resized uses them and sets every other
 * child directly, and paint draws the cards, captions and divider lines that line up with those
 * places. Lanes repeat at a 294-pixel stride, so moving one lane offset or the stride moves all
 * five columns together, and the lane cards, the FX column at x 1486 and the sequencer frame below
 * y 789 must stay clear of one another.
 */
#include "editor/panel.h"

#include "editor/env_curve.h"
#include "editor/knob.h"
#include "editor/seq_view.h"
#include "editor/theme_dots.h"

namespace
{
using R = juce::Rectangle<int>;

// The stride between lane columns. Lane 4 starts at 1176, so its card (x 1192, width 282) ends at
// 1474, just left of the FX & MASTER card at 1486.
constexpr int laneWidth = 294;

int baseOf (int lane)
{
    return laneWidth * lane;
}

void caption (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area)
{
    g.setColour (col::dim);
    g.setFont (juce::Font (9.5f, juce::Font::bold));
    g.drawText (text, area, juce::Justification::centredLeft, true);
}

void line (juce::Graphics& g, float x0, float x1, float y)
{
    g.setColour (col::edge);
    g.drawLine (x0, y, x1, y, 1.0f);
}
} // namespace

R KlonkarPanel::cardBounds (int lane)
{
    return { baseOf (lane) + 16, 60, 282, 720 };
}

// Sits at the card's top left, left of the four corner boxes that start at base + 138.
R KlonkarPanel::padBounds (int lane)
{
    return { baseOf (lane) + 24, 122, 104, 104 };
}

// The thumbnails stand in one column at x 850, to the right of lane 2's corner boxes: those start
// at 588 + 138 = 726 and are 122 wide rather than 152, so they end at 848.
R KlonkarPanel::cornerThumbBounds (int corner)
{
    return { 850, 122 + 26 * corner, 28, 23 };
}

// Same row as the lane sources but only 150 wide. On lane 2's card at x 604 it spans 612 to 762,
// leaving room for LOAD FILE at card x + 166 = 770.
R KlonkarPanel::waveViewBounds()
{
    const auto card = cardBounds (2);
    return { card.getX() + 8, card.getY() + 196, 150, 48 };
}

R KlonkarPanel::laneSourceBounds (int lane)
{
    const auto card = cardBounds (lane);
    return { card.getX() + 8, card.getY() + 196, 266, 48 };
}

R KlonkarPanel::seqViewBounds()
{
    return { 20, 794, 1740, 274 };
}

// Expects every child it dereferences (corner and motion combos, growl type, source, grind, theme
// dots, sequencer view) to be built before the first layout. placePads checks each of its own
// pieces for null.
void KlonkarPanel::resized()
{
    // Everything sits at fixed design coordinates; the shell scales the whole picture. Only
    // the name dialog's overlay follows the panel's bounds.
    nameAsk.setBounds (getLocalBounds());

    for (int lane = 0; lane < numLanes; ++lane)
    {
        const auto l = (size_t) lane;
        const auto b = baseOf (lane);
        auto& column = lanes[l];
        column.card = cardBounds (lane);

        play[l].setBounds (b + 24, 67, 100, 22);
        mutate[l].setBounds (b + 127, 67, 66, 22);
        undo[l].setBounds (b + 195, 67, 24, 22);
        mute[l].setBounds (b + 232, 67, 26, 22);
        solo[l].setBounds (b + 261, 67, 26, 22);
        presetPrev[l].setBounds (b + 24, 94, 22, 21);
        presetNext[l].setBounds (b + 48, 94, 22, 21);
        presetButton[l].setBounds (b + 73, 94, 161, 21);
        save[l].setBounds (b + 238, 94, 52, 21);

        // Lane 2's corner boxes are narrower to make room for the MACHINE corner thumbnails.
        for (int c = 0; c < 4; ++c)
            corners[l][(size_t) c]->setBounds (b + 138, 122 + 26 * c, lane == 2 ? 122 : 152, 23);

        motion[l]->setBounds (b + 24, 232, 86, 22);
        motionRate[l]->setBounds (b + 113, 232, 60, 22);
        depth[l].setBounds (b + 176, 232, 76, 22);
        rec[l].setBounds (b + 255, 232, 35, 22);

        const auto n = (int) column.knobs.size();

        // Five knobs per row in 54-pixel cells, 72 rows apart; the last knob in the list, the
        // level knob, gets a larger cell at the column's right. With 7 knobs, knobs 0 to 4 fill
        // row one, knob 5 starts row two at y 376, and knob 6 goes to b + 234, y 374.
        for (int k = 0; k < n; ++k)
        {
            const auto row = 72 * (k / 5);

            if (k < n - 1)
                column.knobs[(size_t) k]->setBounds (b + 22 + 54 * (k % 5), 304 + row, 54, 72);
            else
                column.knobs[(size_t) k]->setBounds (b + 234, 302 + row, 62, 78);
        }

        // Sends (y 616) and envelope knobs (y 704) sit just below the card captions and divider
        // lines that paintLaneCard draws at card offsets 542 and 630.
        for (int i = 0; i < 4; ++i)
        {
            sends[l][(size_t) i]->setBounds (b + 22 + 54 * i, 616, 54, 72);
            column.env[(size_t) i]->setBounds (b + 22 + 54 * i, 704, 54, 72);
        }

        envCurves[l]->setBounds (b + 238, 712, 54, 56);
    }

    const auto cardOf = [this] (int lane) { return lanes[(size_t) lane].card; };
    const auto at = [] (R card, int x, int y, int w, int h) { return R (card.getX() + x, card.getY() + y, w, h); };

    growlType->setBounds (at (cardOf (0), 170, 406, 50, 24));
    snareInfo.setBounds (at (cardOf (1), 10, 470, 262, 70));
    loadFile.setBounds (at (cardOf (2), 166, 198, 108, 22));
    machineSource.setBounds (at (cardOf (2), 164, 222, 112, 20));
    source->setBounds (at (cardOf (3), 8, 198, 128, 22));
    loadWav.setBounds (at (cardOf (3), 140, 198, 134, 22));
    metalSource.setBounds (at (cardOf (3), 8, 222, 210, 20));
    reset.setBounds (at (cardOf (3), 222, 222, 52, 20));
    placePads();

    // One row per fxRows entry, in the same order: chorus, tape echo, delay, reverb. Each row is
    // 90 pixels apart and 14 below its caption in paint.
    static const int rowY[]{ 108, 198, 288, 378 };

    for (size_t r = 0; r < fxRows.size(); ++r)
        for (size_t i = 0; i < fxRows[r].size(); ++i)
            fxRows[r][i]->setBounds (1494 + 54 * (int) i, rowY[r], 54, 72);

    grind->setBounds (1494, 468, 54, 72);
    grindTone->setBounds (1548, 468, 54, 72);
    keys.setBounds (1614, 468, 144, 306);

    transport.setBounds (210, 15, 72, 26);
    bpm.setBounds (290, 15, 120, 26);
    swing.setBounds (418, 15, 120, 26);
    gate.setBounds (546, 15, 120, 26);
    kitPrev.setBounds (700, 15, 26, 26);
    kitNext.setBounds (729, 15, 26, 26);
    kitButton.setBounds (759, 15, 220, 26);
    saveKit.setBounds (983, 15, 84, 26);
    generator.setBounds (1079, 15, 104, 26);

    // Right-aligned to x 1704 whatever the number of palettes.
    const auto dots = (int) klonkar_theme::palettes().size();
    themeDots->setBounds (1705 - ThemeDots::cell * dots, 12, ThemeDots::cell * dots - 1, 32);
    seqView->setBounds (seqViewBounds());
}

// The caption and divider offsets are relative to the card, so they follow the knob rows that
// resized places at absolute y 616 and 704 on cards that start at y 60.
void KlonkarPanel::paintLaneCard (juce::Graphics& g, const LaneColumn& column) const
{
    const auto card = column.card.toFloat();
    const auto x = card.getX();
    const auto y = card.getY();
    const auto w = card.getWidth();

    g.setColour (col::card);
    g.fillRoundedRectangle (card, 6.0f);
    g.setColour (col::edge);
    g.drawRoundedRectangle (card.reduced (0.5f), 6.0f, 1.0f);
    g.setColour (column.colour);
    // A 3-pixel stripe in the lane's colour along the card's top, inset 6 on each side.
    g.fillRoundedRectangle (x + 6.0f, y, w - 12.0f, 3.0f, 1.5f);

    const auto cx = column.card.getX();
    const auto cy = column.card.getY();
    caption (g, "ENVELOPE", { cx + 8, cy + 630, 200, 12 });
    caption (g, "SENDS TO THE EFFECTS", { cx + 8, cy + 542, 200, 12 });
    line (g, x + 8.0f, x + w - 8.0f, y + 540.0f);
    line (g, x + 8.0f, x + w - 8.0f, y + 628.0f);
}

void KlonkarPanel::paint (juce::Graphics& g)
{
    g.fillAll (col::bg);

    g.setColour (col::text);
    g.setFont (juce::Font (24.0f, juce::Font::bold));
    g.drawText ("KLONKAR", R (20, 12, 170, 32), juce::Justification::centredLeft, false);

    g.setColour (col::dim);
    g.setFont (juce::Font (11.0f));
    g.drawText ("TORVU", R (1710, 12, 54, 32), juce::Justification::centredRight, false);

    for (const auto& column : lanes)
        paintLaneCard (g, column);

    // The FX & MASTER card uses the same top, height and stripe as the lane cards.
    g.setColour (col::card);
    g.fillRoundedRectangle (1486.0f, 60.0f, 278.0f, 720.0f, 6.0f);
    g.setColour (col::edge);
    g.drawRoundedRectangle (1486.5f, 60.5f, 277.0f, 719.0f, 6.0f, 1.0f);
    g.setColour (col::accent);
    g.fillRoundedRectangle (1492.0f, 60.0f, 266.0f, 3.0f, 1.5f);

    g.setColour (col::text);
    g.setFont (juce::Font (12.5f, juce::Font::bold));
    g.drawText ("FX  &  MASTER", R (1496, 68, 200, 18), juce::Justification::centredLeft, false);

    const struct
    {
        const char* text;
        int y;
    } sections[]{
        { "CHORUS", 94 }, { "TAPE ECHO", 184 }, { "DELAY", 274 }, { "REVERB", 364 }, { "GRIND  (ALL LANES)", 454 }
    };

    for (const auto& s : sections)
    {
        line (g, 1494.0f, 1756.0f, (float) (s.y - 3));
        caption (g, s.text, { 1496, s.y, 200, 12 });
    }

    caption (g, "GROWL", { 186, 452, 50, 12 });

    g.setColour (col::edge);
    // Frames the sequencer area at seqViewBounds (20, 794, 1740, 274), grown by about 4.5 pixels
    // on each side.
    g.drawRoundedRectangle (15.5f, 789.5f, 1749.0f, 283.0f, 6.0f, 1.0f);
}
