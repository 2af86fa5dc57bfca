#pragma once

#include "editor/seq_stepper.h"
#include "editor/value_bar.h"
#include "plugin/klonkar_processor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

// The step-sequencer area of the panel: five lane rows of step cells with their lane
// controls, and a bar below them that edits the selected step. It reads the processor's
// editable pattern only through copyPattern and changes it only through editPattern, so
// the audio thread's copy is never touched. Message thread only.
class SeqView : public juce::Component, public juce::Timer
{
public:
    struct Colours
    {
        juce::Colour accent, card, edge, text, dim;
        juce::Colour lane[KlonkarProcessor::numLanes];
    };

    // The theme's colour slots and the lane colours, as the panel hands them in; the slots
    // hold the theme once the editor's look has been built.
    static Colours themeColours();

    SeqView (KlonkarProcessor& processor, const Colours& colours);
    ~SeqView() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    // Re-reads everything after the pattern was changed from outside the view.
    void refresh();

    // Sets every widget from the pattern without letting them write back.
    void refreshEditor();

    // Runs `edit` on the selected step under the pattern's lock.
    void editStep (const std::function<void (klonkar::seq::Step&)>& edit);

    int selectedLane() const noexcept { return selLane; }
    int selectedStep() const noexcept { return selStep; }

    class Row;
    Row& row (int lane) { return *rows[(size_t) lane]; }

    juce::Label stepLabel;
    juce::ComboBox playsBox, ratchetBox;
    ValueBar pitchSlider, velocitySlider, chanceSlider;

    static constexpr const char* helpText =
        "Click a step: on / off.  Right-click: select.  Height = chance, brightness = velocity, letter = corner.";

private:
    void select (int lane, int step);
    void repaintRows();

    // What one row's picture is drawn from; the timer repaints a row only when it changed.
    struct RowWatch
    {
        klonkar::seq::Pattern::Lane lane{};
        int now = -1;
        bool muted = false;
        int selected = -1;
    };

    RowWatch watchOf (const klonkar::seq::Pattern& pattern, int lane) const;

    void setUpSlider (ValueBar& slider, double lo, double hi, std::function<juce::String (int)> text,
                      std::function<void (klonkar::seq::Step&, int)> write);

    KlonkarProcessor& proc;
    Colours colours;
    std::array<std::unique_ptr<Row>, KlonkarProcessor::numLanes> rows;
    int selLane = 0;
    int selStep = 0;
    bool refreshing = false;
    std::array<RowWatch, KlonkarProcessor::numLanes> watched{};
    bool watchedValid = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SeqView)
};

// One lane of the sequencer: name, mute and solo, CLEAR, length, rate, the Euclid fill
// and the lane's 32 step cells.
class SeqView::Row : public juce::Component
{
public:
    Row (SeqView& view, int lane);
    ~Row() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    // Switches on `hits` steps spread as evenly as they go over the lane's length, turned
    // by `rot` steps; every other field of the steps stays as it is.
    void applyEuclid (int hits, int rot);

    // The cell under a point of the row, or -1 where the point is on no cell.
    int cellAt (juce::Point<float> point) const;
    juce::Rectangle<float> cellBounds (int step) const;

    juce::Label nameLabel, euclidLabel;
    juce::ComboBox lengthBox, rateBox;
    Stepper hits{ "hits", false };
    Stepper rot{ "rot", true };
    juce::TextButton muteButton{ "M" }, soloButton{ "S" }, clearButton{ "CLEAR" };

    bool muted() const noexcept { return muteValue != nullptr && muteValue->load() > 0.5f; }

private:
    static constexpr int cellsLeft = 236;

    float cellPitch() const noexcept;
    int patternLength();

    SeqView& view;
    const int lane;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> muteAttachment, soloAttachment;
    std::atomic<float>* muteValue = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Row)
};
