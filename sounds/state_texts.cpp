#include "sounds/state_texts.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace klonkar::sounds
{
namespace
{
constexpr int stepFields = 6;

juce::StringArray split (const juce::String& text, const char* separator)
{
    // No quote characters: an empty field between two separators counts as a field.
    return juce::StringArray::fromTokens (text, separator, "");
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
    const auto tokens = split (text, ";");
    const int count = std::min (tokens.size(), klonkar::seq::Pattern::maxSteps);

    for (int i = 0; i < count; ++i)
    {
        const auto parts = split (tokens[i], " ");

        if (parts.size() < stepFields)
            continue;

        auto& s = lane.steps[i];
        s.on = readInt (parts[0]) != 0 ? 1 : 0;
        s.corner = (std::uint8_t) std::clamp (readInt (parts[1]), 0, 4);
        s.pitch = (std::int8_t) std::clamp (readInt (parts[2]), -12, 12);
        s.velocity = (std::uint8_t) std::clamp (readInt (parts[3]), 1, 127);
        s.chance = (std::uint8_t) std::clamp (readInt (parts[4]), 0, 100);
        s.ratchet = (std::uint8_t) std::clamp (readInt (parts[5]), 1, 4);
    }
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

    for (const auto& field : split (text, ";"))
    {
        const auto parts = split (field, " ");

        if (parts.size() != 2)
            continue;

        const float x = parts[0].getFloatValue();
        const float y = parts[1].getFloatValue();

        // A point off the pad would pull the dot off it; one that is not a number would stick it.
        if (!std::isfinite (x) || !std::isfinite (y))
            continue;

        if (count < read.size())
            read[count] = { std::clamp (x, 0.0f, 1.0f), std::clamp (y, 0.0f, 1.0f) };

        ++count;
    }

    if (count != read.size())
        return false;

    points = read;
    return true;
}

} // namespace klonkar::sounds
