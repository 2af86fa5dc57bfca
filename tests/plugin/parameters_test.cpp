/*
 * Pins down the plugin's parameters as a host sees them. A table of 201 entries in host order
 * gives each one's id, name, kind, range, step, skew centre, default and unit.
 * MatchTheTableInHostOrder checks every entry against the processor, including the first value the
 * audio path reads. Each test gets a fresh processor through the Parameters fixture, whose helpers
 * convert between plain values, normalised values and text. The other tests cover choice lists,
 * shown and typed text, the 2^-20 grid for continuous values, non-finite input falling back to
 * defaults, on/off values stored as exactly 0 or 1, and state restore.
 */
#include "plugin/klonkar_processor.h"
#include "plugin/parameters.h"
#include "plugin/value_texts.h"

#include "body/drum_recipes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

namespace
{
// Decides how a table row is checked: real as SteppedFloat, integer as SteppedInt, choice as
// AudioParameterChoice, toggle as AudioParameterBool.
enum class Kind
{
    // A float, continuous on the grid when step is 0, stepped otherwise.
    real,
    // Every whole number from min to max.
    integer,
    // A list running from index 0 to max.
    choice,
    // On or off, checked only for a default of 0.
    toggle
};

// One row of the expected layout.
struct Expected
{
    int index; // host order, from 1
    // paramID, also the "id" property a saved state is matched by.
    const char* id;
    // Full name, compared with getName (100).
    const char* name;
    Kind kind;
    // Plain range ends, compared exactly with the NormalisableRange.
    float min, max;
    float step;   // float interval, 0 when continuous
    float centre; // value at normalised 0.5, 0 when linear
    float def;    // value or choice index
    // Unit label, empty when there is none.
    const char* label;
};

// Every parameter in host order.
const Expected table[]{
    { 1, "source", "Source", Kind::choice, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, "" },
    { 2, "wave", "Wave", Kind::integer, 0.0f, 94.0f, 1.0f, 0.0f, 16.0f, "" },
    { 3, "stretch", "Stretch", Kind::real, 0.0f, 1.0f, 0.0f, 0.0f, 0.6f, "" },
    { 4, "mat_a", "Corner A", Kind::choice, 0.0f, 5.0f, 0.0f, 0.0f, 0.0f, "" },
    { 5, "mat_b", "Corner B", Kind::choice, 0.0f, 5.0f, 0.0f, 0.0f, 1.0f, "" },
    { 6, "mat_c", "Corner C", Kind::choice, 0.0f, 5.0f, 0.0f, 0.0f, 4.0f, "" },
    { 7, "mat_d", "Corner D", Kind::choice, 0.0f, 5.0f, 0.0f, 0.0f, 5.0f, "" },
    { 8, "x", "X", Kind::real, 0.0f, 1.0f, 0.0f, 0.0f, 0.25f, "" },
    { 9, "y", "Y", Kind::real, 0.0f, 1.0f, 0.0f, 0.0f, 0.25f, "" },
    { 10, "tune", "Tune", Kind::real, -36.0f, 36.0f, 1.0f, 0.0f, 0.0f, "st" },
    { 11, "decay", "Decay", Kind::real, 0.03f, 6.0f, 0.0f, 0.8f, 0.9f, "s" },
    { 12, "damping", "Damping", Kind::real, 0.0f, 1.0f, 0.0f, 0.0f, 0.45f, "" },
    { 13, "position", "Position", Kind::real, 0.0f, 1.0f, 0.0f, 0.0f, 0.3f, "" },
    { 14, "brightness", "Brightness", Kind::real, 0.0f, 1.0f, 0.0f, 0.0f, 0.75f, "" },
    { 15, "drop", "Drop", Kind::real, 0.0f, 24.0f, 0.0f, 0.0f, 0.0f, "st" },
    { 16, "seed", "Scrap", Kind::integer, 1.0f, 64.0f, 1.0f, 0.0f, 7.0f, "" },
    { 17, "hardness", "Hardness", Kind::real, 0.0f, 1.0f, 0.0f, 0.0f, 0.8f, "" },
    { 18, "noise", "Noise", Kind::real, 0.0f, 1.0f, 0.0f, 0.0f, 0.1f, "" },
    { 19, "noise_len", "Noise Length", Kind::real, 0.001f, 0.15f, 0.0f, 0.015f, 0.01f, "s" },
    { 20, "rattle", "Rattle", Kind::real, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, "" },
    { 21, "rattle_time", "Rattle Time", Kind::real, 0.03f, 1.5f, 0.0f, 0.3f, 0.3f, "s" },
    { 22, "through", "Through", Kind::real, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, "" },
    { 23, "dry", "Dry", Kind::real, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, "" },
    { 24, "ring", "Ring", Kind::real, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, "" },
    { 25, "ring_hz", "Ring Freq", Kind::real, 20.0f, 4000.0f, 0.0f, 400.0f, 440.0f, "Hz" },
    { 26, "drive", "Drive", Kind::real, 0.0f, 1.0f, 0.0f, 0.0f, 0.1f, "" },
    { 27, "velocity", "Velocity", Kind::real, 0.0f, 1.0f, 0.0f, 0.0f, 0.7f, "" },
    { 28, "level", "Level", Kind::real, 0.0f, 1.0f, 0.0f, 0.0f, 0.8f, "" },
    { 29, "b_mat_a", "Body Corner A", Kind::choice, 0.0f, 6.0f, 0.0f, 0.0f, 0.0f, "" },
    { 30, "b_mat_b", "Body Corner B", Kind::choice, 0.0f, 6.0f, 0.0f, 0.0f, 1.0f, "" },
    { 31, "b_mat_c", "Body Corner C", Kind::choice, 0.0f, 6.0f, 0.0f, 0.0f, 2.0f, "" },
    { 32, "b_mat_d", "Body Corner D", Kind::choice, 0.0f, 6.0f, 0.0f, 0.0f, 5.0f, "" },
    { 33, "b_x", "Body X", Kind::real, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, "" },
    { 34, "b_y", "Body Y", Kind::real, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, "" },
    { 35, "b_tune", "Body Tune", Kind::real, -24.0f, 24.0f, 1.0f, 0.0f, 0.0f, "st" },
    { 36, "b_decay", "Body Decay", Kind::real, 0.0f, 1.0f, 0.0f, 0.0f, 0.5f, "" },
    { 37, "b_tone", "Body Tone", Kind::real, 0.0f, 1.0f, 0.0f, 0.0f, 0.5f, "" },
    { 38, "b_fm", "Body FM", Kind::real, 0.0f, 2.0f, 0.0f, 0.0f, 1.0f, "" },
    { 39, "b_punch", "Body Punch", Kind::real, 0.0f, 2.0f, 0.0f, 0.0f, 1.0f, "" },
    { 40, "b_noise", "Body Noise", Kind::real, 0.0f, 2.0f, 0.0f, 0.0f, 1.0f, "" },
    { 41, "b_drive", "Body Drive", Kind::real, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, "" },
    { 42, "growl", "Growl", Kind::real, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, "" },
    { 43, "growl_type", "Growl Type", Kind::choice, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, "" },
    { 44, "growl_cut", "Growl Cutoff", Kind::real, 80.0f, 12000.0f, 0.0f, 1500.0f, 2000.0f, "Hz" },
    { 45, "growl_reso", "Growl Reso", Kind::real, 0.0f, 1.0f, 0.0f, 0.0f, 0.35f, "" },
    { 46, "growl_hold", "Growl Hold", Kind::real, 0.0f, 1.0f, 0.0f, 0.0f, 0.4f, "" },
    { 47, "b_velocity", "Body Velocity", Kind::real, 0.0f, 1.0f, 0.0f, 0.0f, 0.7f, "" },
    { 48, "b_level", "Body Level", Kind::real, 0.0f, 1.0f, 0.0f, 0.0f, 0.8f, "" },
    { 49, "s_mat_a", "Snare Corner A", Kind::choice, 0.0f, 5.0f, 0.0f, 0.0f, 0.0f, "" },
    { 50, "s_mat_b", "Snare Corner B", Kind::choice, 0.0f, 5.0f, 0.0f, 0.0f, 1.0f, "" },
    { 51, "s_mat_c", "Snare Corner C", Kind::choice, 0.0f, 5.0f, 0.0f, 0.0f, 2.0f, "" },
    { 52, "s_mat_d", "Snare Corner D", Kind::choice, 0.0f, 5.0f, 0.0f, 0.0f, 3.0f, "" },
    { 53, "s_x", "Snare X", Kind::real, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, "" },
    { 54, "s_y", "Snare Y", Kind::real, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, "" },
    { 55, "s_tune", "Snare Tune", Kind::real, -24.0f, 24.0f, 1.0f, 0.0f, 0.0f, "st" },
    { 56, "s_body", "Snare Body", Kind::real, 0.0f, 1.0f, 0.0f, 0.0f, 0.6f, "" },
    { 57, "s_body_decay", "Snare Body Decay", Kind::real, 0.03f, 1.5f, 0.0f, 0.25f, 0.2f, "s" },
    { 58, "s_punch", "Snare Punch", Kind::real, 0.0f, 1.0f, 0.0f, 0.0f, 0.4f, "" },
    { 59, "s_snap", "Snare Snap", Kind::real, 0.0f, 1.0f, 0.0f, 0.0f, 0.5f, "" },
    { 60, "s_wires", "Snare Wires", Kind::real, 0.0f, 1.0f, 0.0f, 0.0f, 0.7f, "" },
    { 61, "s_length", "Snare Length", Kind::real, 0.05f, 4.0f, 0.0f, 0.7f, 0.6f, "s" },
    { 62, "s_tone", "Snare Tone", Kind::real, 0.0f, 1.0f, 0.0f, 0.0f, 0.55f, "" },
    { 63, "s_buzz", "Snare Buzz", Kind::real, 0.0f, 1.0f, 0.0f, 0.0f, 0.3f, "" },
    { 64, "s_drive", "Snare Drive", Kind::real, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, "" },
    { 65, "s_room", "Snare Room", Kind::real, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, "" },
    { 66, "s_room_size", "Snare Room Size", Kind::real, 0.0f, 1.0f, 0.0f, 0.0f, 0.6f, "" },
    { 67, "s_gate", "Snare Gate", Kind::real, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, "" },
    { 68, "s_velocity", "Snare Velocity", Kind::real, 0.0f, 1.0f, 0.0f, 0.0f, 0.7f, "" },
    { 69, "s_level", "Snare Level", Kind::real, 0.0f, 1.0f, 0.0f, 0.0f, 0.8f, "" },
    { 70, "m_mat_a", "Machine Corner A", Kind::choice, 0.0f, 20.0f, 0.0f, 0.0f, 0.0f, "" },
    { 71, "m_mat_b", "Machine Corner B", Kind::choice, 0.0f, 20.0f, 0.0f, 0.0f, 1.0f, "" },
    { 72, "m_mat_c", "Machine Corner C", Kind::choice, 0.0f, 20.0f, 0.0f, 0.0f, 2.0f, "" },
    { 73, "m_mat_d", "Machine Corner D", Kind::choice, 0.0f, 20.0f, 0.0f, 0.0f, 3.0f, "" },
    { 74, "m_x", "Machine X", Kind::real, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, "" },
    { 75, "m_y", "Machine Y", Kind::real, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, "" },
    { 76, "m_wave", "Machine Wave", Kind::integer, 0.0f, 95.0f, 1.0f, 0.0f, 40.0f, "" },
    { 77, "m_scan", "Machine Scan", Kind::real, -1.0f, 1.0f, 0.0f, 0.0f, 0.0f, "" },
    { 78, "m_spread", "Machine Spread", Kind::real, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, "" },
    { 79, "m_fold", "Machine Fold", Kind::real, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, "" },
    { 80, "m_tune", "Machine Tune", Kind::real, -36.0f, 36.0f, 1.0f, 0.0f, 0.0f, "st" },
    { 81, "m_attack", "Machine Attack", Kind::real, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, "" },
    { 82, "m_decay", "Machine Decay", Kind::real, 0.02f, 4.0f, 0.0f, 0.4f, 0.35f, "s" },
    { 83, "m_tone", "Machine Tone", Kind::real, 0.0f, 1.0f, 0.0f, 0.0f, 0.55f, "" },
    { 84, "m_rate", "Machine Rate", Kind::real, 0.0f, 1.0f, 0.0f, 0.0f, 0.5f, "" },
    { 85, "m_sweep", "Machine Sweep", Kind::real, -1.0f, 1.0f, 0.0f, 0.0f, 0.0f, "" },
    { 86, "m_crush", "Machine Crush", Kind::real, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, "" },
    { 87, "space", "Space", Kind::real, 0.0f, 1.0f, 0.0f, 0.0f, 0.2f, "" },
    { 88, "space_size", "Space Size", Kind::real, 0.0f, 1.0f, 0.0f, 0.0f, 0.6f, "" },
    { 89, "space_decay", "Space Decay", Kind::real, 0.0f, 1.0f, 0.0f, 0.0f, 0.45f, "" },
    { 90, "shimmer", "Shimmer", Kind::real, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, "" },
    { 91, "m_velocity", "Machine Velocity", Kind::real, 0.0f, 1.0f, 0.0f, 0.0f, 0.7f, "" },
    { 92, "m_level", "Machine Level", Kind::real, 0.0f, 1.0f, 0.0f, 0.0f, 0.6f, "" },
    { 93, "h_mat_a", "Hihat Corner A", Kind::choice, 0.0f, 5.0f, 0.0f, 0.0f, 0.0f, "" },
    { 94, "h_mat_b", "Hihat Corner B", Kind::choice, 0.0f, 5.0f, 0.0f, 0.0f, 1.0f, "" },
    { 95, "h_mat_c", "Hihat Corner C", Kind::choice, 0.0f, 5.0f, 0.0f, 0.0f, 2.0f, "" },
    { 96, "h_mat_d", "Hihat Corner D", Kind::choice, 0.0f, 5.0f, 0.0f, 0.0f, 3.0f, "" },
    { 97, "h_x", "Hihat X", Kind::real, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, "" },
    { 98, "h_y", "Hihat Y", Kind::real, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, "" },
    { 99, "h_tune", "Hihat Tune", Kind::real, -24.0f, 24.0f, 1.0f, 0.0f, 0.0f, "st" },
    { 100, "h_decay", "Hihat Decay", Kind::real, 0.01f, 3.0f, 0.0f, 0.3f, 0.08f, "s" },
    { 101, "h_tone", "Hihat Tone", Kind::real, 0.0f, 1.0f, 0.0f, 0.0f, 0.6f, "" },
    { 102, "h_metal", "Hihat Metal", Kind::real, 0.0f, 1.0f, 0.0f, 0.0f, 0.7f, "" },
    { 103, "h_sizzle", "Hihat Sizzle", Kind::real, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, "" },
    { 104, "h_drive", "Hihat Drive", Kind::real, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, "" },
    { 105, "h_choke", "Hihat Choke", Kind::real, 0.0f, 1.0f, 0.0f, 0.0f, 0.3f, "" },
    { 106, "h_velocity", "Hihat Velocity", Kind::real, 0.0f, 1.0f, 0.0f, 0.0f, 0.7f, "" },
    { 107, "h_level", "Hihat Level", Kind::real, 0.0f, 1.0f, 0.0f, 0.0f, 0.7f, "" },
    { 108, "b_source", "Body Source", Kind::choice, 0.0f, 2.0f, 0.0f, 0.0f, 0.0f, "" },
    { 109, "b_wave", "Body Wave", Kind::integer, 0.0f, 15.0f, 1.0f, 0.0f, 0.0f, "" },
    { 110, "s_source", "Snare Source", Kind::choice, 0.0f, 2.0f, 0.0f, 0.0f, 0.0f, "" },
    { 111, "s_wave", "Snare Wave", Kind::integer, 0.0f, 15.0f, 1.0f, 0.0f, 0.0f, "" },
    { 112, "h_source", "Hihat Source", Kind::choice, 0.0f, 2.0f, 0.0f, 0.0f, 0.0f, "" },
    { 113, "h_wave", "Hihat Wave", Kind::integer, 0.0f, 15.0f, 1.0f, 0.0f, 0.0f, "" },
    { 114, "b_env_a", "Body Env Attack", Kind::real, 0.0f, 2.0f, 0.0f, 0.15f, 0.0f, "s" },
    { 115, "b_env_d", "Body Env Decay", Kind::real, 0.005f, 5.0f, 0.0f, 0.4f, 0.3f, "s" },
    { 116, "b_env_s", "Body Env Sustain", Kind::real, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, "" },
    { 117, "b_env_r", "Body Env Release", Kind::real, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, "" },
    { 118, "s_env_a", "Snare Env Attack", Kind::real, 0.0f, 2.0f, 0.0f, 0.15f, 0.0f, "s" },
    { 119, "s_env_d", "Snare Env Decay", Kind::real, 0.005f, 5.0f, 0.0f, 0.4f, 0.3f, "s" },
    { 120, "s_env_s", "Snare Env Sustain", Kind::real, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, "" },
    { 121, "s_env_r", "Snare Env Release", Kind::real, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, "" },
    { 122, "m_env_a", "Machine Env Attack", Kind::real, 0.0f, 2.0f, 0.0f, 0.15f, 0.0f, "s" },
    { 123, "m_env_d", "Machine Env Decay", Kind::real, 0.005f, 5.0f, 0.0f, 0.4f, 0.3f, "s" },
    { 124, "m_env_s", "Machine Env Sustain", Kind::real, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, "" },
    { 125, "m_env_r", "Machine Env Release", Kind::real, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, "" },
    { 126, "x_env_a", "Metal Env Attack", Kind::real, 0.0f, 2.0f, 0.0f, 0.15f, 0.0f, "s" },
    { 127, "x_env_d", "Metal Env Decay", Kind::real, 0.005f, 5.0f, 0.0f, 0.4f, 0.3f, "s" },
    { 128, "x_env_s", "Metal Env Sustain", Kind::real, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, "" },
    { 129, "x_env_r", "Metal Env Release", Kind::real, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, "" },
    { 130, "h_env_a", "Hihat Env Attack", Kind::real, 0.0f, 2.0f, 0.0f, 0.15f, 0.0f, "s" },
    { 131, "h_env_d", "Hihat Env Decay", Kind::real, 0.005f, 5.0f, 0.0f, 0.4f, 0.3f, "s" },
    { 132, "h_env_s", "Hihat Env Sustain", Kind::real, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, "" },
    { 133, "h_env_r", "Hihat Env Release", Kind::real, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, "" },
    { 134, "bpm", "Tempo", Kind::real, 40.0f, 240.0f, 0.1f, 0.0f, 120.0f, "BPM" },
    { 135, "b_motion", "Body Motion", Kind::choice, 0.0f, 11.0f, 0.0f, 0.0f, 0.0f, "" },
    { 136, "b_motion_rate", "Body Motion Rate", Kind::choice, 0.0f, 5.0f, 0.0f, 0.0f, 2.0f, "" },
    { 137, "b_motion_depth", "Body Motion Depth", Kind::real, 0.0f, 1.0f, 0.0f, 0.0f, 0.5f, "" },
    { 138, "s_motion", "Snare Motion", Kind::choice, 0.0f, 11.0f, 0.0f, 0.0f, 0.0f, "" },
    { 139, "s_motion_rate", "Snare Motion Rate", Kind::choice, 0.0f, 5.0f, 0.0f, 0.0f, 2.0f, "" },
    { 140, "s_motion_depth", "Snare Motion Depth", Kind::real, 0.0f, 1.0f, 0.0f, 0.0f, 0.5f, "" },
    { 141, "m_motion", "Machine Motion", Kind::choice, 0.0f, 11.0f, 0.0f, 0.0f, 0.0f, "" },
    { 142, "m_motion_rate", "Machine Motion Rate", Kind::choice, 0.0f, 5.0f, 0.0f, 0.0f, 2.0f, "" },
    { 143, "m_motion_depth", "Machine Motion Depth", Kind::real, 0.0f, 1.0f, 0.0f, 0.0f, 0.5f, "" },
    { 144, "x_motion", "Metal Motion", Kind::choice, 0.0f, 11.0f, 0.0f, 0.0f, 0.0f, "" },
    { 145, "x_motion_rate", "Metal Motion Rate", Kind::choice, 0.0f, 5.0f, 0.0f, 0.0f, 2.0f, "" },
    { 146, "x_motion_depth", "Metal Motion Depth", Kind::real, 0.0f, 1.0f, 0.0f, 0.0f, 0.5f, "" },
    { 147, "h_motion", "Hihat Motion", Kind::choice, 0.0f, 11.0f, 0.0f, 0.0f, 0.0f, "" },
    { 148, "h_motion_rate", "Hihat Motion Rate", Kind::choice, 0.0f, 5.0f, 0.0f, 0.0f, 2.0f, "" },
    { 149, "h_motion_depth", "Hihat Motion Depth", Kind::real, 0.0f, 1.0f, 0.0f, 0.0f, 0.5f, "" },
    { 150, "b_mute", "Body Mute", Kind::toggle, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, "" },
    { 151, "b_solo", "Body Solo", Kind::toggle, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, "" },
    { 152, "s_mute", "Snare Mute", Kind::toggle, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, "" },
    { 153, "s_solo", "Snare Solo", Kind::toggle, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, "" },
    { 154, "m_mute", "Machine Mute", Kind::toggle, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, "" },
    { 155, "m_solo", "Machine Solo", Kind::toggle, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, "" },
    { 156, "x_mute", "Metal Mute", Kind::toggle, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, "" },
    { 157, "x_solo", "Metal Solo", Kind::toggle, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, "" },
    { 158, "h_mute", "Hihat Mute", Kind::toggle, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, "" },
    { 159, "h_solo", "Hihat Solo", Kind::toggle, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, "" },
    { 160, "swing", "Swing", Kind::real, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, "" },
    { 161, "gate", "Gate", Kind::real, 0.05f, 1.0f, 0.0f, 0.0f, 0.5f, "" },
    { 162, "grind", "Grind", Kind::real, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, "" },
    { 163, "grind_tone", "Grind Tone", Kind::real, 0.0f, 1.0f, 0.0f, 0.0f, 0.7f, "" },
    { 164, "b_send_chorus", "Body Send Chorus", Kind::real, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, "" },
    { 165, "b_send_tape", "Body Send Tape", Kind::real, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, "" },
    { 166, "b_send_delay", "Body Send Delay", Kind::real, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, "" },
    { 167, "b_send_reverb", "Body Send Reverb", Kind::real, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, "" },
    { 168, "s_send_chorus", "Snare Send Chorus", Kind::real, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, "" },
    { 169, "s_send_tape", "Snare Send Tape", Kind::real, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, "" },
    { 170, "s_send_delay", "Snare Send Delay", Kind::real, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, "" },
    { 171, "s_send_reverb", "Snare Send Reverb", Kind::real, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, "" },
    { 172, "m_send_chorus", "Machine Send Chorus", Kind::real, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, "" },
    { 173, "m_send_tape", "Machine Send Tape", Kind::real, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, "" },
    { 174, "m_send_delay", "Machine Send Delay", Kind::real, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, "" },
    { 175, "m_send_reverb", "Machine Send Reverb", Kind::real, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, "" },
    { 176, "x_send_chorus", "Metal Send Chorus", Kind::real, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, "" },
    { 177, "x_send_tape", "Metal Send Tape", Kind::real, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, "" },
    { 178, "x_send_delay", "Metal Send Delay", Kind::real, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, "" },
    { 179, "x_send_reverb", "Metal Send Reverb", Kind::real, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, "" },
    { 180, "h_send_chorus", "Hihat Send Chorus", Kind::real, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, "" },
    { 181, "h_send_tape", "Hihat Send Tape", Kind::real, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, "" },
    { 182, "h_send_delay", "Hihat Send Delay", Kind::real, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, "" },
    { 183, "h_send_reverb", "Hihat Send Reverb", Kind::real, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, "" },
    { 184, "chorus_rate", "Chorus Rate", Kind::real, 0.0f, 1.0f, 0.0f, 0.0f, 0.3f, "" },
    { 185, "chorus_depth", "Chorus Depth", Kind::real, 0.0f, 1.0f, 0.0f, 0.0f, 0.5f, "" },
    { 186, "chorus_type", "Chorus Type", Kind::choice, 0.0f, 2.0f, 0.0f, 0.0f, 0.0f, "" },
    { 187, "chorus_return", "Chorus Return", Kind::real, 0.0f, 1.0f, 0.0f, 0.0f, 0.8f, "" },
    { 188, "tape_time", "Tape Time", Kind::choice, 0.0f, 9.0f, 0.0f, 0.0f, 7.0f, "" },
    { 189, "tape_feedback", "Tape Feedback", Kind::real, 0.0f, 1.0f, 0.0f, 0.0f, 0.35f, "" },
    { 190, "tape_tone", "Tape Tone", Kind::real, 0.0f, 1.0f, 0.0f, 0.0f, 0.5f, "" },
    { 191, "tape_wow", "Tape Wow", Kind::real, 0.0f, 1.0f, 0.0f, 0.0f, 0.35f, "" },
    { 192, "tape_return", "Tape Return", Kind::real, 0.0f, 1.0f, 0.0f, 0.0f, 0.8f, "" },
    { 193, "delay_time", "Delay Time", Kind::choice, 0.0f, 9.0f, 0.0f, 0.0f, 5.0f, "" },
    { 194, "delay_feedback", "Delay Feedback", Kind::real, 0.0f, 1.0f, 0.0f, 0.0f, 0.35f, "" },
    { 195, "delay_spread", "Delay Spread", Kind::real, 0.0f, 1.0f, 0.0f, 0.0f, 0.3f, "" },
    { 196, "delay_return", "Delay Return", Kind::real, 0.0f, 1.0f, 0.0f, 0.0f, 0.8f, "" },
    { 197, "reverb_size", "Reverb Size", Kind::real, 0.0f, 1.0f, 0.0f, 0.0f, 0.7f, "" },
    { 198, "reverb_decay", "Reverb Decay", Kind::real, 0.0f, 1.0f, 0.0f, 0.0f, 0.55f, "" },
    { 199, "reverb_tone", "Reverb Tone", Kind::real, 0.0f, 1.0f, 0.0f, 0.0f, 0.55f, "" },
    { 200, "reverb_shimmer", "Reverb Shimmer", Kind::real, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, "" },
    { 201, "reverb_return", "Reverb Return", Kind::real, 0.0f, 1.0f, 0.0f, 0.0f, 0.8f, "" },
};

// 2^20. A continuous normalised value must be a whole multiple of 1 / grid.
constexpr double grid = 1048576.0;

// Scaling a float by a power of two in double is exact, so the test is exact. 0.25 gives 262144
// and passes, while 0.1f gives a fraction and fails.
bool onGrid (float normalised)
{
    const double scaled = (double) normalised * grid;
    return scaled == std::floor (scaled);
}

class Parameters : public ::testing::Test
{
protected:
    // A new processor for each test, so values set in one test never reach another.
    KlonkarProcessor processor;

    // Records a failure naming the id when the lookup finds nothing.
    juce::RangedAudioParameter& param (const juce::String& id)
    {
        auto* p = processor.apvts.getParameter (id);
        EXPECT_NE (p, nullptr) << id;
        return *p;
    }

    // Plain value to shown text. For example, textOf ("h_choke", 0.5f) gives "17.3 ms".
    juce::String textOf (const juce::String& id, float value)
    {
        auto& p = param (id);
        return p.getText (p.convertTo0to1 (value), 0);
    }

    // Text to plain value, the path a host takes when a user types a value.
    float valueOfText (const juce::String& id, const juce::String& text)
    {
        auto& p = param (id);
        return p.convertFrom0to1 (p.getValueForText (text));
    }
};
} // namespace

TEST_F (Parameters, MatchTheTableInHostOrder)
{
    const auto& params = processor.getParameters();
    // The table, numParameters and the processor's list must all hold the same count, 201.
    ASSERT_EQ (params.size(), (int) std::size (table));
    ASSERT_EQ (params.size(), numParameters);

    for (const auto& e : table)
    {
        SCOPED_TRACE (e.id);
        // Table indices start at 1 and the host's list at 0.
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[e.index - 1]);
        ASSERT_NE (p, nullptr);

        EXPECT_EQ (p->getParameterIndex(), e.index - 1);
        EXPECT_EQ (p->paramID, juce::String (e.id));
        // At 100 characters, no name here is cut short.
        EXPECT_EQ (p->getName (100), juce::String (e.name));
        EXPECT_EQ (p->getVersionHint(), 1);
        EXPECT_EQ (p->getLabel(), juce::String (e.label));
        EXPECT_TRUE (p->isAutomatable());

        const auto& range = p->getNormalisableRange();
        EXPECT_EQ (range.start, e.min);
        EXPECT_EQ (range.end, e.max);

        // Default in plain units, such as 16 for wave.
        const auto defaultValue = p->convertFrom0to1 (p->getDefaultValue());

        switch (e.kind)
        {
        case Kind::real:
        {
            ASSERT_NE (dynamic_cast<SteppedFloat*> (p), nullptr);
            EXPECT_EQ (range.interval, e.step);

            if (e.step > 0.0f)
            {
                EXPECT_TRUE (p->isDiscrete());
                // The step count comes from the range. Tune (-36 to 36, step 1) gives 73 and bpm
                // (40 to 240, step 0.1) gives 2001.
                EXPECT_EQ (p->getNumSteps(), (int) std::lround ((e.max - e.min) / e.step) + 1);
                // Stepped defaults sit exactly on a step, so they compare exactly.
                EXPECT_EQ (defaultValue, e.def);
            }
            else
            {
                EXPECT_FALSE (p->isDiscrete());
                // Continuous floats report the JUCE default step count, not their grid size.
                EXPECT_EQ (p->getNumSteps(), juce::AudioProcessor::getDefaultNumParameterSteps());
                EXPECT_TRUE (onGrid (p->getDefaultValue()));
                // The snapped default may miss the table value by up to one grid step in plain
                // units. For decay, 5.97 / 2^20 is about 5.7e-6, and its default shows as
                // 0.8999986.
                EXPECT_NEAR (defaultValue, e.def, (e.max - e.min) / grid);
            }

            // Skewed ranges must put their centre at normalised 0.5 within one part in a million.
            // Linear ones put the midpoint there, so -1 to 1 gives 0.
            if (e.centre > 0.0f)
                EXPECT_NEAR (p->convertFrom0to1 (0.5f), e.centre, e.centre * 1.0e-6f);
            else
                EXPECT_NEAR (p->convertFrom0to1 (0.5f), 0.5f * (e.min + e.max), 1.0e-6f);

            break;
        }

        case Kind::integer:
            ASSERT_NE (dynamic_cast<SteppedInt*> (p), nullptr);
            EXPECT_TRUE (p->isDiscrete());
            // One step per whole value, so wave (0 to 94) gives 95.
            EXPECT_EQ (p->getNumSteps(), (int) (e.max - e.min) + 1);
            EXPECT_EQ (defaultValue, e.def);
            break;

        case Kind::choice:
            ASSERT_NE (dynamic_cast<juce::AudioParameterChoice*> (p), nullptr);
            // Choices start at index 0, so m_mat's max of 20 means 21 entries.
            EXPECT_EQ (p->getNumSteps(), (int) e.max + 1);
            EXPECT_EQ (defaultValue, e.def);
            break;

        case Kind::toggle:
            ASSERT_NE (dynamic_cast<juce::AudioParameterBool*> (p), nullptr);
            // For toggles, only the normalised default is checked.
            EXPECT_EQ (p->getDefaultValue(), 0.0f);
            break;
        }

        // The value the audio path reads before anything is set.
        EXPECT_EQ (processor.apvts.getRawParameterValue (e.id)->load(), defaultValue);
    }
}

TEST_F (Parameters, IdsAreUniqueAndLandmarksSitInPlace)
{
    std::set<juce::String> ids;

    for (auto* p : processor.getParameters())
        EXPECT_TRUE (ids.insert (dynamic_cast<juce::AudioProcessorParameterWithID*> (p)->paramID).second);

    const auto idAt = [this] (int index)
    { return dynamic_cast<juce::AudioProcessorParameterWithID*> (processor.getParameters()[index - 1])->paramID; };

    // These fix the first entry, two points in the middle and the last, so an insertion or reorder
    // shifts one of them.
    EXPECT_EQ (idAt (1), "source");
    EXPECT_EQ (idAt (76), "m_wave");
    EXPECT_EQ (idAt (134), "bpm");
    EXPECT_EQ (idAt (201), "reverb_return");
}

TEST_F (Parameters, StepCountsForTheHost)
{
    // 73 = 72 semitones + 1, 49 = 48 + 1, and 2001 = 200 BPM in tenths + 1. drop carries the
    // semitone label but stays continuous.
    EXPECT_EQ (param ("tune").getNumSteps(), 73);
    EXPECT_EQ (param ("m_tune").getNumSteps(), 73);
    EXPECT_EQ (param ("b_tune").getNumSteps(), 49);
    EXPECT_EQ (param ("h_tune").getNumSteps(), 49);
    EXPECT_EQ (param ("bpm").getNumSteps(), 2001);
    EXPECT_TRUE (param ("bpm").isDiscrete());
    EXPECT_FALSE (param ("drop").isDiscrete());
    EXPECT_EQ (param ("drop").getLabel(), "st");
}

// Each choice list must match in text and order. A choice holds an index, so a reorder would
// change which entry a stored index selects.
TEST_F (Parameters, ChoiceLists)
{
    struct Case
    {
        const char* id;
        juce::StringArray texts;
    };

    const Case cases[]{
        { "source", { "Orvalis wave", "Loaded sound" } },
        { "mat_a", { "Bar", "Plate", "Pipe", "Bell", "Scrap", "Yours" } },
        { "b_mat_a", { "Kick", "Snare", "Low Tom", "Mid Tom", "High Tom", "Rim", "Clap" } },
        { "s_mat_d", { "Classic", "Fat", "Piccolo", "Industrial", "Trash", "Brush" } },
        { "m_mat_b", { "Steam",     "Grind",    "Pulse",      "Squeal",    "From file",  "Saw Rip",    "Pulse Snap",
                       "Fold Fire", "FM Clang", "Vox",        "Bit Grit",  "Organ Bars", "Chip Steps", "Noise Shards",
                       "Hollow",    "Razor",    "Reso Sweep", "Rectifier", "Growl",      "Glass",      "Stack" } },
        { "h_mat_c", { "Closed", "Pedal", "Open", "Sizzle", "Shaker", "Trash" } },
        { "growl_type", { "Raw", "Fat" } },
        { "s_source", { "Synth", "Wave", "Sample" } },
        { "x_motion",
          { "Off", "Circle", "Figure 8", "Left-Right", "Up-Down", "Diagonal A-D", "Diagonal B-C", "Square",
            "Lissajous 3:2", "Spiral", "Random", "Recorded" } },
        { "h_motion_rate", { "4 bars", "2 bars", "1 bar", "1/2", "1/4", "1/8" } },
        { "chorus_type", { "I", "II", "I + II" } },
        { "tape_time", { "1/32", "1/16T", "1/16", "1/8T", "1/16.", "1/8", "1/4T", "1/8.", "1/4", "1/2" } },
        { "delay_time", { "1/32", "1/16T", "1/16", "1/8T", "1/16.", "1/8", "1/4T", "1/8.", "1/4", "1/2" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        // A parameter that is not a choice gives null here and fails the assert.
        auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&param (c.id));
        ASSERT_NE (choice, nullptr);
        EXPECT_EQ (choice->choices, c.texts);
    }

    // Seven leans, matching the seven Lean values MetalKnobsAndTuneStayInRange walks through.
    EXPECT_EQ (KlonkarProcessor::leanNames(),
               juce::StringArray ({ "Any", "Brighter", "Darker", "Shorter", "Longer", "Weirder", "Cleaner" }));
    // 21 kinds, the same count as the machine corner choices.
    EXPECT_EQ (KlonkarProcessor::kindNames().size(), 21);

    // The drum list is the engine's own, so the two can never drift apart.
    for (int i = 0; i < KlonkarProcessor::drumNames().size(); ++i)
        EXPECT_EQ (KlonkarProcessor::drumNames()[i], juce::String (klonkar::body::drumName (i)));
}

// The text shown at each default, read from the normalised default. Continuous defaults show their
// grid-snapped value, so stretch's 0.6 reads 0.6000004.
TEST_F (Parameters, DefaultTexts)
{
    struct Case
    {
        const char* id;
        const char* text;
    };

    // wave 16 reads METAL 48 and m_wave 40 reads EXPERIMENT 72. In every wave name here, the
    // number is the index plus 32.
    const Case cases[]{
        { "source", "Orvalis wave" },
        { "wave", "METAL 48" },
        { "stretch", "0.6000004" },
        { "mat_d", "Yours" },
        { "tune", "0" },
        { "decay", "0.8999986" },
        { "seed", "7" },
        { "m_wave", "EXPERIMENT 72" },
        { "b_wave", "Saw Rip" },
        { "s_gate", "Off" },
        { "h_choke", "5.5 ms" },
        { "b_env_r", "Hold" },
        { "bpm", "120.0" },
        { "x_motion_rate", "1 bar" },
        { "h_mute", "Off" },
        { "tape_time", "1/8." },
    };

    for (const auto& c : cases)
    {
        auto& p = param (c.id);
        EXPECT_EQ (p.getText (p.getDefaultValue(), 0), juce::String (c.text)) << c.id;
    }
}

// These time parameters run 0..1, so the plain value equals the normalised one. s_gate goes from
// 30 ms at 0 to 172 ms at 0.5, h_choke from 1.0 ms to 17.3 ms, and the top reads Off or Hold.
TEST_F (Parameters, RuleTexts)
{
    struct Case
    {
        const char* id;
        float value;
        const char* text;
    };

    // b_wave and h_wave use the machine corner names from Saw Rip onward, so index 0 is Saw Rip
    // and 15 is Stack.
    const Case cases[]{
        { "wave", 0, "SINE 32" },       { "wave", 1, "BRIGHT 33" },       { "wave", 10, "SAW 42" },
        { "wave", 94, "SPECTRUM 126" }, { "m_wave", 94, "SPECTRUM 126" }, { "m_wave", 95, "CUSTOM" },
        { "m_wave", 46, "SOFT 78" },    { "b_wave", 0, "Saw Rip" },       { "h_wave", 15, "Stack" },
        { "s_gate", 0, "30 ms" },       { "s_gate", 0.5f, "172 ms" },     { "s_gate", 0.9995f, "Off" },
        { "h_choke", 0, "1.0 ms" },     { "h_choke", 0.5f, "17.3 ms" },   { "h_choke", 1, "Off" },
        { "b_env_r", 0, "5 ms" },       { "b_env_r", 0.5f, "158 ms" },    { "x_env_r", 0.8f, "1.26 s" },
        { "h_env_r", 1, "Hold" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (textOf (c.id, c.value), juce::String (c.text)) << c.id << " at " << c.value;

    // The switch itself, below the parameter grid's resolution.
    EXPECT_EQ (value_text::gate (0.999f), "Off");
    // 0.9989 still shows a time, so the switch to Off lies between 0.9989 and 0.999.
    EXPECT_EQ (value_text::gate (0.9989f), "986 ms");
    EXPECT_EQ (value_text::choke (0.999f), "Off");
    EXPECT_EQ (value_text::release (0.999f), "Hold");
}

// At normalised 0.5, each skewed range gives its centre to float precision.
TEST_F (Parameters, CentredRangesMeetTheirCentre)
{
    EXPECT_FLOAT_EQ (param ("decay").convertFrom0to1 (0.5f), 0.8f);
    EXPECT_FLOAT_EQ (param ("ring_hz").convertFrom0to1 (0.5f), 400.0f);
    EXPECT_FLOAT_EQ (param ("growl_cut").convertFrom0to1 (0.5f), 1500.0f);
}

// Checks only continuous SteppedFloats. Random plain values across each range must convert to grid
// points and stay there through a round trip and through the host setter.
TEST_F (Parameters, ContinuousValuesStayOnTheGrid)
{
    juce::Random random (7);

    for (auto* p : processor.getParameters())
    {
        auto* real = dynamic_cast<SteppedFloat*> (p);

        if (real == nullptr || real->isDiscrete())
            continue;

        const auto& range = real->getNormalisableRange();

        for (int i = 0; i < 50; ++i)
        {
            // nextFloat is in [0, 1), so range.end itself is never drawn.
            const auto value = range.start + (range.end - range.start) * random.nextFloat();
            const auto normalised = real->convertTo0to1 (value);
            ASSERT_TRUE (onGrid (normalised)) << real->paramID << " " << value;

            // A grid point converted to a value and back is the same grid point.
            EXPECT_EQ (real->convertTo0to1 (real->convertFrom0to1 (normalised)), normalised) << real->paramID;

            // The host path must store the same grid point, not a differently rounded value.
            real->setValueNotifyingHost (normalised);
            EXPECT_TRUE (onGrid (p->getValue())) << real->paramID;
        }
    }
}

// Names parse regardless of case and surrounding spaces, bare numbers read as indices or plain
// values, and units are accepted. Off and Hold mean 1, and text beyond the range clamps: "-3 ms"
// gives 0 and "5 s" gives 1.
TEST_F (Parameters, TypedTextGivesTheValue)
{
    struct Case
    {
        const char* id;
        const char* text;
        float value;
    };

    const Case cases[]{
        { "wave", "METAL 48", 16 },     { "wave", " spectrum 126 ", 94 },
        { "wave", "20", 20 },           { "m_wave", "CUSTOM", 95 },
        { "m_wave", "custom", 95 },     { "m_wave", "40", 40 },
        { "b_wave", "Stack", 15 },      { "s_wave", "Saw Rip", 0 },
        { "h_wave", "3", 3 },           { "s_gate", "Off", 1 },
        { "s_gate", "30 ms", 0 },       { "s_gate", "0.25", 0.25f },
        { "h_choke", "Off", 1 },        { "h_choke", "1.0 ms", 0 },
        { "h_choke", "0.5", 0.5f },     { "b_env_r", "Hold", 1 },
        { "b_env_r", "hold", 1 },       { "m_env_r", "5 ms", 0 },
        { "x_env_r", "5 s", 1 },        { "b_env_r", "0.5", 0.5f },
        { "b_env_r", "-3 ms", 0 },      { "stretch", "0.25", 0.25f },
        { "decay", "0.8 s", 0.8f },     { "tune", "-12 st", -12 },
        { "bpm", "98.5", 98.5f },       { "seed", "64", 64 },
        { "ring_hz", "1000 Hz", 1000 },
    };

    for (const auto& c : cases)
    {
        const auto& range = param (c.id).getNormalisableRange();
        // The tolerance is two grid steps in plain units. ring_hz spans 3980 Hz, so that is about
        // 0.0076 Hz.
        EXPECT_NEAR (valueOfText (c.id, c.text), c.value, (range.end - range.start) * 2.0 / grid)
            << c.id << " \"" << c.text << "\"";
    }
}

// For each parameter with its own texts, the text shown at a value must parse back to a value that
// shows the same text, even if the two values differ.
TEST_F (Parameters, ShownTextReadsBackToTheSameText)
{
    const char* ids[]{ "wave",    "m_wave",  "b_wave",  "s_wave",  "h_wave",  "s_gate",
                       "h_choke", "b_env_r", "s_env_r", "m_env_r", "x_env_r", "h_env_r" };

    for (const auto* id : ids)
    {
        auto& p = param (id);

        // Steps over the range, a release shown as "1000 ms" and the longest time shown just
        // below the switch to Off or Hold.
        for (int i = 0; i <= 402; ++i)
        {
            // i from 0 to 400 walks the range in steps of 0.0025, and 401 and 402 are the two
            // special points named above.
            const float normalised = i <= 400 ? (float) i / 400.0f : (i == 401 ? 0.767f : 0.99899f);
            const auto text = p.getText (normalised, 0);
            EXPECT_EQ (p.getText (p.getValueForText (text), 0), text) << id << " " << normalised;
        }
    }
}

// NaN and ±infinity must land on the default whether they are converted, set by the host or typed
// as text. The raw value the audio path reads must follow.
TEST_F (Parameters, NonFiniteValuesTakeTheDefaultInEveryKind)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();

    for (auto* p : processor.getParameters())
    {
        auto& rp = *dynamic_cast<juce::RangedAudioParameter*> (p);
        SCOPED_TRACE (rp.paramID.toStdString());
        auto* raw = processor.apvts.getRawParameterValue (rp.paramID);
        const auto defaultNormalised = rp.getDefaultValue();
        const auto defaultValue = rp.convertFrom0to1 (defaultNormalised);

        for (float bad : { nan, inf, -inf })
        {
            EXPECT_EQ (rp.convertTo0to1 (bad), defaultNormalised);

            // Away from the default first, so that the bad value has something to change.
            rp.setValueNotifyingHost (defaultNormalised < 0.5f ? 1.0f : 0.0f);
            rp.setValueNotifyingHost (bad);
            // Both the normalised value and the raw plain value must be the default, not the value
            // set just before.
            EXPECT_EQ (rp.getValue(), defaultNormalised);
            EXPECT_EQ (raw->load(), defaultValue);
        }
        // Only float parameters are checked for the text "nan".
        if (dynamic_cast<SteppedFloat*> (p) != nullptr)
            EXPECT_EQ (rp.getValueForText ("nan"), defaultNormalised);
    }
}

// Toggles snap host values at 0.5, so 0.49 stores 0 and 0.5 stores 1. Both the normalised and raw
// values hold exactly 0 or 1, and the list crosses 0.5 in both directions.
TEST_F (Parameters, OnOffParametersStoreExactlyZeroOrOne)
{
    for (const auto* id : { "b_mute", "s_solo", "x_mute", "h_solo" })
    {
        SCOPED_TRACE (id);
        auto& p = param (id);
        auto* raw = processor.apvts.getRawParameterValue (id);
        for (float v : { 0.32f, 0.0f, 0.5f, 0.7f, 0.49f, 1.0f })
        {
            p.setValueNotifyingHost (v);
            EXPECT_EQ (p.getValue(), v >= 0.5f ? 1.0f : 0.0f) << v;
            EXPECT_EQ (raw->load(), v >= 0.5f ? 1.0f : 0.0f) << v;
        }
    }
}

TEST_F (Parameters, StateSayingOffResetsAnOnOffParameterAHostLeftBetween)
{
    // The host sends 0.32 (off), the state is saved, the host sends 0.32 again and the state
    // comes back: the host must read exactly 0, as the saved state says.
    auto& mute = param ("m_mute");
    mute.setValueNotifyingHost (0.32f);
    const auto saved = processor.apvts.copyState();
    mute.setValueNotifyingHost (0.9f);
    mute.setValueNotifyingHost (0.32f);
    processor.apvts.replaceState (saved);
    EXPECT_EQ (mute.getValue(), 0.0f);

    // A state holding "nan" for any kind restores its default.
    auto state = processor.apvts.copyState();
    // The saved tree holds one child per parameter, with "id" and "value" properties. An id
    // without a child is skipped.
    for (const auto* id : { "m_mute", "mat_c", "wave", "decay", "tune" })
        if (auto child = state.getChildWithProperty ("id", id); child.isValid())
            child.setProperty ("value", "nan", nullptr);
    // Moving each one to 0.95 first means the restore must visibly change it.
    for (const auto* id : { "m_mute", "mat_c", "wave", "decay", "tune" })
        param (id).setValueNotifyingHost (0.95f);
    processor.apvts.replaceState (state);
    // One parameter of each kind must come back to its default.
    for (const auto* id : { "m_mute", "mat_c", "wave", "decay", "tune" })
        EXPECT_EQ (param (id).getValue(), param (id).getDefaultValue()) << id;
}
