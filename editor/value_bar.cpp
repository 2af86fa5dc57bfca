#include "editor/value_bar.h"

ValueBar::ValueBar()
{
    setSliderStyle (juce::Slider::LinearBar);

    // The text fills the bar. Read-only as far as the slider knows: an editable text box would
    // open on a single click and keep the click from setting the value. Typing opens on a
    // double-click instead (mouseDoubleClick).
    setTextBoxStyle (juce::Slider::TextBoxBelow, true, 0, 0);
}

ValueBar::~ValueBar() = default;

void ValueBar::setValueText (std::function<juce::String (double)> text, double shownPerUnit)
{
    textFromValueFunction = std::move (text);
    valueFromTextFunction = [this, shownPerUnit] (const juce::String& typed)
    {
        const auto number = numberIn (typed);
        return number ? *number / shownPerUnit : getValue();
    };
    updateText();
}

std::optional<double> ValueBar::numberIn (const juce::String& text)
{
    const auto t = text.replaceCharacter (',', '.');
    const auto digitAt = [&t] (int i) { return i < t.length() && juce::CharacterFunctions::isDigit (t[i]); };

    for (int i = 0; i < t.length(); ++i)
    {
        const bool sign = (t[i] == '-' || t[i] == '+');
        const int first = sign ? i + 1 : i;

        if (digitAt (first) || (t[first] == '.' && digitAt (first + 1)))
        {
            int end = first;
            while (digitAt (end))
                ++end;
            if (t[end] == '.')
                for (++end; digitAt (end);)
                    ++end;

            return t.substring (i, end).getDoubleValue();
        }
    }

    return std::nullopt;
}

juce::Label* ValueBar::valueLabel() const
{
    for (auto* child : getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
            return label;

    return nullptr;
}

juce::TextEditor* ValueBar::typingField() const
{
    auto* label = valueLabel();
    return label != nullptr ? label->getCurrentTextEditor() : nullptr;
}

void ValueBar::startTyping()
{
    auto* label = valueLabel();

    if (label == nullptr || !isEnabled())
        return;

    label->showEditor();

    if (auto* field = label->getCurrentTextEditor())
    {
        field->selectAll();

        // Inside a host, the window's focus-regained event can arrive after the click that
        // opened the field and hand the keyboard back to the control that had it before. The
        // field takes it again once the click's events are through; it may be closed by then.
        juce::MessageManager::callAsync (
            [safe = juce::Component::SafePointer<juce::TextEditor> (field)]
            {
                if (safe != nullptr)
                    safe->grabKeyboardFocus();
            });
    }
}

void ValueBar::mouseDown (const juce::MouseEvent& e)
{
    if (e.getNumberOfClicks() < 2)
        valueBeforeClicks = getValue();

    juce::Slider::mouseDown (e);

    // The first click of a double-click moved the value to the pointer; the double-click means
    // typing, so the field opens on the value from before it. Still inside the press's gesture.
    if (e.getNumberOfClicks() >= 2 && isEnabled() && !e.mods.isPopupMenu())
        setValue (valueBeforeClicks, juce::sendNotificationSync);
}

void ValueBar::mouseDoubleClick (const juce::MouseEvent& e)
{
    // Not the slider's own double-click, which a parameter attachment turns into a reset to
    // the default.
    if (!e.mods.isPopupMenu())
        startTyping();
}
