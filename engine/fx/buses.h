#pragma once

// The rack of the four send effects, in fixed order: chorus, tape echo, stereo
// delay, reverb. Each bus processes its stereo send and adds its return, at a
// smoothed level, into the mix. A bus that has been silent in and out for
// 4.5 s stops until input arrives again; a bus whose output blows up is reset
// and silenced for that block. Stopping and waking are counted to the sample,
// so a bus runs over the same samples whatever the host's block size.

#include "fx/settings.h"
#include "fx/tape_echo.h"
#include "orvalis/chorus.h"
#include "orvalis/delay.h"
#include "orvalis/reverb.h"

#include <vector>

namespace klonkar::fx
{

struct Buses
{
    // Called from the host's prepare; maxBlock bounds the blocks that need no allocation.
    void prepare (double newSampleRate, int maxBlock);

    // Once per block, before process(). The return levels glide in process().
    void setSettings (const Settings& s);

    // sendL and sendR hold four buffers each (chorus, tape, delay, reverb); the
    // chorus, delay and reverb sends are processed in place. Adds every return
    // into outL and outR. Adds nothing before prepare().
    void process (float* const* sendL, float* const* sendR, float* outL, float* outR, int n);

    // Every unit back to silence and every bus idle.
    void clear();

    float returnSetting (int bus) const noexcept;

    Settings settings;
    double sampleRate{48000.0};
    orvalis::dsp::VsChorus chorus;
    orvalis::dsp::VsDelay delayL, delayR;
    orvalis::dsp::Reverb reverb;
    TapeEcho tape;
    std::vector<float> tapeOutL, tapeOutR;
    int silentSamples[numBuses]{216000, 216000, 216000, 216000};
    float returnGain[numBuses]{1.0f, 1.0f, 1.0f, 1.0f};
    float returnCoef{0.0069203f}; // 3 ms at 48 kHz
    int idleLimit{216000};        // 4.5 s at 48 kHz

private:
    void applySettings();
    void resetBus (int bus);
    // Runs bus k's unit over samples from..from + n of its sends; returns its wet output there.
    void runUnit (int bus, float* inL, float* inR, int from, int n, float*& wetL, float*& wetR) noexcept;
};

} // namespace klonkar::fx
