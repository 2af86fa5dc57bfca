// The wave pickers: their tiles, hovering, picking, the call-out box they live in, and what
// happens when the window goes while they are open.
#include "editor/corner_thumb.h"
#include "editor/klonkar_editor.h"
#include "editor/lane_source.h"
#include "editor/wave_picker.h"
#include "editor/wave_view.h"

#include "../../tools/render/bare_display.h"
#include "../support/message_pump.h"
#include "find_components.h"
#include "pointer.h"

#include <gtest/gtest.h>

namespace
{
// Runs prepareBareDisplay during static initialisation, so it happens before any test builds a
// component; the bool exists only so the call can sit at namespace scope.
const bool displayReady = (prepareBareDisplay(), true);

using Picker = KlonkarPanel::WavePicker;

// Aims at the centre of the tile as Picker::tileBounds places it, so tests follow the layout
// rather than fixed coordinates; dragged makes the event the end of a drag.
juce::MouseEvent onTile (Picker& picker, int tile, bool dragged = false)
{
    return mouseAt (picker, Picker::tileBounds (tile).getCentre().toFloat(), dragged);
}

class PickerTest : public ::testing::Test
{
protected:
    // Cancels any modal component a test left open and pumps messages, so boxes from one test are
    // gone before the processor and look members are destroyed.
    ~PickerTest() override
    {
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        pumpMessages (50);
    }

    // Reads the plain, unnormalised value, so a wave index compares as an integer, e.g. 7 for
    // b_wave.
    float raw (const char* id) { return processor.apvts.getRawParameterValue (id)->load(); }

    // Converts a plain value into the 0..1 range that setValueNotifyingHost takes, so
    // set("s_wave", 3) stores wave 3.
    void set (const char* id, float value)
    {
        auto* param = processor.apvts.getParameter (id);
        param->setValueNotifyingHost (param->convertTo0to1 (value));
    }

    // Declared before the processor, so it is built first and destroyed last.
    KlonkarLook look;
    KlonkarProcessor processor;
};
} // namespace

TEST_F (PickerTest, LanePickerOffersTheSixteenWavesByTheirMiddleFrame)
{
    const auto picker = Picker::forLane (processor, 4, {});
    EXPECT_EQ (picker->title, "HIHAT  wave");
    EXPECT_EQ (picker->paramId, "h_wave");
    EXPECT_EQ (picker->getWidth(), 328);
    EXPECT_EQ (picker->getHeight(), 350);
    ASSERT_EQ (picker->tiles.size(), 16u);

    // Tile i carries kind i + 5, so tile 0 is kind 5; its single 128-value frame must equal frame
    // 8 of the kind's 16, values 1024..1151 of the full table.
    for (size_t i = 0; i < 16; ++i)
    {
        const auto& tile = picker->tiles[i];
        EXPECT_EQ (tile.kind, (int) i + 5);
        EXPECT_EQ (tile.count, 1);
        int n = 0;
        const auto all = processor.machineKindFrames (tile.kind, n);
        ASSERT_EQ (n, 16);
        EXPECT_TRUE (std::equal (tile.frames.begin(), tile.frames.end(), all.begin() + 8 * 128));
        EXPECT_EQ (tile.frames.size(), 128u);
    }
}

TEST_F (PickerTest, CornerPickerOffersEveryKind)
{
    // Corner C's box is taller (404) and holds 21 tiles: the first four carry no frames, tile 4 is
    // "From file" with one, and tile 20 keeps all 16 frames (2048 values).
    const auto picker = Picker::forCorner (processor, 2);
    EXPECT_EQ (picker->title, "MACHINE  corner C");
    EXPECT_EQ (picker->paramId, "m_mat_c");
    EXPECT_EQ (picker->getHeight(), 404);
    ASSERT_EQ (picker->tiles.size(), 21u);

    for (int kind = 0; kind < 4; ++kind)
        EXPECT_EQ (picker->tiles[(size_t) kind].count, 0);

    EXPECT_EQ (KlonkarProcessor::kindNames()[picker->tiles[4].kind], "From file");
    EXPECT_EQ (picker->tiles[4].count, 1);
    EXPECT_EQ (picker->tiles[20].count, 16);
    EXPECT_EQ (picker->tiles[20].frames.size(), 16u * 128u);
}

// Tiles are 104 by 50 on a 108 by 54 pitch from (4, 22). Tile 5 is column 2, row 1: x = 4 + 2 *
// 108 = 220, y = 22 + 54 = 76. Tile 19 is column 1, row 6: x = 112, y = 22 + 6 * 54 = 346.
TEST_F (PickerTest, TilesSitThreeToARow)
{
    EXPECT_EQ (Picker::tileBounds (0), juce::Rectangle<int> (4, 22, 104, 50));
    EXPECT_EQ (Picker::tileBounds (5), juce::Rectangle<int> (220, 76, 104, 50));
    EXPECT_EQ (Picker::tileBounds (19), juce::Rectangle<int> (112, 346, 104, 50));

    // (323, 125) is the last pixel of tile 5, whose edges at 324 and 126 are exclusive. (20, 400)
    // is where a tile 21 would start, but the corner picker stops at tile 20.
    const auto picker = Picker::forCorner (processor, 0);
    EXPECT_EQ (picker->tileAt ({ 4, 22 }), 0);
    EXPECT_EQ (picker->tileAt ({ 110, 30 }), -1); // the gap between columns
    EXPECT_EQ (picker->tileAt ({ 323, 125 }), 5);
    EXPECT_EQ (picker->tileAt ({ 250, 360 }), 20);
    EXPECT_EQ (picker->tileAt ({ 20, 400 }), -1); // below the last row
}

TEST_F (PickerTest, HoverReportsTheKindUnderTheMouse)
{
    std::vector<int> heard;
    {
        // With these arguments tile 2 reports kind 7 and tile 15 kind 20; the callback records
        // every report.
        Picker picker (processor, "s_wave", 5, 5, 8, "SNARE  wave", [&heard] (int kind) { heard.push_back (kind); });

        // Only a change of tile is reported: the second move stays on tile 2 and adds nothing, the
        // gap gives -1, and the exit gives another -1.
        picker.mouseMove (onTile (picker, 2));
        picker.mouseMove (mouseAt (picker, Picker::tileBounds (2).getTopLeft().toFloat())); // same tile
        picker.mouseMove (mouseAt (picker, { 110, 30 }));
        picker.mouseMove (onTile (picker, 15));
        picker.mouseExit (mouseAt (picker, { -5, -5 }));
        EXPECT_EQ (picker.hovered, -1);
    }

    // The last -1 is the picker's own goodbye.
    EXPECT_EQ (heard, (std::vector<int>{ 7, -1, 20, -1, -1 }));
}

TEST_F (PickerTest, PickingWritesTheKindLessTheOffset)
{
    const auto lanePicker = Picker::forLane (processor, 0, {});
    lanePicker->mouseUp (onTile (*lanePicker, 7));
    EXPECT_EQ ((int) raw ("b_wave"), 7); // kind 12

    // A drag that ends on a tile is no pick.
    lanePicker->mouseUp (onTile (*lanePicker, 2, true));
    // The dragged mouse-up left b_wave at the 7 written by the plain click.
    EXPECT_EQ ((int) raw ("b_wave"), 7);

    // Corner D's tile 4 writes 4 to m_mat_d, so a corner value is the tile number itself.
    const auto cornerPicker = Picker::forCorner (processor, 3);
    cornerPicker->mouseUp (onTile (*cornerPicker, 4));
    EXPECT_EQ ((int) raw ("m_mat_d"), 4);

    // Outside a call-out box there is nothing to close, and a missing parameter is left alone.
    Picker lost (processor, "no_such_param", 5, 5, 8, "?", {});
    // Both calls must simply return, one with a tile past the end; the test passes by not
    // crashing.
    lost.pick (0);
    lost.pick (99);
}

TEST_F (PickerTest, TheCurrentWaveIsMarked)
{
    set ("s_wave", 3.0f); // kind 8, tile 3 (column 0, row 1)
    auto picker = Picker::forLane (processor, 1, {});
    const auto image = picker->createComponentSnapshot (picker->getLocalBounds());

    // The mark is a 2 px outline in MACHINE's colour along the tile's left edge.
    EXPECT_EQ (image.getPixelAt (4, 101), col::lane[2]);
    // (4, 101) lies on the left edge of tile 3 (y 76..125); (4, 47) lies on the left edge of tile
    // 0, which is not marked.
    EXPECT_NE (image.getPixelAt (4, 47), col::lane[2]);
}

TEST_F (PickerTest, ACornerPickerPreviewsInTheWaveViewAndClosesOnAPick)
{
    // The panel gives openForCorner somewhere to place the box. before keeps the view's own frames
    // so the test can check they return once the preview ends.
    juce::Component panel;
    panel.setBounds (0, 0, 900, 600);
    KlonkarPanel::CornerThumb thumb (processor, 1);
    auto view = std::make_unique<KlonkarPanel::WaveView> (&processor);
    panel.addAndMakeVisible (thumb);
    panel.addAndMakeVisible (*view);
    thumb.setBounds (850, 148, 28, 23);
    view->setBounds (612, 256, 150, 48);
    view->update();
    const auto before = view->frames;

    // Corner index 1 makes the picker edit m_mat_b; the box ends up under the panel, where allOf
    // finds it.
    Picker::openForCorner (processor, 1, thumb, panel, view.get());
    auto pickers = allOf<Picker> (panel);
    ASSERT_EQ (pickers.size(), 1u);
    auto* picker = pickers[0];
    EXPECT_EQ (picker->paramId, "m_mat_b");

    // Hovering tile 9 shows that kind's name and 16 frames in the view.
    picker->mouseMove (onTile (*picker, 9));
    EXPECT_TRUE (view->previewing);
    EXPECT_EQ (view->name, KlonkarProcessor::kindNames()[9]);
    EXPECT_EQ (view->count, 16);

    picker->mouseMove (onTile (*picker, 1)); // a texture: no frames
    EXPECT_TRUE (view->previewing);
    EXPECT_EQ (view->count, 0);

    // Leaving the picker ends the preview, clears the name and restores the frames from before.
    picker->mouseExit (mouseAt (*picker, { -5, -5 }));
    EXPECT_FALSE (view->previewing);
    EXPECT_TRUE (view->name.isEmpty());
    EXPECT_EQ (view->frames, before);

    // The view goes while the picker is open: hovering then reaches nothing.
    picker->mouseMove (onTile (*picker, 9));
    // The view is destroyed while a tile is hovered; the next move must run without it.
    view.reset();
    picker->mouseMove (onTile (*picker, 12));

    // A pick writes 12 at once, but the box only leaves the panel once posted messages have been
    // pumped.
    picker->mouseUp (onTile (*picker, 12));
    EXPECT_EQ ((int) raw ("m_mat_b"), 12);
    pumpPosted (3);
    EXPECT_TRUE (allOf<Picker> (panel).empty());
}

TEST_F (PickerTest, TheWindowCanCloseWhilePickersAndChoosersAreOpen)
{
    // Each round uses a new editor and opens the picker for corner `round`, the picker of lane
    // source 1, and a file load on lane `round`: two pickers plus a chooser.
    for (int round = 0; round < 3; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
        auto* panel = dynamic_cast<KlonkarEditor&> (*editor).getPanel();
        ASSERT_NE (panel, nullptr);

        panel->openWavePicker (round, *panel->cornerThumbs[(size_t) round]);
        panel->laneSources[1]->openPicker();
        panel->laneSources[(size_t) round]->load();

        // SafePointer becomes null once its component is deleted, so the checks after the editor
        // goes never touch freed pickers.
        std::vector<juce::Component::SafePointer<Picker>> open;
        for (auto* p : allOf<Picker> (*panel))
            open.emplace_back (p);
        ASSERT_EQ (open.size(), 2u);

        // The first picker previews in the panel's wave view. The second reports to lane source 1,
        // where tile 3 gives kind 8.
        open[0]->mouseMove (onTile (*open[0], 8));
        EXPECT_TRUE (panel->waveView->previewing);
        open[1]->mouseMove (onTile (*open[1], 3));
        EXPECT_EQ (panel->laneSources[1]->hoverKind, 8);

        // Destroys the editor with both boxes and the chooser still open.
        editor.reset();

        // Whatever still holds a picker only finds its callbacks' targets gone.
        for (auto& p : open)
            if (auto* picker = p.getComponent())
            {
                picker->mouseMove (onTile (*picker, 5));
                picker->mouseExit (mouseAt (*picker, { -5, -5 }));
            }

        // After the posted messages run, every SafePointer must be null and no file chooser may
        // remain on the desktop.
        pumpPosted (3);

        for (auto& p : open)
            EXPECT_EQ (p.getComponent(), nullptr) << "the boxes went with the window";

        EXPECT_TRUE (onDesktop<juce::FileChooserDialogBox>().empty()) << "the chooser went with the window";
    }
}
