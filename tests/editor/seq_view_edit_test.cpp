// Editing the pattern in the sequencer view with the mouse, as a user does.

#include "seq_view_harness.h"

#include <algorithm>
#include <set>

using namespace seqtest;
using klonkar::seq::Pattern;
using klonkar::seq::Step;

namespace
{
const juce::ModifierKeys left = juce::ModifierKeys::leftButtonModifier;
const juce::ModifierKeys right = juce::ModifierKeys::rightButtonModifier;
// The ctrl and command variants keep the left button held and add a key; the cell cases below
// expect both to select a step without flipping it.
const juce::ModifierKeys ctrlLeft = left.withFlags (juce::ModifierKeys::ctrlModifier);
const juce::ModifierKeys commandLeft = left.withFlags (juce::ModifierKeys::commandModifier);

// Two steps count as the same when on, corner, pitch, velocity, chance and ratchet all match; any
// other member of Step is not compared, so neither differences nor the Euclid check would notice a
// change to one.
bool sameStep (const Step& a, const Step& b)
{
    return a.on == b.on && a.corner == b.corner && a.pitch == b.pitch && a.velocity == b.velocity &&
           a.chance == b.chance && a.ratchet == b.ratchet;
}

// Every difference between two patterns, as "lane:step" for steps and "lane:length" / "lane:rate".
std::set<std::string> differences (const Pattern& a, const Pattern& b)
{
    // An empty result means the pattern is untouched, so a test can compare it with the exact set
    // of keys it expects and catch any stray edit, including a changed length or rate.
    std::set<std::string> out;
    for (int lane = 0; lane < Pattern::numLanes; ++lane)
    {
        if (a.lanes[lane].length != b.lanes[lane].length)
            out.insert (std::to_string (lane) + ":length");
        if (a.lanes[lane].rate != b.lanes[lane].rate)
            out.insert (std::to_string (lane) + ":rate");
        // All maxSteps are walked, not just the lane's length, so an edit beyond the length also
        // shows up.
        for (int j = 0; j < Pattern::maxSteps; ++j)
            if (!sameStep (a.lanes[lane].steps[j], b.lanes[lane].steps[j]))
                out.insert (std::to_string (lane) + ":" + std::to_string (j));
    }
    return out;
}

// Only an on value of exactly 1 counts; the Euclid and clear tests compare these sets, so steps
// whose on holds another value are invisible to them.
std::set<int> onSteps (const Pattern& p, int lane)
{
    std::set<int> out;
    for (int j = 0; j < Pattern::maxSteps; ++j)
        if (p.lanes[lane].steps[j].on == 1)
            out.insert (j);
    return out;
}

// The harness presses and clicks at view coordinates, so the child's centre is mapped from its own
// space into the view's.
juce::Point<float> centreOf (juce::Component& c, SeqView& view)
{
    return view.getLocalPoint (&c, c.getLocalBounds().getCentre()).toFloat();
}

// The references are declared after h, so they are bound only once h has built the processor and
// view; each test gets its own fixture and so starts from the default pattern.
class SeqViewEditing : public ::testing::Test
{
protected:
    Harness h;
    SeqView& view = *h.view;
    KlonkarProcessor& proc = h.processor;
};
} // namespace

TEST_F (SeqViewEditing, CellGesturesChangeTheStepsTheyShould)
{
    // It matches the 236 used by cellCentre; with cellPitch = (1740 - 242) / 32 = 46.8125, cell
    // 5's hit area starts at 236 + 5 * 46.8125 = 470.0625, which the two edge cases straddle by
    // 0.01 and 0.05.
    const float x0 = 236.0f; // left edge of cell 0's hit area
    const float p = cellPitch;

    struct Case
    {
        const char* what;
        int lane;
        float x; // in the row
        float y; // in the row
        juce::ModifierKeys mods;
        float dragToX;                  // < 0: no drag
        int flipped;                    // the step whose on flips, -1 none
        // Gap, margin and above or below cases expect 0, 0 here, meaning the selection never left
        // its start.
        int selectedLane, selectedStep; // afterwards; the start is BODY step 0
    };

    // A step beyond a lane's length still flips when clicked (SNARE step 20), and a drag flips
    // only the cell where it started; a drag that starts in the gap flips nothing even when it
    // ends over cells.
    const Case cases[] = {
        { "click an off step", 0, x0 + 1.5f * p, 22.0f, left, -1.0f, 1, 0, 1 },
        { "click an on step", 0, x0 + 0.5f * p, 22.0f, left, -1.0f, 0, 0, 0 },
        { "click beyond the lane's length", 1, x0 + 20.5f * p, 22.0f, left, -1.0f, 20, 1, 20 },
        { "click the last cell", 4, x0 + 31.5f * p, 22.0f, left, -1.0f, 31, 4, 31 },
        { "left edge of a hit area belongs to it", 2, x0 + 5.0f * p + 0.01f, 22.0f, left, -1.0f, 5, 2, 5 },
        { "just left of it is the cell before", 2, x0 + 5.0f * p - 0.05f, 22.0f, left, -1.0f, 4, 2, 4 },
        { "top of a cell", 3, x0 + 2.5f * p, 3.0f, left, -1.0f, 2, 3, 2 },
        { "ctrl-click selects only", 4, x0 + 3.5f * p, 22.0f, ctrlLeft, -1.0f, -1, 4, 3 },
        { "command-click selects only", 3, x0 + 6.5f * p, 22.0f, commandLeft, -1.0f, -1, 3, 6 },
        { "right-click selects only", 2, x0 + 0.5f * p, 22.0f, right, -1.0f, -1, 2, 0 },
        { "drag across cells flips only the first", 0, x0 + 1.5f * p, 22.0f, left, x0 + 7.5f * p, 1, 0, 1 },
        { "drag from a cell into the gap", 1, x0 + 2.5f * p, 22.0f, left, 200.0f, 2, 1, 2 },
        { "gap between the controls and the cells", 3, 232.0f, 22.0f, left, -1.0f, -1, 0, 0 },
        { "just left of cell 0", 3, x0 - 0.05f, 22.0f, left, -1.0f, -1, 0, 0 },
        { "right margin", 2, (float) viewWidth - 3.0f, 22.0f, left, -1.0f, -1, 0, 0 },
        { "right-click in the right margin", 2, (float) viewWidth - 1.0f, 22.0f, right, -1.0f, -1, 0, 0 },
        { "above the cells", 1, x0 + 4.5f * p, 1.5f, left, -1.0f, -1, 0, 0 },
        { "below the cells", 1, x0 + 4.5f * p, (float) rowHeight - 2.0f, left, -1.0f, -1, 0, 0 },
        { "drag from the gap over the cells", 4, 231.0f, 22.0f, left, x0 + 6.5f * p, -1, 0, 0 },
    };

    // A fresh harness per case keeps one case's flip or selection from leaking into the next.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Harness fresh;
        const auto before = fresh.processor.copyPattern();
        // y in a case is measured from the row's top; for lane 3 and y 3 the press lands at 3 * 48
        // + 3 = 147.
        const juce::Point<float> at (c.x, (float) rowTop (c.lane) + c.y);

        fresh.press (at, c.mods);
        // Four evenly spaced moves lead to the target: for a drag from x0 + 1.5p to x0 + 7.5p they
        // fall at 3p, 4.5p, 6p and 7.5p past x0.
        if (c.dragToX >= 0.0f)
            for (int k = 1; k <= 4; ++k)
                fresh.dragTo ({ c.x + (c.dragToX - c.x) * (float) k / 4.0f, at.y }, c.mods);
        // The release happens where the drag ended, or where the press was when there is no drag.
        fresh.release (c.dragToX >= 0.0f ? juce::Point<float> (c.dragToX, at.y) : at, c.mods);

        const auto after = fresh.processor.copyPattern();
        std::set<std::string> expected;
        if (c.flipped >= 0)
        {
            expected.insert (std::to_string (c.lane) + ":" + std::to_string (c.flipped));
            // The flipped on value is 0 if it was 1 and 1 for anything else.
            EXPECT_EQ (after.lanes[c.lane].steps[c.flipped].on, before.lanes[c.lane].steps[c.flipped].on == 1 ? 0 : 1);
        }
        // Exact equality also proves that no step other than the flipped one changed.
        EXPECT_EQ (differences (before, after), expected);
        EXPECT_EQ (fresh.view->selectedLane(), c.selectedLane);
        EXPECT_EQ (fresh.view->selectedStep(), c.selectedStep);
    }
}

TEST_F (SeqViewEditing, ClickingTwiceRestoresTheStepAndTheLabelFollows)
{
    const auto before = proc.copyPattern();
    // The label numbers steps from 1, so step index 4 of lane 1 shows as SNARE 5.
    h.click (cellCentre (1, 4)); // SNARE 5 is on by default
    EXPECT_EQ (view.stepLabel.getText(), "STEP  SNARE 5 (off)");
    h.click (cellCentre (1, 4));
    EXPECT_EQ (view.stepLabel.getText(), "STEP  SNARE 5");
    EXPECT_TRUE (differences (before, proc.copyPattern()).empty());
}

TEST_F (SeqViewEditing, TheEditorBarShowsAndEditsTheSelectedStep)
{
    // HIHAT step 16 of the default pattern: dot, velocity 45, chance 60, ratchet 2.
    h.click (cellCentre (4, 15), right);
    EXPECT_EQ (view.stepLabel.getText(), "STEP  HIHAT 16");
    EXPECT_EQ (view.playsBox.getText(), "Plays: the dot");
    EXPECT_EQ (view.ratchetBox.getText(), "Ratchet x2");
    EXPECT_EQ (view.pitchSlider.getTextFromValue (view.pitchSlider.getValue()), "PITCH 0");
    EXPECT_EQ (view.velocitySlider.getTextFromValue (view.velocitySlider.getValue()), "VELOCITY 45");
    EXPECT_EQ (view.chanceSlider.getTextFromValue (view.chanceSlider.getValue()), "CHANCE 60 %");

    const auto before = proc.copyPattern();
    // The combo ids run one above the stored corner (id 4 is stored as 3, asserted below), while
    // ratchet ids equal the ratchet count.
    view.playsBox.setSelectedId (4, juce::sendNotificationSync); // corner C
    view.ratchetBox.setSelectedId (4, juce::sendNotificationSync);
    // Synchronous notifications make each edit reach the pattern before copyPattern reads it.
    view.pitchSlider.setValue (-7.0, juce::sendNotificationSync);
    view.velocitySlider.setValue (127.0, juce::sendNotificationSync);

    const auto after = proc.copyPattern();
    // All four edits land on the selected step alone; chance and on are left as they were.
    EXPECT_EQ (differences (before, after), (std::set<std::string>{ "4:15" }));
    const auto& s = after.lanes[4].steps[15];
    EXPECT_EQ (s.corner, 3);
    EXPECT_EQ (s.ratchet, 4);
    EXPECT_EQ (s.pitch, -7);
    EXPECT_EQ (s.velocity, 127);
    EXPECT_EQ (s.chance, 60);
    EXPECT_EQ (s.on, 1);
    // Positive pitches carry a plus sign, unlike velocity or chance.
    EXPECT_EQ (view.pitchSlider.getTextFromValue (5.0), "PITCH +5");
}

TEST_F (SeqViewEditing, DraggingTheChanceBarToItsEndsSetsZeroAndHundred)
{
    // The edits that follow still apply to the step after the click has switched it off.
    h.click (cellCentre (3, 2)); // METAL step 3 (on) turns off and is selected
    const auto bar = view.chanceSlider.getBounds().toFloat();
    const juce::Point<float> middle = bar.getCentre();

    h.press (middle);
    // Ten moves of 40 pixels carry the thumb 400 pixels past the middle, well beyond the bar's
    // end, so the stored chance must clamp at 0 and then at 100.
    for (int k = 1; k <= 10; ++k)
        h.dragTo (middle.translated (-40.0f * (float) k, 0.0f));
    h.release (middle.translated (-400.0f, 0.0f));
    EXPECT_EQ (proc.copyPattern().lanes[3].steps[2].chance, 0);

    h.press (middle);
    for (int k = 1; k <= 10; ++k)
        h.dragTo (middle.translated (40.0f * (float) k, 0.0f));
    h.release (middle.translated (400.0f, 0.0f));
    EXPECT_EQ (proc.copyPattern().lanes[3].steps[2].chance, 100);
}

TEST_F (SeqViewEditing, LengthAndRateBoxesSetTheLaneOnly)
{
    auto& snare = view.row (1);
    EXPECT_EQ (snare.lengthBox.getText(), "16");
    EXPECT_EQ (snare.rateBox.getText(), "1/16");
    EXPECT_EQ (view.row (2).lengthBox.getText(), "7");

    const auto before = proc.copyPattern();
    snare.lengthBox.setSelectedId (7, juce::sendNotificationSync);
    // Rate ids run one above the stored rate (id 2 is rate 1, id 5 is rate 4), while length ids
    // equal the length.
    snare.rateBox.setSelectedId (2, juce::sendNotificationSync); // "1/8T"
    EXPECT_EQ (snare.rateBox.getText(), "1/8T");

    const auto after = proc.copyPattern();
    // Neither box touches any step.
    EXPECT_EQ (differences (before, after), (std::set<std::string>{ "1:length", "1:rate" }));
    EXPECT_EQ (after.lanes[1].length, 7);
    EXPECT_EQ (after.lanes[1].rate, 1);

    view.row (4).lengthBox.setSelectedId (32, juce::sendNotificationSync);
    view.row (4).rateBox.setSelectedId (5, juce::sendNotificationSync);
    EXPECT_EQ (proc.copyPattern().lanes[4].length, 32);
    EXPECT_EQ (proc.copyPattern().lanes[4].rate, 4);
}

TEST_F (SeqViewEditing, EuclidHitsAndRotationFillTheLane)
{
    struct Case
    {
        int lane, length, hits, rot;
        std::set<int> on;
    };

    // Each rotated row is its unrotated row shifted by rot modulo length: 16 steps, 5 hits gives
    // 0, 4, 7, 10, 13, and rot 2 turns that into 2, 6, 9, 12, 15.
    const Case cases[] = {
        { 1, 8, 3, 0, { 0, 3, 6 } },
        { 1, 8, 3, 1, { 1, 4, 7 } },
        { 1, 16, 5, 0, { 0, 4, 7, 10, 13 } },
        { 1, 16, 5, 2, { 2, 6, 9, 12, 15 } },
        { 2, 7, 7, 3, { 0, 1, 2, 3, 4, 5, 6 } },
        { 3, 12, 4, 11, { 2, 5, 8, 11 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.hits << " hits over " << c.length << ", rot " << c.rot);
        Harness fresh;
        auto& row = fresh.view->row (c.lane);
        // The length is set first, since the fill spreads the hits over the lane's length.
        row.lengthBox.setSelectedId (c.length, juce::sendNotificationSync);
        const auto before = fresh.processor.copyPattern();

        // Rotation first, then the hits down to none and up to the wanted count, so that the
        // last fill is the one asked for.
        const auto moreRot = fresh.view->getLocalPoint (&row.rot, row.rot.more.getBounds().getCentre()).toFloat();
        for (int k = 0; k < c.rot; ++k)
            fresh.click (moreRot);
        const auto lessHits = fresh.view->getLocalPoint (&row.hits, row.hits.less.getBounds().getCentre()).toFloat();
        const auto moreHits = fresh.view->getLocalPoint (&row.hits, row.hits.more.getBounds().getCentre()).toFloat();
        // Driving the count to zero and back up means the final change refills the lane with the
        // wanted hits and the rotation already set, whatever the default count was.
        while (row.hits.value > 0)
            fresh.click (lessHits);
        while (row.hits.value < c.hits)
            fresh.click (moreHits);

        const auto after = fresh.processor.copyPattern();
        std::set<int> firstN;
        // Steps past the length keep whatever they held before, so only the first length steps are
        // compared.
        for (int j : onSteps (after, c.lane))
            if (j < c.length)
                firstN.insert (j);
        EXPECT_EQ (firstN, c.on);
        EXPECT_EQ (row.hits.label.getText(), juce::String (c.hits) + " hits");
        EXPECT_EQ (row.rot.label.getText(), "rot " + juce::String (c.rot));

        // Only on changes, and only within the length.
        for (int j = 0; j < Pattern::maxSteps; ++j)
        {
            // Copying the new on value into the old step within the length leaves on as the only
            // field allowed to differ there; past the length the step must be wholly unchanged.
            auto a = before.lanes[c.lane].steps[j];
            auto b = after.lanes[c.lane].steps[j];
            if (j < c.length)
                a.on = b.on;
            EXPECT_TRUE (sameStep (a, b)) << j;
        }
    }
}

TEST_F (SeqViewEditing, HitsZeroClearsOnlyWithinTheLength)
{
    auto& body = view.row (0);
    // Step 20 lies outside BODY's length in this pattern, so the zero-hit fill must leave it on.
    proc.editPattern ([] (Pattern& p) { p.lanes[0].steps[20].on = 1; });
    body.hits.request (0);
    const auto p = proc.copyPattern();
    EXPECT_EQ (onSteps (p, 0), (std::set<int>{ 20 }));
    EXPECT_EQ (body.hits.label.getText(), "0 hits");
    // Step 0 is switched off by the fill yet still holds its corner 1 and velocity 120.
    EXPECT_EQ (p.lanes[0].steps[0].corner, 1); // the fill keeps the other fields
    EXPECT_EQ (p.lanes[0].steps[0].velocity, 120);
}

TEST_F (SeqViewEditing, HitsStopAtTheLengthWithoutRefilling)
{
    auto& machine = view.row (2); // 7 steps, 3 on
    // Seven hits over seven steps switches every step of the lane on.
    machine.hits.request (7);
    EXPECT_EQ (onSteps (proc.copyPattern(), 2), (std::set<int>{ 0, 1, 2, 3, 4, 5, 6 }));

    // A step switched off elsewhere stays off when a further press or wheel asks for more.
    proc.editPattern ([] (Pattern& p) { p.lanes[2].steps[3].on = 0; });
    const auto more = view.getLocalPoint (&machine.hits, machine.hits.more.getBounds().getCentre()).toFloat();
    // The count is already at the length, so neither this press nor the wheel below raises it or
    // refills, and the step switched off directly stays off.
    h.click (more);
    h.wheel (view.getLocalPoint (&machine.hits, machine.hits.getLocalBounds().getCentre()).toFloat(), 0.0f, 1.0f);
    EXPECT_EQ (onSteps (proc.copyPattern(), 2), (std::set<int>{ 0, 1, 2, 4, 5, 6 }));
    EXPECT_EQ (machine.hits.value, 7);

    // Below zero likewise: nothing is switched.
    machine.hits.request (0);
    // With the count at zero, the less press cannot go lower, so the step switched on by hand
    // survives.
    proc.editPattern ([] (Pattern& p) { p.lanes[2].steps[1].on = 1; });
    const auto less = view.getLocalPoint (&machine.hits, machine.hits.less.getBounds().getCentre()).toFloat();
    h.click (less);
    EXPECT_EQ (onSteps (proc.copyPattern(), 2), (std::set<int>{ 1 }));
}

TEST_F (SeqViewEditing, ShorterLengthClampsTheNextHitsChange)
{
    auto& snare = view.row (1);
    // An 8-hit fill over 16 steps turns on every second step, which leaves step 6 on.
    snare.hits.request (8); // 8 of 16: every second step
    snare.lengthBox.setSelectedId (4, juce::sendNotificationSync);
    EXPECT_EQ (snare.hits.value, 8); // the count follows at the next refresh or change only

    // The press asks for one fewer than 8, which still exceeds the new length of 4, so the count
    // lands on 4 and the refill turns on steps 0 to 3.
    h.click (view.getLocalPoint (&snare.hits, snare.hits.less.getBounds().getCentre()).toFloat());
    EXPECT_EQ (snare.hits.value, 4);
    const auto p = proc.copyPattern();
    std::set<int> firstFour;
    for (int j : onSteps (p, 1))
        if (j < 4)
            firstFour.insert (j);
    EXPECT_EQ (firstFour, (std::set<int>{ 0, 1, 2, 3 }));
    EXPECT_EQ (p.lanes[1].steps[6].on, 1); // beyond the new length, as the 8-hit fill left it
}

TEST_F (SeqViewEditing, RotationWrapsAndStaysZeroOnOneStep)
{
    auto& metal = view.row (3);
    // Rotation wraps within the lane's 12 steps: -1 becomes 11 and 12 becomes 0.
    metal.rot.request (-1);
    EXPECT_EQ (metal.rot.value, 11);
    metal.rot.request (12);
    EXPECT_EQ (metal.rot.value, 0);

    // With a length of 1 every rotation is equivalent, so any request leaves it at 0.
    metal.lengthBox.setSelectedId (1, juce::sendNotificationSync);
    for (int wanted : { 1, -1, 5 })
    {
        metal.rot.request (wanted);
        EXPECT_EQ (metal.rot.value, 0);
        EXPECT_EQ (metal.rot.label.getText(), "rot 0");
    }
}

TEST_F (SeqViewEditing, WheelStepsByTheLargerMovement)
{
    struct Case
    {
        float dx, dy;
        bool reversed;
        int change;
    };

    // The movement with the larger size decides: upward dy adds one, positive dx subtracts one,
    // and reversed flips the result, so (-0.3, -0.1, reversed) is decided by dx as +1 and then
    // reversed to -1; no movement changes nothing.
    const Case cases[] = {
        { 0.0f, 0.2f, false, +1 },    { 0.0f, -0.2f, false, -1 }, { 0.0f, 0.2f, true, -1 },
        { -0.3f, 0.1f, false, +1 },   { 0.3f, -0.1f, false, -1 }, { 0.3f, 0.1f, false, -1 },
        { -0.05f, -0.2f, false, -1 }, { 0.05f, 0.2f, false, +1 }, { -0.3f, -0.1f, true, -1 },
        { 0.0f, 0.0f, false, 0 },
    };

    auto& metal = view.row (3);
    const auto at = view.getLocalPoint (&metal.rot, metal.rot.getLocalBounds().getCentre()).toFloat();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "dx " << c.dx << " dy " << c.dy << (c.reversed ? " reversed" : ""));
        // Resetting to 5 before each case keeps the changes from accumulating and keeps 4 and 6
        // clear of the wrap at 0 and 11.
        metal.rot.request (5);
        h.wheel (at, c.dx, c.dy, c.reversed);
        EXPECT_EQ (metal.rot.value, 5 + c.change);
    }
}

TEST_F (SeqViewEditing, ClearKeepsLengthRateAndMuteSolo)
{
    auto& machine = view.row (2);
    h.click (centreOf (machine.muteButton, view));
    h.click (centreOf (machine.soloButton, view));
    // The lane's mute and solo are plug-in parameters, read as on above 0.5.
    EXPECT_GT (proc.p ("m_mute"), 0.5f);
    EXPECT_GT (proc.p ("m_solo"), 0.5f);

    const auto before = proc.copyPattern();
    h.click (centreOf (machine.clearButton, view));
    const auto after = proc.copyPattern();

    EXPECT_TRUE (onSteps (after, 2).empty());
    EXPECT_EQ (after.lanes[2].length, 7);
    // Clear keeps the lane's length 7 and rate 2, even though every step returns to a
    // default-constructed Step.
    EXPECT_EQ (after.lanes[2].rate, 2);
    for (const auto& s : after.lanes[2].steps)
        EXPECT_TRUE (sameStep (s, Step{}));
    for (int lane : { 0, 1, 3, 4 })
        EXPECT_EQ (onSteps (after, lane), onSteps (before, lane));
    EXPECT_GT (proc.p ("m_mute"), 0.5f);
    EXPECT_GT (proc.p ("m_solo"), 0.5f);
    // The hit count reads zero after a clear.
    EXPECT_EQ (machine.hits.value, 0);
}

TEST_F (SeqViewEditing, MuteAndSoloFollowTheirLanesParameters)
{
    struct Case
    {
        int lane;
        const char* mute;
        const char* solo;
    };

    // Each lane's row is expected to drive its own pair of named parameters.
    for (const auto& c :
         { Case{ 0, "b_mute", "b_solo" }, Case{ 3, "x_mute", "x_solo" }, Case{ 4, "h_mute", "h_solo" } })
    {
        auto& row = view.row (c.lane);
        h.click (centreOf (row.muteButton, view));
        EXPECT_GT (proc.p (c.mute), 0.5f) << c.mute;
        // Clicking mute leaves the lane's solo off.
        EXPECT_LT (proc.p (c.solo), 0.5f) << c.solo;
        h.click (centreOf (row.muteButton, view));
        EXPECT_LT (proc.p (c.mute), 0.5f) << c.mute;
        EXPECT_EQ (row.muteButton.getTooltip(), "Mute this lane (also on its strip).");
        // The solo button's tint is stored as an int property and compared as a 32-bit colour
        // value.
        EXPECT_EQ ((juce::uint32) (int) row.soloButton.getProperties()["tint"], 0xFFD9B44Au);
    }
}
