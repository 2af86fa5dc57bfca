// The block callback: MIDI to hits at their exact samples, the lanes, their envelopes,
// guards, limiters, mute and solo, the dry mix through GRIND, the send buses and the
// output stage.

#include "plugin/klonkar_processor.h"

#include "common.h"
#include "fx/settings.h"
#include "fx/tape_echo.h"
#include "orvalis/reverb.h"

#include <algorithm>
#include <cmath>

namespace
{
// Indexed by lane in lanePrefix's order (0 BODY to 4 HIHAT); METAL's entry at index 3 is the only
// one without a lane prefix.
constexpr const char* velocityIds[]{ "b_velocity", "s_velocity", "m_velocity", "velocity", "h_velocity" };
// Same lane order as velocityIds; muteTargets reads these together with soloIds.
constexpr const char* muteIds[]{ "b_mute", "s_mute", "m_mute", "x_mute", "h_mute" };
constexpr const char* soloIds[]{ "b_solo", "s_solo", "m_solo", "x_solo", "h_solo" };

// A lane whose signal reaches this after its envelope has blown up.
constexpr float blowUpLevel = 30.0f;

// The peak outputStage's limiter holds the DC-blocked mix to. It sits above softClipKnee, so a
// limited peak of 0.89 still bends, to about 0.8 + 0.2 × tanh(0.45) ≈ 0.884.
constexpr float outputCeiling = 0.89f;
constexpr float softClipKnee = 0.8f;

// Twelve-note bands: below 48 BODY, 48..59 SNARE, 60..71 MACHINE, 72..83 METAL, 84 and up HIHAT.
// For example, note 62 goes to lane 2.
int laneOfNote (int note) noexcept
{
    if (note < 48)
        return 0;

    if (note < 60)
        return 1;

    if (note < 72)
        return 2;

    return note < 84 ? 3 : 4;
}

// Clears only the first n samples, so the caller must already have grown the buffer to at least n.
void zero (std::vector<float>& buffer, int n) noexcept
{
    std::fill_n (buffer.data(), n, 0.0f);
}

// Never shrinks; a resize is the allocation that growLaneBuffers and the send and return paths
// make when a block outgrows the prepared size.
void growTo (std::vector<float>& buffer, int n)
{
    if (buffer.size() < (size_t) n)
        buffer.resize ((size_t) n, 0.0f);
}

// True when the magnitude of any of the first n samples is above `level`.
bool anyAbove (const float* x, float level, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        if (std::abs (x[i]) > level)
            return true;

    return false;
}

// True when any of the first n samples is at the blow-up level or not a number.
bool blownUp (const float* x, int n) noexcept
{
    // Written as "not below" so that NaN, for which every comparison is false, counts as blown up,
    // and so does infinity.
    for (int i = 0; i < n; ++i)
        if (!(std::abs (x[i]) < blowUpLevel))
            return true;

    return false;
}

// Above the knee the output bends towards 1.0 and never reaches it.
float softClip (float x) noexcept
{
    // Continuous at the knee: at 0.8 the tanh term is 0 and the slope is 1. Above it, 0.2 × tanh
    // can add at most 0.2, which keeps the output under 1.0.
    const float a = std::abs (x);

    if (a < softClipKnee)
        return x;

    const float bent = softClipKnee + 0.2f * std::tanh ((a - softClipKnee) / 0.2f);
    return x < 0.0f ? -bent : bent;
}

// Seconds for an echo of period d fed back at gain g to fall by 100 dB.
double echoTail (double d, double g) noexcept
{
    // g raised to the power log(1e-5)/log(g) equals 1e-5, so that many periods reach -100 dB. For
    // example, d = 0.5 s and g = 0.5 give about 16.6 repeats, or 8.3 s. The gain is capped at 0.99
    // to keep the result finite, and feedback at or below 0.01 counts as one period.
    return g > 0.01 ? d * std::log (0.00001) / std::log (std::min (0.99, g)) : d;
}
} // namespace

// Sized for at least minBufferSize samples, so a block larger than the prepared one still fits.
// The PLAY share is 256 events × 16 bytes = 4096 bytes.
size_t KlonkarProcessor::addedMidiBytes (double sampleRate, int blockSize) noexcept
{
    // Everything the sequencer may send in the densest block at this size, and room for the
    // PLAY buttons' notes (they arrive a few at a time, by hand).
    constexpr int playEvents = 256;
    const auto sequencerEvents = klonkar::seq::Sequencer::capacityFor (sampleRate, std::max (blockSize, minBufferSize));
    return (size_t) (sequencerEvents + playEvents) * seqBytesPerEvent;
}

void KlonkarProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // Denormals are flushed for the whole callback, which keeps decaying filter and reverb tails
    // from slowing the block.
    juce::ScopedNoDenormals noDenormals;

    if (buffer.getNumChannels() == 0)
        return;

    // Nothing is sized or set up for a rate yet: a host calling before prepareToPlay hears silence.
    if (!prepared.load())
    {
        buffer.clear();
        return;
    }

    const int n = buffer.getNumSamples();
    // Starts the pass whose voice holds publishVoiceHolds reports at the end of this same block.
    bufferWatch.beginPass();

    // The sequencer's notes, then the PLAY buttons', join the host's MIDI: they are collected
    // apart and walked together with it below.
    addedMidi.clear();
    runSequencer (addedMidi, n);

    // With injectIndirectEvents true, the keyboard state adds the notes queued on it from other
    // threads (the PLAY buttons) to addedMidi, after the sequencer's. An empty block skips this.
    if (n > 0)
        keyboardState.processNextMidiBuffer (addedMidi, 0, n, true);

    // Channels beyond the first two are never written below, so clearing here is what leaves them
    // silent through outputStage's soft clip.
    buffer.clear();
    const bool stereo = buffer.getNumChannels() >= 2;
    float* outL = buffer.getWritePointer (0);
    // In mono the right pointer aliases the left one, and `stereo` keeps every later stage from
    // writing it twice.
    float* outR = stereo ? buffer.getWritePointer (1) : outL;

    growLaneBuffers (n);

    // bodyBuf is left out because finishLanes clears it just before BODY renders. Sample voices
    // render into slotOut one after another, so those buffers start at zero.
    for (auto* b : { &metalBuf, &machineL, &machineR, &snareL, &snareR, &hihatBuf })
        zero (*b, n);

    for (auto& b : slotOut)
        zero (b, n);

    // Gate events are collected per block; applyEnv in finishLanes reads all of them with their
    // sample offsets.
    gateEventCount = 0;
    // Runs before any slice is rendered, so envelope, material and room settings hold for the
    // whole block.
    setLaneSettings();

    // At equal positions the host's events come first, then the added ones in their order:
    // the order one buffer merging them all would give.
    int last = 0;
    auto host = midi.cbegin();
    auto added = addedMidi.cbegin();

    while (host != midi.cend() || added != addedMidi.cend())
    {
        // Ties go to the host because of `<=`. A host event and an added event both at sample 10
        // play host first.
        const bool fromHost =
            added == addedMidi.cend() || (host != midi.cend() && (*host).samplePosition <= (*added).samplePosition);
        // The event is copied before its iterator moves on.
        const auto event = fromHost ? *host : *added;

        if (fromHost)
            ++host;
        else
            ++added;

        // A time stamp outside the block is clamped onto its edge: -3 becomes 0, and n + 5 becomes
        // n.
        handleMidi (event.data, event.numBytes, juce::jlimit (0, n, event.samplePosition), last);
    }

    // Renders from the last note-on to the end of the block; with no note-on this renders the
    // whole block.
    renderSlice (last, n);
    finishLanes (n);
    mixDry (outL, outR, stereo, n);

    // GRIND only runs on a stereo output; a mono output passes without it.
    if (stereo)
    {
        grind.amount = juce::jlimit (0.0f, 1.0f, p ("grind"));
        grind.tone = juce::jlimit (0.0f, 1.0f, p ("grind_tone"));
        grind.process (outL, outR, n);
    }

    feedSends (n);
    runBuses (outL, outR, stereo, n);
    outputStage (buffer, outL, outR, stereo, n);
    publishVoiceHolds();
}

// All lane and slot buffers are grown together, so bodyBuf's size stands for all of them. The send
// and return buffers grow separately in feedSends and runBuses.
void KlonkarProcessor::growLaneBuffers (int n)
{
    // Only a block longer than every prepared size gets here; it is the one allocation the
    // block callback makes.
    if ((size_t) n <= bodyBuf.size())
        return;

    for (auto* b : { &bodyBuf, &metalBuf, &machineL, &machineR, &snareL, &snareR, &hihatBuf })
        growTo (*b, n);

    for (auto& b : slotOut)
        growTo (b, n);
}

void KlonkarProcessor::setLaneSettings() noexcept
{
    for (int k = 0; k < numLanes; ++k)
    {
        const auto& ep = envParams[(size_t) k];
        // Envelope settings are read once per block, so a change made within a block takes effect
        // at the next one.
        laneEnv[(size_t) k].setParameters (ep.attack->load(), ep.decay->load(), ep.sustain->load(), ep.release->load());
    }

    // Take the played material when its lock is free; a writer inside it keeps the last
    // block's copy playing, which the audio thread alone owns.
    if (materialLock.tryEnter())
    {
        blockMaterial = playedMaterial;
        materialLock.exit();
    }

    machineLane.crush = p ("m_crush");
    // The first field is "space" scaled by 0.6; publishTail uses the same product to decide
    // whether MACHINE's space adds to the tail.
    const orvalis::dsp::Reverb::Params space{ p ("space") * 0.6f, p ("space_size"), p ("space_decay"), 0.6f, 0.05f,
                                              p ("shimmer") };
    machineLane.space = space;
    machineLane.reverb.target = space;

    snareLane.setRoom ({ p ("s_room"), p ("s_room_size"), p ("s_gate") });
}

// Splitting the block at each note-on makes a new voice start at its own sample. For example,
// note-ons at 100 and 300 in a 512-sample block give slices 0..100, 100..300 and 300..512. BODY is
// not sliced: its trigger and gate take the note's position, and finishLanes renders it over the
// whole block.
void KlonkarProcessor::renderSlice (int from, int to) noexcept
{
    const int n = to - from;

    if (n <= 0)
        return;

    metalLane.render (metalBuf.data() + from, n);
    machineLane.render (machineL.data() + from, machineR.data() + from, n);
    snareLane.render (snareL.data() + from, snareR.data() + from, n);
    hihatLane.render (hihatBuf.data() + from, n);

    for (size_t s = 0; s < sampleLanes.size(); ++s)
        for (auto& voice : sampleLanes[s].voices)
            voice.render (slotOut[s].data() + from, n);
}

void KlonkarProcessor::addGateEvent (int offset, int lane, int note, bool on) noexcept
{
    // Events past maxGateEvents are dropped, so their envelope never sees that gate change.
    if (gateEventCount < klonkar::maxGateEvents)
        gateEvents[(size_t) gateEventCount++] = { offset, lane, note, on };
}

void KlonkarProcessor::handleMidi (const juce::uint8* data, int numBytes, int pos, int& last) noexcept
{
    // Read from the raw bytes: building a message would allocate for a long system-exclusive one.
    if (numBytes < 3)
        return;

    const int type = data[0] & 0xf0;
    const int channel = data[0] & 0x0f;
    const int note = data[1] & 0x7f;
    const int velocity = data[2] & 0x7f;

    // A note-on with velocity 0 counts as a note-off, as MIDI allows.
    if (type == 0x80 || (type == 0x90 && velocity == 0))
    {
        addGateEvent (pos, laneOfNote (note), note, false);
    }
    else if (type == 0xb0 && (note == 123 || note == 120))
    {
        // All notes off or all sound off, on any channel: every lane's envelope releases.
        for (int k = 0; k < numLanes; ++k)
            addGateEvent (pos, klonkar::allNotesOffLaneOffset + k, 0, false);
    }
    else if (type == 0x90)
    {
        addGateEvent (pos, laneOfNote (note), note, true);
        // Renders up to this note before triggering it, and `last` never moves backwards.
        renderSlice (last, pos);
        last = std::max (last, pos);
        // Velocity 127 becomes 1.0. The channel goes to playNote as its corner argument.
        playNote (note, channel, (float) velocity * (1.0f / 127.0f), pos);
    }
}

// `s` blends velocity in: v = (1 − s) + s × velocity. With s = 0.5 and velocity 64/127 ≈ 0.504, v
// ≈ 0.752; with s = 0, every hit plays at 1.
void KlonkarProcessor::playNote (int note, int corner, float velocity, int pos) noexcept
{
    const int lane = laneOfNote (note);
    const float s = p (velocityIds[lane]);
    // The dot is moved to the beat at this note's sample before the hit is built.
    moveDotTo (lane, sequencer.beatAt (pos));
    const float v = (1.0f - s) + s * velocity;

    switch (lane)
    {
    case 0:
        if (const auto* data = laneSample (0))
        {
            const auto hit = makeSampleHit (0, *data, note);
            // Passes the same -1.0 that the HIHAT slot uses when its choke is at the top.
            sampleLanes[0].trigger (hit, v, -1.0);

            // The growl holds for as long as the sample sounds.
            const double length = data->sampleRate > 0.0 ? (double) data->pcm.size() / data->sampleRate : 0.0;
            // The sample's seconds divided by hit.ratio, capped by the hit's decay. A 48000-frame
            // sample at 48000 Hz with ratio 2 gives 0.5, and with decay 0.8 the gate is 0.5. A
            // sample rate of 0 gives a gate of 0.
            bodyLane.gate (pos, std::min ((double) hit.decay, length / hit.ratio));
        }
        else
        {
            bodyLane.trigger (makeBodyHit (note, corner), v, pos);
        }
        break;

    case 1:
        if (const auto* data = laneSample (1))
            sampleLanes[1].trigger (makeSampleHit (1, *data, note), v, -1.0);
        else
            snareLane.trigger (makeSnareHit (note, corner), v);
        break;

    case 2:
        machineLane.trigger (makeMachineHit (note, corner), v);
        break;

    case 3:
    {
        auto hit = makeHit (note, v, corner);
        // METAL hits point at blockMaterial, which only the audio thread writes, never at
        // playedMaterial, which the message thread changes.
        hit.userMaterial = &blockMaterial;
        metalLane.trigger (hit, v);
        break;
    }

    default:
        if (const auto* data = laneSample (4))
        {
            const float choke = p ("h_choke");
            // 0.001 × 300^choke: choke 0 gives 0.001, choke 0.5 about 0.0173, and just under 0.999
            // about 0.298; at 0.999 and above it is -1.0.
            sampleLanes[2].trigger (makeSampleHit (2, *data, note), v,
                                    choke < 0.999f ? 0.001 * std::pow (300.0, (double) choke) : -1.0);
        }
        else
        {
            hihatLane.trigger (makeHihatHit (note, corner), v, p ("h_choke"));
        }
        break;
    }
}

void KlonkarProcessor::applyEnv (int lane, float* left, float* right, int n) noexcept
{
    laneEnv[(size_t) lane].process (lane, gateEvents.data(), gateEventCount, left, right, n);
}

void KlonkarProcessor::finishLanes (int n) noexcept
{
    bodyLane.growl = p ("growl");
    bodyLane.fat = (int) p ("growl_type") == 1;
    bodyLane.cut = p ("growl_cut");
    bodyLane.reso = p ("growl_reso");
    bodyLane.hold = p ("growl_hold");
    zero (bodyBuf, n);
    // slotOut[0] goes into BODY's render rather than being added to bodyBuf here as slots 1 and 2
    // are.
    bodyLane.render (bodyBuf.data(), n, slotOut[0].data());

    // Sample slots 1 and 2 join SNARE (on both sides) and HIHAT before the envelopes, so they
    // share their lane's envelope, guard, limiter and mute.
    for (int i = 0; i < n; ++i)
    {
        snareL[(size_t) i] += slotOut[1][(size_t) i];
        snareR[(size_t) i] += slotOut[1][(size_t) i];
        hihatBuf[(size_t) i] += slotOut[2][(size_t) i];
    }

    // Per lane: left and right buffers (right null for a mono lane) and its sample slot.
    struct LaneBuffers
    {
        float* left;
        float* right;
        int slot;
    };

    const LaneBuffers lanes[numLanes]{ { bodyBuf.data(), nullptr, 0 },
                                       { snareL.data(), snareR.data(), 1 },
                                       { machineL.data(), machineR.data(), -1 },
                                       { metalBuf.data(), nullptr, -1 },
                                       { hihatBuf.data(), nullptr, 2 } };

    for (int k = 0; k < numLanes; ++k)
        applyEnv (k, lanes[k].left, lanes[k].right, n);

    for (int k = 0; k < numLanes; ++k)
    {
        const auto& lb = lanes[k];

        // A lane is reset only when a side reached blowUpLevel or went non-finite. Its voices
        // panic, its sample slot is prepared again at its own rate, and its output for this block
        // is replaced by silence.
        if (!blownUp (lb.left, n) && (lb.right == nullptr || !blownUp (lb.right, n)))
            continue;

        switch (k)
        {
        case 0:
            bodyLane.panic();
            break;
        case 1:
            snareLane.panic();
            break;
        case 2:
            machineLane.panic();
            break;
        case 3:
            metalLane.panic();
            break;
        default:
            hihatLane.panic();
            break;
        }

        if (lb.slot >= 0)
        {
            auto& sampleLane = sampleLanes[(size_t) lb.slot];
            sampleLane.prepare (sampleLane.sampleRate);
        }

        std::fill_n (lb.left, n, 0.0f);

        if (lb.right != nullptr)
            std::fill_n (lb.right, n, 0.0f);
    }

    // MACHINE is halved after the guard, so the guard sees its full level, and before the limiter
    // compares it with the ceiling.
    for (int i = 0; i < n; ++i)
    {
        machineL[(size_t) i] *= 0.5f;
        machineR[(size_t) i] *= 0.5f;
    }

    // Lane limiters: instant attack, 80 ms release.
    for (int k = 0; k < numLanes; ++k)
    {
        auto& lim = limiters[(size_t) k];
        float* left = lanes[k].left;
        float* right = lanes[k].right;

        // At rest (gain exactly 1) with nothing over the ceiling every sample would be
        // multiplied by 1; the guard above has already cleared anything not finite.
        if (lim.gain == 1.0f && !anyAbove (left, lim.ceiling, n) && (right == nullptr || !anyAbove (right, lim.ceiling, n)))
            continue;

        for (int i = 0; i < n; ++i)
        {
            const float a = right != nullptr ? std::max (std::abs (left[i]), std::abs (right[i])) : std::abs (left[i]);
            const float target = a > lim.ceiling ? lim.ceiling / a : 1.0f;
            // Gain drops to the target at once and recovers towards it by `release` per sample.
            // With ceiling 1, a peak of 2 sets gain 0.5; on a quiet next sample it becomes 1 − 0.5
            // × 0.999 = 0.5005.
            lim.gain = lim.gain > target ? target : target - (target - lim.gain) * lim.release;
            left[i] *= lim.gain;

            if (right != nullptr)
                right[i] *= lim.gain;
        }
    }

    // Mute and solo, with a 5 ms ramp so a switch does not click.
    const auto targets = muteTargets();
    // At 48 kHz the step is 1/240, so a full switch takes 240 samples.
    const auto step = (float) (1.0 / (0.005 * currentSampleRate));

    for (int k = 0; k < numLanes; ++k)
    {
        const float target = targets[(size_t) k];
        float& g = muteGain[(size_t) k];
        float* left = lanes[k].left;
        float* right = lanes[k].right;

        if (g == 1.0f && target == 1.0f)
            continue;

        // A lane that has settled at 0 is cleared outright; no ramp is needed.
        if (g == 0.0f && target == 0.0f)
        {
            std::fill_n (left, n, 0.0f);

            if (right != nullptr)
                std::fill_n (right, n, 0.0f);

            continue;
        }

        for (int i = 0; i < n; ++i)
        {
            g = target > g ? std::min (g + step, target) : std::max (g - step, target);
            left[i] *= g;

            if (right != nullptr)
                right[i] *= g;
        }
    }
}

std::array<float, KlonkarProcessor::numLanes> KlonkarProcessor::muteTargets() const noexcept
{
    bool anySolo = false;

    for (const auto* id : soloIds)
        anySolo = anySolo || p (id) > 0.5f;

    std::array<float, numLanes> targets{};

    for (int k = 0; k < numLanes; ++k)
    {
        // Mute wins over solo: a lane both soloed and muted is silent. With SNARE soloed and
        // nothing muted, only SNARE gets 1.
        const bool silent = p (muteIds[k]) > 0.5f || (anySolo && p (soloIds[k]) < 0.5f);
        targets[(size_t) k] = silent ? 0.0f : 1.0f;
    }

    return targets;
}

// Overwrites the output. Mono lanes go to both sides; a mono output takes the average of each
// stereo lane's sides.
void KlonkarProcessor::mixDry (float* outL, float* outR, bool stereo, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const auto j = (size_t) i;
        const float mono = bodyBuf[j] + metalBuf[j] + hihatBuf[j];

        if (stereo)
        {
            outL[i] = mono + machineL[j] + snareL[j];
            outR[i] = mono + machineR[j] + snareR[j];
        }
        else
        {
            outL[i] = mono + 0.5f * (machineL[j] + machineR[j] + snareL[j] + snareR[j]);
        }
    }
}

void KlonkarProcessor::feedSends (int n)
{
    // Sends are taken after envelope, limiter and mute. Mono lanes feed the same buffer to both
    // sides of each bus.
    const float* sourcesL[numLanes]{ bodyBuf.data(), snareL.data(), machineL.data(), metalBuf.data(), hihatBuf.data() };
    const float* sourcesR[numLanes]{ bodyBuf.data(), snareR.data(), machineR.data(), metalBuf.data(), hihatBuf.data() };

    for (size_t b = 0; b < (size_t) numBuses; ++b)
    {
        growTo (sendL[b], n);
        growTo (sendR[b], n);
        zero (sendL[b], n);
        zero (sendR[b], n);
        float* left = sendL[b].data();
        float* right = sendR[b].data();

        for (int k = 0; k < numLanes; ++k)
        {
            const float t = sendParams[(size_t) k][b]->load();
            float& c = sendNow[(size_t) k][b];
            const float* inL = sourcesL[k];
            const float* inR = sourcesR[k];

            // A send that is off and settled at 0 is skipped.
            if (t <= 0.0f && c <= 0.0f)
                continue;

            if (c == t)
            {
                klonkar::addScaled (left, inL, t, n);
                klonkar::addScaled (right, inR, t, n);
                continue;
            }

            // A 3 ms glide, snapped onto the target once within reach.
            for (int i = 0; i < n; ++i)
            {
                // A one-pole glide by sendCoef per sample; the snap makes `c == t` exact, so later
                // blocks take the addScaled path.
                c = c + (t - c) * sendCoef;

                if (std::abs (t - c) < 0.00001f)
                    c = t;

                left[i] += inL[i] * c;
                right[i] += inR[i] * c;
            }
        }
    }
}

void KlonkarProcessor::runBuses (float* outL, float* outR, bool stereo, int n)
{
    klonkar::fx::Settings s;
    s.chorusRate = p ("chorus_rate");
    s.chorusDepth = p ("chorus_depth");
    // Choice index 0, 1, 2 becomes 0.05, 0.45, 0.85.
    s.chorusType = 0.05f + 0.4f * (float) (int) p ("chorus_type");
    s.tapeDivision = (int) p ("tape_time");
    s.tapeFeedback = p ("tape_feedback");
    s.tapeTone = p ("tape_tone");
    s.tapeWow = p ("tape_wow");
    s.delayDivision = (int) p ("delay_time");
    s.delayFeedback = p ("delay_feedback");
    s.delaySpread = p ("delay_spread");
    s.reverbSize = p ("reverb_size");
    s.reverbDecay = p ("reverb_decay");
    s.reverbTone = p ("reverb_tone");
    s.reverbShimmer = p ("reverb_shimmer");
    s.chorusReturn = p ("chorus_return");
    s.tapeReturn = p ("tape_return");
    s.delayReturn = p ("delay_return");
    s.reverbReturn = p ("reverb_return");
    s.bpm = tempo;
    buses.setSettings (s);
    publishTail (s);

    float* sendsL[numBuses];
    float* sendsR[numBuses];

    for (size_t b = 0; b < (size_t) numBuses; ++b)
    {
        sendsL[b] = sendL[b].data();
        sendsR[b] = sendR[b].data();
    }

    // In stereo the returns go straight into the output that holds the dry mix. In mono they are
    // collected in zeroed return buffers, and the average of the two sides is added to the single
    // channel.
    if (stereo)
    {
        buses.process (sendsL, sendsR, outL, outR, n);
        return;
    }

    growTo (returnL, n);
    growTo (returnR, n);
    zero (returnL, n);
    zero (returnR, n);
    buses.process (sendsL, sendsR, returnL.data(), returnR.data(), n);

    for (int i = 0; i < n; ++i)
        outL[i] += 0.5f * (returnL[(size_t) i] + returnR[(size_t) i]);
}

void KlonkarProcessor::publishTail (const klonkar::fx::Settings& s) noexcept
{
    // Tempo is floored at 20 bpm, so one beat lasts at most 3 s; at 120 bpm it is 0.5 s.
    const double spb = 60.0 / std::max (s.bpm, 20.0);

    // The right channel's delay runs longer by the spread; the tail follows the longer side.
    const double spread = s.delaySpread < 0.0f ? 1.0 : 1.0 + 0.5 * std::min ((double) s.delaySpread, 1.0);
    const double delayTime = klonkar::fx::divisionBeats (s.delayDivision) * spb * spread;
    const double tD = echoTail (delayTime, 0.9 * s.delayFeedback);

    const double tapeTime = klonkar::fx::divisionBeats (s.tapeDivision) * spb;
    const double tT = echoTail (tapeTime, klonkar::fx::TapeEcho::feedbackGain (s.tapeFeedback));

    const double tR = 2.0 * orvalis::dsp::Reverb::decaySeconds (s.reverbDecay);
    // MACHINE's space and SNARE's room count only while they are on; the room uses a fixed decay
    // setting of 0.55.
    const double tS = p ("space") * 0.6f > 0.0f ? 2.0 * orvalis::dsp::Reverb::decaySeconds (p ("space_decay")) : 0.0;
    const double tM = p ("s_room") > 0.0f ? 2.0 * orvalis::dsp::Reverb::decaySeconds (0.55f) : 0.0;

    const double longest = std::max ({ tM, tS, tR, tT, tD, 4.0 });
    // Two seconds are added to the longest tail, then the result is kept within 6..120. With every
    // effect short, 4 + 2 = 6.
    tailSeconds.exchange (std::max (std::min (longest + 2.0, 120.0), 6.0));
}

void KlonkarProcessor::outputStage (juce::AudioBuffer<float>& buffer, float* outL, float* outR, bool stereo,
                                    int n) noexcept
{
    // The rate is floored at 1000 Hz so the coefficients stay sane before a real rate is known.
    const double rate = std::max (currentSampleRate, 1000.0);
    // A 5 Hz one-pole high-pass; at 48 kHz the coefficient is exp(-2π·5/48000) ≈ 0.99935.
    const auto dcCoef = (float) std::exp (-juce::MathConstants<double>::twoPi * 5.0 / rate);
    const auto release = (float) std::exp (-1.0 / (0.15 * rate));

    for (int i = 0; i < n; ++i)
    {
        double left = outL[i];
        // In mono the right side is 0, so the limiter's peak follows the left channel alone.
        double right = stereo ? outR[i] : 0.0;

        // A non-finite pair becomes silence before it can reach the DC or limiter state.
        if (!std::isfinite (left) || !std::isfinite (right))
            left = right = 0.0;

        // y = x − previous x + coefficient × previous y; the state is kept in double across
        // blocks.
        const double yL = left - dcState[0] + dcCoef * dcState[1];
        dcState[0] = left;
        dcState[1] = yL;
        double yR = 0.0;

        if (stereo)
        {
            yR = right - dcState[2] + dcCoef * dcState[3];
            dcState[2] = right;
            dcState[3] = yR;
        }

        const double peak = std::max (std::abs (yL), std::abs (yR));
        const float target = peak > outputCeiling ? (float) (outputCeiling / peak) : 1.0f;
        // The same instant-attack rule as the lane limiters, with a 150 ms release coefficient.
        outGain = target < outGain ? target : target - (target - outGain) * release;

        outL[i] = (float) (yL * outGain);

        if (stereo)
            outR[i] = (float) (yR * outGain);
    }

    // Every channel is soft-clipped, including extra channels that the clear left silent.
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        float* x = buffer.getWritePointer (ch);

        for (int i = 0; i < n; ++i)
            x[i] = softClip (x[i]);
    }
}

void KlonkarProcessor::publishVoiceHolds() noexcept
{
    // The array needs one slot per METAL and MACHINE voice and eight per sample slot; this check
    // fails the build if they do not fit.
    static_assert (klonkar::metal::Lane::numVoices + klonkar::machine::Lane::numVoices + numSampleSlots * 8 <=
                   BufferWatch::maxHolders);
    const void* holders[BufferWatch::maxHolders]{};
    int count = 0;

    for (const auto& voice : metalLane.voices)
        holders[count++] = voice.active ? voice.hit.exciter : nullptr;

    for (const auto& voice : machineLane.voices)
        holders[count++] = voice.active ? voice.hit.frames : nullptr;

    for (const auto& lane : sampleLanes)
        for (const auto& voice : lane.voices)
            holders[count++] = voice.active ? voice.hit.data : nullptr;

    bufferWatch.publish (holders, count);
}
