/*
 * Builds and drives the sequencer area. The constructor sets up the step-editing widgets and the
 * lane rows, then refreshEditor loads them from a copy of the pattern. Widget changes call
 * editStep, which writes the selected step through the processor's editPattern and repaints that
 * row. The refreshing flag keeps the change handlers from writing back while refreshEditor sets
 * the widgets. A 30 Hz timer compares each row's lane data, playhead, mute and selection with what
 * it saw last and repaints only the rows that differ.
 */
#include "editor/seq_view.h"

#include "editor/colours.h"
#include "editor/seq_names.h"

#include <algorithm>
#include <cstring>

using seqnames::kCornerNames;

SeqView::Colours SeqView::themeColours()
{
    // The lane array is left empty in the brace list and filled from col::lane by index below.
    Colours c{ col::accent, col::card, col::edge, col::text, col::dim, {} };
    for (int i = 0; i < KlonkarProcessor::numLanes; ++i)
        c.lane[i] = col::lane[(size_t) i];
    return c;
}

SeqView::SeqView (KlonkarProcessor& processor, const Colours& viewColours) : proc (processor), colours (viewColours)
{
    stepLabel.setFont (juce::Font (12.5f, juce::Font::bold));
    stepLabel.setColour (juce::Label::textColourId, colours.text);
    addAndMakeVisible (stepLabel);

    // Item ids are the corner plus one, since ComboBox ids must be non-zero: id 1 is the dot
    // (corner 0), and id 3 is corner B (corner 2).
    playsBox.addItem ("Plays: the dot", 1);
    for (int c = 1; c <= 4; ++c)
        playsBox.addItem (juce::String ("Plays: corner ") + kCornerNames[c], c + 1);
    playsBox.setTooltip ("What the step plays: the lane's dot, or one corner of its vector (BODY: A a kick, "
                         "B a snare...). ");
    playsBox.onChange = [this]
    {
        const int id = playsBox.getSelectedId();
        // Id 0 means nothing is selected; neither that nor a change made while refreshing is
        // written to the step.
        if (!refreshing && id > 0)
            editStep ([id] (klonkar::seq::Step& s) { s.corner = (uint8_t) (id - 1); });
    };
    addAndMakeVisible (playsBox);

    // Ratchet ids equal the ratchet count itself, 1 to 4, so the selected id is written straight
    // into the step.
    ratchetBox.addItem ("No ratchet", 1);
    for (int r = 2; r <= 4; ++r)
        ratchetBox.addItem ("Ratchet x" + juce::String (r), r);
    ratchetBox.setTooltip ("Hits within the step.");
    ratchetBox.onChange = [this]
    {
        const int id = ratchetBox.getSelectedId();
        if (!refreshing && id > 0)
            editStep ([id] (klonkar::seq::Step& s) { s.ratchet = (uint8_t) id; });
    };
    addAndMakeVisible (ratchetBox);

    // Each slider gets its range, its label text and the step field it writes. Pitch is shown
    // signed: 5 reads "PITCH +5", -3 reads "PITCH -3" and 0 reads "PITCH 0".
    setUpSlider (
        pitchSlider, -12.0, 12.0, [] (int v) { return "PITCH " + juce::String (v > 0 ? "+" : "") + juce::String (v); },
        [] (klonkar::seq::Step& s, int v) { s.pitch = (int8_t) v; });
    setUpSlider (
        velocitySlider, 1.0, 127.0, [] (int v) { return "VELOCITY " + juce::String (v); },
        [] (klonkar::seq::Step& s, int v) { s.velocity = (uint8_t) v; });
    setUpSlider (
        chanceSlider, 0.0, 100.0, [] (int v) { return "CHANCE " + juce::String (v) + " %"; },
        [] (klonkar::seq::Step& s, int v) { s.chance = (uint8_t) v; });

    for (int lane = 0; lane < KlonkarProcessor::numLanes; ++lane)
    {
        rows[(size_t) lane] = std::make_unique<Row> (*this, lane);
        addAndMakeVisible (*rows[(size_t) lane]);
    }

    // Loads the widgets and each lane's length, rate and hit count before the first paint; from
    // then on the timer keeps the rows current.
    refreshEditor();
    startTimerHz (30);
}

SeqView::~SeqView()
{
    stopTimer();
}

void SeqView::setUpSlider (ValueBar& slider, double lo, double hi, std::function<juce::String (int)> text,
                           std::function<void (klonkar::seq::Step&, int)> write)
{
    // An interval of 1 keeps the values whole, which matches the int casts in the text and write
    // callbacks.
    slider.setRange (lo, hi, 1.0);
    slider.setColour (juce::Slider::trackColourId, colours.accent.withAlpha (0.45f));
    slider.setColour (juce::Slider::textBoxTextColourId, colours.text);
    slider.setValueText ([text] (double v) { return text ((int) v); });
    // The slider is captured by reference, which holds because every slider passed in is a member
    // of this view.
    slider.onValueChange = [this, &slider, write]
    {
        if (refreshing)
            return;
        const int v = (int) slider.getValue();
        editStep ([write, v] (klonkar::seq::Step& s) { write (s, v); });
    };
    addAndMakeVisible (slider);
}

void SeqView::paint (juce::Graphics& g)
{
    g.setColour (colours.dim);
    g.setFont (10.5f);
    // The help text sits right-aligned in a 514-pixel box that ends 6 pixels from the right edge,
    // in the same bottom strip as the step editor.
    g.drawText (helpText, juce::Rectangle<int> (getWidth() - 520, getHeight() - 26, 514, 16),
                juce::Justification::centredRight, true);
}

void SeqView::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    // The bottom 48 pixels are kept for the step editor and the rest is divided by five. With h =
    // 400, rowHeight is 70, rows start 73 pixels apart, and the last row ends at 362, above the
    // editor strip at 370.
    const int rowHeight = (h - 48) / 5;

    for (int k = 0; k < KlonkarProcessor::numLanes; ++k)
        rows[(size_t) k]->setBounds (0, k * (rowHeight + 3), w, rowHeight);

    const int y = h - 30;
    stepLabel.setBounds (6, y, 160, 24);
    playsBox.setBounds (170, y, 150, 24);
    ratchetBox.setBounds (326, y, 110, 24);
    pitchSlider.setBounds (444, y, 130, 24);
    velocitySlider.setBounds (580, y, 130, 24);
    chanceSlider.setBounds (716, y, 130, 24);
}

// Gathers the pattern-dependent inputs Row::paint reads: the lane's steps, the processor's current
// step for the lane, the mute state and, for the selected lane only, the selected step (-1 in
// every other lane).
SeqView::RowWatch SeqView::watchOf (const klonkar::seq::Pattern& pattern, int lane) const
{
    RowWatch w;
    w.lane = pattern.lanes[lane];
    w.now = proc.stepNow[(size_t) lane].load();
    w.muted = rows[(size_t) lane]->muted();
    w.selected = lane == selLane ? selStep : -1;
    return w;
}

void SeqView::timerCallback()
{
    // The playhead and steps changed by others show within a frame; a row whose picture
    // would come out the same is left alone, so an idle window costs next to nothing.
    if (!isShowing())
    {
        // Marking the snapshot stale makes the first tick after the view shows again repaint every
        // row, since changes made while it was hidden were not tracked.
        watchedValid = false;
        return;
    }

    // One copy per tick serves all the rows.
    const auto pattern = proc.copyPattern();

    for (int k = 0; k < KlonkarProcessor::numLanes; ++k)
    {
        const auto now = watchOf (pattern, k);
        auto& before = watched[(size_t) k];

        // A row repaints when no valid snapshot exists yet or when any watched input differs; the
        // lane data is compared as raw bytes.
        if (!watchedValid || std::memcmp (&now.lane, &before.lane, sizeof (now.lane)) != 0 || now.now != before.now ||
            now.muted != before.muted || now.selected != before.selected)
            rows[(size_t) k]->repaint();

        // The snapshot is stored even when nothing changed, so the next tick compares against this
        // frame.
        before = now;
    }

    watchedValid = true;
}

void SeqView::refresh()
{
    refreshEditor();
    repaintRows();
}

void SeqView::refreshEditor()
{
    // selLane and selStep index the copy directly, so they must stay within the lanes and
    // maxSteps.
    const auto pattern = proc.copyPattern();
    const auto& step = pattern.lanes[selLane].steps[selStep];
    // Set before any widget is touched and cleared only at the end, so every change handler sees
    // it and skips writing back.
    refreshing = true;

    stepLabel.setText (juce::String ("STEP  ") + KlonkarProcessor::laneName (selLane) + " " +
                           juce::String (selStep + 1) + (step.on == 1 ? "" : " (off)"),
                       juce::dontSendNotification);
    // Corners above 4 show as corner D (id 5). For example, corner 2 selects id 3.
    playsBox.setSelectedId (std::min ((int) step.corner, 4) + 1, juce::dontSendNotification);
    // Ratchet 0 shows as "No ratchet" (id 1), and values above 4 show as x4.
    ratchetBox.setSelectedId (juce::jlimit (1, 4, (int) step.ratchet), juce::dontSendNotification);
    pitchSlider.setValue (step.pitch, juce::dontSendNotification);
    velocitySlider.setValue (step.velocity, juce::dontSendNotification);
    chanceSlider.setValue (step.chance, juce::dontSendNotification);

    for (int k = 0; k < KlonkarProcessor::numLanes; ++k)
    {
        const auto& lane = pattern.lanes[k];
        // The length is clamped to 0..maxSteps before it bounds the count, so count_if stays
        // inside the steps array.
        const int length = juce::jlimit (0, klonkar::seq::Pattern::maxSteps, (int) lane.length);
        auto& r = *rows[(size_t) k];
        r.lengthBox.setSelectedId (length, juce::dontSendNotification);
        r.rateBox.setSelectedId (lane.rate + 1, juce::dontSendNotification);
        // hits shows the number of on-steps inside the length, not the last Euclid request. For
        // example, with steps 0, 4 and 9 on and length 8, it shows 2.
        r.hits.value = (int) std::count_if (lane.steps, lane.steps + length,
                                            [] (const klonkar::seq::Step& s) { return s.on == 1; });
        r.hits.show();
    }

    refreshing = false;
}

void SeqView::editStep (const std::function<void (klonkar::seq::Step&)>& edit)
{
    // The selection is read once, so the row that is repainted is the one that was edited.
    const int lane = selLane;
    const int step = selStep;
    proc.editPattern ([&] (klonkar::seq::Pattern& p) { edit (p.lanes[lane].steps[step]); });
    rows[(size_t) lane]->repaint();
}

void SeqView::select (int lane, int step)
{
    // Only records the selection. Callers refresh the widgets and repaint the rows themselves, as
    // Row::mouseDown does.
    selLane = lane;
    selStep = step;
}

void SeqView::repaintRows()
{
    // Repaints every row, because a new selection can move the outline from one row to another.
    for (auto& r : rows)
        r->repaint();
}
