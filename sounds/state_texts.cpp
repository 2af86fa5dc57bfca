#include "sounds/state_texts.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace klonkar::sounds
{
namespace
{
constexpr int stepFields = 6;

using Chars = juce::String::CharPointerType;

// Calls field (start, end) for each `separator`-delimited field of [t, end of text) until it
// returns false, the way the framework's tokeniser without quote characters splits: an empty
// field between two separators counts, an empty text has none. Nothing is copied, so a huge
// text of separators costs time but no memory.
template <typename Field> void forEachField (Chars t, juce::juce_wchar separator, Field&& field)
{
    if (t.isEmpty())
        return;

    for (;;)
    {
        auto end = t;

        while (!end.isEmpty() && *end != separator)
            ++end;

        if (!field (t, end) || end.isEmpty())
            return;

        t = end;
        ++t;
    }
}

template <typename Field> void forEachPart (Chars start, Chars end, Field&& part)
{
    for (;;)
    {
        auto stop = start;

        while (stop != end && *stop != ' ')
            ++stop;

        if (!part (start, stop) || stop == end)
            return;

        start = stop;
        ++start;
    }
}
} // namespace

int readInt (const juce::String& text)
{
    constexpr std::int64_t limit = 1000000000;

    auto t = text.getCharPointer();
    t.incrementToEndOfWhitespace();

    bool negative = false;

    if (*t == '-' || *t == '+')
    {
        negative = *t == '-';
        ++t;
    }

    std::int64_t value = 0;

    while (*t >= '0' && *t <= '9')
    {
        value = std::min (limit, value * 10 + (*t - '0'));
        ++t;
    }

    return (int) (negative ? -value : value);
}

int intAttribute (const juce::XmlElement& element, const juce::String& name, int fallback)
{
    return element.hasAttribute (name) ? readInt (element.getStringAttribute (name)) : fallback;
}

juce::String stepText (const klonkar::seq::Pattern::Lane& lane)
{
    juce::StringArray tokens;

    for (const auto& s : lane.steps)
    {
        // The sequencer plays a step only when `on` is exactly 1; the text keeps that meaning.
        juce::String token;
        token << (s.on == 1 ? 1 : 0) << ' ' << (int) s.corner << ' ' << (int) s.pitch << ' ' << (int) s.velocity << ' '
              << (int) s.chance << ' ' << (int) s.ratchet;
        tokens.add (token);
    }

    return tokens.joinIntoString (";");
}

void readStepText (const juce::String& text, klonkar::seq::Pattern::Lane& lane)
{
    int index = 0;

    forEachField (text.getCharPointer(), ';',
                  [&] (Chars start, Chars end)
                  {
                      int values[stepFields]{};
                      int parts = 0;

                      forEachPart (start, end,
                                   [&] (Chars from, Chars to)
                                   {
                                       values[parts++] = readInt (juce::String (from, to));
                                       return parts < stepFields;
                                   });

                      // A token of fewer than six numbers leaves its step as it is.
                      if (parts == stepFields)
                      {
                          auto& s = lane.steps[index];
                          s.on = values[0] != 0 ? 1 : 0;
                          s.corner = (std::uint8_t) std::clamp (values[1], 0, 4);
                          s.pitch = (std::int8_t) std::clamp (values[2], -12, 12);
                          s.velocity = (std::uint8_t) std::clamp (values[3], 1, 127);
                          s.chance = (std::uint8_t) std::clamp (values[4], 0, 100);
                          s.ratchet = (std::uint8_t) std::clamp (values[5], 1, 4);
                      }

                      return ++index < klonkar::seq::Pattern::maxSteps;
                  });
}

juce::String pathText (const PathPoints& points)
{
    juce::StringArray fields;

    for (const auto& pt : points)
        fields.add (juce::String (pt.x, 4) + " " + juce::String (pt.y, 4));

    return fields.joinIntoString (";");
}

bool readPathText (const juce::String& text, PathPoints& points)
{
    PathPoints read{};
    size_t count = 0;

    forEachField (text.getCharPointer(), ';',
                  [&] (Chars start, Chars end)
                  {
                      juce::String parts[2];
                      int n = 0;

                      forEachPart (start, end,
                                   [&] (Chars from, Chars to)
                                   {
                                       if (n < 2 && from != to)
                                           parts[n] = juce::String (from, to);

                                       return ++n <= 2;
                                   });

                      if (n != 2)
                          return true;

                      const float x = parts[0].getFloatValue();
                      const float y = parts[1].getFloatValue();

                      // A point off the pad would pull the dot off it; one that is not a number
                      // would stick it.
                      if (!std::isfinite (x) || !std::isfinite (y))
                          return true;

                      if (count < read.size())
                          read[count] = { std::clamp (x, 0.0f, 1.0f), std::clamp (y, 0.0f, 1.0f) };

                      // Past 64 points the path is refused whatever follows.
                      return ++count <= read.size();
                  });

    if (count != read.size())
        return false;

    points = read;
    return true;
}

} // namespace klonkar::sounds
