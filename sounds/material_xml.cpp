/*
 * Converts a METAL material to and from XML attributes. writeMat stores three attributes per mode,
 * each named by a letter plus the mode index, then the two base fields. readMat starts from fixed
 * defaults and passes every attribute it finds through readField, which replaces a field only when
 * the value is finite and passes that field's own test.
 */
#include "sounds/material_xml.h"

#include <cmath>

namespace
{
juce::Identifier modeId (char field, int mode)
{
    // The letter is cast to a wide character so charToString gives a one-character string; for
    // example, ('r', 3) yields the identifier "r3".
    return juce::String::charToString ((juce::juce_wchar) field) + juce::String (mode);
}

// A field read from an attribute, kept only when `usable` says so; doubles that do not fit in
// a float turn infinite here and are refused with the rest.
template <typename Usable>
void readField (const juce::XmlElement& e, const juce::Identifier& id, float& field, Usable usable)
{
    if (!e.hasAttribute (id))
        return;

    const auto value = (float) e.getDoubleAttribute (id);

    if (std::isfinite (value) && usable (value))
        field = value;
}
} // namespace

void writeMat (juce::XmlElement& element, const klonkar::metal::Material& m)
{
    for (int k = 0; k < klonkar::metal::numModes; ++k)
    {
        // Values go out as doubles, so readField's float cast on the way back restores each stored
        // float.
        element.setAttribute (modeId ('r', k), (double) m.ratio[k]);
        element.setAttribute (modeId ('l', k), (double) m.decay[k]);
        element.setAttribute (modeId ('a', k), (double) m.gain[k]);
    }

    element.setAttribute ("base_hz", (double) m.baseHz);
    element.setAttribute ("base_decay", (double) m.baseDecay);
}

klonkar::metal::Material readMat (const juce::XmlElement& element)
{
    // Bar with seed 1 supplies the value of any mode field that is absent or refused; modes beyond
    // what the document holds keep Bar's.
    auto m = klonkar::metal::material (klonkar::metal::MaterialId::Bar, 1);
    m.baseHz = 0.0f;
    m.baseDecay = 0.0f;

    const auto any = [] (float) { return true; };

    for (int k = 0; k < klonkar::metal::numModes; ++k)
    {
        readField (element, modeId ('r', k), m.ratio[k], [] (float v) { return v > 0.0f; });
        readField (element, modeId ('l', k), m.decay[k], any);
        readField (element, modeId ('a', k), m.gain[k], any);
    }

    readField (element, "base_hz", m.baseHz, any);
    readField (element, "base_decay", m.baseDecay, any);
    return m;
}
