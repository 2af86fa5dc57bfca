#include "editor/panel.h"

#include "editor/env_curve.h"
#include "editor/wave_view.h"
#include "plugin/klonkar_processor.h"

namespace
{
void setTextIfChanged (juce::Button& b, const juce::String& text)
{
    if (b.getButtonText() != text)
        b.setButtonText (text);
}
} // namespace

void KlonkarPanel::timerCallback()
{
    poll();
}

void KlonkarPanel::poll()
{
    // The names, paths and custom waves read here are what a host's state restore rewrites,
    // possibly on a thread of its own and always under messageLock. While one runs, this tick
    // is skipped: the next one shows the finished result, and the window never waits for it.
    const juce::ScopedTryLock sl (processor.messageLock);

    if (!sl.isLocked())
        return;

    pollPads();

    // Cheap when nothing changes: every display is compared before it is touched.
    for (auto& curve : envCurves)
    {
        const juce::RangedAudioParameter* params[]{ curve->attack, curve->decay, curve->sustain, curve->release };
        bool changed = false;

        for (size_t i = 0; i < curve->shown.size(); ++i)
        {
            const auto v = params[i]->getValue();

            if (v != curve->shown[i])
            {
                curve->shown[i] = v;
                changed = true;
            }
        }

        if (changed)
            curve->repaint();
    }

    setTextIfChanged (kitButton,
                      "KIT:  " + (processor.kitName.isEmpty() ? juce::String ("- none -") : processor.kitName));

    for (size_t l = 0; l < (size_t) numLanes; ++l)
    {
        const auto& bank = processor.bankName[l];
        const auto& name = processor.presetName[l];
        setTextIfChanged (presetButton[l], (bank.isEmpty() ? juce::String() : bank + " / ") +
                                               (name.isEmpty() ? juce::String ("- no preset -") : name));
    }

    const bool own = processor.internalPlay.load();
    const bool running = processor.playing.load();
    setTextIfChanged (transport, own ? "STOP" : running ? "SYNC" : "PLAY");

    if ((bool) transport.getProperties()["hot"] != running)
    {
        transport.getProperties().set ("hot", running);
        transport.repaint();
    }
}

void KlonkarPanel::refreshInfo()
{
    const juce::ScopedLock sl (processor.messageLock);

    const auto yours = "Yours: " + processor.sourceInfo();
    metalSource.setText (yours, juce::dontSendNotification);
    metalSource.setTooltip (yours);
    machineSource.setText (processor.machineSourceInfo(), juce::dontSendNotification);

    if (waveView != nullptr)
        waveView->update();

    for (size_t l = 0; l < (size_t) numLanes; ++l)
        undo[l].setEnabled (!processor.laneUndo[l].empty());
}
