// The METAL material and user sound, and the lane samples, in the state document.

#include "sounds/state_parts.h"
#include "sounds/state_texts.h"

namespace klonkar::sounds::state
{

void writeYours (KlonkarProcessor& k, juce::XmlElement& document)
{
    auto* yours = document.createNewChildElement ("YOURS");
    yours->setAttribute ("mutated", k.mutated ? 1 : 0);
    yours->createNewChildElement ("PLAYED");
}

void readYours (KlonkarProcessor& k, const juce::XmlElement* yours)
{
    juce::ignoreUnused (yours);
    k.rebuildOrigin();
}

void writeSamples (KlonkarProcessor& k, juce::XmlElement& document)
{
    juce::ignoreUnused (k);
    document.createNewChildElement ("SAMPLES");
}

void readSamples (KlonkarProcessor& k, const juce::XmlElement* samples)
{
    juce::ignoreUnused (samples);

    for (int slot = 0; slot < KlonkarProcessor::numSampleSlots; ++slot)
    {
        k.publishSample (slot, nullptr, juce::Time::getMillisecondCounter());
        k.sampleName[(size_t) slot] = {};
    }
}

} // namespace klonkar::sounds::state
