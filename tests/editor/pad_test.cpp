// The XY pad: the mapping between mouse and dot, drags and their gestures, recorded paths, the
// poll's share and what the pad draws.
#include "editor/look.h"
#include "editor/pad.h"
#include "plugin/klonkar_processor.h"

#include "pointer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

// Lane index the pad is built for; it also picks the lane colour the drawing test compares against
// and the lane whose motion path is read back from the processor.
constexpr int metal = 3;

// Listener that counts what one parameter hears, so a test can check that a mouse sequence opened
// and closed exactly one gesture and how many values it wrote.
struct GestureCount : juce::AudioProcessorParameter::Listener
{
    int begins = 0, ends = 0, writes = 0;
    void parameterValueChanged (int, float) override { ++writes; }
    // The flag picks the counter: a gesture start bumps begins, its end bumps ends.
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }
};

class PadTest : public ::testing::Test
{
protected:
    // A 104-pixel square leaves 88 pixels between the 8-pixel margins, so pixel 8 maps to 0, pixel
    // 96 to 1 and pixel 52 to 0.5.
    PadTest() { pad.setBounds (0, 0, 104, 104); }

    // Reads the stored value in the parameter's own range, the same units that set takes, not the
    // normalised 0..1 form.
    float raw (const char* id) { return processor.apvts.getRawParameterValue (id)->load(); }

    void set (const char* id, float value)
    {
        auto* param = processor.apvts.getParameter (id);
        // The host call takes a normalised value, so the plain value is converted first; raw then
        // reads back what was passed in.
        param->setValueNotifyingHost (param->convertTo0to1 (value));
    }

    // Presses at the first point, drags through the middle ones and releases at the last; a
    // one-point stroke is a press and release on the same spot with no drag. The list must hold at
    // least one point, because its first is read.
    void stroke (std::initializer_list<juce::Point<float>> points)
    {
        auto it = points.begin();
        pad.mouseDown (mouseAt (pad, *it));
        for (++it; it != points.end(); ++it)
            pad.mouseDrag (mouseAt (pad, *it, true));
        pad.mouseUp (mouseAt (pad, *(points.end() - 1), points.size() > 1));
    }

    KlonkarLook look; // fills the colour slots the pad paints with
    KlonkarProcessor processor;
    // Members are built in declaration order, so the look and the processor exist before the pad
    // that is given the processor.
    KlonkarPanel::Pad pad{ processor, metal, "x", "y", col::lane[metal], "materials" };
};
} // namespace

TEST_F (PadTest, MouseMapsIntoTheUnitSquareWithAnEightPixelMargin)
{
    const struct
    {
        // Pad width and height, mouse position, and the unit position it should map to.
        float w, h, px, py, u, v;
    } cases[]{
        { 104, 104, 8, 8, 0, 0 },
        { 104, 104, 96, 96, 1, 1 },
        { 104, 104, 52, 30, 0.5f, 0.25f },
        { 104, 104, -40, 300, 0, 1 },
        { 104, 60, 30, 30, 0.25f, 0.5f },
        // Too small for the margin: the divisor stays 1, so every position is a number.
        { 16, 16, 8, 8, 0, 0 },
        { 16, 16, 9, 7, 1, 0 },
        { 10, 4, 8.5f, 8.25f, 0.5f, 0.25f },
        { 0, 0, 0, 0, 0, 0 },
        { 0, 0, 100, 100, 1, 1 },
    };

    // Worked cases: on 104 by 60 the vertical span is 44, so y 30 gives (30 - 8) / 44 = 0.5; on 10
    // by 4 the divisor 1 leaves 8.5 - 8 = 0.5 and 8.25 - 8 = 0.25; results past the edges, such as
    // (9, 7) on 16 by 16, are clamped to 1 and 0.
    for (const auto& c : cases)
    {
        const auto u = KlonkarPanel::Pad::toUnit ({ c.px, c.py }, c.w, c.h);
        // A zero or negative span would divide into infinities or NaN; this proves every case
        // yields a number.
        EXPECT_FALSE (std::isnan (u.x) || std::isnan (u.y));
        EXPECT_FLOAT_EQ (u.x, c.u) << c.w << " " << c.px;
        EXPECT_FLOAT_EQ (u.y, c.v) << c.h << " " << c.py;
    }

    // The inverse map: 8 + 88 * 0.25 = 30 and 8 + 88 * 0.75 = 74.
    EXPECT_EQ (KlonkarPanel::Pad::toLocal ({ 0.25f, 0.75f }, 104, 104), juce::Point<float> (30, 74));
    // A 10-pixel pad has no span between its margins, so even the far corner draws at (8, 8).
    EXPECT_EQ (KlonkarPanel::Pad::toLocal ({ 1, 1 }, 10, 10), juce::Point<float> (8, 8));
}

TEST_F (PadTest, DraggingWritesXAndYInsideOneGesturePerAxis)
{
    GestureCount gx, gy;
    pad.xParam->addListener (&gx);
    pad.yParam->addListener (&gy);

    // A press alone already writes the position: (52 - 8) / 88 = 0.5 and (30 - 8) / 88 = 0.25.
    pad.mouseDown (mouseAt (pad, { 52, 30 }));
    EXPECT_FLOAT_EQ (raw ("x"), 0.5f);
    EXPECT_FLOAT_EQ (raw ("y"), 0.25f);

    // Far outside the pad the dot is pinned to the edges.
    for (const auto& [at, x, y] : { std::tuple{ juce::Point<float> (-50, 500), 0.0f, 1.0f },
                                    std::tuple{ juce::Point<float> (400, -9), 1.0f, 0.0f },
                                    std::tuple{ juce::Point<float> (30, 74), 0.25f, 0.75f } })
    {
        // Each drag writes both axes at once, clamped to the unit square.
        pad.mouseDrag (mouseAt (pad, at, true));
        EXPECT_FLOAT_EQ (raw ("x"), x);
        EXPECT_FLOAT_EQ (raw ("y"), y);
    }

    pad.mouseUp (mouseAt (pad, { 30, 74 }, true));

    // However many drags came between, each axis saw one gesture, opened on the press and closed
    // on the release.
    for (auto* g : { &gx, &gy })
    {
        EXPECT_EQ (g->begins, 1);
        EXPECT_EQ (g->ends, 1);
    }

    // The listeners live on the stack while the parameters belong to the fixture's processor, so
    // they are removed before they go out of scope.
    pad.xParam->removeListener (&gx);
    pad.yParam->removeListener (&gy);
}

TEST_F (PadTest, AClickWithoutMovementWritesOnce)
{
    GestureCount gx;
    pad.xParam->addListener (&gx);
    // Starting at 0.9 makes the click at the top-left corner a real change to 0.
    set ("x", 0.9f);
    // The write caused by set itself is discounted, so only the click's writes are counted.
    gx.writes = 0;

    pad.mouseDown (mouseAt (pad, { 8, 8 }));
    pad.mouseUp (mouseAt (pad, { 8, 8 }));

    // One write from the press; the release adds none.
    EXPECT_EQ (gx.writes, 1);
    EXPECT_EQ (gx.begins, 1);
    EXPECT_EQ (gx.ends, 1);
    EXPECT_EQ (raw ("x"), 0.0f);
    pad.xParam->removeListener (&gx);
}

TEST_F (PadTest, ARecordingBecomesTheLanesPathAndRecordedMotion)
{
    // Values set beforehand so the test can see that recording leaves x where it was and replaces
    // the motion depth.
    set ("x", 0.3f);
    set ("x_motion_depth", 0.4f);
    int recorded = 0;
    pad.onRecorded = [&recorded] { ++recorded; };
    // Set directly, as the REC button would.
    pad.recording = true;

    GestureCount gx;
    pad.xParam->addListener (&gx);
    // A diagonal from corner to corner: unit points (0, 0), (0.5, 0.5) and (1, 1).
    stroke ({ { 8, 8 }, { 52, 52 }, { 96, 96 } });
    pad.xParam->removeListener (&gx);

    EXPECT_EQ (recorded, 1);
    // The stroke ends recording by itself and clears the collected points.
    EXPECT_FALSE (pad.recording);
    EXPECT_TRUE (pad.recPoints.empty());
    EXPECT_EQ (gx.begins + gx.writes, 0) << "drawing a path does not move the dot";
    EXPECT_NEAR (raw ("x"), 0.3f, 1e-6); // values sit on a grid of 2^-20

    // Recording selects motion choice 11 and raises the depth from 0.4 to its full 1.0.
    EXPECT_EQ ((int) raw ("x_motion"), 11);
    EXPECT_EQ (KlonkarProcessor::motionNames()[11], "Recorded");
    EXPECT_FLOAT_EQ (raw ("x_motion_depth"), 1.0f);

    // Three points (0, 0), (0.5, 0.5), (1, 1) spread over 64: point 32 sits on the middle one,
    // point 63 at 1 - 1/64 of the way.
    const auto path = processor.motionPath (metal);
    ASSERT_EQ (path.size(), 64u);
    EXPECT_FLOAT_EQ (path[0].x, 0.0f);
    EXPECT_FLOAT_EQ (path[32].x, 0.5f);
    EXPECT_FLOAT_EQ (path[63].y, 0.984375f);

    // The poll picks the path up for drawing, once.
    EXPECT_TRUE (pad.poll());
    EXPECT_TRUE (pad.showPath);
    EXPECT_EQ (pad.path.size(), 64u);
    EXPECT_FALSE (pad.poll());
}

TEST_F (PadTest, AClickOrTwoPointsStoreNothingButEndRec)
{
    // Both passes run on the same fixture; since nothing is stored, the second starts as clean as
    // the first.
    for (int points : { 1, 2 })
    {
        int recorded = 0;
        pad.onRecorded = [&recorded] { ++recorded; };
        pad.recording = true;

        // One point is a plain click, two points a single drag.
        if (points == 1)
            stroke ({ { 20, 20 } });
        else
            stroke ({ { 20, 20 }, { 60, 60 } });

        EXPECT_EQ (recorded, 1);
        EXPECT_FALSE (pad.recording);
        // Too few points for a path: the callback still fires and recording ends, but no path is
        // stored and motion stays at choice 0.
        EXPECT_TRUE (processor.motionPath (metal).empty());
        EXPECT_EQ ((int) raw ("x_motion"), 0);
    }
}

TEST_F (PadTest, RecordingAgainShowsTheNewPath)
{
    pad.recording = true;
    // A first path along the top edge, all y 0; the poll copies it into pad.path.
    stroke ({ { 8, 8 }, { 52, 8 }, { 96, 8 } });
    pad.poll();
    ASSERT_FLOAT_EQ (pad.path[10].y, 0.0f);

    pad.recording = true;
    stroke ({ { 8, 96 }, { 52, 96 }, { 96, 96 } });
    // The new path along the bottom edge has the same 64 points, yet poll still reports a change
    // because its content differs.
    EXPECT_TRUE (pad.poll());
    ASSERT_EQ (pad.path.size(), 64u);
    EXPECT_FLOAT_EQ (pad.path[10].y, 1.0f);
}

TEST_F (PadTest, PollRepaintsOnlyWhenSomethingShownChanged)
{
    EXPECT_TRUE (pad.poll()); // the first poll fills the display fields
    EXPECT_FALSE (pad.poll());

    // A parameter change shows in the next poll and in shownY.
    set ("y", 0.6f);
    EXPECT_TRUE (pad.poll());
    EXPECT_NEAR (pad.shownY, 0.6f, 1e-6);
    EXPECT_FALSE (pad.poll());

    // Recorded without a path: shown once, then quiet.
    set ("x_motion", 11.0f);
    EXPECT_TRUE (pad.poll());
    EXPECT_TRUE (pad.showPath);
    EXPECT_TRUE (pad.path.empty());
    EXPECT_FALSE (pad.poll());
    EXPECT_FALSE (pad.poll());

    // Motion moving the dot: the moving dot is taken from the last block.
    set ("x_motion", 1.0f);
    set ("x_motion_depth", 1.0f);
    // The processor must be prepared before a block is processed; the block runs the motion that
    // moves the dot.
    processor.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);

    EXPECT_TRUE (pad.poll());
    EXPECT_TRUE (pad.moving);
    EXPECT_FALSE (pad.showPath);
    float dx = 0, dy = 0;
    processor.motionDot (metal, dx, dy);
    // The pad takes the dot straight from the processor's motion state rather than from x and y.
    EXPECT_EQ (pad.dot, juce::Point<float> (dx, dy));
    // Undoes the prepare so the fixture is left as built.
    processor.releaseResources();
}

TEST_F (PadTest, DrawsTheDotWhereTheParametersPutIt)
{
    set ("x", 0.25f);
    set ("y", 0.75f);
    // The dot's core is painted in the lane colour.
    const auto lane = col::lane[metal];

    // Dot at (8 + 88 * 0.25, 8 + 88 * 0.75) = (30, 74); (80, 20) is plain pad.
    auto image = pad.createComponentSnapshot (pad.getLocalBounds());
    EXPECT_EQ (image.getPixelAt (30, 74), lane);
    EXPECT_EQ (image.getPixelAt (80, 20), col::pad);

    // While motion moves it, the core follows the moving dot and only a ring stays behind.
    pad.moving = true;
    // Set directly, as a poll would after a processed block; (0.75, 0.25) lands on pixel (74, 30).
    pad.dot = { 0.75f, 0.25f };
    image = pad.createComponentSnapshot (pad.getLocalBounds());
    EXPECT_EQ (image.getPixelAt (74, 30), lane);
    // The old position's centre is plain pad colour again, since only a ring is drawn there.
    EXPECT_EQ (image.getPixelAt (30, 74), col::pad);
}
