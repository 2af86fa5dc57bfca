// Measures what the open editor costs while nothing changes: the share of one core the
// process uses with the processor alone, then with its window open (first seconds, then
// idle). Needs a display (run it under xvfb-run on a machine without one).

#include "plugin/klonkar_processor.h"
#include "tools/render/bare_display.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdio>
#include <ctime>
#include <memory>

namespace juce
{
// The framework's own step of its message loop; the shared code is built without modal
// loops, so the measurement pumps messages through it directly.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
// The share of one core the process uses while its message loop runs for `seconds`, waiting
// for each message (so that only the work the messages cause counts).
double cpuShare (double seconds)
{
    const auto cpuStart = std::clock();
    const auto end = juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0;

    while (juce::Time::getMillisecondCounterHiRes() < end)
        juce::dispatchNextMessageOnSystemQueue (false);

    return 100.0 * (double) (std::clock() - cpuStart) / CLOCKS_PER_SEC / seconds;
}
} // namespace

int main()
{
    prepareBareDisplay();
    const juce::ScopedJuceInitialiser_GUI juce;
    KlonkarProcessor processor;
    cpuShare (0.2);
    const auto without = cpuShare (2.0);

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    editor->addToDesktop (0);
    editor->setVisible (true);

    // The first paint, then the framework's repaint timer winds down after a few idle seconds.
    cpuShare (0.5);
    const auto opening = cpuShare (3.5);
    const auto idle = cpuShare (5.0);

    std::printf ("share of one core: processor alone %.2f %%, window open (first seconds) %.2f %%, "
                 "window open and idle at scale 1 %.2f %%\n",
                 without, opening, idle);
    editor.reset();
    return 0;
}
