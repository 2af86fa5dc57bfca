/*
 * Builds typefaces from font data compiled into the plug-in, and makes every font that carries the
 * framework's default sans name resolve to them through a default look-and-feel. Each DefaultSans
 * shares one Installed through a SharedResourcePointer. The Installed is created with the first
 * holder and installs its SansLook; it is destroyed with the last holder. Both steps clear the
 * typeface cache, so no font keeps a typeface that was resolved the other way.
 */
#include "editor/fonts.h"

#include "KlonkarFonts.h"

namespace klonkar_fonts
{
juce::Typeface::Ptr sans (bool bold)
{
    return bold ? juce::Typeface::createSystemTypefaceFor (klonkar_font_data::DejaVuSansBold_ttf,
                                                           klonkar_font_data::DejaVuSansBold_ttfSize)
                : juce::Typeface::createSystemTypefaceFor (klonkar_font_data::DejaVuSans_ttf,
                                                           klonkar_font_data::DejaVuSans_ttfSize);
}

namespace
{
// Holds its typefaces for as long as it is installed, so that none outlives the framework.
class SansLook : public juce::LookAndFeel_V4
{
public:
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override
    {
        // Other typeface names fall through to the base look unchanged.
        if (font.getTypefaceName() == juce::Font::getDefaultSansSerifFontName())
            return font.isBold() ? bold : regular;

        return juce::LookAndFeel_V4::getTypefaceForFont (font);
    }

private:
    // Both typefaces are built once per SansLook, so every lookup returns the same two pointers
    // instead of creating a new typeface for each font.
    juce::Typeface::Ptr regular = sans (false), bold = sans (true);
};
} // namespace

struct DefaultSans::Installed
{
    Installed()
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&look);
        juce::Typeface::clearTypefaceCache();
    }

    ~Installed()
    {
        // The default is cleared only while it is still this look, so a default installed by
        // someone else afterwards is left in place.
        if (&juce::LookAndFeel::getDefaultLookAndFeel() == &look)
            juce::LookAndFeel::setDefaultLookAndFeel (nullptr);

        juce::Typeface::clearTypefaceCache();
    }

    SansLook look;
};

DefaultSans::DefaultSans() = default;
DefaultSans::~DefaultSans() = default;
} // namespace klonkar_fonts
