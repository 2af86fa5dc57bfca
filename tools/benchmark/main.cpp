// Renders a dense groove through KlonkarProcessor and reports how fast it runs: all five
// lanes on sixteenths at 140 BPM with ratchets, every send open, 48 kHz, in blocks of 64,
// 128 and 512 samples. Prints the real-time factor (seconds of audio per second of CPU)
// and the slowest block's time as a share of the block's own duration.

#include "plugin/klonkar_processor.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr double bpm = 140.0;
constexpr double warmUpSeconds = 2.0;
double measuredSeconds = 20.0;
std::FILE* dumpFile = nullptr; // when set, every rendered block is appended here as raw floats

struct Event
{
    juce::int64 sample;
    juce::MidiMessage message;
};

// Every lane on every sixteenth; the third sixteenth of each beat ratchets four times and
// the fourth twice. The channel walks the dot and the four corners.
std::vector<Event> groove (double seconds)
{
    constexpr int laneNotes[]{ 36, 50, 64, 76, 90 };
    const double sixteenth = 60.0 / bpm / 4.0 * sampleRate;
    const auto steps = (int) (seconds * sampleRate / sixteenth) + 1;
    std::vector<Event> events;

    for (int step = 0; step < steps; ++step)
    {
        const int repeats = step % 4 == 2 ? 4 : (step % 4 == 3 ? 2 : 1);
        const double sub = sixteenth / repeats;

        for (int r = 0; r < repeats; ++r)
        {
            const double at = step * sixteenth + r * sub;

            for (int lane = 0; lane < 5; ++lane)
            {
                const int channel = 1 + (step + lane) % 5;
                const int note = laneNotes[lane] + (step * 3 + lane) % 5;
                const auto velocity = (juce::uint8) (60 + (step * 7 + r * 13 + lane * 5) % 67);
                events.push_back ({ (juce::int64) at, juce::MidiMessage::noteOn (channel, note, velocity) });
                events.push_back ({ (juce::int64) (at + sub * 0.5), juce::MidiMessage::noteOff (channel, note) });
            }
        }
    }

    std::stable_sort (events.begin(), events.end(),
                      [] (const Event& a, const Event& b) { return a.sample < b.sample; });
    return events;
}

void openSends (KlonkarProcessor& k)
{
    for (int lane = 0; lane < KlonkarProcessor::numLanes; ++lane)
        for (const char* bus : { "send_chorus", "send_tape", "send_delay", "send_reverb" })
            k.apvts.getParameter (KlonkarProcessor::lanePrefix (lane) + bus)->setValueNotifyingHost (0.5f);
}

struct Result
{
    double realTimeFactor = 0.0;
    double worstShare = 0.0;
    double typicalWorstShare = 0.0; // 99.9th percentile: the worst block without one-off stalls
    double peak = 0.0;
};

Result run (int blockSize)
{
    KlonkarProcessor k;
    openSends (k);
    k.prepareToPlay (sampleRate, blockSize);

    const auto total = (juce::int64) ((warmUpSeconds + measuredSeconds) * sampleRate);
    const auto warmUp = (juce::int64) (warmUpSeconds * sampleRate);
    const auto events = groove (warmUpSeconds + measuredSeconds);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    size_t next = 0;
    double busy = 0.0;
    std::vector<double> times;
    times.reserve ((size_t) (total / blockSize + 1));
    Result result;

    for (juce::int64 start = 0; start < total; start += blockSize)
    {
        midi.clear();

        while (next < events.size() && events[next].sample < start + blockSize)
        {
            midi.addEvent (events[next].message, (int) (events[next].sample - start));
            ++next;
        }

        const auto before = std::chrono::steady_clock::now();
        k.processBlock (buffer, midi);
        const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - before).count();

        if (dumpFile != nullptr)
            for (int ch = 0; ch < 2; ++ch)
                std::fwrite (buffer.getReadPointer (ch), sizeof (float), (size_t) blockSize, dumpFile);

        if (start >= warmUp)
        {
            busy += seconds;
            times.push_back (seconds);
            result.peak = std::max (result.peak, (double) buffer.getMagnitude (0, blockSize));
        }
    }

    const double period = blockSize / sampleRate;
    std::sort (times.begin(), times.end());
    result.realTimeFactor = measuredSeconds / busy;
    result.worstShare = times.back() / period;
    result.typicalWorstShare = times[(size_t) ((double) (times.size() - 1) * 0.999)] / period;
    return result;
}
} // namespace

// Optional arguments: the measured seconds, then one block size (for profiling runs), then a
// file that receives the rendered output as raw floats (to compare two builds sample by sample).
int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    std::vector<int> blockSizes{ 64, 128, 512 };

    if (argc > 1)
        measuredSeconds = std::max (0.1, std::atof (argv[1]));

    if (argc > 2)
        blockSizes = { std::max (1, std::atoi (argv[2])) };

    if (argc > 3)
        dumpFile = std::fopen (argv[3], "wb");

    std::printf ("Dense groove: 5 lanes, sixteenths at %.0f BPM with ratchets, all sends open, %.0f Hz, %.0f s\n", bpm,
                 sampleRate, measuredSeconds);
    std::printf ("%8s %18s %22s %22s %8s\n", "block", "real-time factor", "worst block / period", "99.9th pct / period",
                 "peak");

    for (const int blockSize : blockSizes)
    {
        const auto r = run (blockSize);
        std::printf ("%8d %17.1fx %21.1f%% %21.1f%% %8.3f\n", blockSize, r.realTimeFactor, 100.0 * r.worstShare,
                     100.0 * r.typicalWorstShare, r.peak);
    }

    if (dumpFile != nullptr)
        std::fclose (dumpFile);

    return 0;
}
