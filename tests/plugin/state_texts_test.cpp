// The step and path texts of the state document.

#include "sounds/state_texts.h"

#include <gtest/gtest.h>

#include "../support/malloc_counter.h"

using namespace klonkar::sounds;

TEST (StateTexts, StepsAreSixIntegersJoinedBySemicolons)
{
    klonkar::seq::Pattern::Lane lane = klonkar::seq::Pattern().lanes[0];
    lane.steps[0] = { 1, 3, -12, 127, 0, 4 };
    lane.steps[1] = { 2, 0, 0, 100, 100, 1 }; // plays only when exactly 1

    const auto text = stepText (lane);
    // The second step's on value of 2 is written as 0, and every step not set keeps the default 0
    // 0 0 100 100 1.
    EXPECT_TRUE (text.startsWith ("1 3 -12 127 0 4;0 0 0 100 100 1;0 0 0 100 100 1;"));
    // Splitting at the semicolons gives 32 pieces, one for each step of the lane.
    EXPECT_EQ (juce::StringArray::fromTokens (text, ";", "").size(), 32);
}

TEST (StateTexts, IntegersAreSignAndDigits)
{
    EXPECT_EQ (readInt (" -12x"), -12);
    EXPECT_EQ (readInt ("+7"), 7);
    // A text whose first non-space is neither sign nor digit reads as 0.
    EXPECT_EQ (readInt ("x7"), 0);
    EXPECT_EQ (readInt (""), 0);
    // Digits past the limit clamp to 1000000000 either way, so twenty nines cannot overflow.
    EXPECT_EQ (readInt ("99999999999999999999"), 1000000000);
    EXPECT_EQ (readInt ("-99999999999999999999"), -1000000000);
}

TEST (StateTexts, PathsKeepFourDecimals)
{
    PathPoints points{};
    points[0] = { 0.25f, 0.75f };
    // 0.00004 rounds away to 0.0000 at four decimals.
    points[1] = { 1.0f, 0.00004f };
    points[63] = { 0.123456f, 0.99996f };

    const auto text = pathText (points);
    EXPECT_TRUE (text.startsWith ("0.2500 0.7500;1.0000 0.0000;0.0000 0.0000;"));
    EXPECT_TRUE (text.endsWith (";0.1235 1.0000"));

    PathPoints read{};
    ASSERT_TRUE (readPathText (text, read));
    EXPECT_EQ (read[0].x, 0.25f);
    // The read value is the rounded text 0.1235, not the 0.123456 that was written.
    EXPECT_EQ (read[63].x, 0.1235f);
}

TEST (StateTexts, HugeTextsOfSeparatorsCostNoMemory)
{
    const auto separators = juce::String::repeatedString (";", 4 << 20);
    const auto spaces = juce::String::repeatedString ("1 ", 2 << 20);
    klonkar::seq::Pattern::Lane lane = klonkar::seq::Pattern().lanes[0];
    PathPoints points{};

    // Only allocations made while counting is true are tallied, so the texts built above are not
    // counted.
    counting = true;
    readStepText (separators, lane);
    readStepText (spaces, lane);
    const bool path = readPathText (separators, points) || readPathText (spaces, points);
    counting = false;

    EXPECT_FALSE (path);
    // Fewer than 1000 allocations across millions of tokens means reading does not allocate for
    // each token.
    EXPECT_LT (allocations.load(), 1000);
    EXPECT_EQ (lane.steps[0].on, 1);
    EXPECT_EQ (lane.steps[0].ratchet, 1);
}
