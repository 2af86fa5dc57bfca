#pragma once

// A small percussion synthesizer: four three-operator FM voices, each with a
// pitch sweep, a filtered noise branch with optional repeated bursts, a fold or
// crush stage, a drive and an output high-pass. Hits are queued as time-stamped
// events so that each one starts on its exact sample inside a block. Decay
// factors, filter coefficients and the drive use tz6::fdlibm so that they come
// out with the same bits everywhere.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

namespace tz6::drumfm
{

// Every setting of one FM hit.
struct HitParams
{
    int32_t mode = 0;         // 0 chain, 1 parallel, 2 ring, 3 parallel with crush
    double hz = 48.0;         // carrier frequency
    double ratio3 = 2.0;      // operator 3 relative to operator 2
    double ratio2 = 1.0;      // operator 2 relative to the carrier
    double sweepSemis = 0.0;  // pitch sweep depth at the start, semitones
    double sweepTime = 0.01;  // sweep time constant, seconds
    double index = 0.0;       // modulation index, radians at full envelope
    double indexDecay = 0.03; // T60 of the index envelope
    double feedback = 0.0;    // 0..1
    double fold = 0.0;        // fold amount (modes 0-2), crush amount (mode 3)
    double noise = 0.0;       // noise amount
    int32_t noiseMode = 0;    // 1 high-pass noise, anything else band-pass
    double noiseHz = 1000.0;
    double noiseQ = 0.7;
    double noiseDecay = 0.1; // T60 of the noise envelope
    double noiseGain = 1.0;
    double ampDecay = 0.5; // T60 of the tone envelope
    double drive = 0.0;    // 0..1
    double highPassHz = 20.0;
    double repeats = 0.0;      // noise bursts at the start (whole number)
    double repeatPeriod = 0.0; // seconds between bursts
    double gain = 1.0;
    const float* wave = nullptr; // borrowed 128-sample cycle replacing the carrier sine
};

class Processor
{
public:
    struct Event
    {
        enum Type : uint8_t
        {
            start = 0,
            releaseAll = 1,
            reset = 2
        };

        uint8_t type = start;
        bool timed = false;
        double time = 0.0; // seconds on the owner's clock
        HitParams params;
    };

    // Topology-preserving state-variable filter.
    struct Svf
    {
        double ic1 = 0.0, ic2 = 0.0;
        double g = 0.0, k = 0.0, norm = 0.0;
        double hp = 0.0, bp = 0.0;

        void set (double cutoffHz, double q, double sampleRate);

        // Inline: it runs twice per sample in every voice.
        void tick (double x)
        {
            hp = (x - (g + k) * ic1 - ic2) * norm;
            bp = ic1 + g * hp;
            const double lp = ic2 + g * bp;
            ic1 = bp + g * hp;
            ic2 = lp + g * bp;
        }
    };

    struct Voice
    {
        double sampleRate = 44100.0;
        bool active = false, releasing = false;
        double fade = 1.0, fadeCoef = 1.0;
        Svf noiseFilter, outFilter;
        uint32_t noiseState = 1;
        HitParams params;
        double carrierPhase = 0.0, op2Phase = 0.0, op3Phase = 0.0;
        double fb1 = 0.0, fb2 = 0.0;
        double ampEnv = 0.0, ampCoef = 0.0;
        double indexEnv = 0.0, indexCoef = 0.0;
        double sweepEnv = 0.0, sweepCoef = 0.0;
        double noiseEnv = 0.0, noiseCoef = 0.0;
        double attack = 0.0, attackStep = 0.0;
        double driveGain = 1.0, driveNorm = 1.0, endLevel = 0.0;
        double feedbackAmount = 0.0;
        double holdLength = 1.0, levels = 0.0, holdCount = 0.0, held = 0.0;
        double sampleCount = 0.0;
        double burstSpan = 0.0, burstPeriod = 1.0, burstEnv = 0.0, burstCoef = 0.0;

        void start (const HitParams& hit, double random01);
        void release (double seconds);
        void render (float* out, int first, int end);
    };

    static constexpr int numVoices = 4;
    static constexpr int queueSize = 256;

    Processor (double sampleRate, std::function<double()> randomSource);

    Processor (const Processor&) = delete;
    Processor& operator= (const Processor&) = delete;

    // Queues an event from the owner. Returns false (and drops the event) when the ring is full.
    bool append (const Event& event);

    // Applies the due events and adds every sounding voice into out[0..n).
    // `now` is the owner's clock at out[0], in seconds.
    void process (float* out, int n, double now);

    double sampleRate;
    std::function<double()> random;
    std::array<Voice, numVoices> voices;
    std::array<Event, queueSize> pending;
    int32_t pendingCount = 0;
    std::array<Event, queueSize> ring;
    std::atomic<int32_t> ringWrite{ 0 };
    std::atomic<int32_t> ringRead{ 0 };
    std::mutex mutex;

private:
    void apply (const Event& event);
    void insertPending (const Event& event);
    int dueOffset (double time, double now) const;
};

} // namespace tz6::drumfm
