// The panel's preset and kit buttons, the name dialog on top of everything, and the generator
// call-out.

#include "editor/generator_panel.h"
#include "editor/panel.h"
#include "editor/seq_view.h"

void KlonkarPanel::buildMenus()
{
    for (int lane = 0; lane < numLanes; ++lane)
    {
        const auto l = (size_t) lane;
        presetPrev[l].onClick = [this, lane] { stepPreset (lane, -1); };
        presetNext[l].onClick = [this, lane] { stepPreset (lane, 1); };
        presetButton[l].onClick = [this, lane] { presetMenu (lane); };
        save[l].onClick = [this, lane] { savePresetAs (lane); };
    }

    kitPrev.onClick = [this] { stepKit (-1); };
    kitNext.onClick = [this] { stepKit (1); };
    kitButton.onClick = [this] { kitMenu(); };
    saveKit.onClick = [this] { savePresetAs (-1); };

    // The call-out sits inside the panel, so it draws with the panel's look while the window
    // is open and is closed by the framework when the window closes.
    generator.onClick = [this]
    { juce::CallOutBox::launchAsynchronously (makeGenerator(), generator.getBounds(), this); };

    menus.onInfoChanged = [this] { refreshInfo(); };
    menus.onKitLoaded = [this]
    {
        if (seqView != nullptr)
            seqView->refresh();
    };

    addChildComponent (nameAsk);
}

void KlonkarPanel::presetMenu (int lane)
{
    if (lane >= 0 && lane < numLanes)
        menus.presetMenu (lane, &presetButton[(size_t) lane]);
}

void KlonkarPanel::kitMenu()
{
    menus.kitMenu (&kitButton);
}

void KlonkarPanel::stepPreset (int lane, int step)
{
    menus.stepPreset (lane, step);
}

void KlonkarPanel::stepKit (int step)
{
    menus.stepKit (step);
}

void KlonkarPanel::newBank (int lane)
{
    menus.newBank (lane);
}

void KlonkarPanel::savePresetAs (int lane)
{
    menus.savePresetAs (lane);
}

void KlonkarPanel::deleteUserFile (const juce::File& file, const juce::String& what)
{
    menus.deleteUserFile (file, what);
}

std::function<void()> KlonkarPanel::genChanged()
{
    return [panel = juce::Component::SafePointer<KlonkarPanel> (this)]
    {
        if (panel != nullptr)
        {
            if (panel->seqView != nullptr)
                panel->seqView->refresh();

            panel->refreshInfo();
        }
    };
}

std::unique_ptr<KlonkarPanel::GeneratorPanel> KlonkarPanel::makeGenerator()
{
    return std::make_unique<GeneratorPanel> (processor, genChanged());
}
