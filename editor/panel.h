#pragma once

#include "editor/content_menus.h"
#include "editor/look.h"
#include "editor/name_ask.h"
#include "editor/solo_button.h"
#include "editor/value_bar.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class KlonkarProcessor;
class SeqView;
class GeneratorPanel;

// The one component that fills the editor window, always laid out at its design size of
// 1780 x 1082 (the shell scales the finished picture): the top bar, five lane columns, the
// FX & MASTER column and, along the bottom, the sequencer's place. Message thread only.
//
// The XY pads with the MACHINE corner thumbnails, the lane sources with the wave view, the
// sequencer view, the name dialog and the generator call-out are components of their own;
// each joins in its own files and takes the place the *Bounds functions below give it.
class KlonkarPanel : public juce::Component, private juce::Timer
{
public:
    static constexpr int numLanes = 5;
    static constexpr int designWidth = 1780;
    static constexpr int designHeight = 1082;

    class Knob;
    class EnvCurve;
    class ThemeDots;
    class Pad;
    class CornerThumb;
    class LaneSource;
    class WavePicker;
    class WaveView;

    struct LaneColumn
    {
        juce::String name, keys;
        juce::Colour colour;
        juce::Rectangle<int> card;
        std::vector<juce::Component*> knobs; // grid order, the level knob last
        std::vector<juce::Component*> env;   // attack, decay, sustain, release
    };

    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;
    using ComboBoxAttachment = juce::AudioProcessorValueTreeState::ComboBoxAttachment;

    explicit KlonkarPanel (KlonkarProcessor&);
    ~KlonkarPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    // Makes, keeps and shows one knob / one bound combo box of a choice parameter.
    Knob* knob (const juce::String& id);
    juce::ComboBox* combo (const juce::String& id);

    // What the 30 Hz timer does: brings every display up to the processor's present state,
    // touching only what changed.
    void poll();

    // The texts that change only when sounds are loaded, mutated or undone.
    void refreshInfo();

    // What LOAD WAV (lane 3, METAL) and LOAD FILE (lane 2, MACHINE) do with the file the
    // chooser gave: load it, warn when it is no sound, refresh. Nothing chosen only refreshes.
    void soundChosen (int lane, const juce::File& file);

    // Places, in design coordinates, of the pieces that are components of their own.
    static juce::Rectangle<int> cardBounds (int lane);
    static juce::Rectangle<int> padBounds (int lane);
    static juce::Rectangle<int> cornerThumbBounds (int corner);
    static juce::Rectangle<int> waveViewBounds();
    static juce::Rectangle<int> laneSourceBounds (int lane);
    static juce::Rectangle<int> seqViewBounds();

    // Preset and kit menus, the name dialog and the generator call-out (editor/panel_menus.cpp).
    // Lane -1 of savePresetAs saves a kit; step is -1 or +1; what is "preset" or "kit".
    using GeneratorPanel = ::GeneratorPanel;
    void presetMenu (int lane);
    void kitMenu();
    void stepPreset (int lane, int step);
    void stepKit (int step);
    void newBank (int lane);
    void savePresetAs (int lane);
    void deleteUserFile (const juce::File& file, const juce::String& what);
    std::function<void()> genChanged();
    std::unique_ptr<GeneratorPanel> makeGenerator();

    // Asks the editor shell for a fresh panel (set by the shell; a theme pick calls it).
    std::function<void()> onRebuild;

    KlonkarProcessor& processor;
    KlonkarLook look;
    juce::TooltipWindow tooltips{ this, 500 };

    std::vector<std::unique_ptr<Knob>> knobs;
    std::vector<std::unique_ptr<EnvCurve>> envCurves;
    std::array<LaneColumn, numLanes> lanes;

    std::array<juce::TextButton, numLanes> play, mutate, undo, mute;
    std::array<SoloButton, numLanes> solo;
    std::array<std::unique_ptr<ButtonAttachment>, numLanes> muteAttachment, soloAttachment;

    std::array<std::array<juce::ComboBox*, 4>, numLanes> corners{};
    std::array<juce::ComboBox*, numLanes> motion{}, motionRate{};

    std::array<ValueBar, numLanes> depth;
    std::array<std::unique_ptr<SliderAttachment>, numLanes> depthAttachment;

    std::array<juce::TextButton, numLanes> rec, presetPrev, presetNext, presetButton, save;
    juce::TextButton kitPrev, kitNext, kitButton, saveKit, generator;

    std::unique_ptr<ThemeDots> themeDots;
    std::unique_ptr<SeqView> seqView;
    juce::Label snareInfo, keys;

    Knob* grind = nullptr;
    Knob* grindTone = nullptr;
    std::array<std::array<Knob*, 4>, numLanes> sends{};

    // Chorus, tape echo, delay, reverb.
    std::array<std::vector<juce::Component*>, 4> fxRows;

    juce::OwnedArray<juce::ComboBox> combos;
    juce::OwnedArray<ComboBoxAttachment> comboAttachments;
    juce::ComboBox* growlType = nullptr;
    juce::ComboBox* source = nullptr;

    juce::TextButton loadWav;
    juce::Label metalSource;
    std::unique_ptr<juce::FileChooser> chooser;
    juce::TextButton reset;

    juce::TextButton loadFile;
    juce::Label machineSource;

    juce::TextButton transport;
    ValueBar bpm, swing, gate;
    std::unique_ptr<SliderAttachment> bpmAttachment, swingAttachment, gateAttachment;

    // The XY pads (lane order), the MACHINE corner thumbnails (A to D), the lane sources of
    // BODY, SNARE and HIHAT, and the MACHINE wave view. The pickers the thumbnails open point
    // at them from a call-out box on the panel and show the hovered kind in the wave view.
    std::array<std::unique_ptr<Pad>, numLanes> pads;
    std::array<std::unique_ptr<CornerThumb>, 4> cornerThumbs;
    std::array<std::unique_ptr<LaneSource>, 3> laneSources;
    std::unique_ptr<WaveView> waveView;

    std::unique_ptr<WavePicker> makeWavePicker (int corner);
    void openWavePicker (int corner, juce::Component& anchor);

    NameAsk nameAsk;
    ContentMenus menus{ processor, *this, nameAsk };

private:
    void timerCallback() override;

    void buildLaneTop (int lane);
    void buildLaneSound (int lane);
    void buildLaneMotion (int lane);
    void buildFx();
    void buildTopBar();
    void buildMenus();

    // The buttons' actions (editor/panel_actions.cpp).
    void buildActions();
    void soloAlone (int lane);
    void chooseSound (int lane);
    // A bar slider bound to a parameter; its text shows a value `shownPerUnit` times over (100
    // for a percentage), and typed numbers are read back the same way.
    void bar (ValueBar&, std::unique_ptr<SliderAttachment>&, const juce::String& id, juce::Colour track,
              double shownPerUnit, std::function<juce::String (double)> text);
    void paintLaneCard (juce::Graphics&, const LaneColumn&) const;

    // The pads, corner thumbnails, lane sources and wave view: building, the REC button's
    // hand-over, placing, and the poll's share.
    void addPad (int lane);
    void addCornerThumbsAndSources();
    void addWaveView();
    void connectPad (int lane);
    void placePads();
    void pollPads();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KlonkarPanel)
};
