// Lane mutation: every rule of the lane either nudges its parameter around the current value
// or jumps anywhere in the rule's range; tunes move by whole semitones. On METAL the material
// mutates as well, always from the origin, so mutations never pile up on each other.
// Message thread. Draws from the framework's shared generator: never reproducible.

#include "plugin/klonkar_processor.h"
#include "sounds/mutation_rules.h"
#include "sounds/param_gesture.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int metalIndex = 3;
constexpr int customWave = 95;
constexpr int leanCount = 7;

bool isChoiceOrInt (const juce::RangedAudioParameter& parameter)
{
    return dynamic_cast<const juce::AudioParameterChoice*> (&parameter) != nullptr ||
           dynamic_cast<const juce::AudioParameterInt*> (&parameter) != nullptr;
}

// The new normalised value of one rule, or the current one when the parameter stays.
float mutatedValue (const KlonkarProcessor& k, const klonkar::sounds::MutSpec& rule,
                    const juce::RangedAudioParameter& parameter, float a, juce::Random& random)
{
    const float v = parameter.getValue();
    const juce::String id (rule.id);

    if (id.endsWith ("tune"))
    {
        // Whole semitones, up to an octave either way at full amount; the range clamps, the
        // rule's bounds do not apply.
        const float u = random.nextFloat();
        const float step = std::nearbyint ((2.0f * u - 1.0f) * 12.0f * a);
        return parameter.convertTo0to1 (parameter.convertFrom0to1 (v) + step);
    }

    if (isChoiceOrInt (parameter))
    {
        if (random.nextFloat() > 0.6f * a + 0.25f)
            return v;

        const bool isMachineWave = id == "m_wave";

        // A wave cut from the user's own sound is worth keeping more often than not.
        if (isMachineWave && (int) std::lround (parameter.convertFrom0to1 (v)) == customWave &&
            random.nextFloat() < 0.7f)
            return v;

        const int steps = std::max (parameter.getNumSteps(), 2);
        const bool noCustomFrames = k.customFrameCount() <= 0;
        const int pick = random.nextInt (isMachineWave && noCustomFrames ? steps - 1 : steps);
        return std::clamp ((float) pick / (float) (steps - 1), rule.lo, rule.hi);
    }

    const float next = random.nextFloat() < 0.35f * a ? rule.lo + (rule.hi - rule.lo) * random.nextFloat()
                                                      : v + (2.0f * random.nextFloat() - 1.0f) * a;
    return std::clamp (next, rule.lo, rule.hi);
}
} // namespace

void KlonkarProcessor::mutateLane (int lane, float amount)
{
    if (lane < 0 || lane >= numLanes)
        return;

    pushLaneSnapshot (lane);

    // Written so that a NaN amount counts as 0.
    const float a = amount > 0.0f ? std::min (amount, 1.0f) : 0.0f;
    auto& random = juce::Random::getSystemRandom();

    for (const auto& rule : klonkar::sounds::mutSpecs (lane))
        if (auto* parameter = apvts.getParameter (rule.id))
            klonkar::sounds::setNormalisedByGesture (*parameter, mutatedValue (*this, rule, *parameter, a, random));

    if (lane == metalIndex)
    {
        const int lean = std::clamp (random.nextInt (leanCount), 0, leanCount - 1);
        mutateNow (static_cast<klonkar::metal::Lean> (lean), std::clamp (a + 0.2f, 0.3f, 1.0f));
    }

    if (listener)
        listener();
}

void KlonkarProcessor::mutateNow (klonkar::metal::Lean lean, float amount)
{
    pushMaterialSnapshot();

    // The lane rules have just moved "wave" and "stretch". Build the origin from them now, which
    // also tells the timer they are current: otherwise its next tick would rebuild the origin and
    // throw the new material away.
    rebuildOrigin();

    klonkar::metal::Material origin;

    {
        const juce::ScopedLock sl (messageLock);
        origin = originMaterial;
    }

    const auto seed = (std::uint32_t) juce::Random::getSystemRandom().nextInt() | 1u;
    const int leanIndex = std::clamp (static_cast<int> (lean), 0, leanCount - 1);
    const float a = amount > 0.0f ? std::min (amount, 1.0f) : 0.0f;
    const auto m = klonkar::metal::mutate (origin, seed, a, static_cast<klonkar::metal::Lean> (leanIndex));

    const std::pair<const char*, float> knobs[]{
        { "damping", m.damping }, { "position", m.position }, { "hardness", m.hardness }, { "drop", m.drop },
        { "rattle", m.rattle },   { "drive", m.drive },       { "ring", m.ring },         { "ring_hz", m.ringHz },
    };

    for (const auto& [id, value] : knobs)
        if (auto* parameter = apvts.getParameter (id))
            klonkar::sounds::setByGesture (*parameter, value);

    if (m.tuneRatio != 1.0f && m.tuneRatio > 0.0f && std::isfinite (m.tuneRatio))
        if (auto* tune = apvts.getParameter ("tune"))
        {
            const float semitones = std::round (12.0f * std::log2 (m.tuneRatio));
            klonkar::sounds::setByGesture (*tune, std::clamp (p ("tune") + semitones, -36.0f, 36.0f));
        }

    {
        const juce::ScopedLock sl (messageLock);
        mutated = true;
        setPlayed (m.material);
    }

    if (listener)
        listener();
}
