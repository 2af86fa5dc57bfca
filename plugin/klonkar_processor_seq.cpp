// The step sequencer's hook into the block callback; the sequencer itself replaces this.

#include "plugin/klonkar_processor.h"

void KlonkarProcessor::runSequencer (juce::MidiBuffer&, int) {}
