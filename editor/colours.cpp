/*
 * Holds the colour slots the editor draws with and the built-in palettes, and remembers the chosen
 * palette across sessions in a text file that holds its name. The chosen index lives in one
 * function-local static, filled from that file on first use, so index and set share it. col::apply
 * copies a palette's theme colours into the shared slots.
 */
#include "editor/colours.h"

namespace col
{
juce::Colour bg, card, edge, text, dim, accent, track, knob, pad, hell, hellCap;

// These five lane colours are set once here, and apply never writes them, so they stay the same
// under every palette.
const std::array<juce::Colour, 5> lane{ juce::Colour (0xffd0662a), juce::Colour (0xffd9b44a), juce::Colour (0xff4fb3a5),
                                        juce::Colour (0xff7f9ccf), juce::Colour (0xffb98ad6) };

void apply (const klonkar_theme::Palette& p)
{
    bg = p.bg;
    card = p.card;
    edge = p.edge;
    text = p.text;
    dim = p.dim;
    accent = p.accent;
    track = p.track;
    knob = p.knob;
    pad = p.pad;
    hell = p.hell;
    hellCap = p.hellCap;
}
} // namespace col

namespace klonkar_theme
{
namespace
{
using C = juce::Colour;

int& current()
{
    // Set once, on the first call from any caller. A missing file, or text that names no palette,
    // gives 0.
    static int chosen = indexOfName (file().loadFileAsString());
    return chosen;
}
} // namespace

const std::vector<Palette>& palettes()
{
    // Built once. An entry's position is the index that set, index and indexOfName use. Each
    // entry's values follow the field order of Palette: the name, then bg through hellCap.
    static const std::vector<Palette> list{
        { "Graphite", C (0xff141517), C (0xff1e2023), C (0xff2e3136), C (0xffdcd7ce), C (0xff8b877f), C (0xffd0662a),
          C (0xff35373c), C (0xff4b4e54), C (0xff111214), C (0xffc8322e), C (0xff5e2624) },
        { "Forge", C (0xff1a1210), C (0xff261a17), C (0xff3a2a25), C (0xfff1e6dc), C (0xff9b8a80), C (0xffff9a3c),
          C (0xff3d2e29), C (0xff4d3832), C (0xff140d0b), C (0xffd23a2a), C (0xff66241e) },
        { "Steel", C (0xff12171d), C (0xff1a222b), C (0xff28333f), C (0xffe6ecf2), C (0xff8794a3), C (0xff38c6d9),
          C (0xff2f3b48), C (0xff3d4b5a), C (0xff0d1217), C (0xffd2403a), C (0xff5e2a2a) },
        { "Concrete", C (0xffd8d5ce), C (0xffe9e6e0), C (0xffc6c2ba), C (0xff1d1e22), C (0xff5f6167), C (0xffc8701a),
          C (0xffc3bfb6), C (0xffaaa69d), C (0xffcfcbc3), C (0xffc62a20), C (0xff9a3a30) },
    };
    return list;
}

int indexOfName (const juce::String& text)
{
    // Trimming lets a trailing line ending through: "Steel\r\n" gives 2, but "steel" matches
    // nothing and gives 0.
    const auto name = text.trim();
    const auto& list = palettes();

    for (size_t i = 0; i < list.size(); ++i)
        if (name == list[i].name)
            return (int) i;

    return 0;
}

int index()
{
    return current();
}

juce::File file()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Application Support")
        .getChildFile ("TORVU AUDIO")
        .getChildFile ("Klonkar")
        .getChildFile ("Theme.txt");
}

void set (int i, bool write)
{
    const auto& list = palettes();
    // With four palettes, -3 becomes 0 and 9 becomes 3.
    i = juce::jlimit (0, (int) list.size() - 1, i);

    // Read the file first, so that a later first read cannot undo this choice.
    current() = i;

    if (write)
    {
        const auto f = file();
        f.getParentDirectory().createDirectory();
        // Writes only the name, as plain text with no Unicode header, using CRLF line endings.
        f.replaceWithText (list[(size_t) i].name, false, false, "\r\n");
    }
}
} // namespace klonkar_theme
