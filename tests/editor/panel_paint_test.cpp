// What the panel draws: exact pixels per theme, the envelope curve's shape, the poll, and
// the processor's notice.
#include "editor/env_curve.h"
#include "editor/klonkar_editor.h"

#include "../../tools/render/bare_display.h"
#include "../support/message_pump.h"

#include <gtest/gtest.h>

namespace
{
// Renders the panel and one envelope curve off screen and checks what they draw, then checks that
// the panel picks up processor changes by itself. The display is prepared once, during static
// initialisation, before any test builds a component. snapshot paints a component into an image at
// scale 1, so image pixels line up with component coordinates, and near compares two colours
// channel by channel. The Curve fixture writes BODY envelope parameters and reads back the five
// plotted points, the hold flag and the caption pixels. The poll and notice tests change the
// processor and pump messages until the panel catches up.
const bool displayReady = (prepareBareDisplay(), true);

::testing::AssertionResult near (juce::Colour actual, juce::Colour expected, int tolerance)
{
    // Takes the distance of one 8-bit channel as ints, so 10 against 250 gives 240 rather than
    // wrapping.
    const auto d = [] (juce::uint8 a, juce::uint8 b) { return std::abs ((int) a - (int) b); };

    // All four channels, alpha included, must be within the tolerance. With tolerance 2, a red of
    // 48 against 50 passes and 51 does not.
    if (d (actual.getRed(), expected.getRed()) <= tolerance &&
        d (actual.getGreen(), expected.getGreen()) <= tolerance &&
        d (actual.getBlue(), expected.getBlue()) <= tolerance &&
        d (actual.getAlpha(), expected.getAlpha()) <= tolerance)
        return ::testing::AssertionSuccess();

    // The failure message names both colours with alpha, so the log shows what was drawn in place
    // of what.
    return ::testing::AssertionFailure() << actual.toDisplayString (true) << " is not "
                                         << expected.toDisplayString (true);
}

juce::Image snapshot (juce::Component& c)
{
    // The snapshot is clipped to the component's own bounds and painted straight into the image;
    // the panel never needs a window.
    return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
}
} // namespace

TEST (PanelPaint, ExactPixelsInEveryTheme)
{
    KlonkarProcessor processor;
    const auto& palettes = klonkar_theme::palettes();

    // Each palette gets a fresh panel, built after its theme has been switched on, and the trace
    // names the palette in any failure.
    for (int theme = 0; theme < (int) palettes.size(); ++theme)
    {
        SCOPED_TRACE (palettes[(size_t) theme].name);
        klonkar_theme::set (theme, false);
        KlonkarPanel panel (processor);
        const auto image = snapshot (panel);
        const auto& p = palettes[(size_t) theme];

        // Each sample gives panel coordinates, the colour expected there and the allowed
        // per-channel difference. Only the two outline samples allow 2; every other sample must
        // match exactly.
        const struct
        {
            int x, y;
            juce::Colour colour;
            int tolerance;
        } pixels[]{
            { 5, 50, p.bg, 0 },                           // background
            { 1000, 785, p.bg, 0 },                       // between the cards and the sequencer
            { 100, 580, p.card, 0 },                      // BODY card
            { 1500, 600, p.card, 0 },                     // FX & MASTER card
            { 156, 61, col::lane[0], 0 },                 // BODY strip
            { 294 * 3 + 156, 61, col::lane[3], 0 },       // METAL strip
            { 1600, 61, p.accent, 0 },                    // FX & MASTER strip
            { 16, 400, p.edge, 2 },                       // BODY card outline
            { 15, 900, p.edge, 2 },                       // sequencer frame
            { 250, 740, p.pad, 0 },                       // BODY envelope view
            { 27, 78, p.card.brighter (0.1f), 0 },        // PLAY, off
            { 130, 78, col::lane[0].darker (0.15f), 0 },  // MUTATE, hot in the lane colour
            { 1079 + 3, 28, p.accent.darker (0.15f), 0 }, // GENERATOR, hot
        };

        for (const auto& px : pixels)
            EXPECT_TRUE (near (image.getPixelAt (px.x, px.y), px.colour, px.tolerance)) << px.x << ", " << px.y;

        // Each theme dot: its palette's background on the left half, its accent on the right.
        for (size_t j = 0; j < palettes.size(); ++j)
        {
            // The dots sit in a row from x 1605, 25 apart. For dot 1 the left sample falls at x
            // 1638 and the right one at 1646, both on row 28.
            const auto x = 1605 + 25 * (int) j + 4;
            EXPECT_TRUE (near (image.getPixelAt (x + 4, 28), palettes[j].bg, 0)) << j;
            EXPECT_TRUE (near (image.getPixelAt (x + 12, 28), palettes[j].accent, 0)) << j;
        }
    }
}

class Curve : public ::testing::Test
{
protected:
    void set (const char* suffix, float value, bool normalised = false)
    {
        // Only BODY parameters can be set here, because the prefix is fixed to b_ to match the
        // curve built below.
        auto* p = processor.apvts.getParameter (juce::String ("b_") + suffix);
        // Real values are converted to the 0..1 range first. Pass normalised for values already
        // given that way, as S and R are here.
        p->setValueNotifyingHost (normalised ? value : p->convertTo0to1 (value));
    }

    void expectPoints (const std::array<juce::Point<float>, 5>& expected)
    {
        // The points come in order: start, attack peak, end of decay, end of sustain, end of
        // release. Each coordinate must be within 0.01 px.
        const auto got = curve.points (KlonkarPanel::EnvCurve::plotArea (54.0f, 56.0f));

        for (size_t i = 0; i < expected.size(); ++i)
        {
            EXPECT_NEAR (got[i].x, expected[i].x, 0.01f) << "point " << i;
            EXPECT_NEAR (got[i].y, expected[i].y, 0.01f) << "point " << i;
        }
    }

    // Pixels of the curve's caption colour in its bottom-right corner, where HOLD goes.
    int holdPixels()
    {
        // The curve is sized to the same 54 x 56 view that the point tests plot into before it is
        // drawn.
        curve.setSize (54, 56);
        const auto image = snapshot (curve);
        int count = 0;

        // The window x 24..47 by y 34..46 holds 312 pixels. A pixel counts when every channel is
        // within 40 of the caption colour.
        for (int y = 34; y < 47; ++y)
            for (int x = 24; x < 48; ++x)
                count += near (image.getPixelAt (x, y), col::dim, 40) ? 1 : 0;

        return count;
    }

    // Declared before curve, which reads processor.apvts while it is built, so this declaration
    // order must hold.
    KlonkarProcessor processor;
    KlonkarLook look;
    KlonkarPanel::EnvCurve curve{ processor.apvts, "b_", col::lane[0] };
};

// The plot of a 54 x 56 view spans x 6 to 48 and y 10 (top) to 46 (bottom).
TEST_F (Curve, AllAtTheirLowest)
{
    // Traced through the numbers below: point 2 lies at 6 + 0.025665 x 104.626 = 8.685, and
    // release starts at 47.990 - 2.685 = 45.304. In every case the unit leaves about 0.35 units
    // beside A + D + R for the sustain span.
    set ("env_a", 0.0f);
    set ("env_d", 0.005f);
    set ("env_s", 0.0f, true);
    set ("env_r", 0.0f, true);

    // A = 0, D = R = ln 1.1 / ln 41 = 0.025665; unit = 42 / 0.401430 = 104.626.
    expectPoints ({ { { 6.0f, 46.0f }, { 6.0f, 10.0f }, { 8.685f, 46.0f }, { 45.304f, 46.0f }, { 47.990f, 46.0f } } });
    // With R below its top the curve does not hold, and the HOLD corner has no caption-coloured
    // pixel.
    EXPECT_FALSE (curve.holds());
    EXPECT_EQ (holdPixels(), 0);
}

TEST_F (Curve, FullSustainShortensTheDecayAndHoldStaysLevel)
{
    // Sustain at 1 keeps points 2 to 4 on the top line, y 10. The decay still spans 0.157201 x
    // 37.930 = 5.963 px, ending at x 11.963.
    set ("env_a", 0.0f);
    set ("env_d", 0.3f);
    set ("env_s", 1.0f, true);
    set ("env_r", 1.0f, true);

    // D = 0.3 ln 7 / ln 41 = 0.157201, R = 0.6 (Hold); unit = 42 / 1.107301 = 37.930.
    expectPoints ({ { { 6.0f, 46.0f }, { 6.0f, 10.0f }, { 11.963f, 10.0f }, { 25.238f, 10.0f }, { 47.996f, 10.0f } } });
    // R at its normalised top means Hold, so holds() is true and the caption drawn in the corner
    // gives more than 10 matching pixels.
    EXPECT_TRUE (curve.holds());
    EXPECT_GT (holdPixels(), 10);
}

TEST_F (Curve, MiddleSettings)
{
    // Sustain 0.5 puts points 2 and 3 at y 46 - 0.5 x 36 = 28. The attack peak sits at x 6 +
    // 0.373305 x 28.150 = 16.509.
    set ("env_a", 0.15f);
    set ("env_d", 0.4f);
    set ("env_s", 0.5f, true);
    set ("env_r", 0.5f, true);

    // A = ln 4 / ln 41 = 0.373305, D = 0.65 ln 9 / ln 41 = 0.384589, R = ln (1 + 0.1 sqrt 1000) / ln 41
    // = 0.384013; unit = 42 / 1.492007 = 28.150.
    expectPoints (
        { { { 6.0f, 46.0f }, { 16.509f, 10.0f }, { 27.335f, 28.0f }, { 37.187f, 28.0f }, { 47.997f, 46.0f } } });
}

TEST (PanelPoll, FollowsTheProcessorWithoutBeingAsked)
{
    KlonkarProcessor processor;
    KlonkarPanel panel (processor);

    // Every change below goes straight to the processor and nothing calls poll, so the panel must
    // find them by itself while messages are pumped.
    processor.apvts.getParameter ("m_env_s")->setValueNotifyingHost (0.25f);
    processor.kitName = "Rust Belt";
    processor.bankName[1] = "Drums";
    processor.presetName[1] = "Hit";
    processor.presetName[2] = "Hit";
    processor.playing = true;
    // Waits until all four changes show. m_env_s is lane 2's sustain, which is the third of its
    // curve's shown values.
    pumpUntil (
        [&]
        {
            return panel.kitButton.getButtonText() == "KIT:  Rust Belt" && panel.transport.getButtonText() == "SYNC" &&
                   panel.presetButton[2].getButtonText() == "Hit" && panel.envCurves[2]->shown[2] == 0.25f;
        });

    EXPECT_FLOAT_EQ (panel.envCurves[2]->shown[2], 0.25f);
    EXPECT_EQ (panel.kitButton.getButtonText(), "KIT:  Rust Belt");
    // Lane 0 has neither bank nor name. Lane 1 shows bank / name. Lane 2 has a name but no bank,
    // so it gets no separator.
    EXPECT_EQ (panel.presetButton[0].getButtonText(), "- no preset -");
    EXPECT_EQ (panel.presetButton[1].getButtonText(), "Drums / Hit");
    EXPECT_EQ (panel.presetButton[2].getButtonText(), "Hit");
    // While the host plays, the transport reads SYNC and is lit.
    EXPECT_EQ (panel.transport.getButtonText(), "SYNC");
    EXPECT_TRUE ((bool) panel.transport.getProperties()["hot"]);

    // playing is still true here, yet the transport will read STOP, so the internal clock decides
    // the text. An empty kit name reads - none -.
    processor.internalPlay = true;
    processor.kitName = "";
    pumpUntil (
        [&]
        { return panel.transport.getButtonText() == "STOP" && panel.kitButton.getButtonText() == "KIT:  - none -"; });
    EXPECT_EQ (panel.transport.getButtonText(), "STOP");
    EXPECT_EQ (panel.kitButton.getButtonText(), "KIT:  - none -");

    processor.internalPlay = false;
    processor.playing = false;
    // With both clocks stopped, the transport reads PLAY and its hot property is cleared.
    pumpUntil ([&] { return panel.transport.getButtonText() == "PLAY"; });
    EXPECT_EQ (panel.transport.getButtonText(), "PLAY");
    EXPECT_FALSE ((bool) panel.transport.getProperties()["hot"]);
}

TEST (PanelNotice, TheProcessorsNoticeRefreshesTheInfoLater)
{
    KlonkarProcessor processor;
    // Held in a unique_ptr so the panel can be destroyed mid-test. Building it registers the panel
    // as the processor's listener.
    auto panel = std::make_unique<KlonkarPanel> (processor);
    ASSERT_TRUE (processor.listener != nullptr);

    // mutateLane only posts the notice. The undo button turns on once the message loop delivers
    // the posted refresh.
    processor.mutateLane (3, 0.6f);
    EXPECT_FALSE (panel->undo[3].isEnabled()) << "the notice only posts the refresh";
    pumpUntil ([&] { return panel->undo[3].isEnabled(); });
    EXPECT_TRUE (panel->undo[3].isEnabled());

    // A notice posted just before the panel goes does nothing once it has gone.
    processor.mutateLane (2, 0.6f);
    panel.reset();
    EXPECT_TRUE (processor.listener == nullptr);
    // Delivers anything still queued, so the refresh posted for lane 2 is handled only after the
    // panel is destroyed.
    pumpMessages (50);
}
