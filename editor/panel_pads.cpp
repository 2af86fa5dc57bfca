/*
 * Builds, wires, places and polls the panel's self-contained pieces: the XY pads, the MACHINE
 * corner thumbnails, the lane sources and the wave view. Pads are added hidden and only shown by
 * connectPad, which also ties each pad to its lane's REC toggle. placePads and pollPads skip any
 * piece not yet built, so they can run during construction. The wave view is handed to the wave
 * pickers so they can show the hovered kind in it.
 */
#include "editor/colours.h"
#include "editor/corner_thumb.h"
#include "editor/lane_source.h"
#include "editor/pad.h"
#include "editor/wave_picker.h"
#include "editor/wave_view.h"
#include "plugin/klonkar_processor.h"

std::unique_ptr<KlonkarPanel::WavePicker> KlonkarPanel::makeWavePicker (int corner)
{
    return WavePicker::forCorner (processor, corner);
}

void KlonkarPanel::openWavePicker (int corner, juce::Component& anchor)
{
    WavePicker::openForCorner (processor, corner, anchor, *this, waveView.get());
}

void KlonkarPanel::addPad (int lane)
{
    // One entry per lane, indexed by lane number, so the order must follow the lanes.
    static const char* const xIds[]{ "b_x", "s_x", "m_x", "x", "h_x" };
    static const char* const yIds[]{ "b_y", "s_y", "m_y", "y", "h_y" };
    static const char* const words[]{ "drums", "snare types", "textures", "materials", "hat types" };

    const auto l = (size_t) lane;
    pads[l] = std::make_unique<Pad> (processor, lane, xIds[l], yIds[l], col::lane[l], words[l]);

    // Shown once the lane's motion controls exist (connectPad).
    addChildComponent (pads[l].get());
}

void KlonkarPanel::addCornerThumbsAndSources()
{
    for (int c = 0; c < 4; ++c)
    {
        auto& thumb = cornerThumbs[(size_t) c];
        thumb = std::make_unique<CornerThumb> (processor, c);
        // Passes waveView.get() on; a picker opened before addWaveView has run receives null.
        thumb->onOpen = [this] (int corner, juce::Component& anchor) { openWavePicker (corner, anchor); };
        addAndMakeVisible (thumb.get());
    }

    // laneSources[i] belongs to lane sourceLanes[i]; placePads repeats this table, and both copies
    // must stay equal.
    static const int sourceLanes[]{ 0, 1, 4 };

    for (size_t i = 0; i < laneSources.size(); ++i)
    {
        laneSources[i] = std::make_unique<LaneSource> (processor, sourceLanes[i], chooser);
        addAndMakeVisible (laneSources[i].get());
    }
}

void KlonkarPanel::addWaveView()
{
    waveView = std::make_unique<WaveView> (&processor);
    waveView->setTooltip ("What the wave corners play at the dot, front to back the way SCAN moves through it in a "
                          "hit. Pick a wave on a corner (Saw Rip, Fold Fire, Vox...) or From file. SPREAD, FOLD: "
                          "thicker, harsher.");
    addAndMakeVisible (waveView.get());
}

void KlonkarPanel::connectPad (int lane)
{
    const auto l = (size_t) lane;
    auto* pad = pads[l].get();

    // The pad records while the toggle is down.
    rec[l].onClick = [this, l]
    {
        if (auto* p = pads[l].get())
        {
            p->recording = rec[l].getToggleState();
            p->repaint();
        }
    };

    // dontSendNotification clears the toggle without firing its onClick, so recording is not
    // switched off a second time.
    pad->onRecorded = [this, l] { rec[l].setToggleState (false, juce::dontSendNotification); };
    pad->setVisible (true);
}

void KlonkarPanel::placePads()
{
    for (int lane = 0; lane < numLanes; ++lane)
        if (auto* pad = pads[(size_t) lane].get())
            pad->setBounds (padBounds (lane));

    for (int c = 0; c < 4; ++c)
        if (auto* thumb = cornerThumbs[(size_t) c].get())
            thumb->setBounds (cornerThumbBounds (c));

    static const int sourceLanes[]{ 0, 1, 4 };

    for (size_t i = 0; i < laneSources.size(); ++i)
        if (auto* src = laneSources[i].get())
            src->setBounds (laneSourceBounds (sourceLanes[i]));

    if (waveView != nullptr)
        waveView->setBounds (waveViewBounds());
}

void KlonkarPanel::pollPads()
{
    if (waveView != nullptr)
        waveView->update();

    for (auto& thumb : cornerThumbs)
        if (thumb != nullptr)
            thumb->update();

    for (auto& src : laneSources)
        if (src != nullptr)
            src->update (false);

    for (auto& pad : pads)
        if (pad != nullptr)
            pad->poll();
}
