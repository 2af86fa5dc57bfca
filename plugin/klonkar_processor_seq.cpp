/*
 * Runs once per audio block to read the host transport, advance the sequencer, move each lane's
 * dot and turn the sequencer's events into MIDI. It also serves the editor's reads and writes of
 * the pattern and the dots. The pattern is shared under patternLock: the editor holds it for edits
 * and copies, while the audio thread only tries it and otherwise replays its previous copy in
 * audioPattern. Dot positions flow the other way, through atomics that updateMotion writes and
 * motionDot reads. setMotionPath stores a drawn path under messageLock, then moves the lane's
 * motion parameters through the host.
 */
#include "plugin/klonkar_processor.h"

// The step sequencer and motion: what the processor does at the start of every block,
// and the editor's access to the pattern and the moving dots.

klonkar::seq::Pattern KlonkarProcessor::defaultPattern()
{
    return klonkar::seq::defaultPattern();
}

// The edit runs while patternLock is held. Any block that starts meanwhile fails its tryEnter and
// plays the previous copy, so a long edit delays the pattern change rather than the audio.
void KlonkarProcessor::editPattern (const std::function<void (klonkar::seq::Pattern&)>& edit)
{
    const juce::SpinLock::ScopedLockType lock (patternLock);
    edit (pattern);
}

klonkar::seq::Pattern KlonkarProcessor::copyPattern()
{
    const juce::SpinLock::ScopedLockType lock (patternLock);
    return pattern;
}

// Each Transport field is filled only when the host reports it, and its has-flag says so. A host
// without a play head leaves every flag false and hostPlaying unset.
void KlonkarProcessor::runSequencer (juce::MidiBuffer& midi, int numSamples)
{
    klonkar::seq::Transport transport;
    if (auto* playHead = getPlayHead())
    {
        if (const auto position = playHead->getPosition())
        {
            transport.hostPlaying = position->getIsPlaying();
            if (const auto ppq = position->getPpqPosition())
            {
                transport.hasPosition = true;
                transport.ppq = *ppq;
            }
            if (const auto bpm = position->getBpm())
            {
                transport.hasTempo = true;
                transport.bpm = *bpm;
            }
            if (const auto samples = position->getTimeInSamples())
            {
                transport.hasSamplePosition = true;
                transport.samplePosition = *samples;
            }
            // Loop points count only while the host also says it is looping; points reported with
            // looping off are ignored.
            if (const auto loop = position->getLoopPoints(); loop && position->getIsLooping())
            {
                transport.looping = true;
                transport.loopStart = loop->ppqStart;
                transport.loopEnd = loop->ppqEnd;
            }
        }
    }

    // begin() decides from the transport, the internal play switch and the Tempo parameter whether
    // the pattern plays this block. Tempo and beat position are read back after it for the editor
    // and for motion.
    const bool runs = sequencer.begin (transport, internalPlay.load(), p ("bpm"), numSamples);
    tempo = sequencer.tempo();
    beatPosition = sequencer.beatPosition();
    // Motion moves with the beat position whether or not the pattern runs this block.
    updateMotion (beatPosition);

    if (runs)
    {
        // Never wait for the editor: when it holds the pattern, play last block's copy.
        if (patternLock.tryEnter())
        {
            audioPattern = pattern;
            patternLock.exit();
        }
        // Swing and gate come from the parameters every block, so values stored in the pattern
        // itself are overwritten here.
        audioPattern.swing = p ("swing");
        audioPattern.gate = p ("gate");
        sequencer.play (audioPattern, numSamples);
    }

    // The play state and each lane's current step go to atomics for the editor to read.
    playing.exchange (sequencer.isPlaying());
    for (int lane = 0; lane < numLanes; ++lane)
        stepNow[(size_t) lane].exchange (sequencer.currentStep (lane));

    // Cleared first so it holds only this block's events, each at its sample offset within the
    // block.
    seqMidi.clear();
    for (int i = 0; i < sequencer.numEvents(); ++i)
    {
        const auto& e = sequencer.events()[i];
        switch (e.kind)
        {
            case klonkar::seq::Event::noteOn:
                seqMidi.addEvent (juce::MidiMessage::noteOn (e.channel, e.note, (juce::uint8) e.velocity), e.offset);
                break;
            case klonkar::seq::Event::noteOff:
                seqMidi.addEvent (juce::MidiMessage::noteOff (e.channel, e.note), e.offset);
                break;
            case klonkar::seq::Event::allNotesOff:
                seqMidi.addEvent (juce::MidiMessage::allNotesOff (e.channel), e.offset);
                break;
        }
    }

    // Copies events from sample 0 up to numSamples into the host's buffer with no time shift,
    // after whatever MIDI it already held.
    if (! seqMidi.isEmpty())
        midi.addEvents (seqMidi, 0, numSamples, 0);
}

// Works out one lane's dot for the given beat position from the lane's X, Y, motion shape, rate
// and depth. When the lane has a recorded path, its points are read one at a time through the
// callback. The result goes to dotX and dotY, and the return value says whether the dot is moving.
bool KlonkarProcessor::moveDotTo (int lane, double beats)
{
    const auto& lp = laneParams[(size_t) lane];
    const auto& path = paths[(size_t) lane];
    const auto dot = klonkar::motion::moveDot (lane, lp.x->load(), lp.y->load(), lp.motion->load(),
                                               lp.motionRate->load(), lp.motionDepth->load(), beats,
                                               hasPath[(size_t) lane].load(),
                                               [&path] (int i)
                                               {
                                                   const auto& pt = path[(size_t) i];
                                                   return klonkar::motion::Point { pt.x.load(), pt.y.load() };
                                               });
    dotX[(size_t) lane] = dot.x;
    dotY[(size_t) lane] = dot.y;
    return dot.animated;
}

// Each lane's position and moving flag are published through atomics, so the editor never reads
// dotX and dotY directly.
void KlonkarProcessor::updateMotion (double beats)
{
    for (int lane = 0; lane < numLanes; ++lane)
    {
        const bool moving = moveDotTo (lane, beats);
        publishedX[(size_t) lane].exchange (dotX[(size_t) lane]);
        publishedY[(size_t) lane].exchange (dotY[(size_t) lane]);
        animated[(size_t) lane].exchange (moving);
    }
}

bool KlonkarProcessor::motionDot (int lane, float& x, float& y) const
{
    // An out-of-range lane reads the nearest real one: -1 gives lane 0.
    const auto l = (size_t) juce::jlimit (0, numLanes - 1, lane);
    x = publishedX[l].load();
    y = publishedY[l].load();
    return animated[l].load();
}

std::vector<juce::Point<float>> KlonkarProcessor::motionPath (int lane) const
{
    std::vector<juce::Point<float>> points;
    // A lane with no recorded path gives an empty list.
    if (lane < 0 || lane >= numLanes || ! hasPath[(size_t) lane].load())
        return points;

    points.reserve (pathLength);
    for (const auto& pt : paths[(size_t) lane])
        points.emplace_back (pt.x.load(), pt.y.load());
    return points;
}

void KlonkarProcessor::setMotionPath (int lane, const std::vector<juce::Point<float>>& stroke)
{
    // A stroke of fewer than two points is ignored and changes nothing.
    if (lane < 0 || lane >= numLanes || stroke.size() < 2)
        return;

    std::vector<klonkar::motion::Point> in;
    in.reserve (stroke.size());
    for (const auto& pt : stroke)
        in.push_back ({ pt.x, pt.y });

    const auto resampled = klonkar::motion::resamplePath (in);

    {
        // A host saving or restoring its project on its own thread sees the old path or the new,
        // not points of both.
        const juce::ScopedLock sl (messageLock);
        auto& path = paths[(size_t) lane];
        for (size_t i = 0; i < resampled.size(); ++i)
        {
            path[i].x.exchange (resampled[i].x);
            path[i].y.exchange (resampled[i].y);
        }
        // hasPath is set only after every point is written.
        hasPath[(size_t) lane].exchange (true);
    }

    // Switch to Recorded at full depth, as one host gesture each, so the host records the change.
    const auto setReal = [this] (const juce::String& id, float value)
    {
        if (auto* param = apvts.getParameter (id))
        {
            param->beginChangeGesture();
            // setValueNotifyingHost takes a normalised value, so the real value is converted
            // through the parameter's range first.
            param->setValueNotifyingHost (param->convertTo0to1 (value));
            param->endChangeGesture();
        }
    };

    const auto prefix = lanePrefix (lane);
    setReal (prefix + "motion", (float) klonkar::motion::recorded);
    // Depth is raised only when it is below 0.99, so a lane already at or near full depth sends
    // the host no gesture for it.
    if (apvts.getRawParameterValue (prefix + "motion_depth")->load() < 0.99f)
        setReal (prefix + "motion_depth", 1.0f);
}
