// The panel's poll against changes made outside the window: automation, kits, the generator
// and a host restoring a state on a thread of its own; and what an idle window repaints.
#include "editor/env_curve.h"
#include "editor/klonkar_editor.h"
#include "editor/pad.h"

#include "../../tools/render/bare_display.h"
#include "../support/message_pump.h"
#include "pointer.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>

namespace
{
// Drives an editor created by the processor against changes arriving from outside its window:
// automation from another thread, kit loading and generation, a state restored on a worker thread
// while the message loop runs, a writer holding the processor's messageLock, pad paths replaced
// from outside, and closing during a restore. Most tests make a change, pump messages until the
// panel shows it, then check the shown values. RepaintCount takes the place of each component's
// cached image, so a test can record which components asked to repaint without anything being
// drawn.
const bool displayReady = (prepareBareDisplay(), true);

void setReal (KlonkarProcessor& k, const char* id, float value)
{
    auto* p = k.apvts.getParameter (id);
    // Takes a real value and converts it to the 0..1 range that the host call expects.
    p->setValueNotifyingHost (p->convertTo0to1 (value));
}

// Counts, per component, the repaints asked of it; it draws nothing.
struct RepaintCount : juce::CachedComponentImage
{
    RepaintCount (std::map<juce::Component*, int>& c, juce::Component& o) : counts (c), owner (o) {}

    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { return count(); }
    bool invalidate (const juce::Rectangle<int>&) override { return count(); }
    void releaseResources() override {}

    // Each request adds one to its owner's entry. Returning false tells JUCE not to pass the
    // repaint on, so counting never causes a paint.
    bool count()
    {
        ++counts[&owner];
        return false;
    }

    // These refer to a map owned by the test, so the map must outlive every installed counter,
    // including repaints made while the editor is destroyed.
    std::map<juce::Component*, int>& counts;
    juce::Component& owner;
};

void watchRepaints (juce::Component& c, std::map<juce::Component*, int>& counts)
{
    // The component takes ownership of the counter. Children added after this call are not
    // watched.
    c.setCachedComponentImage (new RepaintCount (counts, c));

    for (auto* child : c.getChildren())
        watchRepaints (*child, counts);
}

juce::String describe (const std::map<juce::Component*, int>& counts)
{
    juce::String text;

    for (const auto& [component, n] : counts)
        text << juce::String (typeid (*component).name()) << " '" << component->getName() << "' x" << n << "; ";

    return text;
}

std::vector<juce::Point<float>> stroke (float shift)
{
    // Four points within 0..1. shift moves the first three vertically, so shifts 0 and 0.1 give
    // two different paths.
    return { { 0.1f, 0.1f + shift }, { 0.5f, 0.8f - shift }, { 0.9f, 0.3f + shift }, { 0.2f, 0.6f } };
}

class PanelPoll : public ::testing::Test
{
protected:
    // processor is declared before editor, and editor before panel, so the editor exists when
    // panel is bound to it. The reference cast throws if the editor is of another type.
    PanelPoll() : editor (processor.createEditor()), panel (*dynamic_cast<KlonkarEditor&> (*editor).getPanel()) {}

    KlonkarProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    KlonkarPanel& panel;
};
} // namespace

TEST_F (PanelPoll, MirrorsAutomationFromTheHostsThread)
{
    // All three parameters change on a plain thread that is joined before pumping starts, so the
    // panel can only learn of them through its own polling.
    std::thread host (
        [this]
        {
            setReal (processor, "s_x", 0.25f);
            setReal (processor, "y", 0.75f);
            processor.apvts.getParameter ("h_env_d")->setValueNotifyingHost (0.125f);
        });
    host.join();
    pumpUntil (
        [this] {
            // s_x is lane 1's pad X, the unprefixed y is lane 3's pad Y, and h_env_d is the second
            // shown value of lane 4's curve.
            return panel.pads[1]->shownX == 0.25f && panel.pads[3]->shownY == 0.75f &&
                   panel.envCurves[4]->shown[1] == 0.125f;
        });

    EXPECT_FLOAT_EQ (panel.pads[1]->shownX, 0.25f);
    EXPECT_FLOAT_EQ (panel.pads[3]->shownY, 0.75f);
    EXPECT_FLOAT_EQ (panel.envCurves[4]->shown[1], 0.125f);
}

TEST_F (PanelPoll, MirrorsAKitAndTheGenerator)
{
    // Loads the first kit file found. The test stops if there is none.
    const auto kits = processor.kitFiles();
    ASSERT_FALSE (kits.isEmpty());
    ASSERT_TRUE (processor.loadKit (kits[0]));
    pumpUntil ([&] { return panel.kitButton.getButtonText() == "KIT:  " + kits[0].getFileNameWithoutExtension(); });
    // A direct poll after pumping makes sure every field, not only the kit name, has been read.
    panel.poll();

    EXPECT_EQ (panel.kitButton.getButtonText(), "KIT:  " + kits[0].getFileNameWithoutExtension());

    for (size_t l = 0; l < 5; ++l)
    {
        const auto& bank = processor.bankName[l];
        const auto& name = processor.presetName[l];
        // Builds the expected text the way the panel shows it: bank and " / " only when a bank is
        // set, and - no preset - for an empty name.
        EXPECT_EQ (panel.presetButton[l].getButtonText(),
                   (bank.isEmpty() ? juce::String() : bank + " / ") + (name.isEmpty() ? "- no preset -" : name));
    }

    for (size_t l = 0; l < 5; ++l)
        EXPECT_FLOAT_EQ (panel.pads[l]->shownX, panel.pads[l]->xParam->getValue());

    // Seed 77 gives a kit whose name starts with Generated. Lane 0's attack is then compared with
    // whatever value the generator left.
    processor.generate (77);
    pumpUntil ([this] { return panel.kitButton.getButtonText().startsWith ("KIT:  Generated "); });
    panel.poll();
    EXPECT_TRUE (panel.kitButton.getButtonText().startsWith ("KIT:  Generated "));
    EXPECT_FLOAT_EQ (panel.envCurves[0]->shown[0], processor.apvts.getParameter ("b_env_a")->getValue());
}

TEST_F (PanelPoll, MirrorsAStateRestoredOnAnotherThread)
{
    juce::MemoryBlock state;
    {
        KlonkarProcessor other;
        other.kitName = "Night Shift";
        other.bankName[2] = "Drums";
        other.presetName[2] = "Rattle";
        setReal (other, "m_x", 0.625f);
        other.setMotionPath (0, stroke (0.0f));
        other.mutateLane (3, 0.6f);
        other.getStateInformation (state);
    }

    std::atomic<bool> done{ false };
    std::thread host (
        [&]
        {
            // The restore runs away from the message thread while the main thread keeps delivering
            // messages, so the panel may poll in the middle of the restore.
            processor.setStateInformation (state.getData(), (int) state.getSize());
            done = true;
        });

    // The window keeps running while the host restores.
    while (!done)
        pumpMessages (5);

    host.join();
    pumpUntil ([this] { return panel.kitButton.getButtonText() == "KIT:  Night Shift"; });
    panel.poll();

    EXPECT_EQ (panel.kitButton.getButtonText(), "KIT:  Night Shift");
    EXPECT_EQ (panel.presetButton[2].getButtonText(), "Drums / Rattle");
    EXPECT_FLOAT_EQ (panel.pads[2]->shownX, 0.625f);
    EXPECT_TRUE (panel.pads[0]->showPath);
    // The path and the metal source info are read from the restored processor after the join.
    EXPECT_EQ (panel.pads[0]->path, processor.motionPath (0));
    EXPECT_EQ (panel.metalSource.getText(), "Yours: " + processor.sourceInfo());
}

TEST_F (PanelPoll, ReadsNothingWhileAWriterHoldsTheProcessor)
{
    // A first poll fills the kit text, which reads - none - on a fresh processor.
    panel.poll();
    ASSERT_EQ (panel.kitButton.getButtonText(), "KIT:  - none -");

    std::atomic<int> phase{ 0 };
    std::thread writer (
        [&]
        {
            // Writes both fields while holding messageLock, then keeps the lock until it is told
            // to let go or a second has passed.
            const juce::ScopedLock sl (processor.messageLock);
            processor.kitName = "Half Written";
            processor.presetName[1] = "Half";
            phase = 1;

            // Never longer than a moment, so that a poll that waits for the lock shows as a
            // failure rather than a hang.
            const auto end = juce::Time::getMillisecondCounter() + 1000;
            while (phase != 2 && juce::Time::getMillisecondCounter() < end)
                std::this_thread::yield();
        });

    // Spins until the writer holds the lock and has written both fields.
    while (phase != 1)
        std::this_thread::yield();

    // The message thread polls while the writer holds the lock: it waits for nothing and
    // shows nothing of the unfinished change.
    panel.poll();
    EXPECT_EQ (panel.kitButton.getButtonText(), "KIT:  - none -");
    EXPECT_EQ (panel.presetButton[1].getButtonText(), "- no preset -");

    // Lets the writer go. After the join the lock is free, so the next poll reads both new values.
    phase = 2;
    writer.join();
    panel.poll();
    EXPECT_EQ (panel.kitButton.getButtonText(), "KIT:  Half Written");
    EXPECT_EQ (panel.presetButton[1].getButtonText(), "Half");
}

TEST_F (PanelPoll, ANewPathShowsWhileTheMotionStaysRecorded)
{
    auto& pad = *panel.pads[1];

    processor.setMotionPath (1, stroke (0.0f));
    pumpUntil ([&] { return pad.showPath; });
    ASSERT_TRUE (pad.showPath);
    const auto first = pad.path;
    EXPECT_EQ (first, processor.motionPath (1));

    // Drawn again on the pad, the motion already Recorded.
    pad.recording = true;
    pad.mouseDown (mouseAt (pad, { 80, 20 }));
    for (const auto& at : { juce::Point<float> (30, 90), { 60, 40 }, { 20, 20 } })
        pad.mouseDrag (mouseAt (pad, at, true));
    pad.mouseUp (mouseAt (pad, { 20, 20 }, true));
    pumpUntil ([&] { return pad.path == processor.motionPath (1); });

    EXPECT_NE (pad.path, first);
    EXPECT_EQ (pad.path, processor.motionPath (1));

    // Replaced from outside the window (a preset, a kit, a host), still Recorded.
    processor.setMotionPath (1, stroke (0.1f));
    pumpUntil ([&] { return pad.path == processor.motionPath (1); });
    EXPECT_EQ (pad.path, processor.motionPath (1));

    // Gone, still Recorded: nothing is drawn.
    processor.hasPath[1] = false;
    pumpUntil ([&] { return pad.path.empty(); });
    EXPECT_TRUE (pad.path.empty());
}

TEST_F (PanelPoll, AnIdlePanelRepaintsNothing)
{
    // One lane Recorded without a path, one with a path: neither is a change by itself.
    setReal (processor, "b_motion", 11.0f);
    processor.setMotionPath (4, stroke (0.0f));
    pumpUntil ([this] { return panel.pads[4]->path == processor.motionPath (4); });
    panel.poll();
    // Lets repaints left over from the setup finish before counting starts.
    pumpMessages (150);

    std::map<juce::Component*, int> counts;
    watchRepaints (panel, counts);
    // Drops anything counted while the counters were being installed.
    counts.clear();

    pumpMessages (1000);
    // A thousand messages with no change must not make any component ask to repaint.
    EXPECT_TRUE (counts.empty()) << describe (counts);

    // A change repaints what shows it, and only that.
    setReal (processor, "s_x", 0.3f);
    processor.kitName = "Other";
    // map::count reports only whether a component asked, 0 or 1, not how often, so the checks
    // below test which components repainted.
    pumpUntil ([&] { return counts.count (panel.pads[1].get()) > 0 && counts.count (&panel.kitButton) > 0; });
    pumpMessages (50);
    EXPECT_EQ (counts.count (panel.pads[1].get()), 1u) << describe (counts);
    EXPECT_EQ (counts.count (panel.pads[0].get()), 0u);
    EXPECT_EQ (counts.count (&panel.kitButton), 1u);
    EXPECT_EQ (counts.count (&panel.presetButton[0]), 0u);

    // The counters go before the window that calls them.
    editor.reset();
}

TEST_F (PanelPoll, TheNoticeIsTakenBackOnlyWhenNoRestoreIsCallingIt)
{
    std::atomic<int> phase{ 0 };
    std::atomic<bool> released{ false };
    std::thread restore (
        [&]
        {
            // Holds messageLock for 300 ms and sets released before the ScopedLock lets go, so
            // released is already true whenever the lock is free.
            const juce::ScopedLock sl (processor.messageLock);
            phase = 1;
            juce::Thread::sleep (300);
            released = true;
        });

    while (phase != 1)
        std::this_thread::yield();

    // Closing the window waits for the restore before it empties the notice.
    editor.reset();
    // If closing had not waited for the lock, released would still be false here.
    EXPECT_TRUE (released.load());
    // The listener is cleared only after that wait.
    EXPECT_TRUE (processor.listener == nullptr);
    restore.join();
}
