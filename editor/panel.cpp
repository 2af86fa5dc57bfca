/*
 * Builds the whole editor panel. It first gives each lane its name, key range, colour and top
 * buttons; then, lane by lane, it adds the pad, the corner choices and the knob grid, and after
 * those the motion controls. It then adds the effects, the top bar, the menus, the actions and the
 * sequencer view. Knobs, combo boxes and value bars are made through three helpers that create the
 * control, attach it to its parameter in the processor's state and add it as a child. The
 * constructor installs a notice on the processor that queues refreshInfo, removes it under the
 * same lock in the destructor, and starts a 30 Hz timer.
 */
#include "editor/panel.h"

#include "editor/corner_thumb.h"
#include "editor/env_curve.h"
#include "editor/knob.h"
#include "editor/lane_source.h"
#include "editor/pad.h"
#include "editor/seq_view.h"
#include "editor/theme_dots.h"
#include "editor/wave_picker.h"
#include "editor/wave_view.h"
#include "fx/settings.h"
#include "plugin/klonkar_processor.h"

namespace
{
// A juce::String made from a plain char pointer expects ASCII, so multi-byte symbols are read
// through CharPointer_UTF8.
juce::String utf8 (const char* text)
{
    return juce::String (juce::CharPointer_UTF8 (text));
}

const juce::String playSymbol = utf8 ("\xe2\x96\xb6"); // U+25B6
const juce::String undoSymbol = utf8 ("\xe2\x86\xb6"); // U+21B6

// ARGB tints stored on buttons through setTint; the mute red is also used for each lane's REC
// button.
constexpr juce::uint32 muteTint = 0xffc0443a;
constexpr juce::uint32 soloTint = 0xffd9b44a;

// Stored as an int under "tint", the property KlonkarLook reads for a button's colour when it is
// on.
void setTint (juce::Button& b, juce::Colour c)
{
    b.getProperties().set ("tint", (int) c.getARGB());
}

// Each lane's knob grid, in order; the last is the level knob.
const std::vector<const char*>& knobList (int lane)
{
    // lane must lie in 0 .. numLanes - 1. Lane 3's ids carry no prefix, matching its unprefixed
    // corner parameters in buildLaneSound.
    static const std::array<std::vector<const char*>, KlonkarPanel::numLanes> lists{ {
        { "b_tune", "b_decay", "b_tone", "b_fm", "b_punch", "b_noise", "b_drive", "b_velocity", "growl", "growl_cut",
          "growl_reso", "growl_hold", "b_level" },
        { "s_tune", "s_body", "s_body_decay", "s_punch", "s_snap", "s_wires", "s_length", "s_tone", "s_buzz", "s_drive",
          "s_room", "s_room_size", "s_gate", "s_velocity", "s_level" },
        { "m_scan", "m_spread", "m_fold", "m_tune", "m_attack", "m_decay", "m_tone", "m_rate", "m_sweep", "m_crush",
          "m_velocity", "space", "space_size", "space_decay", "shimmer", "m_level" },
        { "tune",      "decay",  "damping",     "position", "brightness", "hardness", "noise",
          "noise_len", "rattle", "rattle_time", "ring",     "ring_hz",    "drive",    "drop",
          "seed",      "wave",   "stretch",     "through",  "dry",        "level" },
        { "h_tune", "h_decay", "h_tone", "h_metal", "h_sizzle", "h_drive", "h_choke", "h_velocity", "h_level" },
    } };
    return lists[(size_t) lane];
}

juce::Colour knobColour (const juce::String& id)
{
    // Picks a knob's colour from its id prefix, and the first match wins, so the order matters.
    // "reverb_shimmer" matches "reverb" and takes the accent before the "shimmer" test is reached,
    // while plain "shimmer" and "space_size" take lane 2's colour. "grind" takes lane 0's colour,
    // and any id no test matches, such as "tune", takes lane 3's.
    const auto& lane = col::lane;

    if (id.startsWith ("s_"))
        return lane[1];
    if (id.startsWith ("h_"))
        return lane[4];
    if (id.startsWith ("chorus") || id.startsWith ("tape") || id.startsWith ("delay") || id.startsWith ("reverb"))
        return col::accent.brighter (0.25f);
    if (id.startsWith ("m_") || id.startsWith ("space") || id == "shimmer")
        return lane[2];
    if (id.startsWith ("b_") || id.startsWith ("growl") || id.startsWith ("grind"))
        return lane[0];
    return lane[3];
}

juce::String percent (double v)
{
    // Rounds a 0..1 value to whole percent: 0.374 gives "37".
    return juce::String (juce::roundToInt (v * 100.0));
}
} // namespace

KlonkarPanel::KlonkarPanel (KlonkarProcessor& p) : processor (p)
{
    // Undone in the destructor, before the member look it points at is destroyed.
    setLookAndFeel (&look);
    setOpaque (true);

    // One range per lane, indexed by lane, so it needs numLanes entries.
    static const char* const keyRanges[]{ "C0 - B1", "C2 - B2", "C3 - B3", "C4 - B4", "C5 up" };

    // Names and colours are set in this first loop because buildLaneMotion and buildFx read them
    // later. Each group of controls is added for all lanes before the next group starts.
    for (int lane = 0; lane < numLanes; ++lane)
    {
        auto& column = lanes[(size_t) lane];
        column.name = KlonkarProcessor::laneName (lane);
        column.keys = keyRanges[lane];
        column.colour = col::lane[(size_t) lane];
        buildLaneTop (lane);
    }

    for (int lane = 0; lane < numLanes; ++lane)
        buildLaneSound (lane);

    // Both labels share this style; their texts come from buildLaneSound and buildTopBar.
    for (auto* info : { &snareInfo, &keys })
    {
        info->setFont (juce::Font (11.0f));
        info->setColour (juce::Label::textColourId, col::dim);
        info->setJustificationType (juce::Justification::topLeft);
    }

    for (int lane = 0; lane < numLanes; ++lane)
        buildLaneMotion (lane);

    buildFx();
    buildTopBar();
    buildMenus();
    buildActions();

    // Made after every other child, so the sequencer view is added last.
    seqView = std::make_unique<SeqView> (processor, SeqView::themeColours());
    addAndMakeVisible (*seqView);

    // Children made before they joined the panel built their text boxes with the default
    // look; this rebuilds them with the panel's.
    sendLookAndFeelChange();

    // The processor calls this after changes the panel must show; the refresh runs later, from
    // the message queue, and only while the panel still exists. A host may restore a state on
    // a thread of its own, which calls the notice under messageLock: it is set and emptied
    // under the same lock, so that call never meets a half-assigned function.
    {
        const juce::ScopedLock sl (processor.messageLock);
        processor.listener = [safe = juce::Component::SafePointer<KlonkarPanel> (this)]
        {
            juce::MessageManager::callAsync (
                [safe]
                {
                    if (auto* panel = safe.getComponent())
                        panel->refreshInfo();
                });
        };
    }

    // The first fill happens now rather than waiting for a notice. Setting the size after every
    // child exists lets the layout place them all; the timer then drives the panel's polling.
    refreshInfo();
    setSize (designWidth, designHeight);
    startTimerHz (30);
}

KlonkarPanel::~KlonkarPanel()
{
    // The timer stops first so that no tick runs during teardown. The notice is then emptied under
    // the lock, so a host-thread call cannot reach a panel being destroyed.
    stopTimer();

    {
        const juce::ScopedLock sl (processor.messageLock);
        processor.listener = nullptr;
    }

    setLookAndFeel (nullptr);
}

KlonkarPanel::Knob* KlonkarPanel::knob (const juce::String& id)
{
    // The knobs vector owns every knob, and the returned pointer stays valid because each knob
    // lives in its own unique_ptr. sendLookAndFeelChange rebuilds the knob's text box with the
    // panel's look now that it is a child.
    knobs.push_back (std::make_unique<Knob> (processor.apvts, id, knobColour (id)));
    auto* k = knobs.back().get();
    addAndMakeVisible (k);
    k->sendLookAndFeelChange();
    return k;
}

juce::ComboBox* KlonkarPanel::combo (const juce::String& id)
{
    // ComboBox ids start at 1 because id 0 means nothing selected. The attachment is made after
    // the items exist, so it can select the parameter's current choice.
    auto* box = combos.add (std::make_unique<juce::ComboBox>());
    auto* param = dynamic_cast<juce::AudioParameterChoice*> (processor.apvts.getParameter (id));
    jassert (param != nullptr);

    box->setComponentID (id);
    box->addItemList (param->choices, 1);
    box->setTooltip (param->getName (40));
    addAndMakeVisible (box);
    comboAttachments.add (std::make_unique<ComboBoxAttachment> (processor.apvts, id, *box));
    return box;
}

void KlonkarPanel::bar (ValueBar& slider, std::unique_ptr<SliderAttachment>& attachment, const juce::String& id,
                        juce::Colour track, double shownPerUnit, std::function<juce::String (double)> text)
{
    // shownPerUnit and text set how the value reads: swing 0.55 with 100 per unit shows "SWING 55
    // %".
    slider.setColour (juce::Slider::trackColourId, track);
    slider.setColour (juce::Slider::backgroundColourId, col::card.brighter (0.08f));
    attachment = std::make_unique<SliderAttachment> (processor.apvts, id, slider);

    // After the attachment, which installs the parameter's own texts.
    slider.setValueText (std::move (text), shownPerUnit);
    addAndMakeVisible (slider);
}

void KlonkarPanel::buildLaneTop (int lane)
{
    // Lane 3 keeps its "Yours" material wording in the Mutate tooltip. MUTATE is tinted with the
    // lane colour and marked "hot", so the look always draws it as on.
    const auto l = (size_t) lane;
    const auto& column = lanes[l];
    const auto& n = column.name;
    const auto prefix = KlonkarProcessor::lanePrefix (lane);

    play[l].setButtonText (playSymbol + "  " + n);
    play[l].setTooltip ("Play this lane. Keys: " + column.keys + ".");
    setTint (play[l], column.colour);

    mutate[l].setButtonText ("MUTATE");
    mutate[l].setTooltip ("A new " + n + " sound: its knobs, corners and dot shuffled" +
                          (lane == 3 ? " and a new material" : "") +
                          ". Shift-click: only a little. The envelope and level stay.");
    setTint (mutate[l], column.colour);
    mutate[l].getProperties().set ("hot", true);

    undo[l].setButtonText (undoSymbol);
    undo[l].setTooltip ("Undo the last Mutate of this lane.");

    mute[l].setButtonText ("M");
    mute[l].setTooltip ("Mute " + n + ".");
    // M and S keep their state when clicked, and the attachments below tie that state to the
    // lane's mute and solo parameters.
    mute[l].setClickingTogglesState (true);
    setTint (mute[l], juce::Colour (muteTint));

    solo[l].setButtonText ("S");
    solo[l].setTooltip ("Solo " + n + ": only soloed lanes play (Alt-click: solo this one alone).");
    solo[l].setClickingTogglesState (true);
    setTint (solo[l], juce::Colour (soloTint));

    presetPrev[l].setButtonText ("<");
    presetPrev[l].setTooltip ("The previous preset of this lane.");
    presetNext[l].setButtonText (">");
    presetNext[l].setTooltip ("The next preset of this lane.");
    presetButton[l].setTooltip ("The " + n +
                                " preset: click for the list (Init, your presets, Save as..., the folder).");
    save[l].setButtonText ("SAVE");
    save[l].setTooltip ("Save this " + n + " sound as a preset (its knobs, corners, dot, Motion, envelope, level).");

    for (auto* b :
         std::initializer_list<juce::TextButton*>{ &play[l], &mutate[l], &undo[l], &mute[l], &solo[l], &presetPrev[l],
                                                   &presetNext[l], &presetButton[l], &save[l] })
        addAndMakeVisible (b);

    // Parameter ids are the lane prefix plus "mute" or "solo".
    muteAttachment[l] = std::make_unique<ButtonAttachment> (processor.apvts, prefix + "mute", mute[l]);
    soloAttachment[l] = std::make_unique<ButtonAttachment> (processor.apvts, prefix + "solo", solo[l]);
}

void KlonkarPanel::buildLaneSound (int lane)
{
    const auto l = (size_t) lane;
    // Lane 3's corners are "mat_a" to "mat_d"; every other lane puts its prefix first. ('a' + 2)
    // gives "mat_c".
    const auto cornerPrefix = lane == 3 ? juce::String() : KlonkarProcessor::lanePrefix (lane);

    addPad (lane);

    for (size_t c = 0; c < 4; ++c)
        corners[l][c] = combo (cornerPrefix + "mat_" + juce::String::charToString ((juce::juce_wchar) ('a' + c)));

    // Only lane 2 gets corner thumbnails and sources, added after its four corner boxes exist.
    if (lane == 2)
        addCornerThumbsAndSources();

    if (lane == 0)
    {
        growlType = combo ("growl_type");
        growlType->setTooltip ("Growl: Raw is sharp (it jumps an octave down when pushed), Fat is darker and thicker.");
    }

    // Kept in knobList order, so the level knob is the last in each lane's knobs.
    for (const auto* id : knobList (lane))
        lanes[l].knobs.push_back (knob (id));

    if (lane == 1)
    {
        snareInfo.setText (
            "The corners: snare types, the knobs move the blend. LENGTH: the wires' tail (up to 4 s). "
            "BUZZ: the shell shakes the wires. ROOM with GATE: the big room cut short (the gated snare).",
            juce::dontSendNotification);
        addAndMakeVisible (snareInfo);
    }

    if (lane == 2)
    {
        addWaveView();

        loadFile.setButtonText ("LOAD FILE");
        loadFile.setTooltip ("Your own wave from a sound file (WAV / AIFF): it is cut into single cycles that a "
                             "\"From file\" corner plays.");
        addAndMakeVisible (loadFile);

        machineSource.setFont (juce::Font (10.5f));
        machineSource.setColour (juce::Label::textColourId, col::lane[2].brighter (0.3f));
        machineSource.setMinimumHorizontalScale (0.6f);
        addAndMakeVisible (machineSource);
    }

    if (lane == 3)
    {
        source = combo ("source");
        source->setTooltip ("What the \"Yours\" material is made of: a Orvalis wave or a sound you load.");

        loadWav.setButtonText ("LOAD WAV");
        loadWav.setTooltip ("Load a WAV / AIFF: it becomes the \"Yours\" material; THROUGH lets the sound itself "
                            "strike the metal.");
        reset.setButtonText ("RESET");
        reset.setTooltip ("The \"Yours\" material back to its source (forgets the mutations).");

        metalSource.setFont (juce::Font (11.0f));
        metalSource.setColour (juce::Label::textColourId, col::lane[3].brighter (0.3f));

        for (auto* c : std::initializer_list<juce::Component*>{ &loadWav, &reset, &metalSource })
            addAndMakeVisible (c);
    }
}

void KlonkarPanel::buildLaneMotion (int lane)
{
    const auto l = (size_t) lane;
    auto& column = lanes[l];
    const auto prefix = KlonkarProcessor::lanePrefix (lane);

    // The same "motion" parameter whose raw value the pad polls to decide whether to show the
    // recorded path.
    motion[l] = combo (prefix + "motion");
    motion[l]->setTooltip ("Motion: the dot moves by itself (Orvalis's shapes, in time with the song); Recorded: the "
                           "path drawn with REC.");
    motionRate[l] = combo (prefix + "motion_rate");
    motionRate[l]->setTooltip ("How long one cycle of the motion takes.");

    // Depth reads as whole percent: 0.3 shows "DEPTH 30".
    bar (depth[l], depthAttachment[l], prefix + "motion_depth", column.colour.withAlpha (0.45f), 100.0,
         [] (double v) { return "DEPTH " + percent (v); });
    depth[l].setTooltip ("How far the motion moves the dot.");

    rec[l].setButtonText ("REC");
    rec[l].setTooltip ("Record a motion: switch on, then draw a path on the pad with the mouse. It loops once per "
                       "Rate.");
    rec[l].setClickingTogglesState (true);
    setTint (rec[l], juce::Colour (muteTint));
    addAndMakeVisible (rec[l]);

    // Attack, decay, sustain and release knobs, named with the lane prefix plus "env_a" to
    // "env_r".
    for (const auto* suffix : { "env_a", "env_d", "env_s", "env_r" })
        column.env.push_back (knob (prefix + suffix));

    envCurves.push_back (std::make_unique<EnvCurve> (processor.apvts, prefix, column.colour));
    addAndMakeVisible (envCurves.back().get());
    // Runs last for the lane, once its pad and REC button both exist.
    connectPad (lane);
}

void KlonkarPanel::buildFx()
{
    grind = knob ("grind");
    grindTone = knob ("grind_tone");

    static const std::array<std::vector<const char*>, 4> rows{ {
        { "chorus_rate", "chorus_depth", "chorus_type", "chorus_return" },
        { "tape_time", "tape_feedback", "tape_tone", "tape_wow", "tape_return" },
        { "delay_time", "delay_feedback", "delay_spread", "delay_return" },
        { "reverb_size", "reverb_decay", "reverb_tone", "reverb_shimmer", "reverb_return" },
    } };

    // Each effect gets its own row in fxRows, with the knobs in the order listed above.
    for (size_t r = 0; r < rows.size(); ++r)
        for (const auto* id : rows[r])
            fxRows[r].push_back (knob (id));

    static const char* const sendSuffixes[]{ "send_chorus", "send_tape", "send_delay", "send_reverb" };
    static const char* const sendLabels[]{ "CHORUS", "TAPE", "DELAY", "REVERB" };

    for (int lane = 0; lane < numLanes; ++lane)
    {
        const auto prefix = KlonkarProcessor::lanePrefix (lane);

        // sends[lane][i] holds the knob for bus i, and sendSuffixes, sendLabels and busName (i)
        // share that order. For lane 0, i = 3 gives the lane prefix plus "send_reverb", labelled
        // REVERB.
        for (int i = 0; i < 4; ++i)
        {
            auto* k = knob (prefix + sendSuffixes[i]);
            k->label.setText (sendLabels[i], juce::dontSendNotification);
            k->slider.setTooltip ("How much of " + lanes[(size_t) lane].name + " goes to the " +
                                  klonkar::fx::busName (i) + " (the effect's knobs are in FX & MASTER).");
            sends[(size_t) lane][(size_t) i] = k;
        }
    }
}

void KlonkarPanel::buildTopBar()
{
    // One line per entry; the empty entry leaves a blank line before the MIDI channel note.
    keys.setText (juce::StringArray{ "KEYS", "C0 - B1  BODY", "C2 - B2  SNARE", "C3 - B3  MACHINE", "C4 - B4  METAL",
                                     "C5 up   HIHAT", "",
                                     "MIDI channel 1 plays a lane's dot, channels 2 - 5 its corners A - D." }
                      .joinIntoString ("\n"),
                  juce::dontSendNotification);
    addAndMakeVisible (keys);

    transport.setButtonText ("PLAY");
    transport.setTooltip ("The sequencer's own clock (Standalone, or while the host is stopped). In a playing host it "
                          "follows the host (SYNC).");
    kitPrev.setButtonText ("<");
    kitPrev.setTooltip ("The previous kit.");
    kitNext.setButtonText (">");
    kitNext.setTooltip ("The next kit.");
    kitButton.setTooltip ("The kit: the whole Klonkar (every lane, the effects, GRIND, tempo, the pattern). Click for "
                          "the list.");
    saveKit.setButtonText ("SAVE KIT");
    saveKit.setTooltip ("Save the whole Klonkar as a kit.");
    generator.setButtonText ("GENERATOR");
    generator.setTooltip (
        "GENERATOR: a new Klonkar from a few choices (style, steps, tempo, busy, flying dots, wild).");
    // Drawn as on at all times, like each lane's MUTATE button.
    generator.getProperties().set ("hot", true);

    for (auto* b : { &transport, &kitPrev, &kitNext, &kitButton, &saveKit, &generator })
        addAndMakeVisible (b);

    themeDots = std::make_unique<ThemeDots>();
    // The look copies the theme's colours only when it is built, so a new theme reaches the screen
    // through the owner's onRebuild.
    themeDots->onPick = [this] (int j)
    {
        klonkar_theme::set (j, true);

        if (onRebuild)
            onRebuild();
    };
    addAndMakeVisible (themeDots.get());

    const auto track = col::accent.withAlpha (0.45f);
    // Tempo shows one decimal at 1 per unit, so 120 reads "120.0 BPM"; swing and gate show whole
    // percent at 100 per unit.
    bar (bpm, bpmAttachment, "bpm", track, 1.0, [] (double v) { return juce::String (v, 1) + " BPM"; });
    bpm.setTooltip ("Tempo of the internal clock (a playing host's tempo wins). Drag, or double-click to type.");
    bar (swing, swingAttachment, "swing", track, 100.0, [] (double v) { return "SWING " + percent (v) + " %"; });
    swing.setTooltip ("Every second step later (straight rates).");
    bar (gate, gateAttachment, "gate", track, 100.0, [] (double v) { return "GATE " + percent (v) + " %"; });
    gate.setTooltip ("How long a step holds its lane's envelope before Release.");
}
