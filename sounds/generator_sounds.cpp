/*
 * Writes every sound parameter of the five lanes, followed by the sends, effects and GRIND. Each
 * lane is first passed through keepRhythm so that its reset does not lose dots and motion when
 * only sounds are renewed. BODY, SNARE, MACHINE, METAL and HIHAT are then filled in that order
 * from the style's ranges, mostly widened by wild, through Kit's set and pick. A name that a
 * parameter does not offer becomes a miss in Kit, and the run carries on.
 */
#include "sounds/generator.h"

#include <algorithm>

// The sounds half of a generator run. Each numbered block below draws in the order written;
// a chance whose threshold is 0 still takes its draw, so that every kit after it keeps its
// place in the engine's sequence.

namespace klonkar::gen
{

namespace
{
const std::vector<const char*> drums{ "Kick", "Snare", "Low Tom", "Mid Tom", "High Tom", "Rim", "Clap" };
const std::vector<const char*> snareAll{ "Classic", "Fat", "Piccolo", "Industrial", "Trash", "Brush" };
const std::vector<const char*> machAll{ "Steam",      "Grind",      "Pulse",        "Squeal", "Saw Rip",
                                        "Pulse Snap", "Fold Fire",  "FM Clang",     "Vox",    "Bit Grit",
                                        "Organ Bars", "Chip Steps", "Noise Shards", "Hollow", "Razor",
                                        "Reso Sweep", "Rectifier",  "Growl",        "Glass",  "Stack" };
const std::vector<const char*> metalAll{ "Bar", "Plate", "Pipe", "Bell", "Scrap" };
// The same names as machAll from its fifth entry on.
const char* const waves[] = { "Saw Rip",    "Pulse Snap", "Fold Fire",    "FM Clang", "Vox",   "Bit Grit",
                              "Organ Bars", "Chip Steps", "Noise Shards", "Hollow",   "Razor", "Reso Sweep",
                              "Rectifier",  "Growl",      "Glass",        "Stack" };
const char* const hb[] = { "Pedal", "Shaker" };
const char* const hd[] = { "Sizzle", "Trash", "Shaker", "Pedal" };
// 0 appears twice, so integer (0, 5) leaves the tune at 0 two times in six.
const float tunes[] = { 0, 0, 5, 7, 12, -12 };
const float divs[] = { 3, 5, 7 };

template <size_t N> std::vector<const char*> listOf (const std::array<const char*, N>& pool)
{
    // Copies the style's fixed array into the vector that four shuffles.
    return { pool.begin(), pool.end() };
}
} // namespace

void Maker::sounds()
{
    const Style& st = *style;
    const float w = settings->wild;

    // Every lane is reset before any lane is written.
    for (int lane = 0; lane < 5; ++lane)
        keepRhythm (lane, resetLane);

    // BODY. The pool's fourth name is drawn and left unused: corner A is always the kick.
    const auto body = four (listOf (st.bodyCorners), drums);
    kit.corners ("b_", "Kick", body[0], body[1], body[2]);

    // The growl chance is drawn before its amount; at wild 0.3 it passes at 0.59, and the amount
    // then ranges up to 0.06 plus the style's growlMax.
    const float growl = chance (0.5f + 0.3f * w) ? uniform (0.0f, 0.2f * w + st.growlMax) : 0.0f;
    // Taken here, before the decay and tone draws, although it is used further down; moving it
    // would shift every later value.
    const float driveDraw = draw();
    kit.set ("b_decay", uniform (st.bodyDecayLo, st.bodyDecayHi));
    kit.set ("b_tone", uniform (0.35f, 0.6f));
    kit.set ("b_fm", uniform (0.8f, 1.2f + 0.6f * w));
    kit.set ("b_punch", uniform (0.8f, 1.4f));
    kit.set ("b_noise", uniform (0.6f, 1.2f + 0.5f * w));
    // At wild 0.3 the drive reaches at most 0.255.
    const float drive = (0.15f + 0.35f * w) * driveDraw;
    kit.set ("b_drive", drive);
    kit.set ("growl", growl);
    kit.pick ("growl_type", 0.5f > draw() ? "Raw" : "Fat");
    kit.set ("growl_cut", uniform (500.0f, 2500.0f));
    kit.set ("growl_reso", uniform (0.2f, 0.5f));

    // For chiptune styles the chance is skipped entirely, and only the wave index is drawn.
    if (st.chiptune || chance (0.35f * w))
        kit.pick ("b_source", "Wave").pick ("b_wave", waves[integer (0, 15)]);

    // Louder growl and drive, and the long decays of the boomy styles, leave less headroom.
    const float longTail = st.bodyDecayLo > 0.6f ? 0.08f : 0.0f;
    // With growl 0.1, drive 0.2 and a long tail, the level is 0.34 - 0.065 - 0.04 - 0.08 = 0.155;
    // the floor of 0.07 keeps BODY audible.
    kit.set ("b_level", std::max (0.07f, 0.34f - 0.65f * growl - 0.2f * drive - longTail));

    // SNARE.
    const auto snare = four (listOf (st.snareCorners), snareAll);
    kit.corners ("s_", snare[0], snare[1], snare[2], snare[3]);
    kit.set ("s_snap", uniform (0.4f, 0.8f));
    kit.set ("s_length", uniform (0.3f, 0.9f));
    kit.set ("s_drive", uniform (0.0f, 0.1f + 0.4f * w));
    kit.set ("s_room", uniform (0.6f, 1.2f) * st.snareRoom);
    kit.set ("s_gate", st.snareGate);
    const int snareStep = integer (0, 4);
    // The step runs from -2 to 2; at wild 0.3 each step is worth 1.6, giving -3.2..3.2.
    kit.set ("s_tune", (2.0f * w + 1.0f) * (float) (snareStep - 2));

    if (st.chiptune || chance (0.25f * w))
        kit.pick ("s_source", "Wave").pick ("s_wave", waves[integer (0, 15)]);

    kit.set ("s_level", 0.6f);

    // MACHINE.
    const auto machine = four (listOf (st.machineCorners), machAll);
    kit.corners ("m_", machine[0], machine[1], machine[2], machine[3]);
    kit.set ("m_decay", uniform (st.machineDecayLo, st.machineDecayHi));
    kit.set ("m_attack", uniform (0.5f, 1.2f) * st.machineAttack);
    kit.set ("m_tone", uniform (0.45f, 0.7f));
    kit.set ("m_spread", uniform (0.0f, 0.6f));
    kit.set ("m_fold", uniform (0.0f, 0.4f * w));
    kit.set ("m_crush", uniform (0.0f, 0.3f * w) + (st.chiptune ? 0.4f : 0.0f));
    kit.set ("m_sweep", uniform (-0.4f, 0.4f) * w);
    kit.set ("m_rate", uniform (0.3f, 0.7f));
    // Centred on 0, ranging from -0.5 * wild to 0.5 * wild.
    kit.set ("m_scan", (draw() - 0.5f) * w);
    kit.set ("space", uniform (0.6f, 1.2f) * st.spaceScale);
    kit.set ("shimmer", st.shimmer);
    kit.set ("m_level", 0.9f);

    // METAL.
    const auto metal = four (listOf (st.metalCorners), metalAll);
    // METAL's parameters carry no prefix.
    kit.corners ("", metal[0], metal[1], metal[2], metal[3]);
    kit.set ("decay", uniform (st.metalDecayLo, st.metalDecayHi));
    kit.set ("tune", tunes[integer (0, 5)]);
    kit.set ("drive", uniform (0.0f, 0.1f + 0.3f * w));
    kit.set ("brightness", uniform (0.5f, 0.8f));
    kit.set ("rattle", uniform (0.0f, 0.4f * w));
    // The drop amount is drawn only when the chance passes.
    kit.set ("drop", chance (0.4f * w) ? uniform (2.0f, 12.0f) : 0.0f);
    kit.set ("level", 0.4f);

    // HIHAT: closed on A and open on C, whatever the style.
    const int hatB = integer (0, 1);
    const int hatD = integer (0, 3);
    kit.corners ("h_", "Closed", hb[hatB], "Open", hd[hatD]);
    kit.set ("h_decay", uniform (0.04f, 0.1f));
    kit.set ("h_tone", uniform (0.5f, 0.75f));
    kit.set ("h_drive", uniform (0.0f, 0.1f + 0.3f * w));
    const int hatStep = integer (0, 4);
    // At wild 0.3 each step is worth 1.9.
    kit.set ("h_tune", (3.0f * w + 1.0f) * (float) (hatStep - 2));

    if (st.chiptune || chance (0.25f * w))
        kit.pick ("h_source", "Wave").pick ("h_wave", waves[integer (0, 15)]);

    kit.set ("h_level", 0.75f);

    // Sends, lanes in order.
    kit.sends (0, 0.0f, 0.3f * st.tapeSend, 0.0f, 0.3f * st.reverbSend);
    kit.sends (1, 0.0f, st.tapeSend, 0.0f, st.reverbSend);
    // The two chorus draws sit between the send writes, so the lane order here fixes which draw
    // each lane gets.
    const float machineChorus = draw() < 0.4f ? 0.3f : 0.0f;
    kit.sends (2, machineChorus, st.tapeSend, st.delaySend, 1.2f * st.reverbSend);
    kit.sends (3, 0.0f, st.tapeSend, st.delaySend, 1.3f * st.reverbSend);
    const float hatChorus = draw() < 0.3f ? 0.2f : 0.0f;
    kit.sends (4, hatChorus, 0.0f, 0.5f * st.delaySend, 0.5f * st.reverbSend);

    // Effects and GRIND. Division indices: the tape echo runs two divisions longer.
    kit.set ("delay_time", divs[integer (0, 2)]);
    kit.set ("delay_feedback", uniform (0.3f, 0.5f));
    kit.set ("delay_spread", uniform (0.2f, 0.7f));
    // The tape time is the drawn division plus two, so a draw of 3 becomes 5.
    kit.set ("tape_time", divs[integer (0, 2)] + 2.0f);
    kit.set ("tape_feedback", uniform (0.35f, 0.6f));
    kit.set ("reverb_size", uniform (0.6f, 0.95f));
    kit.set ("reverb_decay", uniform (0.5f, 0.8f));
    kit.set ("reverb_shimmer", 0.6f * st.shimmer);
    // The upper bound grows with wild, from 1.0 at wild 0 to 2.0 at wild 1, before the style's
    // scale is applied.
    kit.set ("grind", uniform (0.5f, 1.0f + w) * st.grindScale);
    kit.set ("grind_tone", uniform (0.55f, 0.75f));
}

} // namespace klonkar::gen
