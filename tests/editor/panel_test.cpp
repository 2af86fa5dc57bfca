// The main panel: what it holds, what its controls say, where they sit and what they bind.
#include "editor/env_curve.h"
#include "editor/knob.h"
#include "editor/panel.h"
#include "editor/theme_dots.h"
#include "plugin/klonkar_processor.h"

#include <gtest/gtest.h>

namespace
{

using R = juce::Rectangle<int>;

// Builds a panel on a fresh processor and checks its fixed layout: how many controls it holds,
// their captions, value texts, colours, tooltips, button texts and properties, exact bounds, the
// theme dots' hit areas and picking, and that controls and parameters follow each other. The
// fixture's knob and combo helpers look controls up by component ID. When one is missing they
// record a failure and return the first control, so the test goes on. setParam writes a parameter
// from a real value, and utf8 builds strings from UTF-8 bytes for texts that are not plain ASCII.
juce::String utf8 (const char* text)
{
    return juce::String (juce::CharPointer_UTF8 (text));
}

class Panel : public ::testing::Test
{
protected:
    // Looks only at the panel's direct children with a matching component ID. A match that is not
    // a Knob counts as missing.
    KlonkarPanel::Knob& knob (const juce::String& id)
    {
        if (auto* c = panel.findChildWithID (id))
            if (auto* k = dynamic_cast<KlonkarPanel::Knob*> (c))
                return *k;

        // Returning the first knob lets the calling test keep running past a wrong ID instead of
        // stopping there.
        ADD_FAILURE() << "no knob " << id;
        return *panel.knobs.front();
    }

    juce::ComboBox& combo (const juce::String& id)
    {
        // Searches the panel's combos list, not its children, by component ID.
        for (auto* box : panel.combos)
            if (box->getComponentID() == id)
                return *box;

        ADD_FAILURE() << "no combo box " << id;
        return *panel.combos.getFirst();
    }

    void setParam (const juce::String& id, float value)
    {
        auto* p = processor.apvts.getParameter (id);
        // Converts the real value into the 0..1 range before notifying the host.
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    KlonkarProcessor processor;
    // Built after processor, which it takes by reference; declaration order guarantees this.
    KlonkarPanel panel{ processor };
};
} // namespace

TEST_F (Panel, HoldsEveryControl)
{
    EXPECT_EQ (panel.getWidth(), 1780);
    EXPECT_EQ (panel.getHeight(), 1082);

    // Each lane has its own knob count with its level knob last, plus four envelope knobs. 13 + 15
    // + 16 + 20 + 9 = 73 lane knobs.
    const size_t laneKnobs[]{ 13, 15, 16, 20, 9 };
    const char* const levels[]{ "b_level", "s_level", "m_level", "level", "h_level" };

    for (size_t l = 0; l < 5; ++l)
    {
        EXPECT_EQ (panel.lanes[l].knobs.size(), laneKnobs[l]);
        EXPECT_EQ (panel.lanes[l].knobs.back()->getComponentID(), levels[l]);
        EXPECT_EQ (panel.lanes[l].env.size(), 4u);
    }

    // Lane knobs, sends, envelopes, the effect rows and GRIND; corners, motion, rate, growl type and source.
    EXPECT_EQ (panel.knobs.size(), 73u + 20u + 20u + 18u + 2u);
    // There are four corner boxes per lane, one motion box and one rate box per lane, then growl
    // type and source. Each box has its own attachment.
    EXPECT_EQ (panel.combos.size(), 20 + 5 + 5 + 2);
    EXPECT_EQ (panel.comboAttachments.size(), panel.combos.size());
    EXPECT_EQ (panel.envCurves.size(), 5u);

    const size_t rowSizes[]{ 4, 5, 4, 5 };

    for (size_t r = 0; r < 4; ++r)
        EXPECT_EQ (panel.fxRows[r].size(), rowSizes[r]);
}

TEST_F (Panel, KnobCaptions)
{
    const struct
    {
        const char* id;
        const char* caption;
    } cases[]{
        { "b_tune", "TUNE" },       { "s_body_decay", "BODY DECAY" },
        { "growl_cut", "CUTOFF" },  { "b_env_a", "ATTACK" },
        { "growl", "GROWL" },       { "reverb_shimmer", "SHIMMER" },
        { "tape_time", "TIME" },    { "noise_len", "NOISE LENGTH" },
        { "ring_hz", "RING FREQ" }, { "seed", "SCRAP" },
        { "space_size", "SIZE" },   { "s_room_size", "SIZE" },
        { "grind_tone", "TONE" },   { "grind", "GRIND" },
        { "x_env_r", "RELEASE" },   { "b_send_chorus", "CHORUS" },
        { "h_send_tape", "TAPE" },  { "m_send_reverb", "REVERB" },
    };

    // Captions are the knob labels' texts, matched by parameter ID. s_room_size and space_size
    // share SIZE.
    for (const auto& c : cases)
        EXPECT_EQ (knob (c.id).label.getText(), c.caption) << c.id;

    // captionOf upper-cases and keeps a trailing space. From Metal Env Decay it keeps only DECAY.
    EXPECT_EQ (KlonkarPanel::Knob::captionOf ("Snare "), "SNARE ");
    EXPECT_EQ (KlonkarPanel::Knob::captionOf ("Metal Env Decay"), "DECAY");
}

TEST_F (Panel, EveryKnobCaptionFitsItsKnob)
{
    // Squeezed at most to the label's minimum scale, never cut short with an ellipsis.
    for (const auto& k : panel.knobs)
    {
        const auto& label = k->label;
        // The text room is the label's bounds less its border.
        const auto room = label.getBorderSize().subtractedFrom (label.getLocalBounds());
        const auto width = label.getFont().getStringWidthFloat (label.getText());
        // A caption fits if squeezing it to the minimum horizontal scale brings it within the
        // room. For example, 60 px of text at scale 0.5 fits a 30 px room.
        EXPECT_LE (width * label.getMinimumHorizontalScale(), (float) room.getWidth()) << label.getText();
        // The room must also be at least one line of the font high.
        EXPECT_GE (room.getHeight(), (int) label.getFont().getHeight()) << label.getText();
    }
}

TEST_F (Panel, KnobValueTexts)
{
    const struct
    {
        const char* id;
        double value;
        const char* text;
    } cases[]{
        { "ring_hz", 440.0, "440 Hz" }, { "ring_hz", 123.4, "123 Hz" }, { "ring_hz", 12.34, "12.3 Hz" },
        { "damping", 0.5, "0.50" },     { "tune", -3.0, "-3 st" },      { "damping", 0.0, "0" },
        { "decay", 0.9, "0.90 s" },     { "b_fm", 1.0, "1" },           { "chorus_type", 2.0, "I + II" },
        { "tape_time", 7.0, "1/8." },   { "b_env_r", 1.0, "Hold" },     { "seed", 7.0, "7" },
        { "wave", 16.0, "METAL 48" },
    };

    // ring_hz shows whole hertz at 123.4 but one decimal at 12.34. damping drops its decimals at
    // 0. b_env_r at 1 reads Hold.
    for (const auto& c : cases)
        EXPECT_EQ (knob (c.id).slider.getTextFromValue (c.value), c.text) << c.id << " " << c.value;

    // The named values of these two floats are their own texts.
    auto* gate = processor.apvts.getParameter ("s_gate");
    auto* choke = processor.apvts.getParameter ("h_choke");
    // getText takes a normalised value and a 24-character limit. The slider must give exactly that
    // text, and s_gate at 1.0 reads Off.
    EXPECT_EQ (knob ("s_gate").slider.getTextFromValue (1.0), gate->getText (1.0f, 24));
    EXPECT_EQ (knob ("h_choke").slider.getTextFromValue (0.3), choke->getText (0.3f, 24));
    EXPECT_EQ (knob ("s_gate").slider.getTextFromValue (1.0), "Off");
}

TEST_F (Panel, KnobColoursAndLevelKnobs)
{
    // Effect knobs share the accent brightened by 0.25. Lane knobs take their lane's colour, and
    // level knobs take col::hell.
    const auto accent = col::accent.brighter (0.25f);
    const struct
    {
        const char* id;
        juce::Colour fill;
    } cases[]{
        { "reverb_shimmer", accent }, { "chorus_rate", accent },      { "space_size", col::lane[2] },
        { "shimmer", col::lane[2] },  { "grind_tone", col::lane[0] }, { "growl_cut", col::lane[0] },
        { "x_env_a", col::lane[3] },  { "drive", col::lane[3] },      { "s_send_delay", col::lane[1] },
        { "h_tune", col::lane[4] },   { "m_scan", col::lane[2] },     { "b_level", col::hell },
        { "level", col::hell },
    };

    for (const auto& c : cases)
        EXPECT_EQ (knob (c.id).slider.findColour (juce::Slider::rotarySliderFillColourId), c.fill) << c.id;

    for (const auto* id : { "b_level", "s_level", "m_level", "level", "h_level" })
    {
        auto& k = knob (id);
        // Each lane's level knob is flagged big, has a brighter hell-coloured label and measures
        // 62 x 78 instead of 54 x 72.
        EXPECT_TRUE ((bool) k.slider.getProperties()["big"]) << id;
        EXPECT_EQ (k.label.findColour (juce::Label::textColourId), col::hell.brighter (0.2f));
        EXPECT_EQ (k.getWidth(), 62);
        EXPECT_EQ (k.getHeight(), 78);
    }

    // An ordinary knob is not big and keeps the dim label.
    EXPECT_FALSE ((bool) knob ("b_tune").slider.getProperties()["big"]);
    EXPECT_EQ (knob ("b_tune").label.findColour (juce::Label::textColourId), col::dim);
}

TEST_F (Panel, Tooltips)
{
    const struct
    {
        // Buttons, boxes and sliders all carry tooltips through SettableTooltipClient, so one
        // table covers them. A knob's tooltip belongs to its slider.
        juce::SettableTooltipClient* client;
        juce::String text;
    } cases[]{
        { &panel.play[1], "Play this lane. Keys: C2 - B2." },
        { &panel.play[4], "Play this lane. Keys: C5 up." },
        { &panel.mutate[0], "A new BODY sound: its knobs, corners and dot shuffled. Shift-click: only a little. The "
                            "envelope and level stay." },
        { &panel.mutate[3], "A new METAL sound: its knobs, corners and dot shuffled and a new material. Shift-click: "
                            "only a little. The envelope and level stay." },
        { &panel.undo[2], "Undo the last Mutate of this lane." },
        { &panel.mute[2], "Mute MACHINE." },
        { &panel.solo[3], "Solo METAL: only soloed lanes play (Alt-click: solo this one alone)." },
        { &panel.presetButton[1],
          "The SNARE preset: click for the list (Init, your presets, Save as..., the folder)." },
        { &panel.save[4], "Save this HIHAT sound as a preset (its knobs, corners, dot, Motion, envelope, level)." },
        { &panel.depth[0], "How far the motion moves the dot." },
        { &panel.rec[0], "Record a motion: switch on, then draw a path on the pad with the mouse. It loops once per "
                         "Rate." },
        { panel.motion[2], "Motion: the dot moves by itself (Orvalis's shapes, in time with the song); Recorded: the "
                           "path drawn with REC." },
        { panel.motionRate[2], "How long one cycle of the motion takes." },
        { panel.corners[0][0], "Body Corner A" },
        { panel.corners[3][3], "Corner D" },
        { panel.growlType, "Growl: Raw is sharp (it jumps an octave down when pushed), Fat is darker and thicker." },
        { panel.source, "What the \"Yours\" material is made of: a Orvalis wave or a sound you load." },
        { &panel.loadWav, "Load a WAV / AIFF: it becomes the \"Yours\" material; THROUGH lets the sound itself strike "
                          "the metal." },
        { &panel.reset, "The \"Yours\" material back to its source (forgets the mutations)." },
        { &panel.loadFile, "Your own wave from a sound file (WAV / AIFF): it is cut into single cycles that a \"From "
                           "file\" corner plays." },
        { &knob ("b_send_tape").slider,
          "How much of BODY goes to the Tape Echo (the effect's knobs are in FX & MASTER)." },
        { &knob ("x_send_reverb").slider,
          "How much of METAL goes to the Reverb (the effect's knobs are in FX & MASTER)." },
        { &knob ("s_body_decay").slider, "Snare Body Decay" },
        { &panel.transport, "The sequencer's own clock (Standalone, or while the host is stopped). In a playing host "
                            "it follows the host (SYNC)." },
        { &panel.bpm, "Tempo of the internal clock (a playing host's tempo wins). Drag, or double-click to type." },
        { &panel.swing, "Every second step later (straight rates)." },
        { &panel.gate, "How long a step holds its lane's envelope before Release." },
        { &panel.kitPrev, "The previous kit." },
        { &panel.kitButton, "The kit: the whole Klonkar (every lane, the effects, GRIND, tempo, the pattern). Click "
                            "for the list." },
        { &panel.saveKit, "Save the whole Klonkar as a kit." },
        { &panel.generator, "GENERATOR: a new Klonkar from a few choices (style, steps, tempo, busy, flying dots, "
                            "wild)." },
        { panel.envCurves[0].get(), "The lane's envelope: A, D to S while a key (or a step's Gate) holds, R after. R "
                                    "at its top = Hold: the hits ring out." },
    };

    // Each tooltip must match in full.
    for (const auto& c : cases)
        EXPECT_EQ (c.client->getTooltip(), c.text);
}

TEST_F (Panel, ButtonTextsAndProperties)
{
    // The play and undo texts contain non-ASCII symbols, so the expected texts are built from
    // UTF-8 bytes.
    EXPECT_EQ (panel.play[0].getButtonText(), utf8 ("\xe2\x96\xb6  BODY"));
    EXPECT_EQ (panel.undo[0].getButtonText(), utf8 ("\xe2\x86\xb6"));
    EXPECT_EQ (panel.transport.getButtonText(), "PLAY");
    // The kit button starts with no text, and nothing in this test pumps messages.
    EXPECT_EQ (panel.kitButton.getButtonText(), "");
    // tint holds an ARGB colour stored as an int. The mute, solo and rec tints are cast back to
    // unsigned 32 bits to compare.
    EXPECT_EQ ((int) panel.play[2].getProperties()["tint"], (int) col::lane[2].getARGB());
    EXPECT_TRUE ((bool) panel.mutate[2].getProperties()["hot"]);
    EXPECT_TRUE ((bool) panel.generator.getProperties()["hot"]);
    EXPECT_EQ ((juce::uint32) (int) panel.mute[0].getProperties()["tint"], 0xffc0443au);
    EXPECT_EQ ((juce::uint32) (int) panel.solo[0].getProperties()["tint"], 0xffd9b44au);
    EXPECT_EQ ((juce::uint32) (int) panel.rec[0].getProperties()["tint"], 0xffc0443au);
    // Undo stays disabled until a lane has been mutated.
    EXPECT_FALSE (panel.undo[0].isEnabled());
    EXPECT_EQ (panel.keys.getText(), "KEYS\nC0 - B1  BODY\nC2 - B2  SNARE\nC3 - B3  MACHINE\nC4 - B4  METAL\nC5 up   "
                                     "HIHAT\n\nMIDI channel 1 plays a lane's dot, channels 2 - 5 its corners A - D.");
}

TEST_F (Panel, BarTexts)
{
    EXPECT_EQ (panel.depth[0].getTextFromValue (0.5), "DEPTH 50");
    // Swing shows whole percents: 12.5 % shows as 12 and 13.5 % as 14.
    EXPECT_EQ (panel.swing.getTextFromValue (0.125), "SWING 12 %");
    EXPECT_EQ (panel.swing.getTextFromValue (0.135), "SWING 14 %");
    EXPECT_EQ (panel.gate.getTextFromValue (0.5), "GATE 50 %");
    EXPECT_EQ (panel.bpm.getTextFromValue (120.0), "120.0 BPM");
    // The BPM slider starts at 120.
    EXPECT_EQ (panel.bpm.getTextFromValue (panel.bpm.getValue()), "120.0 BPM");
}

TEST_F (Panel, ControlsFollowAndMoveTheirParameters)
{
    // From parameter to knob: a real value written to the parameter shows at once on the slider
    // and in its text.
    setParam ("b_tune", -7.0f);
    EXPECT_EQ (knob ("b_tune").slider.getValue(), -7.0);
    EXPECT_EQ (knob ("b_tune").slider.getTextFromValue (knob ("b_tune").slider.getValue()), "-7 st");

    // From knob to parameter: a synchronous slider change reaches the raw value within the same
    // call.
    knob ("growl").slider.setValue (0.25, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (processor.apvts.getRawParameterValue ("growl")->load(), 0.25f);

    // A choice parameter's real value is the item index: rate 4 selects item 4 of lane 3's box.
    setParam ("x_motion_rate", 4.0f);
    EXPECT_EQ (panel.motionRate[3]->getSelectedItemIndex(), 4);
    combo ("m_mat_b").setSelectedItemIndex (5, juce::sendNotificationSync);
    EXPECT_EQ (processor.apvts.getRawParameterValue ("m_mat_b")->load(), 5.0f);

    // Toggles work both ways: mute 3 writes x_mute, h_solo switches solo 4 on, and mute toggles on
    // a click.
    panel.mute[3].setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (processor.apvts.getRawParameterValue ("x_mute")->load(), 1.0f);
    setParam ("h_solo", 1.0f);
    EXPECT_TRUE (panel.solo[4].getToggleState());
    EXPECT_TRUE (panel.mute[3].getClickingTogglesState());
}

TEST_F (Panel, LaneBounds)
{
    const struct
    {
        // Lane controls are written as the lane offset, 294 x lane, plus their position in lane 0.
        juce::Component* c;
        R bounds;
    } cases[]{
        { &panel.play[0], { 24, 67, 100, 22 } },
        { &panel.mutate[1], { 294 + 127, 67, 66, 22 } },
        { &panel.undo[2], { 588 + 195, 67, 24, 22 } },
        { &panel.mute[3], { 882 + 232, 67, 26, 22 } },
        { &panel.solo[4], { 1176 + 261, 67, 26, 22 } },
        { &panel.presetPrev[0], { 24, 94, 22, 21 } },
        { &panel.presetNext[0], { 48, 94, 22, 21 } },
        { &panel.presetButton[1], { 294 + 73, 94, 161, 21 } },
        { &panel.save[4], { 1176 + 238, 94, 52, 21 } },
        { panel.corners[0][0], { 138, 122, 152, 23 } },
        { panel.corners[2][3], { 588 + 138, 122 + 78, 122, 23 } },
        { panel.corners[3][1], { 882 + 138, 148, 152, 23 } },
        { panel.motion[1], { 294 + 24, 232, 86, 22 } },
        { panel.motionRate[1], { 294 + 113, 232, 60, 22 } },
        { &panel.depth[1], { 294 + 176, 232, 76, 22 } },
        { &panel.rec[1], { 294 + 255, 232, 35, 22 } },
        { &knob ("b_tune"), { 22, 304, 54, 72 } },
        { &knob ("growl_cut"), { 22 + 54 * 4, 376, 54, 72 } },
        { &knob ("growl_reso"), { 22, 448, 54, 72 } },
        { &knob ("growl_hold"), { 76, 448, 54, 72 } },
        { &knob ("b_level"), { 234, 446, 62, 78 } },
        { &knob ("m_level"), { 588 + 234, 518, 62, 78 } },
        { &knob ("shimmer"), { 588 + 22 + 54 * 4, 448, 54, 72 } },
        { &knob ("h_level"), { 1176 + 234, 374, 62, 78 } },
        { &knob ("level"), { 882 + 234, 518, 62, 78 } },
        { &knob ("s_send_chorus"), { 294 + 22, 616, 54, 72 } },
        { &knob ("s_send_reverb"), { 294 + 22 + 162, 616, 54, 72 } },
        { &knob ("h_env_a"), { 1176 + 22, 704, 54, 72 } },
        { &knob ("h_env_r"), { 1176 + 22 + 162, 704, 54, 72 } },
        { panel.envCurves[2].get(), { 588 + 238, 712, 54, 56 } },
        { panel.growlType, { 186, 466, 50, 24 } },
        { &panel.snareInfo, { 320, 530, 262, 70 } },
        { &panel.loadFile, { 770, 258, 108, 22 } },
        { &panel.machineSource, { 768, 282, 112, 20 } },
        { panel.source, { 906, 258, 128, 22 } },
        { &panel.loadWav, { 1038, 258, 134, 22 } },
        { &panel.metalSource, { 906, 282, 210, 20 } },
        { &panel.reset, { 1120, 282, 52, 20 } },
    };

    // The failure message prints the ID and the actual bounds, so the moved control is easy to
    // find.
    for (const auto& c : cases)
        EXPECT_EQ (c.c->getBounds(), c.bounds) << c.c->getComponentID() << " " << c.c->getBounds().toString();

    // Lane cards are 282 wide and 294 apart, starting at x 16, so lane 2's card starts at 604.
    for (int l = 0; l < 5; ++l)
        EXPECT_EQ (panel.lanes[(size_t) l].card, R (294 * l + 16, 60, 282, 720));

    // The static helpers give the same layout without a panel instance. padBounds(3) is lane 3's
    // 104 x 104 pad at x 906.
    EXPECT_EQ (KlonkarPanel::padBounds (3), R (882 + 24, 122, 104, 104));
    EXPECT_EQ (KlonkarPanel::cornerThumbBounds (2), R (850, 174, 28, 23));
    EXPECT_EQ (KlonkarPanel::waveViewBounds(), R (612, 256, 150, 48));
    EXPECT_EQ (KlonkarPanel::laneSourceBounds (0), R (24, 256, 266, 48));
    EXPECT_EQ (KlonkarPanel::laneSourceBounds (1), R (318, 256, 266, 48));
    EXPECT_EQ (KlonkarPanel::laneSourceBounds (4), R (1200, 256, 266, 48));
    // The sequencer view spans the panel's width below the cards, from y 794.
    EXPECT_EQ (KlonkarPanel::seqViewBounds(), R (20, 794, 1740, 274));
}

TEST_F (Panel, FxColumnAndTopBarBounds)
{
    const struct
    {
        juce::Component* c;
        R bounds;
    } cases[]{
        { &knob ("chorus_rate"), { 1494, 108, 54, 72 } },
        { &knob ("chorus_return"), { 1656, 108, 54, 72 } },
        { &knob ("tape_return"), { 1710, 198, 54, 72 } },
        { &knob ("delay_return"), { 1656, 288, 54, 72 } },
        { &knob ("reverb_size"), { 1494, 378, 54, 72 } },
        { &knob ("reverb_return"), { 1710, 378, 54, 72 } },
        { panel.grind, { 1494, 468, 54, 72 } },
        { panel.grindTone, { 1548, 468, 54, 72 } },
        { &panel.keys, { 1614, 468, 144, 306 } },
        { &panel.transport, { 210, 15, 72, 26 } },
        { &panel.bpm, { 290, 15, 120, 26 } },
        { &panel.swing, { 418, 15, 120, 26 } },
        { &panel.gate, { 546, 15, 120, 26 } },
        { &panel.kitPrev, { 700, 15, 26, 26 } },
        { &panel.kitNext, { 729, 15, 26, 26 } },
        { &panel.kitButton, { 759, 15, 220, 26 } },
        { &panel.saveKit, { 983, 15, 84, 26 } },
        { &panel.generator, { 1079, 15, 104, 26 } },
        { panel.themeDots.get(), { 1605, 12, 99, 32 } },
    };

    // FX & MASTER knobs sit on a grid 54 wide with rows 90 apart from y 108. The top bar runs
    // along y 15.
    for (const auto& c : cases)
        EXPECT_EQ (c.c->getBounds(), c.bounds) << c.c->getComponentID();

    // Resizing the panel moves nothing.
    panel.setSize (900, 500);
    EXPECT_EQ (panel.generator.getBounds(), R (1079, 15, 104, 26));
}

TEST_F (Panel, ThemeDotsHitTest)
{
    // dotAt maps a point in the dots component to a dot index, or -1 outside every dot.
    auto& dots = *panel.themeDots;
    const struct
    {
        float x, y;
        int dot;
    } cases[]{
        { -0.5f, 16.0f, 0 }, { 4.0f, 16.0f, 0 },  { 24.4f, 16.0f, 0 },  { 24.5f, 16.0f, 1 },
        { 79.0f, 16.0f, 3 }, { 98.0f, 16.0f, 3 }, { 99.5f, 16.0f, -1 }, { -0.6f, 16.0f, -1 },
        { 10.0f, 2.0f, 0 },  { 10.0f, 1.9f, -1 }, { 10.0f, 29.9f, 0 },  { 10.0f, 30.0f, -1 },
    };

    // The cases fit four columns 25 wide starting at x -0.5, with a band from y 2 up to but not
    // including 30. So 24.4 falls in dot 0, 24.5 in dot 1, and 99.5 is outside.
    for (const auto& c : cases)
        EXPECT_EQ (dots.dotAt (c.x, c.y), c.dot) << c.x << ", " << c.y;
}

TEST_F (Panel, InfoTextsAndUndoFollowTheProcessor)
{
    // The metal source label puts Yours: before the processor's source info and uses the same text
    // as its tooltip.
    EXPECT_EQ (panel.metalSource.getText(), "Yours: " + processor.sourceInfo());
    EXPECT_EQ (panel.metalSource.getTooltip(), panel.metalSource.getText());
    EXPECT_EQ (panel.machineSource.getText(), processor.machineSourceInfo());

    for (auto& button : panel.undo)
        EXPECT_FALSE (button.isEnabled());

    // No message loop runs here, so refreshInfo is called by hand. After it, only lane 1's undo is
    // on.
    processor.mutateLane (1, 0.6f);
    panel.refreshInfo();
    EXPECT_FALSE (panel.undo[0].isEnabled());
    EXPECT_TRUE (panel.undo[1].isEnabled());
}

TEST_F (Panel, ThemeDotsTellTheirThemeAndPickOnlyAnother)
{
    auto& dots = *panel.themeDots;
    std::vector<int> picked;
    // onPick records every index reported, so the test can check what was picked and what was not.
    dots.onPick = [&] (int j) { picked.push_back (j); };

    const auto event = [&] (float x, float y)
    {
        const auto now = juce::Time::getCurrentTime();
        // Builds an event at (x, y) on the dots, using the main mouse source and the current time.
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { x, y }, {}, 0.0f, 0.0f, 0.0f,
                                 0.0f, 0.0f, &dots, &dots, now, { x, y }, now, 1, false);
    };

    // Hovering sets the tooltip to the theme under the pointer: x 30 is dot 1 and x 80 is dot 3.
    // At y 31, below the band, there is no tooltip.
    dots.mouseMove (event (30.0f, 16.0f));
    EXPECT_EQ (dots.getTooltip(), "Colours: Forge (only the look, remembered for every Klonkar)");
    dots.mouseMove (event (80.0f, 16.0f));
    EXPECT_EQ (dots.getTooltip(), "Colours: Concrete (only the look, remembered for every Klonkar)");
    dots.mouseMove (event (30.0f, 31.0f));
    EXPECT_EQ (dots.getTooltip(), "");

    const auto current = klonkar_theme::index();
    // A press on the current theme's dot, or outside the band, picks nothing.
    dots.mouseDown (event (25.0f * (float) current + 10.0f, 16.0f));
    dots.mouseDown (event (30.0f, 40.0f));
    EXPECT_TRUE (picked.empty());

    // Takes the dot two on from the current one, wrapping over four. For theme 0 that is dot 2,
    // pressed at x 60.
    const auto other = (current + 2) % 4;
    dots.mouseDown (event (25.0f * (float) other + 10.0f, 16.0f));
    EXPECT_EQ (picked, std::vector<int> ({ other }));
    EXPECT_FALSE (klonkar_theme::file().exists()) << "the dots only report; the panel's action writes";
}
