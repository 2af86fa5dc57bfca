// A step switched on in the sequencer view plays in the next bar of a playing transport.

#include "seq_view_harness.h"

#include <cmath>

using namespace seqtest;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 480;
constexpr int samplesPerBeat = 24000; // 120 BPM

// A host transport playing at 120 BPM from beat 0, moved on block by block.
struct PlayingTransport : public juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setIsPlaying (true);
        info.setPpqPosition ((double) sample / samplesPerBeat);
        info.setBpm (120.0);
        info.setTimeInSamples (sample);
        return info;
    }

    juce::int64 sample = 0;
};

// Renders whole blocks for a number of beats; returns the left channel.
std::vector<float> play (KlonkarProcessor& proc, PlayingTransport& transport, int beats)
{
    std::vector<float> out;
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (int done = 0; done < beats * samplesPerBeat; done += blockSize)
    {
        buffer.clear();
        midi.clear();
        proc.processBlock (buffer, midi);
        transport.sample += blockSize;
        out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + blockSize);
    }
    return out;
}

double rms (const std::vector<float>& x, int from, int to)
{
    double sum = 0.0;
    for (int i = from; i < to; ++i)
        sum += (double) x[(size_t) i] * x[(size_t) i];
    return std::sqrt (sum / std::max (1, to - from));
}
} // namespace

TEST (SeqViewPlay, StepSwitchedOnInTheViewSoundsInTheNextBar)
{
    Harness h;
    auto& view = *h.view;
    PlayingTransport transport;
    h.processor.setPlayHead (&transport);
    h.processor.prepareToPlay (rate, blockSize);

    // An empty pattern: CLEAR on every lane.
    for (int lane = 0; lane < 5; ++lane)
    {
        auto& clear = view.row (lane).clearButton;
        h.click (view.getLocalPoint (&clear, clear.getLocalBounds().getCentre()).toFloat());
    }

    const auto firstBar = play (h.processor, transport, 4);
    EXPECT_LT (rms (firstBar, 0, (int) firstBar.size()), 1e-6);

    // SNARE step 9: beat 2 of the bar, 48000 samples into the second bar.
    h.click (cellCentre (1, 8));
    const auto secondBar = play (h.processor, transport, 4);

    int first = -1;
    for (size_t i = 0; i < secondBar.size() && first < 0; ++i)
        if (std::abs (secondBar[i]) > 1e-5f)
            first = (int) i;

    EXPECT_GE (first, 2 * samplesPerBeat);
    EXPECT_LT (first, 2 * samplesPerBeat + 64);
    EXPECT_GT (rms (secondBar, 2 * samplesPerBeat, 2 * samplesPerBeat + 4800), 0.005);
    h.processor.setPlayHead (nullptr);
}
