#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>

// Points HOME at a fresh folder of this process, so that nothing a test does touches the
// user's theme file or content folder. Call before anything reads them; the framework on
// Linux ignores XDG_CONFIG_HOME and takes the folders from HOME.
inline juce::File useTemporaryHome()
{
    static const juce::File home = []
    {
        auto dir = juce::File::getSpecialLocation (juce::File::tempDirectory)
                       .getNonexistentChildFile ("klonkar-home", "", false);
        dir.createDirectory();
        setenv ("HOME", dir.getFullPathName().toRawUTF8(), 1);
        return dir;
    }();
    return home;
}

// Sets the temporary home up at start-up and removes it when the test process ends.
struct TemporaryHomeCleanup
{
    TemporaryHomeCleanup() { useTemporaryHome(); }
    ~TemporaryHomeCleanup() { useTemporaryHome().deleteRecursively(); }
};
