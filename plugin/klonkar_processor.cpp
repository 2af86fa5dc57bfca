/*
 * Sets up the plugin's audio processor and runs the message-thread side of its shared buffers. The
 * constructor caches raw parameter pointers per lane, renders the factory tables and strengthens a
 * copy of the wave bank. prepareToPlay sizes every work buffer and resets the lanes under
 * messageLock. New samples, exciters and custom frames are swapped in by the publish methods,
 * which queue the old owner with a BufferWatch ticket. The 15 Hz timer asks each queue to release
 * entries that are old enough and that no voice still holds.
 */
#include "plugin/klonkar_processor.h"

#include "editor/klonkar_editor.h"

#include "wavemaker/factory_tables.h"
#include "wavetable/frame.h"
#include "wavetable/strengthen.h"

#include <cmath>

namespace
{
// Indexed by lane in the order of lanePrefix (b_, s_, m_, x_, h_). Lane 3's dot uses the
// unprefixed "x" and "y".
constexpr const char* xIds[]{ "b_x", "s_x", "m_x", "x", "h_x" };
constexpr const char* yIds[]{ "b_y", "s_y", "m_y", "y", "h_y" };
// Indexed by bus, matching the second index of sendParams.
constexpr const char* busSuffixes[]{ "send_chorus", "send_tape", "send_delay", "send_reverb" };

void assignZeros (std::vector<float>& buffer, size_t n)
{
    buffer.assign (n, 0.0f);
}
} // namespace

KlonkarProcessor::KlonkarProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "KLONKAR", layout())
{
    // The audio copy keeps its blank pattern until the first block that plays.
    pattern = defaultPattern();

    for (int lane = 0; lane < numLanes; ++lane)
    {
        const auto prefix = lanePrefix (lane);
        auto& lp = laneParams[(size_t) lane];
        lp.x = rawParameter (xIds[lane]);
        lp.y = rawParameter (yIds[lane]);
        lp.motion = rawParameter (prefix + "motion");
        lp.motionRate = rawParameter (prefix + "motion_rate");
        lp.motionDepth = rawParameter (prefix + "motion_depth");

        // The dot starts, and is published, at the stored parameter position.
        dotX[(size_t) lane] = lp.x->load();
        dotY[(size_t) lane] = lp.y->load();
        publishedX[(size_t) lane] = dotX[(size_t) lane];
        publishedY[(size_t) lane] = dotY[(size_t) lane];

        auto& ep = envParams[(size_t) lane];
        ep.attack = rawParameter (prefix + "env_a");
        ep.decay = rawParameter (prefix + "env_d");
        ep.sustain = rawParameter (prefix + "env_s");
        ep.release = rawParameter (prefix + "env_r");
    }

    for (int lane = 0; lane < numLanes; ++lane)
        for (int bus = 0; bus < numBuses; ++bus)
            sendParams[(size_t) lane][(size_t) bus] = rawParameter (lanePrefix (lane) + busSuffixes[bus]);

    // Render the built-in scanned tables now, once per process, rather than on the first block.
    klonkar::wavemaker::allFactory();

    constexpr int frameSize = klonkar::wavetable::frameSize;
    const int bankCount = orvalis::dsp::WaveBank::numWaves;
    bankFrames.resize ((size_t) (bankCount * frameSize));
    for (int f = 0; f < bankCount; ++f)
    {
        float* frame = bankFrames.data() + (size_t) (f * frameSize);
        // The bank's own waves are left as they are. Only this copy in bankFrames is strengthened
        // to the lane's target RMS.
        std::copy_n (waveBank.wave (f), frameSize, frame);
        klonkar::wavetable::strengthen (frame, klonkar::wavetable::strengthTarget);
    }

    rebuildOrigin();
    // blockMaterial starts as a copy of playedMaterial as it stands after rebuildOrigin.
    blockMaterial = playedMaterial;

    startTimerHz (15);
    installFactoryOnce();
}

KlonkarProcessor::~KlonkarProcessor()
{
    // Stopping the timer first keeps timerCallback from running while the members it uses are
    // destroyed.
    stopTimer();
}

const juce::String KlonkarProcessor::getName() const
{
    return "Klonkar";
}

void KlonkarProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    // Holding messageLock keeps the publish, retire and timer paths out while buffers are resized
    // and the lanes are reset.
    const juce::ScopedLock sl (messageLock);

    currentSampleRate = sampleRate;
    sequencer.prepare (sampleRate, std::max (samplesPerBlock, minBufferSize));
    // The MIDI store gets room for the sequencer's full capacity, and never less than 8192 bytes.
    seqMidi.ensureSize ((size_t) std::max (8192, sequencer.capacity() * seqBytesPerEvent));

    // The block's added notes (the sequencer's, then the PLAY buttons') must fit in the
    // densest block at this size without the audio thread growing the buffer.
    addedMidi.ensureSize (addedMidiBytes (sampleRate, samplesPerBlock));

    // A one-pole release with an 80 ms time constant. The rate is floored at 1000 Hz. At 48000 Hz
    // the coefficient is exp(-1 / 3840), about 0.99974.
    const auto release = (float) std::exp (-1.0 / (std::max (sampleRate, 1000.0) * 0.08));

    for (auto& limiter : limiters)
        limiter = { 1.0f, release, 1.0f };

    // Reseeding makes each prepare start the same hit sequence.
    hitRng = 0x2545F491u;
    dcState = {};

    // Preparing may silence voices; it counts as a pass of the audio path for the buffers
    // the voices hold.
    bufferWatch.beginPass();

    metalLane.sampleRate = sampleRate;

    for (auto& voice : metalLane.voices)
        voice.sampleRate = sampleRate;

    bodyLane.prepare (sampleRate);
    machineLane.prepare (sampleRate);
    snareLane.prepare (sampleRate);
    hihatLane.sampleRate = sampleRate;

    for (auto& voice : hihatLane.voices)
        voice.sampleRate = sampleRate;

    for (auto& env : laneEnv)
        env.prepare (sampleRate);

    // Uses the same floor as the sequencer, so every work buffer holds at least minBufferSize
    // samples.
    const auto n = (size_t) std::max (samplesPerBlock, minBufferSize);

    assignZeros (snareL, n);
    assignZeros (snareR, n);
    assignZeros (machineL, n);
    assignZeros (machineR, n);
    grind.prepare (sampleRate);
    buses.prepare (sampleRate, (int) n);

    for (auto& b : sendL)
        assignZeros (b, n);

    for (auto& b : sendR)
        assignZeros (b, n);

    assignZeros (returnR, n);
    assignZeros (returnL, n);

    // Start the send smoothing at the current amounts, so the first block does not glide from 0.
    for (int lane = 0; lane < numLanes; ++lane)
        for (int bus = 0; bus < numBuses; ++bus)
            sendNow[(size_t) lane][(size_t) bus] = sendParams[(size_t) lane][(size_t) bus]->load();

    // A one-pole smoothing with a 3 ms time constant. At 48000 Hz the coefficient is 1 - exp(-1 /
    // 144), about 0.0069.
    sendCoef = (float) (1.0 - std::exp (-1.0 / (0.003 * sampleRate)));

    // A lane muted when playback starts is silent from its first sample, not after a 5 ms ramp.
    muteGain = muteTargets();

    assignZeros (bodyBuf, n);
    assignZeros (hihatBuf, n);

    for (auto& lane : sampleLanes)
        lane.prepare (sampleRate);

    for (auto& b : slotOut)
        assignZeros (b, n);

    assignZeros (metalBuf, n);

    if (hasSound)
        makeExciter();

    // Runs after every lane is prepared, closing the pass begun above with the holders the voices
    // have now.
    publishVoiceHolds();
    prepared = true;
}

void KlonkarProcessor::releaseResources() {}

double KlonkarProcessor::getTailLengthSeconds() const
{
    return tailSeconds.load();
}

bool KlonkarProcessor::acceptsMidi() const
{
    return true;
}

bool KlonkarProcessor::producesMidi() const
{
    return false;
}

bool KlonkarProcessor::isMidiEffect() const
{
    return false;
}

juce::AudioProcessorEditor* KlonkarProcessor::createEditor()
{
    return new KlonkarEditor (*this);
}

bool KlonkarProcessor::hasEditor() const
{
    return true;
}

int KlonkarProcessor::getNumPrograms()
{
    return 1;
}

int KlonkarProcessor::getCurrentProgram()
{
    return 0;
}

void KlonkarProcessor::setCurrentProgram (int) {}

const juce::String KlonkarProcessor::getProgramName (int)
{
    return "Init";
}

void KlonkarProcessor::changeProgramName (int, const juce::String&) {}

bool KlonkarProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // Only a stereo main output is accepted.
    return !layouts.outputBuses.isEmpty() && layouts.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}

float KlonkarProcessor::p (const char* id) const noexcept
{
    // Looks the id up through paramCache, which falls back to the value tree's raw pointer for
    // that key.
    return paramCache.read (id, [this] (const char* key) { return apvts.getRawParameterValue (key); });
}

juce::String KlonkarProcessor::lanePrefix (int lane)
{
    static constexpr const char* prefixes[]{ "b_", "s_", "m_", "x_", "h_" };
    // An out-of-range lane gets an empty prefix.
    return lane >= 0 && lane < numLanes ? prefixes[lane] : "";
}

void KlonkarProcessor::publishExciter (std::unique_ptr<std::vector<float>> next, std::uint32_t nowMs)
{
    const juce::ScopedLock sl (messageLock);
    // The pointer is replaced before the ticket is taken, as BufferWatch requires, so any pass the
    // ticket counts can no longer find the old exciter. exciterOwned keeps the new one alive while
    // it is published. The old owner, which is null on the first call, waits in the retire queue.
    BufferWatch::replacePublished (exciter, next.get());
    exciterRetire.push (nowMs, std::move (exciterOwned), bufferWatch.ticket().pass);
    exciterOwned = std::move (next);
}

void KlonkarProcessor::publishSample (int slot, std::unique_ptr<klonkar::sample::Data> next, std::uint32_t nowMs)
{
    // An invalid slot is ignored, and `next` is destroyed on return.
    if (slot < 0 || slot >= numSampleSlots)
        return;

    const juce::ScopedLock sl (messageLock);
    const auto s = (size_t) slot;
    BufferWatch::replacePublished (sampleData[s], next.get());
    sampleRetire.push (nowMs, std::move (sampleOwned[s]), bufferWatch.ticket().pass);
    sampleOwned[s] = std::move (next);
}

void KlonkarProcessor::publishCustomFrames (std::unique_ptr<CustomFrames> next, std::uint32_t nowMs)
{
    const juce::ScopedLock sl (messageLock);
    BufferWatch::replacePublished (customFrames, next.get());
    customRetire.push (nowMs, std::move (customOwned), bufferWatch.ticket().pass);
    customOwned = std::move (next);
}

int KlonkarProcessor::customFrameCount() const
{
    const juce::ScopedLock sl (messageLock);
    return customOwned != nullptr ? customOwned->count : 0;
}

void KlonkarProcessor::retireBuffers (std::uint32_t nowMs)
{
    const juce::ScopedLock sl (messageLock);

    // Age alone is not enough: a voice plays its buffer to the end (a slowed-down sample for
    // minutes), and a host may stop calling the block callback while one still holds it.
    // A METAL voice holds the exciter's samples, a sample voice the Data itself.
    exciterRetire.release (nowMs, exciterRetireMs,
                           [this] (const std::vector<float>* exciterSamples, std::uint64_t ticket)
                           { return bufferWatch.isReleased (exciterSamples->data(), { ticket }); });
    // A sample voice holds the Data pointer itself, while the exciter and custom frames are
    // matched by the address of their sample vector's storage.
    sampleRetire.release (nowMs, sampleRetireMs,
                          [this] (const klonkar::sample::Data* data, std::uint64_t ticket)
                          { return bufferWatch.isReleased (data, { ticket }); });
    customRetire.release (nowMs, customFramesRetireMs,
                          [this] (const CustomFrames* set, std::uint64_t ticket)
                          { return bufferWatch.isReleased (set->frames.data(), { ticket }); });
}

void KlonkarProcessor::timerCallback()
{
    const juce::ScopedLock sl (messageLock);

    // The origin is rebuilt before retiring, both under the same lock as the publish methods.
    rebuildOriginIfChanged();
    retireBuffers (juce::Time::getMillisecondCounter());
}

std::atomic<float>* KlonkarProcessor::rawParameter (const juce::String& id) const
{
    auto* value = apvts.getRawParameterValue (id);
    // The assert fires only in debug builds. An unknown id still returns null.
    jassert (value != nullptr);
    return value;
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // The factory JUCE calls to create each plugin instance.
    return new KlonkarProcessor();
}
