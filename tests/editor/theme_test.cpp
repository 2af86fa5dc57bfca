// Colour themes: the theme file, the palettes and what the look takes from them.
#include "editor/look.h"
#include "plugin/klonkar_processor.h"

#include <gtest/gtest.h>

namespace
{

// Writes the theme file as a user would, creating its folder first; an ASSERT failure returns only
// from this helper, so a failed write is reported here instead of showing up later as a wrong
// index.
void writeThemeFile (const juce::String& text)
{
    const auto f = klonkar_theme::file();
    ASSERT_TRUE (f.getParentDirectory().createDirectory());
    ASSERT_TRUE (f.replaceWithText (text, false, false, "\n"));
}

// The test program runs with a HOME of its own (an empty temporary folder).
class Theme : public ::testing::Test
{
};
} // namespace

TEST_F (Theme, FileLivesBesideTheContentFolder)
{
    // The path is checked folder by folder from the file upwards, and it must lie under HOME,
    // which the test program points at a temporary folder.
    const auto f = klonkar_theme::file();
    EXPECT_EQ (f.getFileName(), "Theme.txt");
    EXPECT_EQ (f.getParentDirectory().getFileName(), "Klonkar");
    EXPECT_EQ (f.getParentDirectory().getParentDirectory().getFileName(), "TORVU AUDIO");
    EXPECT_EQ (f.getParentDirectory().getParentDirectory().getParentDirectory().getFileName(), "Application Support");
    EXPECT_TRUE (f.isAChildOf (juce::File (juce::SystemStats::getEnvironmentVariable ("HOME", "/"))));

    // The folder that holds the content folder ("Presets") and its kits.
    EXPECT_EQ (f.getParentDirectory(), KlonkarProcessor::kitFolder().getParentDirectory().getParentDirectory());
}

TEST_F (Theme, NamesAreReadTrimmedAndCaseSensitive)
{
    // Each case pairs raw file text with the palette index expected from it. Only surrounding
    // whitespace is trimmed, so a changed case, a trailing word, a second line or a prefix of a
    // name falls back to index 0, the same as empty text.
    const struct
    {
        const char* text;
        int index;
    } cases[]{
        { "Graphite", 0 },  { "Forge", 1 },        { "Steel", 2 },           { "Concrete", 3 },
        { "  Steel\n", 2 }, { "\tForge \r\n", 1 }, { "steel", 0 },           { "STEEL", 0 },
        { "", 0 },          { "Steel blue", 0 },   { "Concrete\nSteel", 0 }, { "Stee", 0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (klonkar_theme::indexOfName (c.text), c.index) << '"' << c.text << '"';
}

TEST_F (Theme, TheFirstReadTakesTheFile)
{
    // The leading spaces and the newline are trimmed, so the first read finds Steel, index 2.
    writeThemeFile ("  Steel\n");
    EXPECT_EQ (klonkar_theme::index(), 2);

    // Read once per process: a later change of the file does not count.
    writeThemeFile ("Forge");
    // The index from the first read is kept, so rewriting the file to Forge still leaves 2.
    EXPECT_EQ (klonkar_theme::index(), 2);
}

TEST_F (Theme, NoFileIsGraphite)
{
    // Nothing has written the file in the temporary home yet, so index() falls back to 0, the
    // first palette.
    EXPECT_FALSE (klonkar_theme::file().exists());
    EXPECT_EQ (klonkar_theme::index(), 0);
}

TEST_F (Theme, PickingWritesExactlyTheName)
{
    // The second argument asks set to write the file as well as change the index.
    klonkar_theme::set (1, true);
    EXPECT_EQ (klonkar_theme::index(), 1);

    // Reading raw bytes rather than a string shows the file holds only the five characters of the
    // name, with no newline after it.
    juce::MemoryBlock bytes;
    ASSERT_TRUE (klonkar_theme::file().loadFileAsData (bytes));
    EXPECT_EQ (bytes.toString(), "Forge");
    EXPECT_EQ (bytes.getSize(), 5u);

    klonkar_theme::set (3, true);
    EXPECT_EQ (klonkar_theme::file().loadFileAsString(), "Concrete");
}

TEST_F (Theme, SettingWithoutWriteLeavesTheFileAndClamps)
{
    // Out-of-range indices are clamped to the four palettes: 9 becomes 3 and -4 becomes 0. With
    // false passed, no file is created.
    klonkar_theme::set (9, false);
    EXPECT_EQ (klonkar_theme::index(), 3);
    klonkar_theme::set (-4, false);
    EXPECT_EQ (klonkar_theme::index(), 0);
    EXPECT_FALSE (klonkar_theme::file().exists());
}

TEST_F (Theme, SetBeforeTheFirstReadIsNotOverwrittenByTheFile)
{
    // A set made before the first read wins over the file: the index stays 1 although the file
    // names Steel.
    writeThemeFile ("Steel");
    klonkar_theme::set (1, false);
    EXPECT_EQ (klonkar_theme::index(), 1);
}

TEST_F (Theme, PalettesHoldTheirColours)
{
    // Four palettes, in the same order as the indices the name cases expect.
    const auto& p = klonkar_theme::palettes();
    ASSERT_EQ (p.size(), 4u);

    const struct
    {
        const char* name;
        juce::uint32 bg, text, accent, hellCap;
    } expected[]{
        { "Graphite", 0xff141517, 0xffdcd7ce, 0xffd0662a, 0xff5e2624 },
        { "Forge", 0xff1a1210, 0xfff1e6dc, 0xffff9a3c, 0xff66241e },
        { "Steel", 0xff12171d, 0xffe6ecf2, 0xff38c6d9, 0xff5e2a2a },
        { "Concrete", 0xffd8d5ce, 0xff1d1e22, 0xffc8701a, 0xff9a3a30 },
    };

    for (size_t i = 0; i < p.size(); ++i)
    {
        EXPECT_STREQ (p[i].name, expected[i].name);
        EXPECT_EQ (p[i].bg.getARGB(), expected[i].bg);
        EXPECT_EQ (p[i].text.getARGB(), expected[i].text);
        EXPECT_EQ (p[i].accent.getARGB(), expected[i].accent);
        EXPECT_EQ (p[i].hellCap.getARGB(), expected[i].hellCap);
    }

    // The lane colours are fixed values; lane 0 equals the Graphite accent.
    EXPECT_EQ (col::lane[0].getARGB(), 0xffd0662au);
    EXPECT_EQ (col::lane[2].getARGB(), 0xff4fb3a5u);
    EXPECT_EQ (col::lane[4].getARGB(), 0xffb98ad6u);
}

TEST_F (Theme, TheLookFillsTheSlotsFromTheChosenTheme)
{
    // The col slots stay transparent until a KlonkarLook is constructed, so this check holds only
    // while no look has been built in this process.
    EXPECT_TRUE (col::bg.isTransparent()) << "the slots are empty until a look is built";
    writeThemeFile ("Concrete");

    // Building the look reads Concrete from the file and fills the slots from that palette; card,
    // pad and hell are compared by their exact values.
    const KlonkarLook look;
    EXPECT_EQ (col::bg.getARGB(), 0xffd8d5ceu);
    EXPECT_EQ (col::card.getARGB(), 0xffe9e6e0u);
    EXPECT_EQ (col::pad.getARGB(), 0xffcfcbc3u);
    EXPECT_EQ (col::hell.getARGB(), 0xffc62a20u);
    // The look's colour ids are derived from the slots, so each is compared against the same
    // formula applied to col.
    EXPECT_EQ (look.findColour (juce::ComboBox::backgroundColourId), col::card.brighter (0.08f));
    EXPECT_EQ (look.findColour (juce::PopupMenu::highlightedBackgroundColourId), col::accent.withAlpha (0.35f));
    EXPECT_EQ (look.findColour (juce::Slider::textBoxOutlineColourId).getARGB(), 0u);
    EXPECT_EQ (look.findColour (juce::TooltipWindow::backgroundColourId), col::card);

    // Call-out boxes and alerts draw from the framework's scheme: light like the palette.
    using UI = juce::LookAndFeel_V4::ColourScheme::UIColour;
    // getCurrentColourScheme is not a const member, so the const look is cast to reach it.
    auto scheme = const_cast<KlonkarLook&> (look).getCurrentColourScheme();
    EXPECT_EQ (scheme.getUIColour (UI::widgetBackground), col::card);
    EXPECT_EQ (scheme.getUIColour (UI::defaultText), col::text);
    EXPECT_EQ (scheme.getUIColour (UI::windowBackground), col::bg);
}

TEST_F (Theme, TextIsSetInTheBuiltInTypeface)
{
    // The look is built first; fonts made after it are expected to resolve to the bundled typeface
    // in both plain and bold.
    const KlonkarLook look;
    // The two symbols are single characters given as UTF-8 byte sequences. Each must map to
    // exactly one glyph other than 0, the missing-glyph index, and be wider than 3 px when laid
    // out.
    const auto play = juce::String (juce::CharPointer_UTF8 ("\xe2\x96\xb6"));
    const auto undo = juce::String (juce::CharPointer_UTF8 ("\xe2\x86\xb6"));

    for (const bool bold : { false, true })
    {
        const juce::Font font (12.0f, bold ? juce::Font::bold : juce::Font::plain);
        EXPECT_EQ (font.getTypefacePtr()->getName(), "DejaVu Sans");
        EXPECT_EQ (font.getTypefacePtr()->getStyle(), bold ? "Bold" : "Book");

        for (const auto& symbol : { play, undo })
        {
            juce::Array<int> glyphs;
            juce::Array<float> offsets;
            font.getTypefacePtr()->getGlyphPositions (symbol, glyphs, offsets);
            ASSERT_EQ (glyphs.size(), 1);
            EXPECT_NE (glyphs[0], 0) << "no glyph for " << symbol;

            juce::GlyphArrangement arranged;
            arranged.addLineOfText (font, symbol, 0.0f, 0.0f);
            EXPECT_GT (arranged.getBoundingBox (0, 1, true).getWidth(), 3.0f);
        }
    }
}

TEST_F (Theme, ButtonsDrawOnWhenHotOrToggledInTheirTint)
{
    const KlonkarLook look;
    // Hot or toggled gives the accent darkened by 0.15, or the tint darkened by 0.15 when one is
    // set; neither gives the card brightened by 0.1, with or without a tint.
    const struct
    {
        bool hot, toggled, tinted;
        juce::Colour fill;
    } cases[]{
        { false, false, false, col::card.brighter (0.1f) },
        { true, false, false, col::accent.darker (0.15f) },
        { false, true, false, col::accent.darker (0.15f) },
        { true, false, true, juce::Colour (0xffc0443a).darker (0.15f) },
        { false, false, true, col::card.brighter (0.1f) },
    };

    for (const auto& c : cases)
    {
        juce::TextButton button;
        button.setSize (40, 20);
        button.getProperties().set ("hot", c.hot);
        button.setToggleState (c.toggled, juce::dontSendNotification);

        // The tint is stored as a 64-bit integer property holding the ARGB value.
        if (c.tinted)
            button.getProperties().set ("tint", (juce::int64) 0xffc0443a);

        juce::Image image (juce::Image::ARGB, 40, 20, true);
        juce::Graphics g (image);
        // The highlight and down flags are passed as false, so only the hot property and the
        // toggle state decide the fill sampled at the centre (20, 10).
        const_cast<KlonkarLook&> (look).drawButtonBackground (g, button, {}, false, false);

        EXPECT_EQ (image.getPixelAt (20, 10), c.fill) << c.hot << c.toggled << c.tinted;
    }
}

TEST_F (Theme, KnobsDrawTheirValueArcOnlyPastTheStartAndLevelKnobsInTheirOwnColours)
{
    const KlonkarLook look;
    // The arc sweeps 1.6 pi from 1.2 pi to 2.8 pi, the same mapping pointerAt uses for the angle.
    const auto start = juce::MathConstants<float>::pi * 1.2f;
    const auto end = juce::MathConstants<float>::pi * 2.8f;
    const auto green = juce::Colour (0xff00ff00);

    const auto draw = [&] (float position, bool big)
    {
        juce::Slider slider;
        slider.setColour (juce::Slider::rotarySliderFillColourId, green);
        slider.getProperties().set ("big", big);
        juce::Image image (juce::Image::ARGB, 60, 60, true);
        juce::Graphics g (image);
        const_cast<KlonkarLook&> (look).drawRotarySlider (g, 0, 0, 60, 60, position, start, end, slider);
        return image;
    };

    // Green pixels on the ring (the pointer, also green on an ordinary knob, sits further in).
    const auto arcPixels = [&] (const juce::Image& image)
    {
        int count = 0;

        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 60; ++x)
            {
                const auto c = image.getPixelAt (x, y);
                const auto d = std::hypot ((float) x + 0.5f - 30.0f, (float) y + 0.5f - 30.0f);
                // A pixel counts when it lies more than 22 px from the centre (30, 30) and is
                // strongly green with little red or blue, which leaves out the pointer nearer the
                // middle.
                count += (d > 22.0f && c.getGreen() > 150 && c.getRed() < 100 && c.getBlue() < 100) ? 1 : 0;
            }

        return count;
    };

    // No arc is drawn at 0.001 but one is at 0.003, and at 0.5 more of the ring is green.
    EXPECT_EQ (arcPixels (draw (0.001f, false)), 0);
    EXPECT_GT (arcPixels (draw (0.003f, false)), 0);
    EXPECT_GT (arcPixels (draw (0.5f, false)), arcPixels (draw (0.003f, false)));

    // The cap: the level colours on a big knob, the knob colour on an ordinary one.
    const auto bigCap = draw (0.5f, true).getPixelAt (30, 36);
    // Sampled 6 px below the centre, on the cap: the big knob's cap is clearly redder than it is
    // blue, while the ordinary one is close to grey.
    const auto cap = draw (0.5f, false).getPixelAt (30, 36);
    EXPECT_GT (bigCap.getRed(), bigCap.getBlue() + 20);
    EXPECT_LT (std::abs ((int) cap.getRed() - (int) cap.getBlue()), 12);

    // The ordinary knob's pointer is in its fill colour, the big one's in the text colour.
    const auto pointerAt = [] (float position, float inset)
    {
        const auto angle = juce::MathConstants<float>::pi * (1.2f + 1.6f * position);
        // Reach is the half-size less the inset, the ring width of 6 or 6.5, and 5. With inset 2
        // that is 28 - 6.5 - 5 = 16.5. At position 0.5 the angle is 2 pi, so the pointer points
        // straight up to about (29.5, 13).
        const auto reach = (inset == 0.0f ? 30.0f : 28.0f) - (inset == 0.0f ? 6.0f : 6.5f) - 5.0f;
        return juce::Point<int> (juce::roundToInt (30.0f + reach * std::sin (angle) - 0.5f),
                                 juce::roundToInt (30.0f - reach * std::cos (angle) - 0.5f));
    };

    // Inset 2 stands for the ordinary knob and inset 0 for the big one, whose reach is 30 - 6 - 5
    // = 19.
    const auto p = pointerAt (0.5f, 2.0f);
    EXPECT_EQ (draw (0.5f, false).getPixelAt (p.x, p.y), green);
    const auto q = pointerAt (0.5f, 0.0f);
    EXPECT_EQ (draw (0.5f, true).getPixelAt (q.x, q.y), col::text);
}
