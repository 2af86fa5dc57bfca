/*
 * Implements the arrow-and-number field. Arrow clicks and wheel steps both go through request,
 * which runs the optional filter and then show, so the label always shows the stored value. paint
 * draws only the dark rounded backing, and resized pins the arrows to the two edges with the label
 * between them.
 */
#include "editor/seq_stepper.h"

#include <cmath>

Stepper::Stepper (const juce::String& stepperName, bool showNameFirst) : name (stepperName), nameFirst (showNameFirst)
{
    for (auto* arrow : { &less, &more })
    {
        arrow->setRepeatSpeed (350, 90);
        addAndMakeVisible (*arrow);
    }

    less.onClick = [this] { request (value - 1); };
    more.onClick = [this] { request (value + 1); };

    label.setFont (juce::Font (10.5f, juce::Font::bold));
    label.setJustificationType (juce::Justification::centred);
    // The label passes the mouse through, so wheel movement over the number reaches this
    // component's mouseWheelMove.
    label.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (label);

    show();
}

Stepper::~Stepper() = default;

void Stepper::request (int wanted)
{
    value = filter ? filter (wanted) : wanted;
    show();
}

void Stepper::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    // A sideways swipe counts when it is the bigger movement; swiping left reads as up.
    const float delta = std::abs (wheel.deltaX) > std::abs (wheel.deltaY) ? -wheel.deltaX : wheel.deltaY;

    if (delta == 0.0f)
        return;

    // Example: deltaY 0.1 with isReversed false asks for value + 1; the same movement with
    // isReversed true asks for value - 1.
    request ((delta > 0.0f) != wheel.isReversed ? value + 1 : value - 1);
}

void Stepper::show()
{
    const auto number = juce::String (value);
    label.setText (nameFirst ? name + " " + number : number + " " + name, juce::dontSendNotification);
}

void Stepper::paint (juce::Graphics& g)
{
    g.setColour (juce::Colours::black.withAlpha (0.28f));
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 3.0f);
}

void Stepper::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    less.setBounds (1, 5, 9, h - 10);
    more.setBounds (w - 10, 5, 9, h - 10);
    label.setBounds (11, 0, w - 22, h);
}
