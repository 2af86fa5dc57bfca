// Which lane each parameter belongs to.

#include "plugin/klonkar_processor.h"

#include <gtest/gtest.h>

#include <array>

// Every parameter must carry an ID and map to -1 (global) or to a lane from 0 to 4.
TEST (LaneOfParam, CountsOverTheWholeLayout)
{
    KlonkarProcessor k;
    std::array<int, 6> counts{}; // global first, then lanes 0..4

    for (auto* param : k.getParameters())
    {
        const auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (param);
        ASSERT_NE (withId, nullptr);
        const int lane = KlonkarProcessor::laneOfParam (withId->paramID);
        ASSERT_GE (lane, -1);
        ASSERT_LE (lane, 4);
        ++counts[(size_t) (lane + 1)];
    }

    // 53 global IDs, then 29, 30, 30, 35 and 24 for lanes 0 to 4, 201 in all; adding or moving a
    // parameter changes these numbers.
    EXPECT_EQ (counts, (std::array<int, 6>{ 53, 29, 30, 30, 35, 24 }));
}

TEST (LaneOfParam, SingleIds)
{
    // Sends, mute and solo map to -1 even with a lane prefix, while some unprefixed IDs belong to
    // a lane.
    const std::pair<const char*, int> cases[]{
        { "b_send_reverb", -1 }, { "x_send_chorus", -1 }, { "x_mute", -1 },     { "h_solo", -1 },
        { "gate", -1 },          { "bpm", -1 },           { "grind_tone", -1 }, { "tape_time", -1 },
        { "reverb_return", -1 }, { "s_gate", 1 },         { "space_size", 2 },  { "shimmer", 2 },
        { "m_wave", 2 },         { "growl_cut", 0 },      { "b_tune", 0 },      { "x_motion", 3 },
        { "mat_a", 3 },          { "ring_hz", 3 },        { "source", 3 },      { "x_env_r", 3 },
        { "h_wave", 4 },
    };

    for (const auto& [id, lane] : cases)
        EXPECT_EQ (KlonkarProcessor::laneOfParam (id), lane) << id;
}
