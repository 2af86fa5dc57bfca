#include "temp_home.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// The processor owns a timer and the framework's message manager must exist while it
// lives; the initialiser makes the test thread the message thread. Every processor
// unpacks the factory content into the content folder below HOME, so the whole run
// gets a HOME of its own and never writes into the user's.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    const klonkar::test::TempHome home;
    const juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
