/*
 * Runs a one-name prompt drawn as an overlay inside its parent component. ask stores the texts and
 * callbacks, fills and selects the field, covers the parent and queues a focus request. Return and
 * OK go through accept; Escape and Cancel go through close. Both of those hide the overlay and
 * drop the stored callbacks through forget. The replacePending flag ties accept, the text-change
 * handler and paint together: a name clash sets it, paint then shows the warning, and any edit
 * clears it and restores the OK text.
 */
#include "editor/name_ask.h"

namespace
{
// Fixed colours for the box fill, its border, the focused outline and warning text, and the hint
// line; they are set here and do not follow the theme.
const juce::Colour boxFill{ 0xff23262c };
const juce::Colour orange{ 0xffe07a2e };
const juce::Colour hotOrange{ 0xffffa050 };
const juce::Colour hintGrey{ 0xffb8bcc4 };
} // namespace

NameAsk::NameAsk()
{
    // Starts hidden, since only ask shows it; not taking focus itself leaves the keyboard to the
    // text field.
    setVisible (false);
    setWantsKeyboardFocus (false);

    editor.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff101216));
    editor.setColour (juce::TextEditor::textColourId, juce::Colours::white);
    editor.setColour (juce::TextEditor::highlightColourId, orange.withAlpha (0.5f));
    editor.setColour (juce::TextEditor::outlineColourId, orange);
    editor.setColour (juce::TextEditor::focusedOutlineColourId, hotOrange);
    editor.setColour (juce::CaretComponent::caretColourId, juce::Colours::white);
    editor.setFont (juce::Font (18.0f));
    editor.setIndents (8, 6);
    editor.setTextToShowWhenEmpty ("type a name here", juce::Colours::grey);

    editor.onReturnKey = [this] { accept(); };
    editor.onEscapeKey = [this] { close(); };
    // Editing the name after a clash withdraws the "Replace" offer, so the next OK checks the new
    // name again instead of replacing a file the user no longer means; the repaint brings back the
    // hint line.
    editor.onTextChange = [this]
    {
        if (!replacePending)
            return;

        replacePending = false;
        okButton.setButtonText (okText);
        repaint();
    };

    okButton.onClick = [this] { accept(); };
    cancelButton.onClick = [this] { close(); };

    addAndMakeVisible (editor);
    addAndMakeVisible (okButton);
    addAndMakeVisible (cancelButton);
}

NameAsk::~NameAsk() = default;

void NameAsk::ask (const juce::String& newTitle, const juce::String& newHint, const juce::String& initialText,
                   const juce::String& newOkText, std::function<bool (const juce::String&)> newExists,
                   std::function<void (const juce::String&)> newOnAccept)
{
    title = newTitle;
    hint = newHint;
    okText = newOkText;
    exists = std::move (newExists);
    onAccept = std::move (newOnAccept);
    // A new request never inherits a pending Replace from the request it displaces.
    replacePending = false;
    okButton.setButtonText (okText);

    // dontSendNotification keeps onTextChange quiet here; selecting everything lets the first
    // keystroke replace the suggested name.
    editor.setText (initialText, juce::dontSendNotification);
    editor.selectAll();

    // Covering the whole parent makes the dimming and the click swallowing reach every sibling
    // below; without a parent the previous bounds are kept.
    if (auto* parent = getParentComponent())
        setBounds (parent->getLocalBounds());

    setVisible (true);
    // Raises the overlay without taking focus; the field asks for focus itself once the overlay is
    // on screen.
    toFront (false);
    repaint();

    // Focus only once the overlay is on screen; the field may be gone by then.
    juce::MessageManager::callAsync (
        [field = juce::Component::SafePointer<juce::TextEditor> (&editor)]
        {
            if (field != nullptr)
                field->grabKeyboardFocus();
        });
}

void NameAsk::accept()
{
    // Surrounding spaces do not count, so a name of only spaces is treated as empty and the field
    // just gets focus back.
    const auto name = editor.getText().trim();

    if (name.isEmpty())
    {
        editor.grabKeyboardFocus();
        return;
    }

    // With exists reporting "Kick 1" as taken, the first OK sets the flag and returns; a second OK
    // with the same text skips this check and accepts. An empty exists function never blocks.
    if (!replacePending && exists && exists (name))
    {
        replacePending = true;
        okButton.setButtonText ("Replace");
        repaint();
        return;
    }

    // The handler may ask again at once (or delete the dialog's owner), so the dialog is put
    // away before it runs.
    auto handler = std::move (onAccept);
    setVisible (false);
    // forget also clears exists and the flag; onAccept is already empty after the move, so the
    // next ask starts from nothing.
    forget();

    if (handler)
        handler (name);
}

void NameAsk::close()
{
    setVisible (false);
    forget();
}

void NameAsk::forget()
{
    exists = nullptr;
    onAccept = nullptr;
    replacePending = false;
}

juce::Rectangle<int> NameAsk::box() const
{
    // For a 600 x 400 overlay the box starts at (80, 115); an overlay smaller than 440 x 170 gives
    // negative offsets.
    return { (getWidth() - 440) / 2, (getHeight() - 170) / 2, 440, 170 };
}

void NameAsk::resized()
{
    const auto b = box();
    // Offsets inside the box: the field runs from 18 to 422 across the 440 px, and Cancel ends at
    // that same right edge on the bottom row.
    editor.setBounds (b.getX() + 18, b.getY() + 64, 404, 36);
    okButton.setBounds (b.getX() + 206, b.getY() + 124, 110, 30);
    cancelButton.setBounds (b.getX() + 326, b.getY() + 124, 96, 30);
}

void NameAsk::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha (0.55f));

    const auto b = box();
    const auto bx = (float) b.getX();
    const auto by = (float) b.getY();

    g.setColour (boxFill);
    g.fillRoundedRectangle (b.toFloat(), 8.0f);
    g.setColour (orange);
    // The half-pixel inset and the 439 x 169 size keep the 1.5 px outline on the fill's edge.
    g.drawRoundedRectangle (bx + 0.5f, by + 0.5f, 439.0f, 169.0f, 8.0f, 1.5f);

    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (17.0f, juce::Font::bold));
    g.drawText (title, b.getX() + 18, b.getY() + 12, 404, 22, juce::Justification::centredLeft, true);

    g.setFont (juce::Font (13.5f));

    // The warning quotes the trimmed text as it stands; because any edit clears the flag, it is
    // the name accept found taken.
    if (replacePending)
    {
        g.setColour (hotOrange);
        g.drawText (editor.getText().trim().quoted() + " already exists. Replace it, or change the name.",
                    b.getX() + 18, b.getY() + 38, 404, 18, juce::Justification::centredLeft, true);
    }
    else
    {
        g.setColour (hintGrey);
        g.drawText (hint, b.getX() + 18, b.getY() + 38, 404, 18, juce::Justification::centredLeft, true);
    }
}

void NameAsk::mouseDown (const juce::MouseEvent&) {}
