// The METAL material and user sound, and the lane samples, in the state document.

#include "sounds/material_xml.h"
#include "sounds/state_parts.h"
#include "sounds/state_texts.h"

namespace klonkar::sounds::state
{

void writeYours (KlonkarProcessor& k, juce::XmlElement& document)
{
    auto* yours = document.createNewChildElement ("YOURS");
    yours->setAttribute ("mutated", k.mutated ? 1 : 0);
    writeMat (*yours->createNewChildElement ("PLAYED"), k.playedMaterial);

    if (k.hasSound)
        k.writeSound (*yours->createNewChildElement ("SOUND"));
}

void readYours (KlonkarProcessor& k, const juce::XmlElement* yours)
{
    const juce::XmlElement* sound = nullptr;
    const juce::XmlElement* played = nullptr;

    if (yours != nullptr)
    {
        const auto sounds = childrenTagged (*yours, "SOUND");
        const auto playedOnes = childrenTagged (*yours, "PLAYED");
        sound = sounds.empty() ? nullptr : sounds.front();
        played = playedOnes.empty() ? nullptr : playedOnes.front();
    }

    if (sound != nullptr)
        k.readSound (*sound);
    else
        k.forgetSound();

    // Clears any mutation and plays the origin built from the restored parameters.
    k.rebuildOrigin();

    if (yours == nullptr || played == nullptr || intAttribute (*yours, "mutated", 0) == 0)
        return;

    k.mutated = true;
    k.setPlayed (readMat (*played));

    if (k.listener)
        k.listener();
}

void writeSamples (KlonkarProcessor& k, juce::XmlElement& document)
{
    auto* samples = document.createNewChildElement ("SAMPLES");

    for (int slot = 0; slot < KlonkarProcessor::numSampleSlots; ++slot)
    {
        if (k.sampleOwned[(size_t) slot] == nullptr)
            continue;

        auto* lane = samples->createNewChildElement ("LANE");
        lane->setAttribute ("slot", slot);
        k.writeLaneSample (slot, *lane);
    }
}

void readSamples (KlonkarProcessor& k, const juce::XmlElement* samples)
{
    // Samples never carry over from before the load.
    for (int slot = 0; slot < KlonkarProcessor::numSampleSlots; ++slot)
        k.setLaneSample (slot, nullptr, {});

    if (samples == nullptr)
        return;

    // A later element for the same slot replaces an earlier one.
    for (const auto* lane : childrenTagged (*samples, "LANE"))
    {
        const int slot = intAttribute (*lane, "slot", -1);

        if (slot >= 0 && slot < KlonkarProcessor::numSampleSlots)
            k.readLaneSample (slot, *lane);
    }
}

} // namespace klonkar::sounds::state
