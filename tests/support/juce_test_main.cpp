#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// The processor owns a timer and the framework's message manager must exist while it
// lives; the initialiser makes the test thread the message thread.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    const juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
