// Lane mutation: the rules keep every lane inside its bounds and leave the mix alone, and the
// METAL material mutation sticks although it moves the source settings.

#include "plugin/klonkar_processor.h"
#include "sounds/mutation_rules.h"

#include "metal/wave_material.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <set>

namespace
{
// Half a step of the 2^-20 grid continuous parameters hold, plus float slack.
constexpr float gridSlack = 1.0e-6f;

// Takes a plain value in the parameter's own units and converts it to normalised form before
// setting it through the host path. For example, set (k, "m_wave", 40.0f) selects wave index 40,
// not the normalised value 40. The id must name an existing parameter.
void set (KlonkarProcessor& k, const char* id, float value)
{
    auto* param = k.apvts.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

float norm (KlonkarProcessor& k, const juce::String& id)
{
    // Returns the normalised 0..1 value, which is the scale the bounds in laneBounds and the
    // rules' lo and hi are written on.
    return k.apvts.getParameter (id)->getValue();
}

std::map<juce::String, float> allValues (KlonkarProcessor& k)
{
    // Snapshot of every ranged parameter's normalised value, keyed by id, used to compare before
    // and after a mutation. Parameters that are not RangedAudioParameter are left out.
    std::map<juce::String, float> values;
    for (auto* param : k.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
            values[ranged->paramID] = ranged->getValue();
    return values;
}

bool same (const klonkar::metal::Material& a, const klonkar::metal::Material& b)
{
    // Compares the raw bytes of the two materials, so float fields count as equal only when they
    // are bit-identical.
    return std::memcmp (&a, &b, sizeof (a)) == 0;
}

// Moves every parameter away from its default so that a reset to defaults would show.
void scatter (KlonkarProcessor& k, juce::Random& random)
{
    // nextFloat gives a normalised value in [0, 1), and discrete parameters round it onto one of
    // their steps.
    for (auto* param : k.getParameters())
        param->setValueNotifyingHost (random.nextFloat());
}

struct Bound
{
    const char* id;
    // Normalised floor and ceiling, inclusive, checked with gridSlack on either side.
    float lo, hi;
};

struct LaneBounds
{
    // Index passed to both mutateLane and mutSpecs.
    int lane;
    std::vector<Bound> bounds;         // floors and ceilings, normalised
    std::vector<const char*> motionId; // never "Recorded"
};

const std::vector<LaneBounds>& laneBounds()
{
    // Built once on the first call and shared by every later call. Each lane lists only the bounds
    // this test checks, not every rule, and they are on the normalised scale, so b_decay's 0.1 is
    // a tenth of its travel.
    static const std::vector<LaneBounds> table{
        { 0,
          { { "b_decay", 0.1f, 1.0f },
            { "b_noise", 0.0f, 0.8f },
            { "b_drive", 0.0f, 0.7f },
            { "growl", 0.0f, 0.7f },
            { "growl_reso", 0.0f, 0.85f } },
          { "b_motion" } },
        { 1,
          { { "s_body", 0.15f, 1.0f },
            { "s_snap", 0.1f, 1.0f },
            { "s_wires", 0.2f, 1.0f },
            { "s_drive", 0.0f, 0.75f },
            { "s_room", 0.0f, 0.6f } },
          { "s_motion" } },
        { 2,
          { { "m_attack", 0.0f, 0.45f },
            { "m_decay", 0.1f, 0.9f },
            { "m_tone", 0.15f, 1.0f },
            { "m_crush", 0.0f, 0.7f },
            { "m_fold", 0.0f, 0.8f },
            { "space", 0.0f, 0.6f },
            { "shimmer", 0.0f, 0.6f } },
          { "m_motion" } },
        { 3, { { "decay", 0.1f, 1.0f }, { "noise", 0.0f, 0.8f } }, { "x_motion" } },
        { 4, { { "h_decay", 0.0f, 0.8f }, { "h_tone", 0.2f, 1.0f }, { "h_drive", 0.0f, 0.8f } }, { "h_motion" } },
    };
    return table;
}

// What a lane's mutation may touch: its rules, and on METAL the knobs and tune the material sets.
std::set<juce::String> movable (int lane)
{
    // Starts from the lane's own rule ids. Anything outside the returned set must keep its exact
    // value through a mutation.
    std::set<juce::String> ids;
    for (const auto& rule : klonkar::sounds::mutSpecs (lane))
        ids.insert (rule.id);

    // On top of its rules, lane 3 also moves the nine settings its material mutation writes.
    if (lane == 3)
        for (const auto* id :
             { "damping", "position", "hardness", "drop", "rattle", "drive", "ring", "ring_hz", "tune" })
            ids.insert (id);

    return ids;
}
} // namespace

// Each lane's rule list has a fixed length, names only existing parameters of that lane, and never
// touches level, velocity, envelopes, sources, sends, mute or solo. Matching is by substring, so
// "env_" covers every envelope id.
TEST (Mutation, RulesNameLaneParametersOnly)
{
    KlonkarProcessor k;
    // Expected rule counts for lanes 0 to 4. Lane 0's 21 is also the gesture count checked in
    // ChangesAreGestures.
    const size_t counts[]{ 21, 22, 24, 17, 16 };

    for (int lane = 0; lane < KlonkarProcessor::numLanes; ++lane)
    {
        const auto& rules = klonkar::sounds::mutSpecs (lane);
        EXPECT_EQ (rules.size(), counts[lane]);

        for (const auto& rule : rules)
        {
            const juce::String id (rule.id);
            ASSERT_NE (k.apvts.getParameter (id), nullptr) << id;
            EXPECT_EQ (KlonkarProcessor::laneOfParam (id), lane) << id;

            for (const auto* never : { "level", "velocity", "env_", "source", "send_", "mute", "solo" })
                EXPECT_FALSE (id.contains (never)) << id;
        }
    }

    // Lanes outside 0..4 give an empty list rather than another lane's rules.
    EXPECT_TRUE (klonkar::sounds::mutSpecs (-1).empty());
    EXPECT_TRUE (klonkar::sounds::mutSpecs (5).empty());
}

TEST (Mutation, ManyFullMutationsStayInBoundsAndLeaveTheRestAlone)
{
    // The fixed seed makes the 150 mutations per lane the same on every run. Because the one
    // generator is shared, each lane scatters from a different point in its sequence.
    juce::Random random (19);

    for (const auto& lane : laneBounds())
    {
        KlonkarProcessor k;
        scatter (k, random);
        // Wave 40 is away from 95, so if m_wave ever lands on 95 in the loop, the mutation put it
        // there.
        set (k, "m_wave", 40.0f);

        // A lane already on Recorded may stay there; picking it is what must never happen.
        for (const auto* id : lane.motionId)
            set (k, id, 3.0f);

        // Taken after scatter and the set calls, so those changes do not count as moves.
        const auto before = allValues (k);
        const auto mayMove = movable (lane.lane);
        std::set<juce::String> moved;

        for (int i = 0; i < 150; ++i)
        {
            // Amount 1 is a full mutation, the widest the rules allow.
            k.mutateLane (lane.lane, 1.0f);

            for (const auto& b : lane.bounds)
            {
                // gridSlack allows for a value snapped to the nearest 2^-20 step just past a
                // bound.
                EXPECT_GE (norm (k, b.id), b.lo - gridSlack) << b.id;
                EXPECT_LE (norm (k, b.id), b.hi + gridSlack) << b.id;
            }

            for (const auto* id : lane.motionId)
                EXPECT_NE ((int) k.apvts.getParameter (id)->convertFrom0to1 (norm (k, id)), 11) << id;

            // 95 is the CUSTOM machine wave. No custom wave is published here, and this check runs
            // for every lane, not only lane 2.
            EXPECT_NE ((int) k.p ("m_wave"), 95);

            for (const auto& [id, value] : allValues (k))
            {
                // A parameter outside the movable set must stay bit-identical. ASSERT stops at the
                // first stray change rather than flooding the log.
                if (mayMove.count (id) == 0)
                    ASSERT_EQ (value, before.at (id)) << id << " moved by lane " << lane.lane;
                else if (value != before.at (id))
                    moved.insert (id);
            }
        }

        // Every rule gets its turn over this many full mutations.
        for (const auto& rule : klonkar::sounds::mutSpecs (lane.lane))
            EXPECT_EQ (moved.count (rule.id), 1u) << rule.id;
    }
}

// Each tune starts at +3 semitones before every mutation. Afterwards the value must be whole and
// no further from 3 than the amount allows.
TEST (Mutation, TunesMoveByWholeSemitonesWithinTheAmount)
{
    // Pairs of tune id and lane. The METAL tune is checked in MetalKnobsAndTuneStayInRange
    // instead.
    const std::pair<const char*, int> tunes[]{ { "b_tune", 0 }, { "s_tune", 1 }, { "m_tune", 2 }, { "h_tune", 4 } };
    // Pairs of amount and largest allowed move. Amount 1 allows 12 semitones, 0.2 allows 2 and 0
    // allows none. Amount 7 is held to the same 12 as amount 1.
    const std::pair<float, float> amounts[]{ { 1.0f, 12.0f }, { 0.2f, 2.0f }, { 0.0f, 0.0f }, { 7.0f, 12.0f } };

    KlonkarProcessor k;

    for (const auto& [id, lane] : tunes)
        for (const auto& [amount, most] : amounts)
        {
            for (int i = 0; i < 40; ++i)
            {
                // Resetting each time measures every draw from the same start, and +3 ± 12 stays
                // inside each tune's range.
                set (k, id, 3.0f);
                k.mutateLane (lane, amount);
                const float tune = k.p (id);
                EXPECT_EQ (tune, std::round (tune)) << id;
                EXPECT_LE (std::abs (tune - 3.0f), most) << id << " at amount " << amount;
            }
        }
}

// Amounts of 0, negative and NaN all mean no mutation. Continuous rule values only move back
// inside their rule's lo and hi, tunes keep their value, and discrete ones go unchecked.
TEST (Mutation, AmountZeroOnlyPullsContinuousValuesIntoTheirBounds)
{
    juce::Random random (7);

    KlonkarProcessor k;

    for (float amount : { 0.0f, -3.0f, std::nanf ("") })
        for (int lane = 0; lane < KlonkarProcessor::numLanes; ++lane)
        {
            scatter (k, random);
            const auto before = allValues (k);
            k.mutateLane (lane, amount);

            for (const auto& rule : klonkar::sounds::mutSpecs (lane))
            {
                const juce::String id (rule.id);
                auto* param = k.apvts.getParameter (id);
                // Choice and integer parameters are left out of the clamp check.
                const bool discrete = dynamic_cast<juce::AudioParameterChoice*> (param) != nullptr ||
                                      dynamic_cast<juce::AudioParameterInt*> (param) != nullptr;

                // Tunes are tested before the discrete check because they are stepped floats, and
                // they must keep their exact value.
                if (id.endsWith ("tune"))
                    EXPECT_EQ (param->getValue(), before.at (id)) << id;
                else if (!discrete)
                    EXPECT_NEAR (param->getValue(), std::clamp (before.at (id), rule.lo, rule.hi), gridSlack) << id;
            }
        }
}

// The values are set in normalised form. 0.02 is below b_decay's floor of 0.1 and 0.97 is above
// b_noise's ceiling of 0.8, and amount 0 must pull each onto its bound.
TEST (Mutation, FloorHoldsEvenFromBelow)
{
    KlonkarProcessor k;
    k.apvts.getParameter ("b_decay")->setValueNotifyingHost (0.02f);
    k.apvts.getParameter ("b_noise")->setValueNotifyingHost (0.97f);

    k.mutateLane (0, 0.0f);

    EXPECT_NEAR (norm (k, "b_decay"), 0.1f, gridSlack);
    EXPECT_NEAR (norm (k, "b_noise"), 0.8f, gridSlack);
}

TEST (Mutation, CustomMachineWaveIsMostlyKept)
{
    KlonkarProcessor k;
    // 512 samples of a slow sine, with one cycle about every 128 samples (2π / 0.049 ≈ 128.2).
    std::vector<float> frames (4 * 128);
    for (size_t i = 0; i < frames.size(); ++i)
        frames[i] = std::sin ((float) i * 0.049f);
    // Publishing the four frames makes m_wave 95 a valid custom wave. If publishing fails, the
    // rest measures nothing.
    ASSERT_TRUE (k.publishMachineFrames (frames, 4, "test", "", 100.0));

    // Staying takes a draw above 0.85, or else 70 % kept: about 75 % in all.
    constexpr int trials = 600;
    int kept = 0;
    for (int i = 0; i < trials; ++i)
    {
        // Reset before each trial, so every trial starts on CUSTOM.
        set (k, "m_wave", 95.0f);
        k.mutateLane (2, 1.0f);
        kept += (int) k.p ("m_wave") == 95 ? 1 : 0;
    }

    // 0.15 + 0.85 × 0.7 = 0.745, or about 447 of 600. The bounds 408 and 492 leave room for random
    // spread.
    EXPECT_GT (kept, trials * 68 / 100);
    EXPECT_LT (kept, trials * 82 / 100);
}

// A full lane 0 mutation must wrap its changes in host gestures, one begin and one end per rule.
// It must also call the processor's listener callback at least once.
TEST (Mutation, ChangesAreGestures)
{
    struct Gestures : juce::AudioProcessorListener
    {
        // changed counts value notifications but is not asserted.
        int begun = 0, ended = 0, changed = 0;
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++changed; }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++begun; }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++ended; }
    } gestures;

    KlonkarProcessor k;
    int refreshes = 0;
    // The processor's own refresh callback, separate from the AudioProcessorListener above.
    k.listener = [&] { ++refreshes; };
    k.addListener (&gestures);
    k.mutateLane (0, 1.0f);
    // Removed before gestures goes out of scope.
    k.removeListener (&gestures);

    EXPECT_EQ (gestures.begun, 21);
    EXPECT_EQ (gestures.ended, 21);
    EXPECT_GE (refreshes, 1);
}

// A METAL mutation sets mutated, records one undo step and rebuilds originMaterial from the
// settings the rules left, while playedMaterial holds the mutated result.
TEST (Mutation, MetalMaterialStartsFromTheNewOriginAndSurvivesTheTimer)
{
    KlonkarProcessor k;
    k.mutateLane (3, 1.0f);

    ASSERT_TRUE (k.mutated);
    EXPECT_EQ (k.mutationUndo.size(), 1u);

    // The origin is what the timer would build from the settings the lane rules left.
    const auto origin = klonkar::metal::fromWave (k.waveBank.wave ((int) k.p ("wave")),
                                                  orvalis::dsp::WaveBank::waveSize, k.p ("stretch"));
    EXPECT_TRUE (same (k.originMaterial, origin));
    // If played matched origin, the mutation would have had no audible effect.
    EXPECT_FALSE (same (k.playedMaterial, k.originMaterial));

    // Copy kept to show that the timer ticks do not overwrite the mutation.
    const auto played = k.playedMaterial;
    for (int tick = 0; tick < 5; ++tick)
        k.rebuildOriginIfChanged();

    // Five rebuild calls with unchanged settings must leave both the flag and the played material
    // as they were.
    EXPECT_TRUE (k.mutated);
    EXPECT_TRUE (same (k.playedMaterial, played));
}

// Starts tune at its top, +36, and runs ten mutations for each of the seven leans, 70 in all.
TEST (Mutation, MetalKnobsAndTuneStayInRange)
{
    KlonkarProcessor k;
    set (k, "tune", 36.0f);

    for (int lean = 0; lean < 7; ++lean)
        for (int i = 0; i < 10; ++i)
        {
            // The cast walks the Lean values 0 to 6, one for each of the seven lean names from Any
            // to Cleaner.
            k.mutateNow (static_cast<klonkar::metal::Lean> (lean), 1.0f);
            const float tune = k.p ("tune");
            EXPECT_EQ (tune, std::round (tune));
            EXPECT_LE (tune, 36.0f);
            EXPECT_GE (tune, -36.0f);

            // Each of these knobs has a 0..1 range, so its plain value must stay inside it.
            for (const auto* id : { "damping", "position", "hardness", "rattle", "drive", "ring" })
            {
                EXPECT_GE (k.p (id), 0.0f) << id;
                EXPECT_LE (k.p (id), 1.0f) << id;
            }
        }

    // Every material mutation is undoable, up to the history's length.
    EXPECT_EQ (k.mutationUndo.size(), 32u);
}
