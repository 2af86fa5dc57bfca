#include "sounds/content_names.h"

#include <algorithm>

namespace klonkar::sounds
{
namespace
{
bool onlyDots (const juce::String& name)
{
    return name.isNotEmpty() && name.containsOnly (".");
}
} // namespace

juce::String legalName (const juce::String& typed)
{
    auto name = juce::File::createLegalFileName (typed.trim());
    return onlyDots (name) ? juce::String() : name;
}

bool isPlainFolderName (const juce::String& name)
{
    return name.isNotEmpty() && !onlyDots (name) && juce::File::createLegalFileName (name) == name;
}

bool listsBefore (const juce::String& a, const juce::String& b)
{
    if (const auto order = a.compareNatural (b, false); order != 0)
        return order < 0;

    return a.compare (b) < 0;
}

void sortForListing (juce::Array<juce::File>& files)
{
    // A stable sort: the natural comparison is not guaranteed to be a strict order for every pair of
    // names, and a merge sort never leaves the range whatever the comparison says.
    std::stable_sort (files.begin(), files.end(),
                      [] (const juce::File& a, const juce::File& b)
                      { return listsBefore (a.getFileName(), b.getFileName()); });
}

} // namespace klonkar::sounds
