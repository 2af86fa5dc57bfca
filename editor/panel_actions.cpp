// What the panel's own buttons do: PLAY, MUTATE, undo, Alt-click solo, the METAL and MACHINE
// sound files, RESET and the transport. The preset, kit and generator buttons are wired with
// the menus (editor/panel_menus.cpp), REC with the pads (editor/panel_pads.cpp).

#include "editor/panel.h"
#include "editor/sound_chooser.h"
#include "plugin/klonkar_processor.h"
#include "sounds/param_gesture.h"

namespace
{
constexpr float playVelocity = 0.85f;
constexpr float mutateAmount = 0.6f;
constexpr float mutateLittle = 0.2f;
constexpr int metalLane = 3;
constexpr int machineLane = 2;
} // namespace

void KlonkarPanel::buildActions()
{
    for (int lane = 0; lane < numLanes; ++lane)
    {
        const auto l = (size_t) lane;

        // The note-off is owed by the processor, not by this panel: it comes even when the
        // window has closed, and never after the processor has gone.
        play[l].onClick = [this, lane]
        { processor.playNotes.play (1, KlonkarProcessor::kLaneBase[(size_t) lane], playVelocity); };

        mutate[l].onClick = [this, lane]
        {
            const bool little = juce::ModifierKeys::currentModifiers.isShiftDown();
            processor.mutateLane (lane, little ? mutateLittle : mutateAmount);
            refreshInfo();
        };

        undo[l].onClick = [this, lane]
        {
            processor.undoLane (lane);
            refreshInfo();
        };

        // A plain click is the attachment's; the button also reports the attachment's own
        // updates as clicks, which carry no Alt mark.
        solo[l].onClick = [this, lane]
        {
            if (solo[(size_t) lane].takeAloneClick())
                soloAlone (lane);
        };
    }

    loadWav.onClick = [this] { chooseSound (metalLane); };
    loadFile.onClick = [this] { chooseSound (machineLane); };

    reset.onClick = [this]
    {
        processor.resetMutate();
        refreshInfo();
    };

    transport.onClick = [this] { processor.internalPlay.store (!processor.internalPlay.load()); };
}

void KlonkarPanel::soloAlone (int lane)
{
    for (int i = 0; i < numLanes; ++i)
        if (auto* param = processor.apvts.getParameter (KlonkarProcessor::lanePrefix (i) + "solo"))
            klonkar::sounds::setNormalisedByGesture (*param, i == lane ? 1.0f : 0.0f);
}

void KlonkarPanel::chooseSound (int lane)
{
    const auto title = lane == metalLane ? "Load a sound" : "A sound file as the oscillator's wave";

    klonkar_editor::chooseSoundFile (
        chooser, title,
        [safe = juce::Component::SafePointer<KlonkarPanel> (this), lane] (const juce::File& file)
        {
            if (auto* panel = safe.getComponent())
                panel->soundChosen (lane, file);
        });
}

void KlonkarPanel::soundChosen (int lane, const juce::File& file)
{
    if (file.existsAsFile())
    {
        const bool metal = lane == metalLane;
        const bool loaded = metal ? processor.loadSound (file) : processor.loadMachineSound (file);

        if (!loaded)
            juce::AlertWindow::showMessageBoxAsync (
                juce::MessageBoxIconType::WarningIcon, "Klonkar",
                (metal ? "Could not read a sound from " : "Could not make a wave from ") + file.getFileName() + ".");
    }

    refreshInfo();
}
