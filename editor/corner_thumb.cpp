/*
 * A thumbnail button for one MACHINE corner. update reads the corner's kind parameter and the
 * processor's frames for that kind, and repaints only when the kind, the frame count or the frames
 * differ from the stored copy. paint hands the stored values to drawKind. A click passes the
 * corner index and this component to onOpen.
 */
#include "editor/corner_thumb.h"

#include "editor/colours.h"
#include "editor/draw_kind.h"
#include "plugin/klonkar_processor.h"

#include <algorithm>

namespace
{
constexpr int machineLane = 2;
// Parameter IDs and letters for corners 0 to 3; the constructor's clamp keeps the corner inside
// these arrays.
const char* const cornerIds[]{ "m_mat_a", "m_mat_b", "m_mat_c", "m_mat_d" };
const char* const cornerLetters[]{ "A", "B", "C", "D" };
} // namespace

KlonkarPanel::CornerThumb::CornerThumb (KlonkarProcessor& p, int c) : processor (p), corner (juce::jlimit (0, 3, c))
{
    setTooltip (juce::String ("Corner ") + cornerLetters[corner] + ": click to see every wave and pick one.");
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

KlonkarPanel::CornerThumb::~CornerThumb() = default;

bool KlonkarPanel::CornerThumb::update()
{
    const auto* raw = processor.apvts.getRawParameterValue (cornerIds[corner]);
    // A missing parameter reads as kind 0; the float value is truncated to an int.
    const int nowKind = raw != nullptr ? (int) raw->load() : 0;

    int n = 0;
    // n receives the number of frames the processor has for this kind.
    auto next = processor.machineKindFrames (nowKind, n);

    // Comparing the whole frame vector catches changed frames even when the kind and count are the
    // same.
    if (nowKind == kind && n == count && next == frames)
        return false;

    kind = nowKind;
    count = n;
    frames = std::move (next);
    repaint();
    return true;
}

void KlonkarPanel::CornerThumb::mouseEnter (const juce::MouseEvent&)
{
    // paint darkens the background only when the mouse is away, so entering and leaving both need
    // a repaint.
    repaint();
}

void KlonkarPanel::CornerThumb::mouseExit (const juce::MouseEvent&)
{
    repaint();
}

void KlonkarPanel::CornerThumb::mouseUp (const juce::MouseEvent& e)
{
    // Only a click opens the picker; a drag that ends over the thumbnail does not.
    if (e.mouseWasClicked() && onOpen)
        onOpen (corner, *this);
}

void KlonkarPanel::CornerThumb::paint (juce::Graphics& g)
{
    const auto b = getLocalBounds().toFloat();
    const auto lane = col::lane[machineLane];

    g.setColour (juce::Colours::black.withAlpha (isMouseOver() ? 0.2f : 0.4f));
    g.fillRoundedRectangle (b, 3.0f);

    g.setColour (lane.withAlpha (0.55f));
    g.drawRoundedRectangle (b.reduced (0.5f), 3.0f, 1.0f);

    // The inset is clamped at zero, so a very small thumbnail cannot get a negative size. Kinds
    // below 4 are drawn in the dim colour, the others in a brighter lane colour.
    drawKind (g,
              { b.getX() + 3.0f, b.getY() + 4.0f, std::max (b.getWidth() - 6.0f, 0.0f),
                std::max (b.getHeight() - 8.0f, 0.0f) },
              kind, frames, count, kind < 4 ? col::dim : lane.brighter (0.3f));
}
