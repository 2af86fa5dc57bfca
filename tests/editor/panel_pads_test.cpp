// The pads, corner thumbnails, lane sources and wave view in the main panel: where they sit,
// what REC hands to the pad, and what the panel's poll shows of them.
#include "editor/corner_thumb.h"
#include "editor/klonkar_editor.h"
#include "editor/lane_source.h"
#include "editor/pad.h"
#include "editor/wave_view.h"

#include "../../tools/render/bare_display.h"
#include "../support/message_pump.h"
#include "pointer.h"

#include <gtest/gtest.h>

namespace
{
// Prepares the virtual display during static initialisation, before any window opens.
const bool displayReady = (prepareBareDisplay(), true);

class PanelPads : public ::testing::Test
{
protected:
    // Builds the real editor and takes its panel from it; processor, editor and panel are built in
    // that order.
    PanelPads() : editor (processor.createEditor()), panel (*dynamic_cast<KlonkarEditor&> (*editor).getPanel()) {}

    // Takes a plain value and converts it to the normalised form the host call expects.
    void set (const char* id, float value)
    {
        auto* param = processor.apvts.getParameter (id);
        param->setValueNotifyingHost (param->convertTo0to1 (value));
    }

    KlonkarProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    KlonkarPanel& panel;
};
} // namespace

TEST_F (PanelPads, EachPieceSitsWhereTheLayoutPutsIt)
{
    const char* words[]{ "drums", "snare types", "textures", "materials", "hat types" };
    // METAL's X parameter is the bare "x"; the others carry a lane prefix.
    const char* xIds[]{ "b_x", "s_x", "m_x", "x", "h_x" };

    for (int lane = 0; lane < KlonkarPanel::numLanes; ++lane)
    {
        auto& pad = *panel.pads[(size_t) lane];
        EXPECT_TRUE (pad.isVisible());
        // Pads are 294 pixels apart from x 24, so lane 4's pad starts at 24 + 4 * 294 = 1200.
        EXPECT_EQ (pad.getBounds(), juce::Rectangle<int> (294 * lane + 24, 122, 104, 104));
        EXPECT_EQ (pad.lane, lane);
        EXPECT_EQ (pad.xParam->getParameterID(), xIds[lane]);
        EXPECT_EQ (pad.colour, col::lane[(size_t) lane]);
        EXPECT_TRUE (pad.getTooltip().contains (juce::String ("between the four ") + words[lane] + " at the corners"));
    }

    // The four corner thumbnails stack 26 pixels apart in one column.
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ (panel.cornerThumbs[(size_t) c]->getBounds(), juce::Rectangle<int> (850, 122 + 26 * c, 28, 23));

    // Only lanes 0, 1 and 4 have a source box, each under its lane's pad: 24, 318 and 1200 are
    // those pads' left edges.
    const juce::Point<int> sources[]{ { 24, 256 }, { 318, 256 }, { 1200, 256 } };
    const int sourceLanes[]{ 0, 1, 4 };

    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ (panel.laneSources[i]->lane, sourceLanes[i]);
        EXPECT_EQ (panel.laneSources[i]->getBounds(),
                   juce::Rectangle<int> (sources[i], sources[i] + juce::Point<int> (266, 48)));
    }

    // The wave view sits under lane 2's pad, whose left edge is 24 + 2 * 294 = 612.
    EXPECT_EQ (panel.waveView->getBounds(), juce::Rectangle<int> (612, 256, 150, 48));
    EXPECT_TRUE (panel.waveView->getTooltip().startsWith ("What the wave corners play at the dot"));
}

TEST_F (PanelPads, RecHandsRecordingToThePadAndARecordingSwitchesItOff)
{
    auto& pad = *panel.pads[1];
    auto& rec = panel.rec[1];
    int clicks = 0;
    // Wraps the button's own action to count how often it runs.
    const auto action = rec.onClick;
    rec.onClick = [&]
    {
        ++clicks;
        action();
    };

    // triggerClick delivers the click asynchronously, hence the wait for the counter.
    rec.triggerClick();
    pumpUntil ([&] { return clicks == 1; });
    EXPECT_TRUE (rec.getToggleState());
    EXPECT_TRUE (pad.recording);

    pad.mouseDown (mouseAt (pad, { 10, 10 }));
    pad.mouseDrag (mouseAt (pad, { 50, 60 }, true));
    pad.mouseDrag (mouseAt (pad, { 90, 20 }, true));
    pad.mouseUp (mouseAt (pad, { 90, 20 }, true));

    // Finishing the stroke turns REC off without running its click action.
    EXPECT_FALSE (rec.getToggleState());
    EXPECT_FALSE (pad.recording);
    EXPECT_EQ (clicks, 1) << "switched off without its click action";
    EXPECT_EQ (processor.motionPath (1).size(), 64u);

    // The poll shows the recorded path.
    pumpUntil ([&] { return pad.showPath && pad.path.size() == 64u; });
    EXPECT_TRUE (pad.showPath);
    EXPECT_EQ (pad.path.size(), 64u);

    // Pressing REC off again before drawing ends it too.
    rec.triggerClick();
    pumpUntil ([&] { return clicks == 2; });
    EXPECT_TRUE (pad.recording);
    rec.triggerClick();
    pumpUntil ([&] { return clicks == 3; });
    EXPECT_FALSE (pad.recording);
}

TEST_F (PanelPads, ThePollFollowsTheParameters)
{
    set ("h_x", 0.75f);
    set ("m_mat_d", 14.0f);
    set ("b_source", 1.0f);
    set ("b_wave", 6.0f);
    // One poll picks up all four changes at once.
    panel.poll();

    EXPECT_FLOAT_EQ (panel.pads[4]->shownX, 0.75f);
    EXPECT_EQ (panel.cornerThumbs[3]->kind, 14);
    EXPECT_EQ (panel.cornerThumbs[3]->count, 16);
    EXPECT_EQ (panel.laneSources[0]->shownSource, 1);
    EXPECT_EQ (panel.laneSources[0]->label.getText(), KlonkarProcessor::kindNames()[11] + "  (click the box)");

    int n = 0;
    // n is an out-parameter: machinePreview returns the frames and writes how many there are.
    EXPECT_EQ (panel.waveView->frames, processor.machinePreview (n));
    EXPECT_EQ (panel.waveView->count, n);
}
