// The mutation rules of each lane. Upper bounds keep mutation away from the harsh ends of
// noise, drive and resonance; lower bounds keep decays and a few levels from vanishing; a
// motion shape bound of 0.9 never picks the last shape, Recorded, which needs a drawn path.

#include "sounds/mutation_rules.h"

namespace klonkar::sounds
{

// Each lane's list is a function-local static built on its first call, so the returned reference
// stays valid for the program's life. Callers may iterate it directly, and the order of entries is
// the order in which random numbers are drawn.
const std::vector<MutSpec>& mutSpecs (int lane)
{
    // Bounds are normalised values: mutatedValue clamps every non-tune result into [lo, hi]. For
    // example, b_noise at 0.75 nudged by +0.2 gives 0.95, clamped to 0.8. Tune rules skip the
    // bounds and move by whole semitones instead.
    static const std::vector<MutSpec> body{
        { "b_mat_a", 0.0f, 1.0f },   { "b_mat_b", 0.0f, 1.0f },       { "b_mat_c", 0.0f, 1.0f },
        { "b_mat_d", 0.0f, 1.0f },   { "b_x", 0.0f, 1.0f },           { "b_y", 0.0f, 1.0f },
        { "b_tune", 0.0f, 1.0f },    { "b_decay", 0.1f, 1.0f },       { "b_tone", 0.0f, 1.0f },
        { "b_fm", 0.0f, 1.0f },      { "b_punch", 0.0f, 1.0f },       { "b_noise", 0.0f, 0.8f },
        { "b_drive", 0.0f, 0.7f },   { "growl", 0.0f, 0.7f },         { "growl_type", 0.0f, 1.0f },
        { "growl_cut", 0.0f, 1.0f }, { "growl_reso", 0.0f, 0.85f },   { "growl_hold", 0.0f, 1.0f },
        { "b_motion", 0.0f, 0.9f },  { "b_motion_rate", 0.0f, 1.0f }, { "b_motion_depth", 0.0f, 1.0f },
    };

    // s_body, s_snap and s_wires have floors of 0.15, 0.1 and 0.2, so a jump to the low end still
    // leaves them audible; s_room is capped at 0.6.
    static const std::vector<MutSpec> snare{
        { "s_mat_a", 0.0f, 1.0f },  { "s_mat_b", 0.0f, 1.0f },       { "s_mat_c", 0.0f, 1.0f },
        { "s_mat_d", 0.0f, 1.0f },  { "s_x", 0.0f, 1.0f },           { "s_y", 0.0f, 1.0f },
        { "s_motion", 0.0f, 0.9f }, { "s_motion_rate", 0.0f, 1.0f }, { "s_motion_depth", 0.0f, 1.0f },
        { "s_tune", 0.0f, 1.0f },   { "s_body", 0.15f, 1.0f },       { "s_body_decay", 0.0f, 1.0f },
        { "s_punch", 0.0f, 1.0f },  { "s_snap", 0.1f, 1.0f },        { "s_wires", 0.2f, 1.0f },
        { "s_length", 0.0f, 1.0f }, { "s_tone", 0.0f, 1.0f },        { "s_buzz", 0.0f, 1.0f },
        { "s_drive", 0.0f, 0.75f }, { "s_room", 0.0f, 0.6f },        { "s_room_size", 0.0f, 1.0f },
        { "s_gate", 0.0f, 1.0f },
    };

    // m_wave keeps the full range; for a choice parameter mutatedValue picks any step, leaving out
    // the last one when there are no custom frames. m_attack is capped at 0.45 and m_decay held
    // within 0.1..0.9.
    static const std::vector<MutSpec> machine{
        { "m_mat_a", 0.0f, 1.0f },    { "m_mat_b", 0.0f, 1.0f },       { "m_mat_c", 0.0f, 1.0f },
        { "m_mat_d", 0.0f, 1.0f },    { "m_x", 0.0f, 1.0f },           { "m_y", 0.0f, 1.0f },
        { "m_wave", 0.0f, 1.0f },     { "m_tune", 0.0f, 1.0f },        { "m_attack", 0.0f, 0.45f },
        { "m_decay", 0.1f, 0.9f },    { "m_tone", 0.15f, 1.0f },       { "m_rate", 0.0f, 1.0f },
        { "m_sweep", 0.0f, 1.0f },    { "m_crush", 0.0f, 0.7f },       { "m_scan", 0.0f, 1.0f },
        { "m_spread", 0.0f, 1.0f },   { "m_fold", 0.0f, 0.8f },        { "space", 0.0f, 0.6f },
        { "space_size", 0.0f, 1.0f }, { "space_decay", 0.0f, 1.0f },   { "shimmer", 0.0f, 0.6f },
        { "m_motion", 0.0f, 0.9f },   { "m_motion_rate", 0.0f, 1.0f }, { "m_motion_depth", 0.0f, 1.0f },
    };

    // wave and stretch are in this list because mutateNow rebuilds the origin from them right
    // after these rules run. There is no tune rule here, since the material mutation may shift
    // tune itself.
    static const std::vector<MutSpec> metal{
        { "mat_a", 0.0f, 1.0f },
        { "mat_b", 0.0f, 1.0f },
        { "mat_c", 0.0f, 1.0f },
        { "mat_d", 0.0f, 1.0f },
        { "x", 0.0f, 1.0f },
        { "y", 0.0f, 1.0f },
        { "decay", 0.1f, 1.0f },
        { "brightness", 0.0f, 1.0f },
        { "noise", 0.0f, 0.8f },
        { "noise_len", 0.0f, 1.0f },
        { "rattle_time", 0.0f, 1.0f },
        { "seed", 0.0f, 1.0f },
        { "wave", 0.0f, 1.0f },
        { "stretch", 0.0f, 1.0f },
        { "x_motion", 0.0f, 0.9f },
        { "x_motion_rate", 0.0f, 1.0f },
        { "x_motion_depth", 0.0f, 1.0f },
    };

    // h_decay is capped at 0.8 and h_tone has a floor of 0.2.
    static const std::vector<MutSpec> hihat{
        { "h_mat_a", 0.0f, 1.0f },        { "h_mat_b", 0.0f, 1.0f },  { "h_mat_c", 0.0f, 1.0f },
        { "h_mat_d", 0.0f, 1.0f },        { "h_x", 0.0f, 1.0f },      { "h_y", 0.0f, 1.0f },
        { "h_tune", 0.0f, 1.0f },         { "h_decay", 0.0f, 0.8f },  { "h_tone", 0.2f, 1.0f },
        { "h_metal", 0.0f, 1.0f },        { "h_sizzle", 0.0f, 1.0f }, { "h_drive", 0.0f, 0.8f },
        { "h_choke", 0.0f, 1.0f },        { "h_motion", 0.0f, 0.9f }, { "h_motion_rate", 0.0f, 1.0f },
        { "h_motion_depth", 0.0f, 1.0f },
    };

    // Returned for any lane outside 0..4, so a loop over the rules simply does nothing.
    static const std::vector<MutSpec> none;

    switch (lane)
    {
    case 0:
        return body;
    case 1:
        return snare;
    case 2:
        return machine;
    case 3:
        // Lane 3 must stay METAL: mutateLane runs the material mutation only for that index.
        return metal;
    case 4:
        return hihat;
    default:
        return none;
    }
}

} // namespace klonkar::sounds
