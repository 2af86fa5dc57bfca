// The name dialog: its box, its texts, its keys and the Replace step.
#include "editor/name_ask.h"

#include "tools/render/bare_display.h"
#include "tests/support/message_pump.h"

#include <gtest/gtest.h>

namespace
{
// Window-manager atoms on the bare virtual display, before the framework first opens it.
const bool displayReady = (prepareBareDisplay(), true);

struct Host : juce::Component
{
    // The dialog is added hidden; when asked, it takes this host's size.
    Host (int w, int h)
    {
        setSize (w, h);
        addChildComponent (ask);
    }

    NameAsk ask;
};

struct Answers
{
    // Each name a handler accepted, in order.
    juce::StringArray accepted;

    std::function<void (const juce::String&)> handler()
    {
        // The handler captures `this`, so the Answers must outlive any call of it.
        return [this] (const juce::String& name) { accepted.add (name); };
    }
};

// The field hands Return and Escape on through the message queue.
bool key (NameAsk& ask, int code)
{
    // The return value says whether the field used the key. The answer itself only arrives after
    // the posted messages are pumped.
    const auto used = ask.editor.keyPressed (juce::KeyPress (code));
    pumpPosted();
    return used;
}
} // namespace

TEST (NameAsk, StartsHiddenAndFillsItsParentWhenAsked)
{
    Host host (1780, 1082);
    EXPECT_FALSE (host.ask.isVisible());
    // While hidden, the dialog does not want the keyboard.
    EXPECT_FALSE (host.ask.getWantsKeyboardFocus());

    // The arguments are title, hint, initial name, OK text, the exists check and the handler; both
    // of the last two are left empty here.
    host.ask.ask ("Title", "Hint", "", "Save", nullptr, nullptr);
    EXPECT_TRUE (host.ask.isVisible());
    EXPECT_EQ (host.ask.getBounds(), juce::Rectangle<int> (0, 0, 1780, 1082));
}

TEST (NameAsk, BoxAndControlsSitCentred)
{
    // bx = (w - 440) / 2 and by = (h - 170) / 2, cut towards zero.
    const struct
    {
        // Traced: (1001 - 440) / 2 = 280.5 becomes 280, and (171 - 170) / 2 = 0. For 301 x 100:
        // (301 - 440) / 2 = -69.5 becomes -69, and (100 - 170) / 2 = -35. A host smaller than the
        // box pushes it off the top left.
        int w, h, bx, by;
    } cases[]{ { 1780, 1082, 670, 456 }, { 1001, 171, 280, 0 }, { 301, 100, -69, -35 } };

    for (const auto& c : cases)
    {
        Host host (c.w, c.h);
        host.ask.ask ("T", "H", "", "OK", nullptr, nullptr);

        EXPECT_EQ (host.ask.box(), juce::Rectangle<int> (c.bx, c.by, 440, 170)) << c.w << " x " << c.h;
        // The controls keep fixed offsets from the box corner. OK ends at 206 + 110 = 316, ten
        // short of Cancel. Cancel ends at 422, 18 inside the 440-wide box.
        EXPECT_EQ (host.ask.editor.getBounds(), juce::Rectangle<int> (c.bx + 18, c.by + 64, 404, 36));
        EXPECT_EQ (host.ask.okButton.getBounds(), juce::Rectangle<int> (c.bx + 206, c.by + 124, 110, 30));
        EXPECT_EQ (host.ask.cancelButton.getBounds(), juce::Rectangle<int> (c.bx + 326, c.by + 124, 96, 30));
    }
}

TEST (NameAsk, ShowsItsTextsWithTheInitialNameSelected)
{
    Host host (1780, 1082);
    host.ask.ask ("Save the SNARE sound", "Type a name, press Enter. Bank: User", "Crack", "Save", nullptr, nullptr);

    EXPECT_EQ (host.ask.title, "Save the SNARE sound");
    EXPECT_EQ (host.ask.hint, "Type a name, press Enter. Bank: User");
    EXPECT_EQ (host.ask.okButton.getButtonText(), "Save");
    EXPECT_EQ (host.ask.cancelButton.getButtonText(), "Cancel");
    EXPECT_EQ (host.ask.editor.getText(), "Crack");
    // The whole initial name is selected: 0 to 5 covers all of "Crack".
    EXPECT_EQ (host.ask.editor.getHighlightedRegion(), juce::Range<int> (0, 5));
    EXPECT_EQ (host.ask.editor.getTextToShowWhenEmpty(), "type a name here");
    EXPECT_EQ (host.ask.editor.getFont().getHeight(), 18.0f);
    EXPECT_EQ (host.ask.editor.findColour (juce::TextEditor::backgroundColourId), juce::Colour (0xff101216));
    EXPECT_EQ (host.ask.editor.findColour (juce::TextEditor::outlineColourId), juce::Colour (0xffe07a2e));
    EXPECT_EQ (host.ask.editor.findColour (juce::TextEditor::focusedOutlineColourId), juce::Colour (0xffffa050));
}

TEST (NameAsk, ReturnAcceptsTheTrimmedNameAndEscapeCancels)
{
    Host host (800, 600);
    Answers answers;

    host.ask.ask ("T", "H", "", "Create", nullptr, answers.handler());
    host.ask.editor.setText ("  Drums  ", false);
    EXPECT_TRUE (key (host.ask, juce::KeyPress::returnKey));
    EXPECT_EQ (answers.accepted, juce::StringArray ("Drums"));
    EXPECT_FALSE (host.ask.isVisible());
    // Accepting hides the dialog and clears `onAccept`.
    EXPECT_FALSE (host.ask.onAccept);

    host.ask.ask ("T", "H", "Other", "Create", nullptr, answers.handler());
    // Escape also hides the dialog and clears the handler, but never calls it.
    EXPECT_TRUE (key (host.ask, juce::KeyPress::escapeKey));
    EXPECT_FALSE (host.ask.isVisible());
    EXPECT_FALSE (host.ask.onAccept);
    EXPECT_EQ (answers.accepted.size(), 1);

    host.ask.ask ("T", "H", "Other", "Create", nullptr, answers.handler());
    host.ask.cancelButton.onClick();
    EXPECT_FALSE (host.ask.isVisible());
    EXPECT_EQ (answers.accepted.size(), 1);
}

TEST (NameAsk, AnEmptyNameStaysOpen)
{
    Host host (800, 600);
    Answers answers;

    // A name of spaces only trims to empty; neither OK nor Return accepts it.
    host.ask.ask ("T", "H", "   ", "Save", nullptr, answers.handler());
    host.ask.okButton.onClick();
    key (host.ask, juce::KeyPress::returnKey);

    EXPECT_TRUE (host.ask.isVisible());
    EXPECT_TRUE (answers.accepted.isEmpty());
}

TEST (NameAsk, AnExistingNameAsksToReplaceOnce)
{
    Host host (1780, 1082);
    Answers answers;
    juce::StringArray asked;
    const auto exists = [&asked] (const juce::String& name)
    {
        asked.add (name);
        return name == "Kick";
    };

    host.ask.ask ("T", "H", " Kick ", "Save", exists, answers.handler());
    // " Kick " is trimmed before the check, which sees "Kick" and says it exists. So the first OK
    // only arms Replace.
    host.ask.okButton.onClick();
    EXPECT_TRUE (host.ask.replacePending);
    EXPECT_EQ (host.ask.okButton.getButtonText(), "Replace");
    EXPECT_TRUE (host.ask.isVisible());
    EXPECT_TRUE (answers.accepted.isEmpty());
    EXPECT_EQ (asked, juce::StringArray ("Kick"));

    // Typing turns it back (the field reports changes through the message queue).
    host.ask.editor.setText ("Kicks", true);
    pumpPosted();
    EXPECT_FALSE (host.ask.replacePending);
    EXPECT_EQ (host.ask.okButton.getButtonText(), "Save");

    host.ask.editor.setText ("Kick", true);
    pumpPosted();
    // The first Return arms Replace again; the second one accepts.
    key (host.ask, juce::KeyPress::returnKey);
    EXPECT_TRUE (host.ask.replacePending);
    key (host.ask, juce::KeyPress::returnKey);

    EXPECT_EQ (answers.accepted, juce::StringArray ("Kick"));
    EXPECT_FALSE (host.ask.isVisible());
    EXPECT_FALSE (host.ask.replacePending);
    EXPECT_FALSE (host.ask.exists);
}

TEST (NameAsk, ANewRequestReplacesTheOpenOne)
{
    Host host (800, 600);
    Answers first, second;

    // This exists check always says yes, so the OK below arms Replace.
    host.ask.ask (
        "One", "H", "a", "Save", [] (const juce::String&) { return true; }, first.handler());
    host.ask.okButton.onClick();
    EXPECT_TRUE (host.ask.replacePending);

    // The new request drops the armed Replace and the first handler; "b" is then accepted with no
    // check.
    host.ask.ask ("Two", "H", "b", "Create", nullptr, second.handler());
    EXPECT_FALSE (host.ask.replacePending);
    EXPECT_EQ (host.ask.okButton.getButtonText(), "Create");
    host.ask.okButton.onClick();

    EXPECT_TRUE (first.accepted.isEmpty());
    EXPECT_EQ (second.accepted, juce::StringArray ("b"));
}

TEST (NameAsk, TheHandlerMayAskAgain)
{
    Host host (800, 600);
    Answers answers;

    host.ask.ask ("T", "H", "first", "OK", nullptr,
                  [&] (const juce::String& name)
                  {
                      answers.accepted.add (name);
                      host.ask.ask ("Again", "H", "second", "OK", nullptr, answers.handler());
                  });
    host.ask.okButton.onClick();

    // Still visible: the request made inside the handler is not undone by the accept that called
    // it.
    EXPECT_TRUE (host.ask.isVisible());
    EXPECT_EQ (host.ask.title, "Again");
    host.ask.okButton.onClick();
    EXPECT_EQ (answers.accepted, juce::StringArray ("first", "second"));
}

TEST (NameAsk, PaintsTheDimmedPanelTheBoxAndTheReplaceLine)
{
    Host host (800, 600);
    host.ask.ask (
        "T", "", "Kick", "Save", [] (const juce::String&) { return true; }, nullptr);

    const auto b = host.ask.box();
    const auto before = host.ask.createComponentSnapshot (host.ask.getLocalBounds(), false);

    // Black at 0.55 over nothing, and the box's own fill well inside it.
    EXPECT_EQ (before.getPixelAt (5, 5).getAlpha(), juce::Colours::black.withAlpha (0.55f).getAlpha());
    // (+10, +110) lies below the editor, which spans y +64 to +100, and left of the buttons, so it
    // shows the box's own fill.
    EXPECT_EQ (before.getPixelAt (b.getX() + 10, b.getY() + 110), juce::Colour (0xff23262c));

    // Scans the band from y +38 to +56, above the editor, for a strongly red, low-blue pixel.
    const auto orangeIn = [&b] (const juce::Image& image)
    {
        for (int y = b.getY() + 38; y < b.getY() + 56; ++y)
            for (int x = b.getX() + 18; x < b.getX() + 422; ++x)
                if (const auto c = image.getPixelAt (x, y); c.getRed() > 200 && c.getBlue() < 140)
                    return true;
        return false;
    };

    EXPECT_FALSE (orangeIn (before)); // an empty hint draws nothing on the second line
    // With an exists check that always says yes, accepting arms Replace, and the replace line is
    // drawn in that band.
    host.ask.accept();
    EXPECT_TRUE (orangeIn (host.ask.createComponentSnapshot (host.ask.getLocalBounds(), false)));
}

TEST (NameAsk, TakesTheKeyboardOnceShownAndSurvivesItsOwnerGoingFirst)
{
    auto host = std::make_unique<Host> (800, 600);
    // The host is put on the desktop so the field can actually take the keyboard.
    host->addToDesktop (0);
    host->setVisible (true);

    host->ask.ask ("T", "H", "", "Save", nullptr, nullptr);
    EXPECT_FALSE (host->ask.editor.hasKeyboardFocus (false));
    // The focus is taken through a posted call, not at once.
    pumpUntil ([&] { return host->ask.editor.hasKeyboardFocus (false); });
    EXPECT_TRUE (host->ask.editor.hasKeyboardFocus (false));

    // The posted focus call must find the field gone and do nothing.
    host->ask.ask ("T", "H", "", "Save", nullptr, nullptr);
    host.reset();
    // The pumped messages include the focus call posted by the second ask, which now runs after
    // the host and its dialog are gone.
    pumpMessages (50);
}
