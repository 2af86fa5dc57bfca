#include "plugin/engine_names.h"

#include "fx/settings.h"
#include "hihat/type_name.h"
#include "machine/kind.h"
#include "orvalis/wave_bank.h"
#include "snare/type_names.h"

#include <array>

namespace engine_names
{
namespace
{
juce::String textOf (const char* name)
{
    return name != nullptr ? juce::String (juce::CharPointer_UTF8 (name)) : juce::String();
}
} // namespace

juce::String drumName (int index)
{
    // BODY's drum names; the list mirrors the FM drum engine's own, index for index.
    static constexpr std::array<const char*, 7> drums{
        "Kick", "Snare", "Low Tom", "Mid Tom", "High Tom", "Rim", "Clap"
    };
    return index >= 0 && index < (int) drums.size() ? juce::String (drums[(size_t) index]) : juce::String();
}

juce::String machineKindName (int index)
{
    return textOf (klonkar::machine::kindName (index));
}
juce::String snareTypeName (int index)
{
    return textOf (klonkar::snare::typeName (index));
}
juce::String hihatTypeName (int index)
{
    return textOf (klonkar::hihat::typeName (index));
}
juce::String divisionName (int index)
{
    return textOf (klonkar::fx::divisionName (index));
}
juce::String waveFamilyName (int index)
{
    return textOf (orvalis::dsp::WaveBank::familyName (index));
}

juce::StringArray listOf (juce::String (*name) (int), int count)
{
    juce::StringArray list;

    for (int i = 0; i < count; ++i)
        list.add (name (i));

    return list;
}
} // namespace engine_names
