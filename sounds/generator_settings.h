#pragma once

// The kit generator's choices. Not part of the host state, kits or presets: the processor
// keeps one for its lifetime and the generator panel edits it.
struct GeneratorSettings
{
    int style = 0;        // index into klonkar::gen::styles(), clamped where used
    float bpm = 130.0f;   // tempo written to "bpm"
    int steps = 32;       // length of every generated lane, clamped into 1..32
    float density = 0.5f; // below 0.5 fewer hits, above more
    float motion = 0.5f;  // how many dots move, how fast and how far
    float wild = 0.3f;    // odd corners, waves, chance and ratchet steps, drive
    bool sounds = true;   // renew the lanes' sounds
    bool rhythm = true;   // renew the patterns, tempo, swing, dots and motion
};
