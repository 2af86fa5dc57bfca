// Lane undo, the METAL material history, the lane reset and the mutation reset.

#include "plugin/klonkar_processor.h"

#include "metal/wave_material.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <map>

namespace
{
using Values = std::map<juce::String, float>;

// Reads the normalized 0 to 1 value of every ranged parameter, keyed by its ID, and skips any
// parameter that is not ranged. Two maps are equal only if every float matches exactly, so an undo
// has to restore the exact normalized values and not just close ones.
Values allValues (KlonkarProcessor& k)
{
    Values values;
    for (auto* param : k.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
            values[ranged->paramID] = ranged->getValue();
    return values;
}

// Keeps only the entries whose ID `laneOfParam` assigns to the given lane, so a test can compare
// one lane while the other lanes are free to differ.
Values laneValues (KlonkarProcessor& k, int lane)
{
    Values values;
    for (const auto& [id, value] : allValues (k))
        if (KlonkarProcessor::laneOfParam (id) == lane)
            values[id] = value;
    return values;
}

// Sets every parameter to a random normalized value through `setValueNotifyingHost`, so listeners
// hear each change. The caller's seeded `Random` keeps the run repeatable and gives each loop
// iteration different values.
void scatter (KlonkarProcessor& k, juce::Random& random)
{
    for (auto* param : k.getParameters())
        param->setValueNotifyingHost (random.nextFloat());
}

// Compares the two materials byte for byte with `memcmp`, so every bit of every float has to
// match, padding included.
bool same (const klonkar::metal::Material& a, const klonkar::metal::Material& b)
{
    return std::memcmp (&a, &b, sizeof (a)) == 0;
}

// Runs the origin rebuild that the tests' comments call the timer, `n` times in a row.
void ticks (KlonkarProcessor& k, int n)
{
    for (int i = 0; i < n; ++i)
        k.rebuildOriginIfChanged();
}

// Builds the material that the current `wave` and `stretch` settings call for. The `wave` value is
// cast to an int to pick a bank wave. The tests compare `originMaterial` against this to check
// that the origin follows the parameters.
klonkar::metal::Material originOfSettings (KlonkarProcessor& k)
{
    return klonkar::metal::fromWave (k.waveBank.wave ((int) k.p ("wave")), orvalis::dsp::WaveBank::waveSize,
                                     k.p ("stretch"));
}
} // namespace

// The one `Random` is shared across lanes, so each lane starts from different scattered values.
// For each lane, three full-strength mutations are followed by three undos, which must return
// every parameter to the exact value it had before.
TEST (LaneUndo, UndoRestoresEveryParameterExactlyAndEmptiesTheQueue)
{
    juce::Random random (3);

    for (int lane = 0; lane < KlonkarProcessor::numLanes; ++lane)
    {
        KlonkarProcessor k;
        scatter (k, random);
        // One tick first, so that `playedMaterial` reflects the scattered settings before it is
        // captured as the reference.
        ticks (k, 1);
        const auto before = allValues (k);
        const auto material = k.playedMaterial;

        for (int i = 0; i < 3; ++i)
            k.mutateLane (lane, 1.0f);

        // Each `mutateLane` pushes one snapshot onto that lane's queue.
        EXPECT_EQ (k.laneUndo[(size_t) lane].size(), 3u);
        EXPECT_NE (allValues (k), before);

        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE (k.undoLane (lane));

        EXPECT_EQ (allValues (k), before) << "lane " << lane;
        EXPECT_TRUE (k.laneUndo[(size_t) lane].empty());
        // After the three undos the material history is also empty, whichever lane was used.
        EXPECT_TRUE (k.mutationUndo.empty());
        // An empty queue makes `undoLane` return false.
        EXPECT_FALSE (k.undoLane (lane));

        // METAL: the material and flag come back too, and the timer leaves them.
        ticks (k, 3);
        // Even after three more ticks, the material that came back with the undo is not
        // overwritten.
        EXPECT_TRUE (same (k.playedMaterial, material)) << "lane " << lane;
        EXPECT_FALSE (k.mutated);
    }
}

// Lane 3 is the lane whose pushes also record material history. Undoing the second mutation must
// bring back the state left by the first one: that lane's settings, the `mutated` flag and the
// played material. Five ticks afterwards must not replace any of it.
TEST (LaneUndo, RestoredMutationSurvivesTheTimer)
{
    KlonkarProcessor k;
    k.mutateLane (3, 1.0f);
    const auto first = k.playedMaterial;
    const auto settings = laneValues (k, 3);
    k.mutateLane (3, 1.0f);
    // Ticks between the second mutation and the undo, so the rebuild has already run on the
    // mutated state before the undo happens.
    ticks (k, 2);

    ASSERT_TRUE (k.undoLane (3));
    ticks (k, 5);

    EXPECT_EQ (laneValues (k, 3), settings);
    EXPECT_TRUE (k.mutated);
    EXPECT_TRUE (same (k.playedMaterial, first));
    // The origin rebuilt from the restored settings must equal the material those settings give.
    EXPECT_TRUE (same (k.originMaterial, originOfSettings (k)));
}

// Thirty-three mutations push 33 snapshots, but both queues hold only 32. The snapshot taken
// before the first mutation is the one dropped, so undoing everything stops at the state just
// after the first mutation, with `mutated` still true.
TEST (LaneUndo, HistoryKeepsTheLast32)
{
    KlonkarProcessor k;
    k.mutateLane (3, 1.0f);
    const auto afterFirst = allValues (k);
    const auto firstMaterial = k.playedMaterial;

    for (int i = 0; i < 32; ++i)
        k.mutateLane (3, 0.6f);

    EXPECT_EQ (k.laneUndo[3].size(), 32u);
    EXPECT_EQ (k.mutationUndo.size(), 32u);

    for (int i = 0; i < 32; ++i)
        ASSERT_TRUE (k.undoLane (3));

    // The 33rd undo finds the queue empty.
    EXPECT_FALSE (k.undoLane (3));
    EXPECT_EQ (allValues (k), afterFirst);
    EXPECT_TRUE (k.mutated);
    EXPECT_TRUE (same (k.playedMaterial, firstMaterial));
}

// Undoing lane 0 must leave lane 1's values and its single-entry queue as they were.
TEST (LaneUndo, UndoOnlyTouchesItsLane)
{
    KlonkarProcessor k;
    k.mutateLane (0, 1.0f);
    k.mutateLane (1, 1.0f);
    const auto snare = laneValues (k, 1);

    EXPECT_TRUE (k.undoLane (0));
    EXPECT_EQ (laneValues (k, 1), snare);
    EXPECT_EQ (k.laneUndo[1].size(), 1u);
}

// Seed 11 scatters every parameter, and a three-point motion path is set on the lane. `initLane`
// must then reset only that lane's parameters to their defaults, drop the path, name the preset
// "Init", notify the listener, and remain undoable as a single step.
TEST (LaneUndo, InitLaneResetsToDefaultsUndoably)
{
    juce::Random random (11);

    for (int lane = 0; lane < KlonkarProcessor::numLanes; ++lane)
    {
        KlonkarProcessor k;
        scatter (k, random);
        k.setMotionPath (lane, { { 0.1f, 0.2f }, { 0.9f, 0.7f }, { 0.3f, 0.8f } });
        ASSERT_TRUE (k.hasPath[(size_t) lane].load());
        const auto before = allValues (k);
        int refreshes = 0;
        // The listener counts how often the processor asks for a refresh.
        k.listener = [&] { ++refreshes; };

        k.initLane (lane);

        for (auto* param : k.getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
            const int owner = KlonkarProcessor::laneOfParam (ranged->paramID);
            // Parameters of the lane being reset must equal their default, and all other
            // parameters must equal the scattered value saved in `before`.
            const float expected = owner == lane ? ranged->getDefaultValue() : before.at (ranged->paramID);
            EXPECT_EQ (ranged->getValue(), expected) << ranged->paramID;
        }

        EXPECT_FALSE (k.hasPath[(size_t) lane].load());
        EXPECT_EQ (k.presetName[(size_t) lane], "Init");
        // `initLane` pushes exactly one snapshot, so one `undoLane` call brings back the scattered
        // values.
        EXPECT_EQ (k.laneUndo[(size_t) lane].size(), 1u);
        EXPECT_GE (refreshes, 1);

        EXPECT_TRUE (k.undoLane (lane));
        EXPECT_EQ (allValues (k), before);
    }
}

// Resetting lane 3 drops its two-entry material history, clears `mutated`, and rebuilds the origin
// from the default settings. The played material is then set equal to that origin.
TEST (LaneUndo, InitMetalForgetsTheMaterialHistory)
{
    KlonkarProcessor k;
    k.mutateLane (3, 1.0f);
    k.mutateLane (3, 1.0f);
    ASSERT_EQ (k.mutationUndo.size(), 2u);

    k.initLane (3);

    EXPECT_TRUE (k.mutationUndo.empty());
    EXPECT_FALSE (k.mutated);
    EXPECT_TRUE (same (k.originMaterial, originOfSettings (k)));
    EXPECT_TRUE (same (k.playedMaterial, k.originMaterial));

    // The parameters come back; no material does, and the timer rebuilds the origin as usual.
    const auto initOrigin = k.originMaterial;
    // The undo restores the parameters but not the material, so `playedMaterial` stays on the
    // origin built at init. The first tick after that rebuilds the origin from the restored
    // settings, and since `mutated` is false, the played material follows it.
    EXPECT_TRUE (k.undoLane (3));
    EXPECT_TRUE (same (k.playedMaterial, initOrigin));
    ticks (k, 1);
    EXPECT_FALSE (k.mutated);
    EXPECT_TRUE (same (k.playedMaterial, originOfSettings (k)));
}

// A push on lane 0 records only that lane's parameters. A push on lane 3 also records one material
// entry holding 8 values. `clearLaneUndo` empties every lane's queue.
TEST (LaneUndo, PushLaneUndoSnapshotsTheMaterialForMetalOnly)
{
    KlonkarProcessor k;
    k.pushLaneUndo (0);
    EXPECT_EQ (k.laneUndo[0].size(), 1u);
    EXPECT_TRUE (k.mutationUndo.empty());

    // The snapshot holds each parameter of the lane once, in the processor's order.
    size_t bodyParameters = 0;
    // `bodyParameters` walks the snapshot in step with the processor's parameter order, and it
    // ends up as the count of lane 0 parameters.
    for (auto* param : k.getParameters())
        if (KlonkarProcessor::laneOfParam (dynamic_cast<juce::RangedAudioParameter*> (param)->paramID) == 0)
            EXPECT_EQ (k.laneUndo[0].front()[bodyParameters++].first,
                       dynamic_cast<juce::RangedAudioParameter*> (param)->paramID);
    EXPECT_EQ (k.laneUndo[0].front().size(), bodyParameters);

    k.pushLaneUndo (3);
    EXPECT_EQ (k.laneUndo[3].size(), 1u);
    ASSERT_EQ (k.mutationUndo.size(), 1u);
    EXPECT_EQ (k.mutationUndo.back().values.size(), 8u);

    k.clearLaneUndo();
    for (const auto& queue : k.laneUndo)
        EXPECT_TRUE (queue.empty());
}

// `undoMutate` returns false when there is no history. One `mutateNow` with `Lean::Darker` gives
// it a single step, which restores the played material, clears `mutated`, and leaves `damping` as
// it was read before the mutation.
TEST (LaneUndo, UndoMutateAlone)
{
    KlonkarProcessor k;
    EXPECT_FALSE (k.undoMutate());

    const auto origin = k.playedMaterial;
    const auto damping = k.p ("damping");
    k.mutateNow (klonkar::metal::Lean::Darker, 1.0f);
    ASSERT_TRUE (k.mutated);

    EXPECT_TRUE (k.undoMutate());
    EXPECT_FALSE (k.mutated);
    EXPECT_TRUE (same (k.playedMaterial, origin));
    EXPECT_EQ (k.p ("damping"), damping);
    EXPECT_FALSE (k.undoMutate());
}

// `resetMutate` clears the material history and `mutated`, and sets the played material back to
// the origin. It leaves lane 3's parameters unchanged and calls the listener exactly once.
TEST (LaneUndo, ResetMutateReturnsToTheOriginAndKeepsTheKnobs)
{
    KlonkarProcessor k;
    k.mutateLane (3, 1.0f);
    const auto knobs = laneValues (k, 3);
    int refreshes = 0;
    k.listener = [&] { ++refreshes; };

    k.resetMutate();

    EXPECT_TRUE (k.mutationUndo.empty());
    EXPECT_FALSE (k.mutated);
    EXPECT_TRUE (same (k.playedMaterial, k.originMaterial));
    EXPECT_EQ (laneValues (k, 3), knobs);
    EXPECT_EQ (refreshes, 1);
}

// Lane 2 is mutated first, so its queue holds one entry. Every lane call with an index outside 0
// to 4, including the int extremes, must then change no value and no material, call no listener,
// and push nothing.
TEST (LaneUndo, LanesOutsideTheFiveAreRefused)
{
    KlonkarProcessor k;
    k.mutateLane (2, 1.0f);
    const auto before = allValues (k);
    const auto played = k.playedMaterial;
    int refreshes = 0;
    k.listener = [&] { ++refreshes; };

    for (int lane : { -1, -5, 5, 6, INT_MIN, INT_MAX })
    {
        k.mutateLane (lane, 1.0f);
        k.initLane (lane);
        k.pushLaneUndo (lane);
        EXPECT_FALSE (k.undoLane (lane));
    }

    EXPECT_EQ (allValues (k), before);
    EXPECT_TRUE (same (k.playedMaterial, played));
    EXPECT_EQ (refreshes, 0);
    EXPECT_TRUE (k.mutationUndo.empty());
    for (size_t lane = 0; lane < k.laneUndo.size(); ++lane)
        EXPECT_EQ (k.laneUndo[lane].size(), lane == 2 ? 1u : 0u);
}
