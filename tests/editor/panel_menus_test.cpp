// The main panel's preset and kit buttons, its name dialog and its GENERATOR call-out, over the
// factory content unpacked below a temporary HOME.
#include "editor/generator_panel.h"
#include "editor/panel.h"
#include "plugin/klonkar_processor.h"

#include "tools/render/bare_display.h"
#include "tests/support/message_pump.h"

#include <gtest/gtest.h>

namespace
{
// Window-manager atoms on the bare virtual display, before the framework first opens it.
const bool displayReady = (prepareBareDisplay(), true);

int modalCount()
{
    return juce::ModalComponentManager::getInstance()->getNumModalComponents();
}

class PanelMenus : public ::testing::Test
{
protected:
    KlonkarProcessor processor;
    std::unique_ptr<KlonkarPanel> panel = std::make_unique<KlonkarPanel> (processor);
};
} // namespace

TEST_F (PanelMenus, TheNameDialogLiesHiddenOverTheWholePanel)
{
    EXPECT_EQ (panel->nameAsk.getParentComponent(), panel.get());
    EXPECT_FALSE (panel->nameAsk.isVisible());
    EXPECT_EQ (panel->nameAsk.getBounds(), panel->getLocalBounds());

    panel->setSize (900, 700);
    EXPECT_EQ (panel->nameAsk.getBounds(), juce::Rectangle<int> (0, 0, 900, 700));
    EXPECT_EQ (panel->kitButton.getBounds(), juce::Rectangle<int> (759, 15, 220, 26));

    panel->save[3].onClick();
    EXPECT_TRUE (panel->nameAsk.isVisible());
    EXPECT_EQ (panel->nameAsk.title, "Save the METAL sound");
    // On top of every control (only the tooltip window, which the framework keeps on top, may lie above it).
    for (int i = panel->getIndexOfChildComponent (&panel->nameAsk) + 1; i < panel->getNumChildComponents(); ++i)
        EXPECT_NE (dynamic_cast<juce::TooltipWindow*> (panel->getChildComponent (i)), nullptr) << i;

    panel->nameAsk.close();
    panel->saveKit.onClick();
    EXPECT_EQ (panel->nameAsk.title, "Save the kit (the whole Klonkar)");
}

TEST_F (PanelMenus, AFreshContentFolderOffersTheSixteenFactoryKits)
{
    processor.kitName = {};
    ContentMenus::KitList shown;
    const auto menu = panel->menus.kitMenuItems (shown);

    juce::StringArray texts;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        texts.add (it.getItem().isSeparator ? juce::String ("-") : it.getItem().text);

    ASSERT_EQ (shown.kits.size(), 16);
    EXPECT_EQ (texts[0], "FACTORY");
    EXPECT_EQ (texts[1], "Acid Rain");
    EXPECT_EQ (texts[16], "Vox House");
    EXPECT_EQ (texts.joinIntoString ("|").fromFirstOccurrenceOf ("Vox House|", false, false),
               "-|USER|No kits of yours yet|-|Save kit as...|Show the kits folder");
}

TEST_F (PanelMenus, TheKitArrowsStepThroughTheFactoryKits)
{
    processor.kitName = "Generated Techno";

    panel->kitNext.onClick();
    EXPECT_EQ (processor.kitName, "Acid Rain");
    panel->kitPrev.onClick();
    EXPECT_EQ (processor.kitName, "Vox House");
    panel->kitNext.onClick();
    EXPECT_EQ (processor.kitName, "Acid Rain");
    panel->kitNext.onClick();
    EXPECT_EQ (processor.kitName, "Arcade Crush");
}

TEST_F (PanelMenus, ThePresetArrowsStepThroughABank)
{
    ASSERT_TRUE (processor.setBank (1, "Factory"));
    processor.presetName[1] = "Init";

    panel->presetNext[1].onClick();
    EXPECT_EQ (processor.presetName[1], "Acid Rain");
    panel->presetPrev[1].onClick();
    EXPECT_EQ (processor.presetName[1], "Vox House");
}

TEST_F (PanelMenus, TheGeneratorOpensInThePanelWithItsLook)
{
    panel->generator.onClick();
    ASSERT_EQ (modalCount(), 1);

    auto* box = dynamic_cast<juce::CallOutBox*> (juce::ModalComponentManager::getInstance()->getModalComponent (0));
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getParentComponent(), panel.get());
    auto* generator = dynamic_cast<KlonkarPanel::GeneratorPanel*> (box->getChildComponent (0));
    ASSERT_NE (generator, nullptr);
    EXPECT_EQ (&generator->getLookAndFeel(), &panel->look);

    // GENERATE refreshes the panel through its weak callback; nothing happens once it is gone.
    generator->generateButton.onClick();
    EXPECT_TRUE (processor.kitName.startsWith ("Generated "));
    const auto callback = panel->genChanged();
    box->exitModalState (0);
    pumpUntil ([] { return modalCount() == 0; });
    EXPECT_EQ (modalCount(), 0);

    panel.reset();
    callback();
}

TEST_F (PanelMenus, ClosingTheWindowWithEverythingOpen)
{
    // The window in front, as a host shows it: the framework closes menus of a process in the background.
    panel->addToDesktop (0);
    panel->setVisible (true);
    panel->toFront (true);
    pumpMessages (100);

    // Closed at once: a test window on a shared display may lose the focus, and the framework
    // closes the menus of a process in the background by itself.
    panel->presetButton[0].onClick();
    EXPECT_EQ (modalCount(), 1);
    panel.reset();
    pumpPosted (3);
    EXPECT_EQ (modalCount(), 0);

    for (const auto open : { 0, 1, 2 })
    {
        panel = std::make_unique<KlonkarPanel> (processor);
        panel->addToDesktop (0);
        panel->setVisible (true);
        panel->toFront (true);
        pumpMessages (100);

        if (open == 0)
            panel->kitButton.onClick();
        else if (open == 1)
            panel->generator.onClick();
        else
            panel->save[0].onClick();

        panel.reset();
        pumpPosted (3);
        EXPECT_EQ (modalCount(), 0) << open;
    }
}

TEST_F (PanelMenus, ThePresetAndKitMenusDrawWithThePanelsLook)
{
    panel->addToDesktop (0);
    panel->setVisible (true);
    panel->toFront (true);
    pumpMessages (100);

    for (auto* button : { &panel->presetButton[2], &panel->kitButton })
    {
        button->onClick();
        ASSERT_EQ (modalCount(), 1);
        auto* menu = juce::ModalComponentManager::getInstance()->getModalComponent (0);
        ASSERT_NE (menu, nullptr);
        EXPECT_EQ (&menu->getLookAndFeel(), &panel->look) << button->getTooltip();

        juce::PopupMenu::dismissAllActiveMenus();
        pumpUntil ([] { return modalCount() == 0; });
        EXPECT_EQ (modalCount(), 0);
    }
}
