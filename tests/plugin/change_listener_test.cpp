// The editor refreshes after the processor calls its listener: every accepted host state, lane
// preset and kit must call it, and a refused one must not.

#include "tests/plugin/state_helpers.h"

#include <functional>

using namespace klonkar::test;

// Each case gets a fresh default processor, so a listener call can only come from the document
// under test. The host state, the BODY preset and the kit file all come from one default processor
// saved before the loop.
TEST (ChangeListener, AcceptedDocumentsCallItAndRefusedOnesDoNot)
{
    KlonkarProcessor source;
    const auto state = save (source);
    const auto bodyPreset = source.laneSound (0);
    const auto kitFile = juce::File::createTempFile (".klkit");
    ASSERT_TRUE (kitFile.replaceWithText (source.writeState()->toString()));

    struct Case
    {
        const char* what;
        std::function<void (KlonkarProcessor&)> run;
        bool calls;
    };

    const Case cases[]{
        { "host state", [&] (KlonkarProcessor& k) { load (k, state); }, true },
        { "refused host state", [] (KlonkarProcessor& k) { load (k, envelope ("<KLONKAR_PRESET/>")); }, false },
        { "BODY preset", [&] (KlonkarProcessor& k) { k.applyLaneSound (0, *bodyPreset, "B"); }, true },
        { "BODY preset offered to SNARE", [&] (KlonkarProcessor& k) { k.applyLaneSound (1, *bodyPreset, "B"); },
          false },
        { "kit", [&] (KlonkarProcessor& k) { k.loadKit (kitFile); }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        KlonkarProcessor k;
        int calls = 0;
        k.listener = [&] { ++calls; };
        c.run (k);
        // The count is compared as calls > 0. An accepted case passes with any number of calls,
        // and a refused one must make none.
        EXPECT_EQ (calls > 0, c.calls);
    }

    kitFile.deleteFile();
}
