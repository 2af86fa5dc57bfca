/*
 * Drives KlonkarProcessor::generate with chosen seeds and genSettings (style, steps, wild,
 * density, motion, sounds, rhythm) and checks what it writes: pattern lanes read through
 * copyPattern, choice parameters read as text, kitName, presetName and the whole saved state.
 * Helpers turn a lane back into the rhythm alphabet or its pitch list, and compare patterns and
 * states byte for byte, so determinism can be checked by generating twice. Further tests cover the
 * one-step undo held in genUndo, the Kit writer's miss counting and step alphabet, the Maker's
 * random draws and the style table itself.
 */
#include "plugin/klonkar_processor.h"
#include "sounds/gen_styles.h"
#include "sounds/generator.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace
{
// The shared test main gives the run a HOME of its own, so processors unpack their
// content there.
std::unique_ptr<KlonkarProcessor> makeProcessor()
{
    return std::make_unique<KlonkarProcessor>();
}

// A pattern lane written back in the rhythm alphabet.
std::string rhythmOf (const klonkar::seq::Pattern::Lane& lane)
{
    // Each step becomes one character, tested in a fixed order, so a step with both a corner and a
    // ratchet prints as its corner letter. Example: on, corner 2, velocity 125 gives 'B'; on, no
    // corner, ratchet 3 gives '3'. Any other sounding step, such as one at chance 25, falls
    // through to 'x'.
    std::string s;
    for (int i = 0; i < lane.length; ++i)
    {
        const auto& st = lane.steps[i];
        char ch = 'x';
        if (st.on == 0)
            ch = '.';
        else if (st.corner > 0)
            ch = (char) ((st.velocity == 125 ? 'A' : 'a') + st.corner - 1);
        else if (st.ratchet > 1)
            ch = (char) ('0' + st.ratchet);
        else if (st.chance == 50)
            ch = '?';
        else if (st.velocity == 125)
            ch = 'X';
        else if (st.velocity == 50)
            ch = 'g';
        s += ch;
    }
    return s;
}

std::vector<int> pitchesOf (const klonkar::seq::Pattern::Lane& lane)
{
    // Only sounding steps contribute, in step order, so rests leave no gap in the list.
    std::vector<int> p;
    for (int i = 0; i < lane.length; ++i)
        if (lane.steps[i].on != 0)
            p.push_back (lane.steps[i].pitch);
    return p;
}

juce::String choiceText (KlonkarProcessor& k, const char* id)
{
    // The id must name an existing parameter, since the pointer is used without a check.
    auto* param = k.apvts.getParameter (id);
    return param->getCurrentValueAsText();
}
} // namespace

TEST (Generator, TechnoAtSeedOneWithoutSounds)
{
    auto k = makeProcessor();
    k->genSettings.sounds = false;

    // With sounds off only the rhythm half runs, and the strings below pin its exact output for
    // seed 1.
    EXPECT_EQ (k->generate (1), 0);

    const auto pattern = k->copyPattern();
    EXPECT_EQ (rhythmOf (pattern.lanes[0]), "A...A...A...A...A...A...A...A.x.");
    EXPECT_EQ (rhythmOf (pattern.lanes[1]), "....X.......X.......X.......Xgg.");
    EXPECT_EQ (rhythmOf (pattern.lanes[2]), "x...x...x...x...x...x...x...x...");
    // One pitch per sounding step of lane 2, so eight entries for the eight 'x' characters above.
    EXPECT_EQ (pitchesOf (pattern.lanes[2]), (std::vector<int>{ 0, 0, 3, 0, 7, 3, 12, 0 }));
    // All five lanes come out 32 steps long at rate 2.
    for (int lane = 0; lane < 5; ++lane)
    {
        EXPECT_EQ (pattern.lanes[lane].length, 32);
        EXPECT_EQ (pattern.lanes[lane].rate, 2);
    }
    EXPECT_EQ (k->kitName, "Generated Techno");
}

namespace
{
// Captures the full saved state so two processors, or one before and after a call, compare by
// bytes.
juce::MemoryBlock stateOf (KlonkarProcessor& k)
{
    juce::MemoryBlock block;
    k.getStateInformation (block);
    return block;
}

bool samePattern (const klonkar::seq::Pattern& a, const klonkar::seq::Pattern& b)
{
    // memcmp compares every byte of the struct, padding included, so any differing field fails the
    // check.
    return std::memcmp (&a, &b, sizeof (a)) == 0;
}

const char* const motionIds[] = { "b_motion", "s_motion", "m_motion", "x_motion", "h_motion" };
} // namespace

TEST (Generator, SameSeedAndSettingsGiveTheSameState)
{
    // Determinism is checked both with and without the sound half.
    for (const bool sounds : { true, false })
    {
        auto a = makeProcessor();
        auto b = makeProcessor();
        for (auto* k : { a.get(), b.get() })
        {
            k->genSettings.style = 4;
            k->genSettings.wild = 0.8f;
            k->genSettings.sounds = sounds;
            // The same seed and settings on two fresh processors must give byte-identical state
            // and pattern.
            k->generate (12345);
        }

        EXPECT_EQ (stateOf (*a), stateOf (*b));
        EXPECT_TRUE (samePattern (a->copyPattern(), b->copyPattern()));

        // Another seed gives another kit.
        b->generate (12347);
        EXPECT_NE (stateOf (*a), stateOf (*b));
    }
}

TEST (Generator, EveryStyleAtEveryCornerOfTheControlsWritesEverything)
{
    auto k = makeProcessor();
    const auto& table = klonkar::gen::styles();
    // Seeds advance by 2 from 1, so each of the 12 x 4 x 8 runs uses a new odd seed: 3, 5, 7 and
    // so on.
    unsigned int seed = 1;

    for (int style = 0; style < (int) table.size(); ++style)
        for (const int steps : { 8, 16, 24, 32 })
            for (int corner = 0; corner < 8; ++corner)
            {
                auto& s = k->genSettings;
                s.style = style;
                s.steps = steps;
                // The three low bits of corner set wild, density and motion to 0 or 1; corner 5,
                // binary 101, gives wild 1, density 0, motion 1.
                s.wild = (corner & 1) != 0 ? 1.0f : 0.0f;
                s.density = (corner & 2) != 0 ? 1.0f : 0.0f;
                s.motion = (corner & 4) != 0 ? 1.0f : 0.0f;
                seed += 2;

                SCOPED_TRACE (juce::String (table[(size_t) style].name) + " steps " + juce::String (steps) +
                              " corner " + juce::String (corner));
                // ASSERT ends the whole test at the first failing generate, and the trace names
                // the style, steps and corner.
                ASSERT_EQ (k->generate (seed), 0);

                // Whatever the style or seed, body corner A holds Kick and the hihat corners A and
                // C hold Closed and Open.
                EXPECT_EQ (choiceText (*k, "b_mat_a"), "Kick");
                EXPECT_EQ (choiceText (*k, "h_mat_a"), "Closed");
                EXPECT_EQ (choiceText (*k, "h_mat_c"), "Open");

                const auto pattern = k->copyPattern();
                for (int lane = 0; lane < 5; ++lane)
                {
                    // Lane length follows the requested steps, and the rate comes from the style's
                    // table entry.
                    EXPECT_EQ (pattern.lanes[lane].length, steps);
                    EXPECT_EQ (pattern.lanes[lane].rate, table[(size_t) style].rate);
                }

                // The melodic lanes: between 1 and n hits, the first on the anchor note.
                for (const int lane : { 2, 3 })
                {
                    const auto pitches = pitchesOf (pattern.lanes[lane]);
                    // Guards pitches[0] below against an empty list.
                    ASSERT_GE (pitches.size(), 1u);
                    EXPECT_LE (pitches.size(), (size_t) steps);
                    EXPECT_EQ (pitches[0], table[(size_t) style].notes[0]);
                }
            }
}

TEST (Generator, StepsOutOfRangeAreClamped)
{
    auto k = makeProcessor();
    struct Case
    {
        int steps;
        int length;
    };
    // Steps below 1 give a one-step lane and steps above 32 give 32; for example, 1000 gives
    // length 32.
    for (const Case c : { Case{ 0, 1 }, Case{ -7, 1 }, Case{ 1, 1 }, Case{ 33, 32 }, Case{ 1000, 32 } })
    {
        k->genSettings.steps = c.steps;
        EXPECT_EQ (k->generate (99), 0) << c.steps;
        const auto pattern = k->copyPattern();
        for (int lane = 0; lane < 5; ++lane)
            EXPECT_EQ (pattern.lanes[lane].length, c.length) << c.steps;
        // Clamping applies only to the written pattern, and the setting keeps its out-of-range
        // value.
        EXPECT_EQ (k->genSettings.steps, c.steps);
    }
}

TEST (Generator, NoMotionLeavesEveryDotStill)
{
    auto k = makeProcessor();
    // Motion 0 and a small 0.02 must both leave every motion parameter at its default across the
    // odd seeds 1 to 39.
    for (const float motion : { 0.0f, 0.02f })
    {
        k->genSettings.motion = motion;
        for (unsigned int seed = 1; seed < 40; seed += 2)
        {
            k->generate (seed);
            for (const auto* id : motionIds)
            {
                // Keeps the text before "motion", so "b_motion" gives "b_" and the ids below
                // become "b_motion_rate" and "b_motion_depth".
                const juce::String prefix = juce::String (id).upToFirstOccurrenceOf ("motion", false, false);
                EXPECT_EQ (choiceText (*k, id), "Off");
                EXPECT_EQ (choiceText (*k, (prefix + "motion_rate").toRawUTF8()), "1 bar");
                // The raw value is in the parameter's own units, so 0.5 is the depth itself.
                EXPECT_FLOAT_EQ (k->apvts.getRawParameterValue (prefix + "motion_depth")->load(), 0.5f);
            }
        }
    }

    // At full motion most lanes move.
    k->genSettings.motion = 1.0f;
    k->generate (3);
    // Counts lanes whose motion choice is not "Off"; seed 3 at full motion must move at least
    // three of the five.
    int moving = 0;
    for (const auto* id : motionIds)
        moving += choiceText (*k, id) != "Off" ? 1 : 0;
    EXPECT_GE (moving, 3);
}

TEST (Generator, BrokenHasNoSwingAndTripletSteps)
{
    auto k = makeProcessor();
    // Index 8 is Broken in the table order checked below, and 24 steps is a multiple of its
    // 12-character patterns.
    k->genSettings.style = 8;
    k->genSettings.steps = 24;
    for (unsigned int seed = 1; seed < 20; seed += 2)
    {
        // Swing is pushed to 0.7 before each generate, so the check below shows that generate
        // itself sets it back to 0.
        k->apvts.getParameter ("swing")->setValueNotifyingHost (0.7f);
        k->generate (seed);
        EXPECT_EQ (k->p ("swing"), 0.0f);
        const auto pattern = k->copyPattern();
        for (int lane = 0; lane < 5; ++lane)
            EXPECT_EQ (pattern.lanes[lane].rate, 3);
    }

    // A swung style draws its swing within its limit.
    k->genSettings.style = 2;
    k->generate (5);
    EXPECT_GT (k->p ("swing"), 0.0f);
    EXPECT_LE (k->p ("swing"), 0.3f);
}

TEST (Generator, ChipPlaysWavesOnBodySnareAndHihat)
{
    auto k = makeProcessor();
    // Index 9 is Chip, the one table entry with chiptune set.
    k->genSettings.style = 9;
    for (const float wild : { 0.0f, 1.0f })
        for (unsigned int seed = 1; seed < 12; seed += 2)
        {
            // Both wild extremes must leave the body, snare and hihat sources on Wave.
            k->genSettings.wild = wild;
            k->generate (seed);
            for (const auto* id : { "b_source", "s_source", "h_source" })
                EXPECT_EQ (choiceText (*k, id), "Wave") << id;
        }
}

TEST (Generator, UndoRestoresTheStateOnce)
{
    auto k = makeProcessor();
    // Four kinds of change come before generate (a parameter, the kit name, a preset name and a
    // pattern step), so undo is checked on each of them.
    k->apvts.getParameter ("b_tune")->setValueNotifyingHost (0.75f);
    k->kitName = "Before";
    k->presetName[2] = "Mine";
    k->editPattern ([] (klonkar::seq::Pattern& p) { p.lanes[3].steps[5].on = 1; });
    const auto before = stateOf (*k);
    const auto patternBefore = k->copyPattern();

    // genUndo starts empty, fills on generate and empties again on undo, so it holds one saved
    // state at a time.
    EXPECT_TRUE (k->genUndo.isEmpty());
    k->generate (77);
    EXPECT_FALSE (k->genUndo.isEmpty());
    EXPECT_NE (stateOf (*k), before);

    k->undoGenerate();
    EXPECT_TRUE (k->genUndo.isEmpty());
    EXPECT_EQ (stateOf (*k), before);
    EXPECT_TRUE (samePattern (k->copyPattern(), patternBefore));
    EXPECT_EQ (k->kitName, "Before");
    EXPECT_EQ (k->presetName[2], "Mine");

    // Nothing is saved any more: a second undo leaves a later change alone.
    k->apvts.getParameter ("b_tune")->setValueNotifyingHost (0.25f);
    const auto changed = stateOf (*k);
    k->undoGenerate();
    EXPECT_EQ (stateOf (*k), changed);
}

TEST (Generator, KitWriterCountsWhatItCannotWrite)
{
    auto k = makeProcessor();
    const auto patternBefore = k->copyPattern();

    klonkar::kits::Kit kit (*k);
    // Each failing call adds one to misses and one line to missList, and the chain carries on. The
    // failures are an unknown id, two choice texts the parameters lack, a 33-step rhythm over the
    // 32-step limit, and a rhythm of only spaces and a bar, which leaves zero steps.
    kit.set ("no_such", 1.0f)
        .pick ("b_mat_b", "Cowbell")
        .pick ("b_wave", "Nothing")
        .lane (1, juce::String::repeatedString ("x", 33), 2, {})
        .lane (1, "  | ", 2, {});
    EXPECT_EQ (kit.misses, 5);
    EXPECT_EQ (kit.missList, juce::StringArray ({ "no_such", "b_mat_b = Cowbell", "b_wave = Nothing",
                                                  "pattern length 33", "pattern length 0" }));
    // Rejected lanes leave the pattern untouched.
    EXPECT_TRUE (samePattern (k->copyPattern(), patternBefore));

    // An unknown character is skipped; the rest still makes the lane.
    kit.lane (4, "x.z|X?", 3, {}).pick ("b_wave", "Glass").pick ("b_mat_d", "Clap").set ("b_tune", -5.0f);
    // 'z' counts as a miss and is dropped, and the bar is ignored, leaving the four steps "x.X?".
    // b_tune takes -5 in its own units, as p shows below.
    EXPECT_EQ (kit.misses, 6);
    EXPECT_EQ (kit.missList[5], "step 'z'");
    const auto lane = k->copyPattern().lanes[4];
    EXPECT_EQ (lane.length, 4);
    EXPECT_EQ (lane.rate, 3);
    EXPECT_EQ (rhythmOf (lane), "x.X?");
    // Step 4 lies past the new length and stays off.
    EXPECT_EQ (lane.steps[4].on, 0);
    EXPECT_EQ (choiceText (*k, "b_wave"), "Glass");
    EXPECT_EQ (choiceText (*k, "b_mat_d"), "Clap");
    EXPECT_EQ (k->p ("b_tune"), -5.0f);
}

TEST (Generator, RhythmStepsAndNotes)
{
    auto k = makeProcessor();
    klonkar::kits::Kit kit (*k);
    // Dropping the space leaves 11 steps. Notes go to the sounding steps in turn and cycle, with
    // -20 and 30 held to -12 and 12, so the ten hits take 5, -12, 12, 5, -12, 12 and so on. The
    // rest '.' gets pitch 0 and uses no note. '~' gives velocity 80 at chance 25, digits give
    // ratchets at velocity 95, lower-case corner letters velocity 100 and upper-case ones 125.
    kit.lane (2, "Ab.~2g34 cdX", 2, { 5, -20, 30 });
    ASSERT_EQ (kit.misses, 0);

    const auto lane = k->copyPattern().lanes[2];
    ASSERT_EQ (lane.length, 11);
    struct Expect
    {
        int on, corner, pitch, velocity, chance, ratchet;
    };
    const Expect expect[] = { { 1, 1, 5, 125, 100, 1 },  { 1, 2, -12, 100, 100, 1 }, { 0, 0, 0, 100, 100, 1 },
                              { 1, 0, 12, 80, 25, 1 },   { 1, 0, 5, 95, 100, 2 },    { 1, 0, -12, 50, 100, 1 },
                              { 1, 0, 12, 95, 100, 3 },  { 1, 0, 5, 95, 100, 4 },    { 1, 3, -12, 100, 100, 1 },
                              { 1, 4, 12, 100, 100, 1 }, { 1, 0, 5, 125, 100, 1 } };
    for (int i = 0; i < 11; ++i)
    {
        const auto& s = lane.steps[i];
        const auto& e = expect[i];
        EXPECT_EQ ((int) s.on, e.on) << i;
        EXPECT_EQ ((int) s.corner, e.corner) << i;
        EXPECT_EQ ((int) s.pitch, e.pitch) << i;
        EXPECT_EQ ((int) s.velocity, e.velocity) << i;
        EXPECT_EQ ((int) s.chance, e.chance) << i;
        EXPECT_EQ ((int) s.ratchet, e.ratchet) << i;
    }
}

TEST (Generator, DrawsFollowTheStandardEngine)
{
    auto k = makeProcessor();
    GeneratorSettings settings;
    const auto& style = klonkar::gen::styles()[0];

    // The standard engine's default seed gives 4123659995 as its 10000th output.
    klonkar::gen::Maker maker (*k, settings, style, 5489u);
    maker.rng.discard (9999);
    EXPECT_EQ (maker.rng(), 4123659995u);

    // First outputs of seed 1: 1791095845, 4282876139, 3093770124.
    klonkar::gen::Maker one (*k, settings, style, 1u);
    // draw divides the raw 32-bit output by 2^32, giving a value in [0, 1). integer (10, 14) spans
    // 5 values: it masks the next output with 7, keeps the 3, and adds 10 to give 13.
    EXPECT_EQ (one.draw(), 1791095845.0f / 4294967296.0f);
    // 4282876139 & 7 = 3: kept, below 5.
    EXPECT_EQ (one.integer (10, 14), 13);
    // A draw of an empty or reversed range takes nothing from the engine.
    EXPECT_EQ (one.integer (4, 4), 4);
    EXPECT_EQ (one.integer (6, 2), 6);
    // 3093770124 & 1 = 0.
    EXPECT_EQ (one.integer (0, 1), 0);
}

TEST (Generator, PresetNamesGoOnlyWithNewSounds)
{
    auto k = makeProcessor();
    for (const bool sounds : { false, true })
    {
        // Every preset name is set to "Mine" so that clearing can be seen.
        for (auto& name : k->presetName)
            name = "Mine";
        k->genSettings.sounds = sounds;
        k->genSettings.rhythm = true;
        // Style 6 is Dub. Only the sounds flag decides whether the names are cleared, while the
        // kit name follows the style either way.
        k->genSettings.style = 6;
        k->generate (31);

        EXPECT_EQ (k->kitName, "Generated Dub");
        for (const auto& name : k->presetName)
            EXPECT_EQ (name, sounds ? "" : "Mine");
    }
}

TEST (Generator, SeedZeroDrawsAFreshKit)
{
    auto a = makeProcessor();
    auto b = makeProcessor();
    a->generate (0);
    b->generate (0);
    // Seed 0 on two fresh processors must give different states, so 0 does not act as a fixed
    // seed.
    EXPECT_NE (stateOf (*a), stateOf (*b));
}

TEST (Generator, WithoutRhythmTheLanesKeepTheirDotsAndMotion)
{
    auto k = makeProcessor();
    // The x/y dot parameters of the five lanes; "x" and "y" carry no prefix, like METAL's "mat_a".
    const char* const dots[] = { "b_x", "b_y", "s_x", "s_y", "m_x", "m_y", "x", "y", "h_x", "h_y" };
    // One motion parameter per lane, spread across the mode, rate and depth kinds.
    const char* const keptIds[] = { "b_motion", "s_motion_rate", "m_motion_depth", "x_motion", "h_motion_rate" };

    // Values away from the defaults, and a recorded path on MACHINE.
    for (const auto* id : dots)
        k->apvts.getParameter (id)->setValueNotifyingHost (0.625f);
    for (const auto* id : keptIds)
        k->apvts.getParameter (id)->setValueNotifyingHost (0.75f);
    k->apvts.getParameter ("m_decay")->setValueNotifyingHost (0.9f);
    // The path is recorded on lane 2, and hasPath[2] shows it is held.
    k->setMotionPath (2, { { 0.1f, 0.1f }, { 0.9f, 0.5f }, { 0.2f, 0.8f } });
    ASSERT_TRUE (k->hasPath[2].load());

    std::vector<float> kept;
    // The values are read back after setting, so the comparison below uses what the parameters
    // actually hold.
    for (const auto* id : keptIds)
        kept.push_back (k->apvts.getParameter (id)->getValue());
    const auto patternBefore = k->copyPattern();
    const float bpmBefore = k->p ("bpm");
    const float decayBefore = k->p ("m_decay");

    k->genSettings.rhythm = false;
    EXPECT_EQ (k->generate (21), 0);

    for (const auto* id : dots)
        EXPECT_EQ (k->apvts.getParameter (id)->getValue(), 0.625f) << id;
    for (size_t i = 0; i < kept.size(); ++i)
        EXPECT_EQ (k->apvts.getParameter (keptIds[i])->getValue(), kept[i]) << keptIds[i];

    // The sounds are new, the path is gone, and the rhythm is untouched.
    EXPECT_NE (k->p ("m_decay"), decayBefore);
    // A new sound clears the recorded MACHINE path even though the rhythm half is off.
    EXPECT_FALSE (k->hasPath[2].load());
    EXPECT_TRUE (samePattern (k->copyPattern(), patternBefore));
    EXPECT_EQ (k->p ("bpm"), bpmBefore);
    for (const auto& name : k->presetName)
        EXPECT_EQ (name, "");

    // With the rhythm half on, the dots are drawn anew.
    k->genSettings.rhythm = true;
    k->generate (21);
    // Turning rhythm on again redraws the dots, so s_x leaves 0.625.
    EXPECT_NE (k->apvts.getParameter ("s_x")->getValue(), 0.625f);
}

TEST (GeneratorStyles, TableHoldsWhatTheGeneratorReliesOn)
{
    auto k = makeProcessor();
    const auto& table = klonkar::gen::styles();
    ASSERT_EQ (table.size(), 12u);
    // Two calls return the same address, so there is one shared table rather than a fresh copy.
    EXPECT_EQ (&table, &klonkar::gen::styles());

    const char* const order[] = { "Techno", "Industrial", "House",  "Electro", "Drum & Bass", "Trap",
                                  "Dub",    "Ambient",    "Broken", "Chip",    "Tribal",      "Hard" };
    const auto choices = [&k] (const char* id)
    { return dynamic_cast<juce::AudioParameterChoice*> (k->apvts.getParameter (id))->choices; };

    for (size_t i = 0; i < table.size(); ++i)
    {
        const auto& s = table[i];
        SCOPED_TRACE (s.name);
        EXPECT_STREQ (s.name, order[i]);
        // Broken, at index 8, alone has rate 3, and Chip, at index 9, alone has chiptune set.
        EXPECT_EQ (s.rate, i == 8 ? 3 : 2);
        EXPECT_EQ (s.chiptune, i == 9);
        EXPECT_FALSE (s.notes.empty());

        for (const auto* list : { &s.kickPatterns, &s.snarePatterns, &s.hatPatterns })
            for (const auto* pattern : *list)
            {
                // Spaces are only for reading. Without them Broken's patterns are 12 steps and the
                // others 16, all in the step alphabet the Kit writer reads.
                const auto text = juce::String (pattern).removeCharacters (" ");
                EXPECT_EQ (text.length(), i == 8 ? 12 : 16) << pattern;
                EXPECT_TRUE (text.containsOnly (".xXg?ABCDabcd234")) << pattern;
            }

        // Each corner name must be among the choices of the parameter it is written to; METAL's
        // names are checked against the unprefixed "mat_a".
        for (const auto* name : s.bodyCorners)
            EXPECT_TRUE (choices ("b_mat_b").contains (name)) << name;
        for (const auto* name : s.snareCorners)
            EXPECT_TRUE (choices ("s_mat_a").contains (name)) << name;
        for (const auto* name : s.machineCorners)
            EXPECT_TRUE (choices ("m_mat_a").contains (name)) << name;
        for (const auto* name : s.metalCorners)
            EXPECT_TRUE (choices ("mat_a").contains (name)) << name;
    }
}

TEST (GeneratorStyles, IndexOutOfRangeTakesTheNearestStyle)
{
    auto k = makeProcessor();
    k->genSettings.sounds = false;
    struct Case
    {
        int style;
        const char* kit;
    };
    // -3 clamps to 0 (Techno), and 12 and 99 clamp to 11 (Hard); 4 is in range and picks Drum &
    // Bass.
    for (const Case c : { Case{ -3, "Generated Techno" }, Case{ 12, "Generated Hard" }, Case{ 99, "Generated Hard" },
                          Case{ 4, "Generated Drum & Bass" } })
    {
        k->genSettings.style = c.style;
        EXPECT_EQ (k->generate (5), 0);
        EXPECT_EQ (k->kitName, c.kit);
    }
}
