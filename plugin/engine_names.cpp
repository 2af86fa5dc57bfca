/*
 * Turns the names each engine module keeps as UTF-8 C strings into juce::String for the plugin's
 * parameter lists and value texts. Each getter delegates to one module, and a null answer becomes
 * an empty text. listOf builds a choice list from any of these getters.
 */
#include "plugin/engine_names.h"

#include "body/drum_recipes.h"
#include "fx/settings.h"
#include "hihat/type_name.h"
#include "machine/kind.h"
#include "orvalis/wave_bank.h"
#include "snare/type_names.h"

namespace engine_names
{
namespace
{
juce::String textOf (const char* name)
{
    // A null pointer becomes an empty string. Otherwise the bytes are read as UTF-8, so non-ASCII
    // names survive.
    return name != nullptr ? juce::String (juce::CharPointer_UTF8 (name)) : juce::String();
}
} // namespace

juce::String drumName (int index)
{
    return textOf (klonkar::body::drumName (index));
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

    // A count of zero or less gives an empty list.
    for (int i = 0; i < count; ++i)
        list.add (name (i));

    return list;
}
} // namespace engine_names
