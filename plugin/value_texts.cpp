#include "plugin/value_texts.h"

#include "plugin/engine_names.h"

#include <cmath>
#include <limits>

namespace value_text
{
namespace
{
// Above this a gate, choke or release counts as switched off or held.
constexpr float offFrom = 0.999f;

// The longest time each shows is rounded for display, so reading that text back lands a
// hair above offFrom. A time read within this much above it stands for that longest time,
// the last value below offFrom on the parameters' grid of 2^-20; further above, a time
// longer than any the parameter holds, it means off or hold.
constexpr float displayRounding = 0.0002f;
const float longestTimed = (float) (std::ceil ((double) offFrom * 1048576.0) - 1.0) / 1048576.0f;

float timedValue (float v) noexcept
{
    return v >= offFrom && v < offFrom + displayRounding ? longestTimed : v;
}

// Nearest integer with ties to even (the default rounding mode).
int nearestEven (float v)
{
    return (int) std::nearbyint (v);
}

// The index whose text is `text`, ignoring case, else the text read as a plain index.
template <typename TextOf> int indexFromText (const juce::String& text, int first, int last, TextOf&& textOf)
{
    const auto trimmed = text.trim();

    for (int i = first; i <= last; ++i)
        if (trimmed.equalsIgnoreCase (textOf (i)))
            return i;

    return trimmed.getIntValue();
}

struct Reading
{
    float number = 0.0f;
    juce::String unit;
};

// A leading number and what follows it: "158 ms" gives 158 and "ms".
Reading readNumber (const juce::String& text)
{
    const auto trimmed = text.trim();
    auto unit = trimmed.trimCharactersAtStart ("+-0123456789.eE").trim().toLowerCase();

    // "nan" and "inf" carry no digits; let the number reader see them whole.
    if (unit.startsWith ("nan") || unit.startsWith ("inf"))
        unit = {};

    return { trimmed.getFloatValue(), unit };
}

float seconds (const Reading& r, bool& isTime)
{
    isTime = true;

    if (r.unit == "ms")
        return r.number * 0.001f;

    if (r.unit == "s")
        return r.number;

    isTime = false;
    return r.number;
}

// log base `base` of `ratio`; zero and negative times fall below the range and clamp.
float logOf (double ratio, double base)
{
    if (std::isnan (ratio))
        return std::numeric_limits<float>::quiet_NaN();

    if (ratio <= 0.0)
        return -1.0f;

    return (float) (std::log (ratio) / std::log (base));
}
} // namespace

juce::String waveBank (int value)
{
    return engine_names::waveFamilyName (value) + " " + juce::String (value + 32);
}

juce::String machineWave (int value)
{
    return value >= 95 ? juce::String ("CUSTOM") : waveBank (value);
}

juce::String laneWave (int value)
{
    return engine_names::machineKindName (value + 5);
}

juce::String gate (float value)
{
    if (value >= offFrom)
        return "Off";

    return juce::String (nearestEven (30.0f * std::pow (33.0f, value))) + " ms";
}

juce::String choke (float value)
{
    if (value >= offFrom)
        return "Off";

    return juce::String (std::pow (300.0f, value) * 0.001f * 1000.0f, 1) + " ms";
}

juce::String release (float value)
{
    if (value >= offFrom)
        return "Hold";

    const auto t = 0.005f * std::pow (1000.0f, value);

    if (t < 1.0f)
        return juce::String (nearestEven (t * 1000.0f)) + " ms";

    return juce::String (t, 2) + " s";
}

int waveBankFromText (const juce::String& text)
{
    return indexFromText (text, 0, 94, waveBank);
}

int machineWaveFromText (const juce::String& text)
{
    return indexFromText (text, 0, 95, machineWave);
}

int laneWaveFromText (const juce::String& text)
{
    return indexFromText (text, 0, 15, laneWave);
}

float gateFromText (const juce::String& text)
{
    if (text.trim().equalsIgnoreCase ("Off"))
        return 1.0f;

    bool isTime = false;
    const auto s = seconds (readNumber (text), isTime);
    return isTime ? timedValue (logOf (s * 1000.0 / 30.0, 33.0)) : s;
}

float chokeFromText (const juce::String& text)
{
    if (text.trim().equalsIgnoreCase ("Off"))
        return 1.0f;

    bool isTime = false;
    const auto s = seconds (readNumber (text), isTime);
    return isTime ? timedValue (logOf (s * 1000.0, 300.0)) : s;
}

float releaseFromText (const juce::String& text)
{
    if (text.trim().equalsIgnoreCase ("Hold"))
        return 1.0f;

    bool isTime = false;
    const auto reading = readNumber (text);
    auto s = seconds (reading, isTime);

    // 1 s sits right on the switch from milliseconds to seconds, and both "1000 ms" (just
    // below it, rounded) and "1.00 s" are shown: aim a hair to the side each text belongs
    // to, so that rounding to the parameter grid cannot tip it over to the other text.
    if (isTime && reading.unit == "ms" && s >= 0.9995f && s < 1.0005f)
        s = 0.99975f;
    else if (isTime && s >= 1.0f && s < 1.005f)
        s *= 1.00001f;

    return isTime ? timedValue (logOf (s / 0.005, 1000.0)) : s;
}
} // namespace value_text
