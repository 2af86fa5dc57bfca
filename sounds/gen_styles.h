#pragma once

#include <array>
#include <vector>

namespace klonkar::gen
{

// One generator style: constant data the kit generator draws from. Names are the choice
// texts of the parameters they end up in; rhythm strings use the kit writer's alphabet.
struct Style
{
    const char* name;
    float bpm;
    float swingMax; // upper bound of the drawn swing, used only at rate 2
    int rate;       // sequencer rate index of every generated lane

    std::array<const char*, 3> kickPatterns;
    std::array<const char*, 3> snarePatterns;
    std::array<const char*, 3> hatPatterns;

    // BODY corner A is always "Kick"; its pool feeds corners B to D.
    std::array<const char*, 4> bodyCorners;
    std::array<const char*, 4> snareCorners;
    std::array<const char*, 6> machineCorners;
    std::array<const char*, 4> metalCorners;

    float bodyDecayLo, bodyDecayHi;
    float growlMax;
    float grindScale;
    float machineDecayLo, machineDecayHi;
    float machineAttack;
    float spaceScale;
    float shimmer;
    float metalDecayLo, metalDecayHi;
    float snareRoom;
    float snareGate;
    float reverbSend;
    float delaySend;
    float tapeSend;
    float machineDensity;
    float metalDensity;

    // Semitone offsets for the MACHINE and METAL lanes; the first is the anchor note.
    std::vector<int> notes;

    // Forces the BODY, SNARE and HIHAT sources to a wave and roughens MACHINE.
    bool chiptune;
};

// The twelve styles, Techno first and Hard last; built once, never changed.
// Callers clamp their index into 0..size() - 1.
const std::vector<Style>& styles();

} // namespace klonkar::gen
