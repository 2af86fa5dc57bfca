/*
 * Each function returns the display names for one choice parameter, built once into a
 * function-local static on first call and returned by reference. A choice parameter stores an
 * index into its list, so an entry's position is what defaults and saved values refer to. The drum
 * and machine-kind lists come from engine_names with fixed counts of 7 and 21.
 */
#include "plugin/engine_names.h"
#include "plugin/klonkar_processor.h"

const juce::StringArray& KlonkarProcessor::materialNames()
{
    // The metal corners default to indices 0, 1, 4 and 5: Bar, Plate, Scrap and Yours.
    static const juce::StringArray names{ "Bar", "Plate", "Pipe", "Bell", "Scrap", "Yours" };
    return names;
}

const juce::StringArray& KlonkarProcessor::drumNames()
{
    static const juce::StringArray names = engine_names::listOf (engine_names::drumName, 7);
    return names;
}

const juce::StringArray& KlonkarProcessor::kindNames()
{
    static const juce::StringArray names = engine_names::listOf (engine_names::machineKindName, 21);
    return names;
}

const juce::StringArray& KlonkarProcessor::laneSourceNames()
{
    static const juce::StringArray names{ "Synth", "Wave", "Sample" };
    return names;
}

const juce::StringArray& KlonkarProcessor::leanNames()
{
    static const juce::StringArray names{ "Any", "Brighter", "Darker", "Shorter", "Longer", "Weirder", "Cleaner" };
    return names;
}

const juce::StringArray& KlonkarProcessor::motionNames()
{
    // Recorded is the entry setMotionPath switches a lane to after a path is drawn.
    static const juce::StringArray names{ "Off",           "Circle",       "Figure 8",     "Left-Right",
                                          "Up-Down",       "Diagonal A-D", "Diagonal B-C", "Square",
                                          "Lissajous 3:2", "Spiral",       "Random",       "Recorded" };
    return names;
}

const juce::StringArray& KlonkarProcessor::motionRateNames()
{
    // Every lane's Motion Rate defaults to index 2, "1 bar".
    static const juce::StringArray names{ "4 bars", "2 bars", "1 bar", "1/2", "1/4", "1/8" };
    return names;
}
