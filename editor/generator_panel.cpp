/*
 * Builds the generator call-out and keeps it in step with the processor's genSettings. Every
 * button and slider handler writes genSettings directly and then calls update(). update()
 * re-derives all toggle states, and UNDO's enabled state, from the settings and genUndo rather
 * than from the control that was clicked. GENERATE and UNDO call into the processor, refresh, and
 * then run onGenerated so the owner can redraw what changed.
 */
#include "editor/generator_panel.h"

#include "editor/colours.h"
#include "plugin/klonkar_processor.h"
#include "sounds/gen_styles.h"

#include <cmath>

namespace
{
// Rounds to whole percent: 0.456 gives "46 %".
juce::String percent (double value)
{
    return juce::String (juce::roundToInt (100.0 * value)) + " %";
}
} // namespace

// Rounding is used both for the stored bpm and for the shown text, so both agree: 119.4 gives 119,
// 119.5 gives 120.
float GeneratorPanel::wholeTempo (double value)
{
    return (float) std::round (value);
}

GeneratorPanel::GeneratorPanel (KlonkarProcessor& p, std::function<void()> generated)
    : processor (p), onGenerated (std::move (generated))
{
    auto& settings = processor.genSettings;
    const auto& styles = klonkar::gen::styles();

    // Buttons are paired with styles only up to the shorter of the twelve buttons and the style
    // list; any spare buttons keep no text and no handler.
    for (int i = 0; i < (int) styleButtons.size() && i < (int) styles.size(); ++i)
    {
        styleButtons[(size_t) i].setButtonText (styles[(size_t) i].name);
        styleButtons[(size_t) i].onClick = [this, i]
        {
            processor.genSettings.style = i;
            // The tempo slider's own change writes the style's tempo into the settings.
            tempo.setValue (klonkar::gen::styles()[(size_t) i].bpm, juce::sendNotificationSync);
            update();
        };
    }

    for (int j = 0; j < (int) stepButtons.size(); ++j)
    {
        // The buttons give 8, 16, 24 and 32 steps; update() matches them with the same 8 * (j +
        // 1), so a stored step count outside these lights no button.
        const int steps = 8 * (j + 1);
        stepButtons[(size_t) j].setButtonText (juce::String (steps));
        stepButtons[(size_t) j].onClick = [this, steps]
        {
            processor.genSettings.steps = steps;
            update();
        };
    }

    // Each slider starts from the stored setting without notifying, so opening the panel writes
    // nothing to genSettings.
    setUpSlider (
        tempo, 60.0, 200.0, settings.bpm, [] (double v) { return juce::String ((int) wholeTempo (v)) + " BPM"; },
        [this] (double v) { processor.genSettings.bpm = wholeTempo (v); },
        "The tempo of the new Klonkar. A style brings its own; move it after.");
    setUpSlider (
        density, 0.0, 1.0, settings.density, percent, [this] (double v) { processor.genSettings.density = (float) v; },
        "How many hits: few and open, or full.");
    setUpSlider (
        motion, 0.0, 1.0, settings.motion, percent, [this] (double v) { processor.genSettings.motion = (float) v; },
        "How much the dots fly around the pads (Motion): still, or every lane moving.");
    setUpSlider (
        wild, 0.0, 1.0, settings.wild, percent, [this] (double v) { processor.genSettings.wild = (float) v; },
        "Clean, or strange: odd corners, waves, chances, ratchets, more drive.");

    soundsButton.setTooltip ("Make new sounds: corners, knobs, levels, sends, effects, GRIND.");
    rhythmButton.setTooltip ("Make a new rhythm: the patterns, tempo, swing, the dots and their Motion.");
    generateButton.setTooltip ("A new Klonkar. Again for another one.");
    // KlonkarLook::drawButtonBackground treats "hot" like a toggled-on state, so GENERATE is
    // always drawn lit.
    generateButton.getProperties().set ("hot", true);
    undoButton.setTooltip ("Back to the Klonkar before the last GENERATE.");

    // The two halves are never both off: switching one off while the other is off turns that on.
    soundsButton.onClick = [this]
    {
        // Example: with sounds on and rhythm off, a click on SOUNDS turns sounds off, finds both
        // halves off and turns rhythm on.
        auto& s = processor.genSettings;
        s.sounds = !s.sounds;
        if (!s.sounds && !s.rhythm)
            s.rhythm = true;
        update();
    };
    rhythmButton.onClick = [this]
    {
        auto& s = processor.genSettings;
        s.rhythm = !s.rhythm;
        if (!s.rhythm && !s.sounds)
            s.sounds = true;
        update();
    };
    generateButton.onClick = [this]
    {
        // The refresh afterwards re-reads genUndo, so UNDO's enabled state matches whatever the
        // processor now holds.
        processor.generate (0);
        update();
        if (onGenerated)
            onGenerated();
    };
    undoButton.onClick = [this]
    {
        // After an undo the same refresh greys UNDO out once genUndo is empty.
        processor.undoGenerate();
        update();
        if (onGenerated)
            onGenerated();
    };

    for (auto& b : styleButtons)
        addAndMakeVisible (b);
    for (auto& b : stepButtons)
        addAndMakeVisible (b);
    for (auto* b : { &soundsButton, &rhythmButton, &generateButton, &undoButton })
        addAndMakeVisible (b);

    update();
    setSize (width, height);
}

GeneratorPanel::~GeneratorPanel() = default;

void GeneratorPanel::setUpSlider (juce::Slider& s, double lo, double hi, double value,
                                  std::function<juce::String (double)> text, std::function<void (double)> change,
                                  const juce::String& tooltip)
{
    s.setSliderStyle (juce::Slider::LinearBar);
    s.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 0, 0);
    s.setColour (juce::Slider::trackColourId, col::accent.withAlpha (0.45f));
    s.setColour (juce::Slider::backgroundColourId, col::card.brighter (0.08f));
    s.setRange (lo, hi);
    s.setValue (value, juce::dontSendNotification);
    s.textFromValueFunction = std::move (text);
    // The lambda holds the slider by reference, but the lambda is stored in that same slider, so
    // the two are destroyed together.
    s.onValueChange = [&s, change = std::move (change)] { change (s.getValue()); };
    s.setTooltip (tooltip);
    // The text function is set after the value, so the box has to be reformatted with it, e.g. 0.3
    // now shows "30 %".
    s.updateText();
    addAndMakeVisible (s);
}

void GeneratorPanel::update()
{
    const auto& s = processor.genSettings;

    // Toggles are set without notification, so update() never fires the buttons' own handlers.
    for (int j = 0; j < (int) styleButtons.size(); ++j)
        styleButtons[(size_t) j].setToggleState (s.style == j, juce::dontSendNotification);

    for (int j = 0; j < (int) stepButtons.size(); ++j)
        stepButtons[(size_t) j].setToggleState (s.steps == 8 * (j + 1), juce::dontSendNotification);

    soundsButton.setToggleState (s.sounds, juce::dontSendNotification);
    rhythmButton.setToggleState (s.rhythm, juce::dontSendNotification);
    undoButton.setEnabled (!processor.genUndo.isEmpty());
}

void GeneratorPanel::resized()
{
    // Three rows of four style buttons, 102 px apart across and 28 px down; button 4 * r + j sits
    // at row r, column j, e.g. button 5 at x 110, y 58.
    for (int r = 0; r < 3; ++r)
        for (int j = 0; j < 4; ++j)
            styleButtons[(size_t) (4 * r + j)].setBounds (8 + 102 * j, 30 + 28 * r, 98, 24);

    for (int j = 0; j < 4; ++j)
        stepButtons[(size_t) j].setBounds (78 + 54 * j, 122, 50, 22);

    int k = 0;
    // The sliders sit at y 152, 182, 212 and 242, the same rows paint() uses for their end labels.
    for (auto* s : { &tempo, &density, &motion, &wild })
        s->setBounds (78, 152 + 30 * k++, 264, 24);

    soundsButton.setBounds (8, 280, 80, 28);
    rhythmButton.setBounds (92, 280, 80, 28);
    generateButton.setBounds (198, 278, 146, 32);
    undoButton.setBounds (348, 278, 64, 32);
}

void GeneratorPanel::paint (juce::Graphics& g)
{
    const auto text = [&g] (const juce::String& s, int x, int y, int w, int h)
    { g.drawText (s, x, y, w, h, juce::Justification::centredLeft, true); };

    g.setColour (col::text);
    g.setFont (juce::Font (13.0f, juce::Font::bold));
    text ("GENERATOR", 8, 4, 120, 20);

    g.setColour (col::dim);
    g.setFont (juce::Font (10.5f));
    text ("a new Klonkar from a few choices", 118, 4, 250, 20);

    g.setFont (juce::Font (10.0f, juce::Font::bold));
    text ("STEPS", 8, 122, 66, 22);

    // End labels for the four slider rows, in the same order as tempo, density, motion and wild in
    // resized().
    const char* const left[]{ "SLOW", "SPARSE", "STILL", "CLEAN" };
    const char* const right[]{ "FAST", "BUSY", "FLYING", "WILD" };

    for (int k = 0; k < 4; ++k)
    {
        text (left[k], 8, 152 + 30 * k, 66, 24);
        text (right[k], 348, 152 + 30 * k, 66, 24);
    }

    g.setColour (col::edge);
    // The rules separate the style grid from steps and sliders (y 114), and the sliders from the
    // buttons at the bottom (y 272).
    g.drawHorizontalLine (114, 8.0f, 412.0f);
    g.drawHorizontalLine (272, 8.0f, 412.0f);
}

void GeneratorPanel::parentHierarchyChanged()
{
    // No look of its own: it draws with the window's while the call-out sits in the window,
    // and with the framework's once the window has gone, never with a look that died with it.
    // (The framework ends a call-out that stops showing, so it does not stay open either.)
    sendLookAndFeelChange();
}
