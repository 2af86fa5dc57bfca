/*
 * Builds a grid of tiles, one for each kind from firstKind to lastKind, each holding the frames
 * the processor returns for that kind. A click writes the tile's kind minus `offset` to one
 * parameter as a gesture, then dismisses an enclosing call-out box. Hover changes go out through
 * onHover, which hears -1 on mouseExit and again from the destructor, so a listener can drop its
 * preview. forCorner and forLane choose the parameter, first kind, offset and frame. openForCorner
 * wires the hover to a WaveView held through a SafePointer.
 */
#include "editor/wave_picker.h"

#include "editor/colours.h"
#include "editor/draw_kind.h"
#include "editor/wave_view.h"
#include "plugin/klonkar_processor.h"
#include "sounds/param_gesture.h"

namespace
{
// The last kind shown, inclusive.
constexpr int lastKind = 20;
constexpr int machineLane = 2;
constexpr int columns = 3;
constexpr int tileWidth = 104, tileHeight = 50;

const char* const cornerIds[]{ "m_mat_a", "m_mat_b", "m_mat_c", "m_mat_d" };
const char* const cornerLetters[]{ "A", "B", "C", "D" };
} // namespace

KlonkarPanel::WavePicker::WavePicker (KlonkarProcessor& p, juce::String id, int first, int offsetToParam, int frame,
                                      juce::String heading, std::function<void (int)> hover)
    : processor (p), paramId (std::move (id)), firstKind (first), offset (offsetToParam), title (std::move (heading)),
      onHover (std::move (hover))
{
    // A negative firstKind starts the grid at kind 0.
    for (int kind = std::max (firstKind, 0); kind <= lastKind; ++kind)
    {
        Tile tile;
        tile.kind = kind;
        tile.frames = processor.machineKindFrames (kind, tile.count);

        // A frame in range keeps only that frame's slice, with a count of 1. Frame -1, or any
        // frame past the count, keeps every frame.
        if (frame >= 0 && frame < tile.count)
        {
            const auto start = tile.frames.begin() + (std::ptrdiff_t) frame * klonkar_draw::frameSize;
            tile.frames = std::vector<float> (start, start + klonkar_draw::frameSize);
            tile.count = 1;
        }

        tiles.push_back (std::move (tile));
    }

    // The row count is rounded up and each row takes 54 pixels, plus 26 for the heading. 21 tiles
    // give 23 / 3 = 7 rows, so 404 pixels; 16 tiles give 6 rows, so 350. The width of 328 fits
    // three 104-pixel tiles at a 108-pixel pitch, with 4 pixels on each side.
    setSize (328, ((int) tiles.size() + 2) / columns * 54 + 26);
}

KlonkarPanel::WavePicker::~WavePicker()
{
    if (onHover)
        onHover (-1);
}

juce::Rectangle<int> KlonkarPanel::WavePicker::tileBounds (int index)
{
    // Index 4 lands in column 1, row 1, which puts its corner at (112, 76).
    return { 4 + 108 * (index % columns), 22 + 54 * (index / columns), tileWidth, tileHeight };
}

int KlonkarPanel::WavePicker::tileAt (juce::Point<int> pt) const
{
    for (int i = 0; i < (int) tiles.size(); ++i)
        if (tileBounds (i).contains (pt))
            return i;

    return -1;
}

void KlonkarPanel::WavePicker::mouseMove (const juce::MouseEvent& e)
{
    const int tile = tileAt (e.getPosition());

    // Only a change of tile repaints and notifies, so onHover is not called on every move inside
    // one tile.
    if (tile == hovered)
        return;

    hovered = tile;
    repaint();

    if (onHover)
        onHover (tile >= 0 ? tiles[(size_t) tile].kind : -1);
}

void KlonkarPanel::WavePicker::mouseExit (const juce::MouseEvent&)
{
    hovered = -1;
    repaint();

    if (onHover)
        onHover (-1);
}

void KlonkarPanel::WavePicker::mouseUp (const juce::MouseEvent& e)
{
    // A press that turned into a drag picks nothing.
    if (!e.mouseWasClicked())
        return;

    const int tile = tileAt (e.getPosition());

    if (tile >= 0)
        pick (tile);
}

void KlonkarPanel::WavePicker::pick (int index)
{
    if (index < 0 || index >= (int) tiles.size())
        return;

    // With an offset of 5, kind 5 is written as 0. A missing parameter writes nothing, but the box
    // is still dismissed.
    if (auto* param = processor.apvts.getParameter (paramId))
        klonkar::sounds::setByGesture (*param, (float) (tiles[(size_t) index].kind - offset));

    // A picker shown on its own (not in a call-out box) has nothing to close.
    if (auto* box = findParentComponentOfClass<juce::CallOutBox>())
        box->dismiss();
}

void KlonkarPanel::WavePicker::paint (juce::Graphics& g)
{
    g.setColour (col::text);
    g.setFont (juce::Font (12.0f, juce::Font::bold));
    g.drawText (title, juce::Rectangle<int> (6, 2, getWidth() - 8, 18), juce::Justification::centredLeft, true);

    const auto* raw = processor.apvts.getRawParameterValue (paramId);
    // The offset is added back to turn the stored value into a kind. A missing parameter gives -1,
    // which matches no tile.
    const int current = raw != nullptr ? (int) raw->load() + offset : -1;
    const auto lane = col::lane[machineLane];

    for (int i = 0; i < (int) tiles.size(); ++i)
    {
        const auto& tile = tiles[(size_t) i];
        const auto r = tileBounds (i).toFloat();
        // Kinds 4 and up are drawn in the lane colour; lower kinds are dimmed.
        const bool wave = tile.kind >= 4;

        g.setColour (col::card.brighter (i == hovered ? 0.35f : 0.12f));
        g.fillRoundedRectangle (r, 4.0f);

        if (tile.kind == current)
        {
            g.setColour (lane);
            // Inset by half a pixel so the 2-pixel outline sits on the 104 by 50 tile.
            g.drawRoundedRectangle (r.getX() + 0.5f, r.getY() + 0.5f, 103.0f, 49.0f, 4.0f, 2.0f);
        }

        drawKind (g, { r.getX() + 6.0f, r.getY() + 15.0f, 92.0f, 32.0f }, tile.kind, tile.frames, tile.count,
                  wave ? lane.brighter (0.35f) : col::dim);

        g.setColour (wave ? col::text : col::dim);
        g.setFont (juce::Font (10.5f, juce::Font::bold));
        g.drawText (KlonkarProcessor::kindNames()[tile.kind],
                    juce::Rectangle<float> (r.getX() + 6.0f, r.getY() + 2.0f, 92.0f, 14.0f),
                    juce::Justification::centredLeft, true);
    }
}

std::unique_ptr<KlonkarPanel::WavePicker> KlonkarPanel::WavePicker::forCorner (KlonkarProcessor& p, int corner,
                                                                               std::function<void (int)> onHover)
{
    // The clamp keeps cornerIds and cornerLetters from being read past their four entries.
    corner = juce::jlimit (0, 3, corner);
    return std::make_unique<WavePicker> (
        p, cornerIds[corner], 0, 0, -1, juce::String ("MACHINE  corner ") + cornerLetters[corner], std::move (onHover));
}

std::unique_ptr<KlonkarPanel::WavePicker> KlonkarPanel::WavePicker::forLane (KlonkarProcessor& p, int lane,
                                                                             std::function<void (int)> onHover)
{
    // Kinds 5 to 20 (16 tiles), written from 0 up because of the offset of 5, each showing only
    // frame 8.
    return std::make_unique<WavePicker> (p, KlonkarProcessor::lanePrefix (lane) + "wave", 5, 5, 8,
                                         KlonkarProcessor::laneName (lane) + "  wave", std::move (onHover));
}

void KlonkarPanel::WavePicker::openForCorner (KlonkarProcessor& p, int corner, juce::Component& anchor,
                                              juce::Component& parent, WaveView* view)
{
    // The box may outlive the view (the panel can go while it is open): hold it weakly.
    juce::Component::SafePointer<WaveView> weak (view);
    // Held as a pointer so the lambda can copy it.
    KlonkarProcessor* processor = &p;

    auto hover = [weak, processor] (int kind)
    {
        auto* v = weak.getComponent();
        if (v == nullptr)
            return;

        // previewing must be false before update, which returns early while it is set. count and
        // frames are reset so update does not treat the old hovered frames as current.
        if (kind < 0)
        {
            v->previewing = false;
            v->name.clear();
            v->count = -1;
            v->frames.clear();
            v->update();
            return;
        }

        // Written directly and repainted, because update would skip while previewing is true.
        v->frames = processor->machineKindFrames (kind, v->count);
        v->previewing = true;
        v->name = KlonkarProcessor::kindNames()[kind];
        v->repaint();
    };

    // The box takes ownership of the picker; the anchor's bounds are converted into the parent's
    // coordinates.
    juce::CallOutBox::launchAsynchronously (forCorner (p, corner, std::move (hover)),
                                            parent.getLocalArea (&anchor, anchor.getLocalBounds()), &parent);
}
