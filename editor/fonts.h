#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The editor's text is set in a typeface compiled into the plug-in, so that it reads the same
// on every system and the symbols it uses (▶, ↶) never depend on what fonts are installed.
namespace klonkar_fonts
{
juce::Typeface::Ptr sans (bool bold);

// While one of these lives, every font with the framework's default sans name resolves to the
// built-in typeface. The framework asks its default look-and-feel for typefaces (not the
// component's), so the holder installs a small default look for as long as any editor is open.
class DefaultSans
{
public:
    DefaultSans();
    ~DefaultSans();

private:
    struct Installed;
    juce::SharedResourcePointer<Installed> installed;
};
} // namespace klonkar_fonts
