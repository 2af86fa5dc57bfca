/*
 * Draws and drives one lane's vector pad, mapping between unit points (0..1, y growing downward)
 * and pixels with an 8 px margin. A drag writes the lane's x and y parameters inside a host
 * gesture. While recording is set, a drag instead collects points, and mouseUp hands them to the
 * processor as the motion path when there are at least three. poll compares the parameters, the
 * processor's moving dot and the recorded path with the copies it last stored, and it repaints
 * only when they differ. paint draws the user's dot from the parameters and the moving dot and
 * path from those stored fields.
 */
#include "editor/pad.h"

#include "editor/colours.h"
#include "plugin/klonkar_processor.h"

#include <algorithm>

namespace
{
const juce::Colour recordRed (0xffc0443a);
// The motion choice that means Recorded; poll compares the lane's raw motion value, cast to int,
// with it.
constexpr int recordedShape = 11;
constexpr float margin = 8.0f;
} // namespace

// getParameter gives null for an id the state does not hold; the mouse handlers, poll and paint
// all allow for a missing x or y parameter.
KlonkarPanel::Pad::Pad (KlonkarProcessor& p, int laneIndex, const char* xId, const char* yId, juce::Colour laneColour,
                        const juce::String& word)
    : processor (p), lane (laneIndex), xParam (p.apvts.getParameter (xId)), yParam (p.apvts.getParameter (yId)),
      colour (laneColour),
      motionShape (p.apvts.getRawParameterValue (KlonkarProcessor::lanePrefix (laneIndex) + "motion"))
{
    setTooltip ("The vector: drag the dot between the four " + word +
                " at the corners (A B on top, C D below). MOTION moves it by itself; with REC on, draw a path here "
                "and it loops.");
}

KlonkarPanel::Pad::~Pad() = default;

juce::Point<float> KlonkarPanel::Pad::toLocal (juce::Point<float> unit, float width, float height)
{
    // Example: width 116 gives 8 + 100 * u.x, so u.x 0.5 lands at 58. A pad narrower than 16 px
    // puts every point at 8.
    return { margin + std::max (width - 2 * margin, 0.0f) * unit.x,
             margin + std::max (height - 2 * margin, 0.0f) * unit.y };
}

juce::Point<float> KlonkarPanel::Pad::toUnit (juce::Point<float> local, float width, float height)
{
    // Inverse of toLocal, clamped so that dragging past the border pins the dot to it: with width
    // 116, x 200 gives 192 / 100, which is limited to 1.
    return { juce::jlimit (0.0f, 1.0f, (local.x - margin) / std::max (width - 2 * margin, 1.0f)),
             juce::jlimit (0.0f, 1.0f, (local.y - margin) / std::max (height - 2 * margin, 1.0f)) };
}

juce::Point<float> KlonkarPanel::Pad::unitAt (const juce::MouseEvent& e) const
{
    return toUnit (e.position, (float) getWidth(), (float) getHeight());
}

void KlonkarPanel::Pad::mouseDown (const juce::MouseEvent& e)
{
    // With REC on, a press starts a fresh path at the pointer and leaves the parameters alone.
    if (recording)
    {
        recPoints.clear();
        recPoints.push_back (unitAt (e));
        repaint();
        return;
    }

    if (xParam == nullptr || yParam == nullptr)
        return;

    // The gestures opened here are closed in mouseUp, and dragging records that they are open.
    // Calling mouseDrag moves the dot to the click at once rather than on the first movement.
    xParam->beginChangeGesture();
    yParam->beginChangeGesture();
    dragging = true;
    mouseDrag (e);
}

void KlonkarPanel::Pad::mouseDrag (const juce::MouseEvent& e)
{
    if (recording)
    {
        recPoints.push_back (unitAt (e));
        repaint();
        return;
    }

    // Stays false when the press found no parameters, so the handler also never dereferences a
    // missing one.
    if (!dragging)
        return;

    const auto u = unitAt (e);
    // The unit point is already in the 0..1 normalised range that setValueNotifyingHost expects.
    xParam->setValueNotifyingHost (u.x);
    yParam->setValueNotifyingHost (u.y);
    repaint();
}

void KlonkarPanel::Pad::mouseUp (const juce::MouseEvent&)
{
    // Gestures are closed whatever REC says now, so none is ever left open with the host.
    if (dragging)
    {
        dragging = false;
        xParam->endChangeGesture();
        yParam->endChangeGesture();
    }

    if (!recording)
        return;

    // A click or a stroke of fewer than three points is dropped, and the previous path stays in
    // the processor.
    if (recPoints.size() >= 3)
    {
        processor.setMotionPath (lane, recPoints);

        // The copy shown so far is the old path: the next poll fetches the new one.
        path.clear();
    }

    // REC switches itself off after every release, whether or not a path was stored.
    recPoints.clear();
    recording = false;

    if (onRecorded)
        onRecorded();

    repaint();
}

bool KlonkarPanel::Pad::poll()
{
    if (xParam == nullptr || yParam == nullptr)
        return false;

    const float x = xParam->getValue();
    const float y = yParam->getValue();

    float dx = 0.0f, dy = 0.0f;
    // motionDot writes the moving dot's position into dx and dy and returns whether motion is
    // running; that position only counts as a change while it runs.
    const bool nowMoving = processor.motionDot (lane, dx, dy);
    const bool recorded = motionShape != nullptr && (int) motionShape->load() == recordedShape;

    // shownX and shownY start at -1, outside any parameter value, so the first poll always
    // repaints.
    bool changed = x != shownX || y != shownY || nowMoving != moving ||
                   (nowMoving && juce::Point<float> (dx, dy) != dot) || recorded != showPath;

    // The path can be replaced while the motion stays Recorded (a new recording, a preset, a
    // kit, a restored state), so it is compared rather than fetched once; a lane without a
    // path compares equal every time and stays quiet.
    if (recorded)
    {
        auto now = processor.motionPath (lane);

        if (now != path)
        {
            path = std::move (now);
            changed = true;
        }
    }
    else
    {
        // Dropping the copy means that when the motion turns Recorded again, a non-empty path from
        // the processor compares unequal and is fetched.
        path.clear();
    }

    if (!changed)
        return false;

    // The display fields change only after a difference was found, so equal polls leave them and
    // the screen untouched.
    shownX = x;
    shownY = y;
    moving = nowMoving;
    dot = { dx, dy };
    showPath = recorded;
    repaint();
    return true;
}

void KlonkarPanel::Pad::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const float w = bounds.getWidth(), h = bounds.getHeight();

    g.setColour (col::pad);
    g.fillRoundedRectangle (bounds, 5.0f);

    if (recording)
    {
        g.setColour (recordRed);
        g.drawRoundedRectangle (
            { bounds.getX() + 0.5f, bounds.getY() + 0.5f, std::max (w - 1.0f, 0.0f), std::max (h - 1.0f, 0.0f) }, 5.0f,
            1.5f);
    }

    // The grid quarters the whole pad, not the square the dot moves in.
    g.setColour (col::edge);
    for (int k = 1; k <= 3; ++k)
    {
        // floor puts the lines on whole pixels; a width of 150 gives lines at 37, 75 and 112.
        const float gx = std::floor (w * (float) k / 4.0f);
        const float gy = std::floor (h * (float) k / 4.0f);
        g.drawLine (gx, 3.0f, gx, h - 3.0f);
        g.drawLine (3.0f, gy, w - 3.0f, gy);
    }

    g.setColour (col::dim);
    g.setFont (juce::Font (10.0f, juce::Font::bold));
    const auto letters = juce::Rectangle<float> (bounds.getX() + 5.0f, bounds.getY() + 5.0f, std::max (w - 10.0f, 0.0f),
                                                 std::max (h - 10.0f, 0.0f))
                             .toNearestInt();
    g.drawText ("A", letters, juce::Justification::topLeft, false);
    g.drawText ("B", letters, juce::Justification::topRight, false);
    g.drawText ("C", letters, juce::Justification::bottomLeft, false);
    g.drawText ("D", letters, juce::Justification::bottomRight, false);

    // A recording in progress wins over the stored path and needs two points to make a line. The
    // stored path is drawn only while poll has found the motion Recorded.
    const bool live = recPoints.size() >= 2;
    const auto* drawn = live ? &recPoints : (showPath && path.size() >= 2 ? &path : nullptr);

    if (drawn != nullptr)
    {
        juce::Path line;
        line.startNewSubPath (toLocal (drawn->front(), w, h));
        for (const auto& pt : *drawn)
            line.lineTo (toLocal (pt, w, h));

        // Red whenever recorded points exist, otherwise the lane colour for the stored path.
        g.setColour ((recPoints.empty() ? colour : recordRed).withAlpha (0.55f));
        g.strokePath (line, juce::PathStrokeType (1.3f));
    }

    // The user's dot comes straight from the parameters, not from shownX and shownY; a missing
    // parameter puts it at 0.
    const auto at = toLocal (
        { xParam != nullptr ? xParam->getValue() : 0.0f, yParam != nullptr ? yParam->getValue() : 0.0f }, w, h);

    // While motion runs, the user's dot becomes a thin ring and the moving dot gets the halo;
    // otherwise the user's dot carries the halo.
    if (moving)
    {
        g.setColour (colour.withAlpha (0.6f));
        g.drawEllipse (at.x - 6.0f, at.y - 6.0f, 12.0f, 12.0f, 1.4f);

        const auto m = toLocal (dot, w, h);
        g.setColour (colour.withAlpha (0.2f));
        g.fillEllipse (m.x - 12.0f, m.y - 12.0f, 24.0f, 24.0f);
        g.setColour (colour);
        g.fillEllipse (m.x - 5.0f, m.y - 5.0f, 10.0f, 10.0f);
    }
    else
    {
        g.setColour (colour.withAlpha (0.2f));
        g.fillEllipse (at.x - 14.0f, at.y - 14.0f, 28.0f, 28.0f);
        g.setColour (colour);
        g.fillEllipse (at.x - 6.0f, at.y - 6.0f, 12.0f, 12.0f);
    }
}
