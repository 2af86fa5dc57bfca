// What the corner thumbnails, the wave view and the shared wave-kind thumbnail draw.
#include "editor/corner_thumb.h"
#include "editor/draw_kind.h"
#include "editor/look.h"
#include "editor/wave_view.h"
#include "plugin/klonkar_processor.h"

#include <gtest/gtest.h>

#include <numeric>

namespace
{

class WaveViews : public ::testing::Test
{
protected:
    void set (const char* id, float value)
    {
        auto* param = processor.apvts.getParameter (id);
        param->setValueNotifyingHost (param->convertTo0to1 (value));
    }

    KlonkarLook look; // fills the colour slots
    KlonkarProcessor processor;
};

// Pixels inside `area` whose green stands well above their red: MACHINE's colour, not the
// grey of the textures.
int laneColoured (const juce::Image& image, juce::Rectangle<int> area)
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            n += c.getGreen() > c.getRed() + 40 ? 1 : 0;
        }
    return n;
}

int lit (const juce::Image& image, juce::Rectangle<int> area)
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += image.getPixelAt (x, y).getBrightness() > 0.3f ? 1 : 0;
    return n;
}
} // namespace

TEST (DrawKind, StandInCyclesOfTheKindsWithoutFrames)
{
    using klonkar_draw::kindTable;

    // Steam and Grind draw from the kind's own noise seed (kind * 977 + 19088743, xorshift).
    EXPECT_NEAR (kindTable (0)[0], -0.2160659f, 1e-6);
    EXPECT_NEAR (kindTable (0)[2], -0.5906615f, 1e-6);
    EXPECT_NEAR (kindTable (1)[0], -0.1649089f, 1e-6);  // a loud stretch (6 j / 128 = 0)
    EXPECT_NEAR (kindTable (1)[10], 0.7118170f, 1e-6);  // 0.46875: still loud
    EXPECT_NEAR (kindTable (1)[11], -0.0676053f, 1e-6); // 0.515625: quiet

    // Pulse: a three-step click every 32 values, a faint ripple between.
    const float pulse[][2]{ { 0, 0.95f }, { 1, 0.65f }, { 2, 0.35f }, { 3, 0.0493246f }, { 32, 0.95f }, { 34, 0.35f } };
    for (const auto& [j, v] : pulse)
        EXPECT_NEAR (kindTable (2)[(size_t) j], v, 1e-6) << j;

    // Everything else: the warped sine.
    for (int kind : { 3, 4, 12, 20, 99 })
    {
        EXPECT_NEAR (kindTable (kind)[0], 0.0f, 1e-6);
        EXPECT_NEAR (kindTable (kind)[16], -0.7168151f, 1e-6);
        EXPECT_NEAR (kindTable (kind)[100], -0.4393149f, 1e-6);
    }
}

TEST (DrawKind, TheTraceHas49PointsAndClosesOnTheFirstValue)
{
    std::array<float, 128> table{};
    std::iota (table.begin(), table.end(), 0.0f);
    for (auto& v : table)
        v = v / 64.0f - 1.0f; // -1 .. 0.98

    table[0] = 0.5f;
    table[8] = 7.0f; // pinned to 1

    const auto path = klonkar_draw::tracePath ({ 10, 20, 96, 100 }, table.data());
    juce::Path::Iterator it (path);
    std::vector<juce::Point<float>> points;
    while (it.next())
        points.push_back ({ it.x1, it.y1 });

    ASSERT_EQ (points.size(), 49u);
    EXPECT_EQ (points[0], juce::Point<float> (10, 70 - 42 * 0.5f));
    EXPECT_EQ (points[48], juce::Point<float> (106, 70 - 42 * 0.5f));
    EXPECT_EQ (points[3], juce::Point<float> (16, 70 - 42)); // value 8 (128 * 3 / 48), pinned
    EXPECT_FLOAT_EQ (points[24].y, 70.0f);                   // value 64 is 0
}

TEST_F (WaveViews, ThumbnailFollowsTheCornersKindAndFrames)
{
    KlonkarPanel::CornerThumb thumb (processor, 1);
    EXPECT_EQ (thumb.getTooltip(), "Corner B: click to see every wave and pick one.");

    const struct
    {
        float kind;
        int count;
    } cases[]{ { 0, 0 }, { 3, 0 }, { 7, 16 }, { 20, 16 }, { 4, 1 } };

    for (const auto& c : cases)
    {
        set ("m_mat_b", c.kind);
        EXPECT_TRUE (thumb.update()) << c.kind;
        EXPECT_EQ (thumb.kind, (int) c.kind);
        EXPECT_EQ (thumb.count, c.count);
        int n = 0;
        EXPECT_EQ (thumb.frames, processor.machineKindFrames ((int) c.kind, n));
        EXPECT_FALSE (thumb.update()) << "nothing changed";
    }

    // "From file" shows the bank wave that "m_wave" picks: a new wave is a new frame.
    set ("m_wave", 30.0f);
    EXPECT_TRUE (thumb.update());
    EXPECT_EQ (thumb.count, 1);
    EXPECT_FALSE (thumb.update());
}

TEST_F (WaveViews, TexturesDrawGreyAndWavesInTheLaneColour)
{
    KlonkarPanel::CornerThumb thumb (processor, 0);
    thumb.setBounds (0, 0, 28, 23);
    const juce::Rectangle<int> inside (5, 6, 18, 11); // clear of the outline

    set ("m_mat_a", 1.0f);
    thumb.update();
    auto image = thumb.createComponentSnapshot (thumb.getLocalBounds());
    EXPECT_GT (lit (image, inside), 0);
    EXPECT_EQ (laneColoured (image, inside), 0);

    set ("m_mat_a", 9.0f);
    thumb.update();
    image = thumb.createComponentSnapshot (thumb.getLocalBounds());
    EXPECT_GT (laneColoured (image, inside), 0);
}

TEST_F (WaveViews, WaveViewShowsAtMost16FramesWithBothEnds)
{
    using V = std::vector<int>;
    EXPECT_EQ (KlonkarPanel::WaveView::drawnFrames (0), V{});
    EXPECT_EQ (KlonkarPanel::WaveView::drawnFrames (1), V{ 0 });
    EXPECT_EQ (KlonkarPanel::WaveView::drawnFrames (3), (V{ 0, 1, 2 }));

    V all (16);
    std::iota (all.begin(), all.end(), 0);
    EXPECT_EQ (KlonkarPanel::WaveView::drawnFrames (16), all);

    // round(31 k / 15) and round(19 k / 15), k = 0..15.
    EXPECT_EQ (KlonkarPanel::WaveView::drawnFrames (32),
               (V{ 0, 2, 4, 6, 8, 10, 12, 14, 17, 19, 21, 23, 25, 27, 29, 31 }));
    EXPECT_EQ (KlonkarPanel::WaveView::drawnFrames (20), (V{ 0, 1, 3, 4, 5, 6, 8, 9, 10, 11, 13, 14, 15, 16, 18, 19 }));
}

TEST_F (WaveViews, WaveViewTakesThePreviewAtTheDot)
{
    for (const auto* id : { "m_mat_a", "m_mat_b", "m_mat_c", "m_mat_d" })
        set (id, 2.0f);

    KlonkarPanel::WaveView view (&processor);
    EXPECT_TRUE (view.update());
    EXPECT_EQ (view.count, 0);
    EXPECT_FALSE (view.update());

    // Wherever the dot sits, every corner now plays a wave.
    for (const auto* id : { "m_mat_a", "m_mat_b", "m_mat_c", "m_mat_d" })
        set (id, 11.0f);

    EXPECT_TRUE (view.update());
    EXPECT_EQ (view.count, 16);
    int n = 0;
    EXPECT_EQ (view.frames, processor.machinePreview (n));
    EXPECT_FALSE (view.update());

    // A hovered kind stays until the hover ends.
    view.previewing = true;
    set ("m_mat_a", 0.0f);
    set ("m_mat_b", 0.0f);
    EXPECT_FALSE (view.update());
    EXPECT_EQ (view.count, 16);
}

TEST_F (WaveViews, WaveViewDrawsTheFrontFrameBright)
{
    KlonkarPanel::WaveView view (&processor);
    view.setBounds (0, 0, 150, 48);
    view.previewing = true;
    view.count = 1;

    // One frame: width 142, half height 20, middle at y 24; 0.475 puts the line on row 14.
    view.frames.assign (128, 0.475f);
    auto image = view.createComponentSnapshot (view.getLocalBounds());
    const auto front = col::lane[2].brighter (0.4f);
    EXPECT_EQ (image.getPixelAt (40, 14), front);
    EXPECT_EQ (image.getPixelAt (140, 14), front);
    EXPECT_NE (image.getPixelAt (40, 24), front);

    // Without frames only a note is drawn, nothing in the lane colour.
    view.count = -1;
    view.frames.clear();
    image = view.createComponentSnapshot (view.getLocalBounds());
    EXPECT_EQ (laneColoured (image, view.getLocalBounds()), 0);
    EXPECT_GT (lit (image, view.getLocalBounds()), 0);
}
