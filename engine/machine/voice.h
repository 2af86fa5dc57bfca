#pragma once

#include "common.h"
#include "machine/hit.h"
#include "machine/kind.h"

#include <cmath>

#include <cstdint>

namespace klonkar::machine
{

inline constexpr int frameSize = 128;

// One MACHINE voice: the blended corner kinds share one attack/decay envelope, one
// tone-controlled cutoff, one rate and one sweep. Mono; the lane adds the stereo space.
struct Voice
{
    // Zero-delay (trapezoidal) state-variable filter.
    struct Svf
    {
        double s1{0.0}, s2{0.0};

        enum Mode
        {
            lowPass = 0,
            bandPass = 1,
            highPass = 2
        };

        // g from coefficient(), k = 1 / Q. Inline: it runs per sample in every voice.
        double tick (double x, double g, double k, int mode) noexcept
        {
            const double hp = (x - (g + k) * s1 - s2) / (1.0 + g * (g + k));
            const double bp = g * hp + s1;
            const double lp = g * bp + s2;
            s1 = bp + g * hp;
            s2 = lp + g * bp;

            // A silent filter would otherwise ring down through the subnormals for ever.
            if (std::fabs (s1) < 1.0e-30)
                s1 = 0.0;
            if (std::fabs (s2) < 1.0e-30)
                s2 = 0.0;

            if (mode == lowPass)
                return lp;
            if (mode == bandPass)
                return bp;
            return hp;
        }

        // tan (pi F / sr) with F held within 20 Hz .. 0.45 sr.
        static double coefficient (double hz, double sampleRate) noexcept;
    };

    double sampleRate{48000.0};
    bool active{false};
    Hit hit{};

    float kindWeight[numKinds]{}; // only the generator kinds and fromFile are ever filled
    float tableWeight[4]{};
    int32_t tableKind[4]{};
    int32_t tableCount{0};
    double waveWeight{0.0};
    double tableScan{0.0};

    float velocity{0.0f};
    double time{0.0};

    // Sweep and filter coefficients are control-rate values, refreshed every 16 samples of the
    // voice's own life, so they fall on the same samples however the host slices its blocks.
    int64_t age{0};
    double sweepRatio{1.0}, gNoise{0.0}, gSqueal{0.0}, gOsc{0.0};
    double env{0.0}, decayCoef{0.0};
    double attackInc{0.0}, attackPhase{0.0};

    double squealPhase{0.0}, grindPhase{0.0}, oscPhase{0.0}, oscPhaseUp{0.0}, oscPhaseDown{0.0};
    double scan{0.0};
    double pulsePhase{0.0}, pulseEnv{0.0}, pulseAmp{0.0};
    double steamSlow{0.0}, squealLfo{0.0};

    Svf steamBand, grindBand, grindHigh, pulseBand, squealLow, oscLow;

    uint32_t rng{1};

    void start (const Hit& h, float vel) noexcept;

    // Adds n samples into out; nothing while idle.
    void render (float* out, int n) noexcept;

    // White noise in [-1, 1) from the voice's xorshift32 state.
    double rnd() noexcept
    {
        rng = xorshift32 (rng);
        return (double)(rng >> 8) * (1.0 / 8388608.0) - 1.0;
    }

    // The lane's frames at the current scan position; a sine when the hit carries none.
    double readWave (double phase) const noexcept;

    // Built-in table `table` (0..15) at the current built-in scan position.
    double readBuiltIn (int table, double phase) const noexcept;

    // The weighted mix of the lane's frames and the built-in tables in use.
    double oscillator (double phase) const noexcept;

    // Sine fold by hit.fold; the identity at fold 0.
    double shape (double v) const noexcept;
};

} // namespace klonkar::machine
