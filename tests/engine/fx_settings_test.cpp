/*
 * Tests the FX settings helpers: bus names by index, tempo division names and beat lengths, the
 * conversion of a division to seconds at a tempo, and the defaults of a fresh Settings.
 */
#include "fx/settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace klonkar::fx;

TEST (FxSettings, BusNames)
{
    const char* names[] = {"Chorus", "Tape Echo", "Delay", "Reverb"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (std::string (busName (i)), names[i]);
    // An index outside 0..3 gives an empty name rather than failing.
    EXPECT_EQ (std::string (busName (4)), "");
    EXPECT_EQ (std::string (busName (-1)), "");
}

TEST (FxSettings, DivisionsClampTheirIndex)
{
    struct Row
    {
        const char* name;
        double beats;
    };
    const Row rows[] = {{"1/32", 0.125}, {"1/16T", 1.0 / 6.0}, {"1/16", 0.25}, {"1/8T", 1.0 / 3.0}, {"1/16.", 0.375},
                        {"1/8", 0.5},    {"1/4T", 2.0 / 3.0},  {"1/8.", 0.75}, {"1/4", 1.0},        {"1/2", 2.0}};
    for (int i = 0; i < 10; ++i)
    {
        EXPECT_EQ (std::string (divisionName (i)), rows[i].name);
        EXPECT_EQ (divisionBeats (i), rows[i].beats);
    }
    // Division indices are clamped to the table's ends rather than rejected: 12 reads as the last
    // entry and -3 as the first.
    EXPECT_EQ (std::string (divisionName (12)), "1/2");
    EXPECT_EQ (std::string (divisionName (-3)), "1/32");
    EXPECT_EQ (divisionBeats (99), 2.0);
    EXPECT_EQ (divisionBeats (-1), 0.125);
}

TEST (FxSettings, DivisionSecondsHoldTheTempoAtTwentyOrMore)
{
    // Division 8 is one beat, so at 120 bpm it lasts 60 / 120 = 0.5 s. Division 9 is two beats, so
    // at 40 bpm it lasts 1.5 * 2 = 3 s.
    EXPECT_DOUBLE_EQ (divisionSeconds (8, 120.0), 0.5);
    EXPECT_DOUBLE_EQ (divisionSeconds (9, 40.0), 3.0);
    // High tempos are not capped: 999 bpm is used as given.
    EXPECT_DOUBLE_EQ (divisionSeconds (0, 999.0), 60.0 / 999.0 * 0.125);
    // Tempos below 20, and NaN, are held at 20 bpm, so one beat lasts 60 / 20 = 3 s.
    EXPECT_DOUBLE_EQ (divisionSeconds (8, 5.0), 3.0);
    EXPECT_DOUBLE_EQ (divisionSeconds (8, std::nan ("")), 3.0);
}

TEST (FxSettings, Defaults)
{
    const Settings s;
    EXPECT_EQ (s.chorusRate, 0.3f);
    EXPECT_EQ (s.chorusDepth, 0.5f);
    EXPECT_EQ (s.chorusType, 0.0f);
    EXPECT_EQ (s.tapeDivision, 5);
    EXPECT_EQ (s.tapeFeedback, 0.35f);
    EXPECT_EQ (s.tapeTone, 0.5f);
    EXPECT_EQ (s.tapeWow, 0.35f);
    EXPECT_EQ (s.delayDivision, 5);
    EXPECT_EQ (s.delayFeedback, 0.35f);
    EXPECT_EQ (s.delaySpread, 0.3f);
    EXPECT_EQ (s.reverbSize, 0.7f);
    EXPECT_EQ (s.reverbDecay, 0.6f);
    EXPECT_EQ (s.reverbTone, 0.55f);
    EXPECT_EQ (s.reverbShimmer, 0.0f);
    EXPECT_EQ (s.chorusReturn, 1.0f);
    EXPECT_EQ (s.tapeReturn, 1.0f);
    EXPECT_EQ (s.delayReturn, 1.0f);
    EXPECT_EQ (s.reverbReturn, 1.0f);
    EXPECT_EQ (s.bpm, 120.0);
}
