/*
 * Implements one lane row. Its constructor builds the lane controls from a copy of the pattern and
 * wires length, rate and CLEAR to the processor's editPattern. Mute and solo use parameter
 * attachments, and the Euclid steppers use filters that rewrite the lane at once. Clicks on the
 * cell strip toggle or select a step, then ask the owning SeqView to reload its editor and
 * repaint. paint draws the 32 cells from a fresh copy, and cellBounds and cellAt share cellPitch
 * so that drawing and hit-testing agree.
 */
#include "editor/seq_view.h"

#include "editor/seq_names.h"

#include <cmath>

using seqnames::kCornerNames;

SeqView::Row::Row (SeqView& owner, int laneIndex) : view (owner), lane (laneIndex)
{
    const auto& colours = view.colours;
    // This one copy sets the starting length, rate and hit count; later changes reach the row
    // through the view's refreshEditor.
    const auto pattern = view.proc.copyPattern();
    const auto& lanePattern = pattern.lanes[lane];

    nameLabel.setText (KlonkarProcessor::laneName (lane), juce::dontSendNotification);
    nameLabel.setFont (juce::Font (12.5f, juce::Font::bold));
    nameLabel.setColour (juce::Label::textColourId, colours.lane[lane]);
    addAndMakeVisible (nameLabel);

    // Length ids equal the step count, 1 to maxSteps, so a length of 0 has no item.
    for (int n = 1; n <= klonkar::seq::Pattern::maxSteps; ++n)
        lengthBox.addItem (juce::String (n), n);
    lengthBox.setTooltip ("Steps in this lane's pattern. Lanes of different lengths drift apart and meet again "
                          "(polyrhythm).");
    lengthBox.setSelectedId (lanePattern.length, juce::dontSendNotification);
    lengthBox.onChange = [this]
    {
        const int id = lengthBox.getSelectedId();
        // Skipped while the view is refreshing, so refreshEditor setting this box does not write
        // the length back.
        if (view.refreshing || id <= 0)
            return;
        view.proc.editPattern ([this, id] (klonkar::seq::Pattern& p) { p.lanes[lane].length = id; });
        repaint();
    };
    addAndMakeVisible (lengthBox);

    for (int r = 0; r < klonkar::seq::numRates; ++r)
        rateBox.addItem (klonkar::seq::rateName (r), r + 1);
    rateBox.setTooltip ("Step rate.");
    // Rate ids are the rate index plus one; for example, rate 0 is id 1.
    rateBox.setSelectedId (lanePattern.rate + 1, juce::dontSendNotification);
    rateBox.onChange = [this]
    {
        const int id = rateBox.getSelectedId();
        if (view.refreshing || id <= 0)
            return;
        view.proc.editPattern ([this, id] (klonkar::seq::Pattern& p) { p.lanes[lane].rate = id - 1; });
    };
    addAndMakeVisible (rateBox);

    const auto prefix = KlonkarProcessor::lanePrefix (lane);
    auto& apvts = view.proc.apvts;

    muteButton.setClickingTogglesState (true);
    muteButton.getProperties().set ("tint", (int) 0xFFC0443A);
    muteButton.setTooltip ("Mute this lane (also on its strip).");
    // The attachment writes the parameter; the repaint is there because mute changes how the bars
    // are drawn.
    muteButton.onClick = [this] { repaint(); };
    muteAttachment =
        std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (apvts, prefix + "mute", muteButton);
    // The raw value lets paint and muted() read mute without going through the attachment; it is
    // null when no such parameter exists.
    muteValue = apvts.getRawParameterValue (prefix + "mute");
    addAndMakeVisible (muteButton);

    soloButton.setClickingTogglesState (true);
    soloButton.getProperties().set ("tint", (int) 0xFFD9B44A);
    soloButton.setTooltip ("Solo: only soloed lanes play.");
    soloAttachment =
        std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (apvts, prefix + "solo", soloButton);
    addAndMakeVisible (soloButton);

    clearButton.onClick = [this]
    {
        view.proc.editPattern (
            [this] (klonkar::seq::Pattern& p)
            {
                // Every step of the lane is reset to a default Step, including the steps past the
                // current length.
                for (auto& s : p.lanes[lane].steps)
                    s = klonkar::seq::Step{};
            });
        // The editor bar is reloaded because the selected step's fields and the hit count may have
        // changed.
        view.refreshEditor();
        repaint();
    };
    addAndMakeVisible (clearButton);

    euclidLabel.setText ("EUCLID", juce::dontSendNotification);
    euclidLabel.setFont (juce::Font (10.0f, juce::Font::bold));
    euclidLabel.setJustificationType (juce::Justification::centredRight);
    euclidLabel.setColour (juce::Label::textColourId, colours.text.withAlpha (0.45f));
    addAndMakeVisible (euclidLabel);

    for (auto* arrow : { &hits.less, &hits.more })
        arrow->setTooltip ("Euclid: how many hits, spread as evenly as they go over the lane (at once; the steps "
                           "keep their corner, pitch and the rest).");
    for (auto* arrow : { &rot.less, &rot.more })
        arrow->setTooltip ("Euclid: turn the hits by steps (at once).");

    // Clamps the request to 0..the lane's current length and runs the fill. For example, with
    // length 16 and value 16, pressing "more" asks for 17, which clamps to 16. That result equals
    // the value and differs from the request, so the lane is left as it is.
    hits.filter = [this] (int wanted)
    {
        const int result = juce::jlimit (0, std::max (0, patternLength()), wanted);
        // At either end of the range a further press is no change: the lane is left alone.
        if (result != hits.value || result == wanted)
            applyEuclid (result, rot.value);
        return result;
    };
    rot.filter = [this] (int wanted)
    {
        // Wraps modulo the length and brings negative values back into range: with length 8, -1
        // gives 7 and 8 gives 0. A length of 0 counts as 1, so the modulo never divides by zero.
        const int n = std::max (patternLength(), 1);
        const int result = ((wanted % n) + n) % n;
        // Unlike hits, every rotation request refills the lane, even when the wrapped value is
        // unchanged.
        applyEuclid (hits.value, result);
        return result;
    };

    // The first hit count covers only on-steps within the clamped length; rot starts at 0 for each
    // new row.
    hits.value = 0;
    for (int j = 0; j < juce::jlimit (0, klonkar::seq::Pattern::maxSteps, (int) lanePattern.length); ++j)
        hits.value += lanePattern.steps[j].on == 1 ? 1 : 0;
    hits.show();
    rot.value = 0;
    rot.show();
    addAndMakeVisible (hits);
    addAndMakeVisible (rot);
}

SeqView::Row::~Row() = default;

int SeqView::Row::patternLength()
{
    // Reads a fresh copy on each call, so the filters see the length as it is now.
    return view.proc.copyPattern().lanes[lane].length;
}

void SeqView::Row::applyEuclid (int hitCount, int rotation)
{
    view.proc.editPattern (
        [this, hitCount, rotation] (klonkar::seq::Pattern& p)
        {
            auto& l = p.lanes[lane];
            // Capping at maxSteps keeps the loops inside the steps array; a length of 0 or less
            // leaves the lane unchanged.
            const int n = std::min ((int) l.length, klonkar::seq::Pattern::maxSteps);
            if (n <= 0)
                return;

            // Zero hits switches off every step within the length and touches nothing else.
            if (hitCount <= 0)
            {
                for (int j = 0; j < n; ++j)
                    l.steps[j].on = 0;
                return;
            }

            // Step j is on when its turned index lands in the first b slots of the spread.
            const int b = std::min (hitCount, n);
            // Example: n = 8, b = 3 and rotation 0 give i*3 mod 8 = 0,3,6,1,4,7,2,5, so steps 0, 3
            // and 6 are on. Rotation 1 moves them to 1, 4 and 7. A hit count above n is capped, so
            // every step turns on.
            for (int j = 0; j < n; ++j)
            {
                const int i = (((j - rotation) % n) + n) % n;
                l.steps[j].on = (b * i) % n < b ? 1 : 0;
            }
        });
    // refreshEditor recounts hits into hits.value; when the fill came from a hits request,
    // Stepper::request then overwrites that value with the filter's result.
    view.refreshEditor();
    repaint();
}

float SeqView::Row::cellPitch() const noexcept
{
    // The 32 cell slots share the width left after cellsLeft (236) and a 6-pixel right margin.
    // With width 1010, each slot is (1010 - 242) / 32 = 24 pixels.
    return (float) (getWidth() - 242) / 32.0f;
}

juce::Rectangle<float> SeqView::Row::cellBounds (int step) const
{
    const float p = cellPitch();
    // Each cell starts 1 pixel into its slot, is 2 pixels narrower than the slot, and leaves 3
    // pixels above and below. At pitch 24, step 2 spans x 285 to 307.
    return { (float) cellsLeft + 1.0f + (float) step * p, 3.0f, p - 2.0f, (float) (getHeight() - 6) };
}

int SeqView::Row::cellAt (juce::Point<float> point) const
{
    const float p = cellPitch();
    // Points in the 3-pixel margins above or below, points left of the cells, and any point on a
    // row too narrow for cells (width 242 or less) give -1.
    if (p <= 0.0f || point.y < 3.0f || point.y >= 3.0f + (float) (getHeight() - 6) || point.x < (float) cellsLeft)
        return -1;

    // Hits are tested against whole slots, so each 2-pixel gap between cells is split between its
    // two neighbours.
    const int j = (int) std::floor ((point.x - (float) cellsLeft) / p);
    // Points right of the last slot give -1.
    return j < klonkar::seq::Pattern::maxSteps ? j : -1;
}

void SeqView::Row::mouseDown (const juce::MouseEvent& e)
{
    // Between the lane controls and the cells, and right of the last cell, there is no step.
    const int j = cellAt (e.position);
    if (j < 0)
        return;

    // Ctrl, Command or the right button only select the step; a plain click also toggles it.
    // Either way the step becomes the selected one.
    const bool selectOnly = e.mods.isCtrlDown() || e.mods.isCommandDown() || e.mods.isRightButtonDown();
    if (!selectOnly)
        view.proc.editPattern ([this, j] (klonkar::seq::Pattern& p)
                               { p.lanes[lane].steps[j].on = p.lanes[lane].steps[j].on == 1 ? 0 : 1; });

    view.select (lane, j);
    view.refreshEditor();
    // All rows repaint because the selection outline may have left another row.
    view.repaintRows();
}

void SeqView::Row::paint (juce::Graphics& g)
{
    const auto& colours = view.colours;
    const auto pattern = view.proc.copyPattern();
    const auto& l = pattern.lanes[lane];
    const int length = l.length;
    const int now = view.proc.stepNow[(size_t) lane].load();
    const bool muted = muteValue != nullptr && muteValue->load() > 0.5f;
    const int h = getHeight();

    g.setColour (colours.card);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 5.0f);

    for (int j = 0; j < klonkar::seq::Pattern::maxSteps; ++j)
    {
        const auto cell = cellBounds (j);
        const bool inLength = j < length;

        // Cells inside the length are brightened, every fourth one more so to group them by four;
        // cells past the length are darkened.
        g.setColour (inLength ? colours.card.brighter (j % 4 == 0 ? 0.2f : 0.12f) : colours.card.darker (0.3f));
        g.fillRoundedRectangle (cell, 3.0f);

        const auto& s = l.steps[j];
        if (inLength && s.on == 1)
        {
            // Bar height runs from 30% of the cell at chance 0 to the full cell at chance 100.
            // With h = 70 and chance 50, it is 0.65 * 64 = 41.6 pixels.
            const float barHeight = ((float) s.chance * 0.7f / 100.0f + 0.3f) * (float) (h - 6);
            // Alpha runs from 0.35 at velocity 0 to 1.0 at 127; a muted lane draws every bar at
            // 0.25.
            const float alpha = muted ? 0.25f : 0.35f + 0.65f * (float) s.velocity / 127.0f;
            g.setColour (colours.lane[lane].withAlpha (alpha));
            g.fillRoundedRectangle (cell.withTop (cell.getBottom() - barHeight), 3.0f);

            g.setColour (juce::Colours::black.withAlpha (0.75f));
            if (s.corner >= 1 && s.corner <= 4)
            {
                g.setFont (juce::Font (11.0f, juce::Font::bold));
                g.drawText (kCornerNames[s.corner], juce::Rectangle<float> (cell.getX(), 3.0f, cell.getWidth(), 15.0f),
                            juce::Justification::centred, false);
            }
            if (s.pitch != 0)
            {
                g.setFont (9.5f);
                g.drawText ((s.pitch > 0 ? "+" : "") + juce::String (s.pitch),
                            juce::Rectangle<float> (cell.getX(), 17.0f, cell.getWidth(), 12.0f),
                            juce::Justification::centred, false);
            }
            // Draws one 3-pixel dot per ratchet hit, at most four, near the bottom of the cell.
            if (s.ratchet >= 2)
                for (int k = 0; k < std::min ((int) s.ratchet, 4); ++k)
                    g.fillRect (cell.getX() + 3.0f + 5.0f * (float) k, (float) (h - 12), 3.0f, 3.0f);
        }

        // The playhead frame is drawn only inside the length, so a current step outside
        // 0..length-1 draws no frame.
        if (inLength && j == now)
        {
            g.setColour (colours.text);
            g.drawRoundedRectangle (cell.reduced (0.5f), 3.0f, 1.8f);
        }

        // The selection outline sits 1 pixel outside the cell, so it stays visible next to the
        // playhead frame.
        if (lane == view.selLane && j == view.selStep)
        {
            g.setColour (colours.text.withAlpha (0.6f));
            g.drawRoundedRectangle (cell.expanded (1.0f), 3.0f, 1.0f);
        }
    }
}

void SeqView::Row::resized()
{
    // All controls fit left of cellsLeft (236): the widest rows end at 228 with euclidLabel and
    // rot.
    nameLabel.setBounds (6, 2, 62, 18);
    muteButton.setBounds (68, 3, 22, 18);
    soloButton.setBounds (92, 3, 22, 18);
    clearButton.setBounds (118, 3, 48, 18);
    euclidLabel.setBounds (168, 3, 60, 18);
    lengthBox.setBounds (6, 24, 40, 20);
    rateBox.setBounds (48, 24, 56, 20);
    hits.setBounds (106, 24, 64, 20);
    rot.setBounds (172, 24, 56, 20);
}
