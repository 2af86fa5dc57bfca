// Lane undo, the METAL material history, and the lane reset. Message thread.
//
// A lane's history holds whole-lane parameter snapshots; METAL also keeps the played
// material with the eight strike knobs in a history of its own. A METAL mutation or preset
// pushes to both, and a METAL undo pops both as far as both have entries.

#include "plugin/klonkar_processor.h"
#include "sounds/param_gesture.h"

#include <optional>

namespace
{
constexpr int metalIndex = 3;

// The knobs the material mutation sets, in the order a snapshot keeps them.
constexpr const char* materialKnobs[]{
    "damping", "position", "hardness", "drop", "rattle", "drive", "ring", "ring_hz"
};

bool validLane (int lane)
{
    return lane >= 0 && lane < KlonkarProcessor::numLanes;
}

template <typename Entry> void pushCapped (std::deque<Entry>& queue, Entry entry)
{
    queue.push_back (std::move (entry));

    while (queue.size() > KlonkarProcessor::maxUndo)
        queue.pop_front();
}

void setValues (juce::AudioProcessorValueTreeState& apvts, const KlonkarProcessor::ParamValues& values)
{
    for (const auto& [id, value] : values)
        if (auto* parameter = apvts.getParameter (id))
            klonkar::sounds::setByGesture (*parameter, value);
}

std::optional<KlonkarProcessor::Snapshot> popNewest (std::deque<KlonkarProcessor::Snapshot>& queue)
{
    if (queue.empty())
        return std::nullopt;

    auto snapshot = std::move (queue.back());
    queue.pop_back();
    return snapshot;
}

// Puts a restored material in place. The origin is first rebuilt from the source settings the
// undo left behind, which also tells the timer they are current: otherwise its next tick would
// see them as changed and throw the restored material away.
void settleMaterial (KlonkarProcessor& k, const KlonkarProcessor::Snapshot& snapshot)
{
    k.rebuildOrigin();

    const juce::ScopedLock sl (k.messageLock);
    k.mutated = snapshot.mutated;
    k.setPlayed (snapshot.material);
}

void notify (KlonkarProcessor& k)
{
    if (k.listener)
        k.listener();
}
} // namespace

void KlonkarProcessor::pushLaneSnapshot (int lane)
{
    if (!validLane (lane))
        return;

    ParamValues values;

    for (auto* parameter : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (laneOfParam (ranged->paramID) == lane)
                values.emplace_back (ranged->paramID, ranged->convertFrom0to1 (ranged->getValue()));

    pushCapped (laneUndo[(size_t) lane], std::move (values));
}

void KlonkarProcessor::pushMaterialSnapshot()
{
    Snapshot snapshot;

    {
        // Only the message thread writes the played material, so it is read without its lock
        // and the audio thread never finds the lock busy for a read.
        const juce::ScopedLock sl (messageLock);
        snapshot.material = playedMaterial;
        snapshot.mutated = mutated;
    }

    for (const auto* id : materialKnobs)
        snapshot.values.emplace_back (id, p (id));

    pushCapped (mutationUndo, std::move (snapshot));
}

void KlonkarProcessor::pushLaneUndo (int lane)
{
    if (!validLane (lane))
        return;

    pushLaneSnapshot (lane);

    if (lane == metalIndex)
        pushMaterialSnapshot();
}

bool KlonkarProcessor::undoMutate()
{
    const auto snapshot = popNewest (mutationUndo);

    if (!snapshot)
        return false;

    setValues (apvts, snapshot->values);
    settleMaterial (*this, *snapshot);
    notify (*this);
    return true;
}

bool KlonkarProcessor::undoLane (int lane)
{
    if (!validLane (lane) || laneUndo[(size_t) lane].empty())
        return false;

    auto& queue = laneUndo[(size_t) lane];
    const auto values = std::move (queue.back());
    queue.pop_back();

    const auto material = lane == metalIndex ? popNewest (mutationUndo) : std::nullopt;

    if (material)
        setValues (apvts, material->values);

    setValues (apvts, values);

    // The material goes in after the lane's "source", "wave" and "stretch" are back, so that
    // it is built on them. Without a material the timer rebuilds the origin as usual.
    if (material)
        settleMaterial (*this, *material);

    notify (*this);
    return true;
}

void KlonkarProcessor::initLane (int lane)
{
    if (!validLane (lane))
        return;

    pushLaneUndo (lane);

    for (auto* parameter : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (laneOfParam (ranged->paramID) == lane)
                klonkar::sounds::setNormalisedByGesture (*ranged, ranged->getDefaultValue());

    hasPath[(size_t) lane].store (false);

    if (lane == metalIndex)
    {
        mutationUndo.clear();
        rebuildOrigin();
    }

    {
        const juce::ScopedLock sl (messageLock);
        presetName[(size_t) lane] = "Init";
    }

    notify (*this);
}

void KlonkarProcessor::resetMutate()
{
    mutationUndo.clear();
    rebuildOrigin();
}

void KlonkarProcessor::clearLaneUndo()
{
    for (auto& queue : laneUndo)
        queue.clear();
}
