#include "plugin/klonkar_processor.h"

#include "sounds/generator.h"

#include <algorithm>

int KlonkarProcessor::generate (unsigned int seed)
{
    genUndo.reset();
    getStateInformation (genUndo);

    // Seed 0 asks for a fresh kit; the drawn seed is odd, so it never asks again.
    if (seed == 0)
        seed = (unsigned int) juce::Random::getSystemRandom().nextInt() | 1u;

    const auto& table = klonkar::gen::styles();
    const auto& style = table[(size_t) std::clamp (genSettings.style, 0, (int) table.size() - 1)];

    klonkar::gen::Maker maker (*this, genSettings, style, seed);
    maker.resetLane = [this] (int lane) { initLane (lane); };

    if (genSettings.sounds)
        maker.sounds();
    if (genSettings.rhythm)
        maker.rhythm();

    {
        // A host may save the state from a thread of its own while the names change.
        const juce::ScopedLock sl (messageLock);
        kitName = juce::String ("Generated ") + style.name;

        if (genSettings.sounds)
            for (auto& name : presetName)
                name.clear();
    }

    return maker.kit.misses;
}

void KlonkarProcessor::undoGenerate()
{
    if (genUndo.isEmpty())
        return;

    const juce::MemoryBlock saved (std::move (genUndo));
    genUndo.reset();
    setStateInformation (saved.getData(), (int) saved.getSize());
}
