#pragma once

#include "plugin/buffer_watch.h"
#include "plugin/param_cache.h"
#include "plugin/param_notices.h"
#include "plugin/parameters.h"
#include "plugin/play_notes.h"
#include "plugin/retire_queue.h"

#include "plugin/seq/motion.h"
#include "plugin/seq/pattern.h"
#include "plugin/seq/sequencer.h"

#include "sounds/generator_settings.h"

#include "body/lane.h"
#include "fx/buses.h"
#include "grind.h"
#include "hihat/lane.h"
#include "lane_env.h"
#include "machine/lane.h"
#include "metal/lane.h"
#include "metal/mutation.h"
#include "orvalis/wave_bank.h"
#include "sample/lane.h"
#include "snare/lane.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

// The plug-in's one audio processor and the owner of everything the instrument has at
// run time. Threads: the audio thread runs processBlock; the message thread runs the
// timer, the editor and file work; hosts may make state calls and prepareToPlay from a
// thread of their own, so everything those share with the timer is taken under
// messageLock, which the audio thread never touches. Nothing calls the host while
// messageLock is held: parameter changes and gestures are made outside it, or set quietly
// under it and told once it is released (ParamNotices).
class KlonkarProcessor : public juce::AudioProcessor, private juce::Timer
{
public:
    static constexpr int numLanes = 5;
    static constexpr int numBuses = 4;
    static constexpr int numSampleSlots = 3;

    // The smallest size the scratch buffers are prepared to; a larger host block wins.
    static constexpr int minBufferSize = 8192;

    // Room a short MIDI message takes in a juce::MidiBuffer (time stamp, size, bytes), rounded up.
    static constexpr int seqBytesPerEvent = 16;

    // Replaced buffers wait this long before the timer frees them.
    static constexpr std::uint32_t exciterRetireMs = 15000;
    static constexpr std::uint32_t sampleRetireMs = 60000;
    static constexpr std::uint32_t customFramesRetireMs = 15000;

    // One lane's output limiter: ceiling, per-sample release coefficient, current gain.
    struct Limiter
    {
        float ceiling = 1.0f;
        float release = 0.999f;
        float gain = 1.0f;
    };

    KlonkarProcessor();
    ~KlonkarProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // The current raw value of the parameter with this ID. `id` must be a string
    // literal: its address is the cache key. An ID not in the layout reads 0.
    float p (const char* id) const noexcept;

    // Lane index 0 BODY, 1 SNARE, 2 MACHINE, 3 METAL, 4 HIHAT.
    static juce::String lanePrefix (int lane);

    // Per lane: the note of step pitch 0, and the lowest and highest note the sequencer sends.
    static constexpr const auto& kLaneBase = klonkar::seq::kLaneBase;
    static constexpr const auto& kLaneLo = klonkar::seq::kLaneLo;
    static constexpr const auto& kLaneHi = klonkar::seq::kLaneHi;

    static klonkar::seq::Pattern defaultPattern();

    // Runs `edit` on the editable pattern under its lock. Message thread.
    void editPattern (const std::function<void (klonkar::seq::Pattern&)>& edit);

    // A copy of the editable pattern, taken under its lock. Message thread.
    klonkar::seq::Pattern copyPattern();

    // The dot a lane plays at, motion applied, as the last block left it; true while motion moves it.
    bool motionDot (int lane, float& x, float& y) const;

    // The lane's recorded path (64 points), or nothing when it has none.
    std::vector<juce::Point<float>> motionPath (int lane) const;

    // Stores a drawn stroke as the lane's path and switches the lane's motion to Recorded. Message thread.
    void setMotionPath (int lane, const std::vector<juce::Point<float>>& stroke);

    // Content folder, banks and factory content (sounds/content_folders.cpp, sounds/factory_content.cpp).
    // The content root is "Application Support/TORVU AUDIO/Klonkar/Presets" below the user's application
    // data folder, with one folder per lane (its sub-folders are banks) and "KITS". Lanes outside 0..4
    // give an empty result or false, except where a lane is clamped (laneName, presetFolder, banks).
    // Message thread, except installFactory.
    static juce::String laneName (int lane);
    static juce::File presetFolder (int lane);
    juce::File bankFolder (int lane) const;
    juce::Array<juce::File> presetFiles (int lane) const;
    juce::StringArray banks (int lane) const;
    bool setBank (int lane, const juce::String& name);
    static juce::File kitFolder();
    juce::Array<juce::File> kitFiles() const;
    static bool isFactoryKit (const juce::File& file);
    static void installFactory (const juce::File& root);
    static void installFactoryOnce();

    // Lane presets (sounds/lane_presets.cpp) and kits (sounds/kit_files.cpp). laneSound is the
    // lane's preset document without its name (null for a lane outside 0..4); applyLaneSound
    // loads one into the lane after checking its root and lane, pushing one lane undo step.
    // Saves write a whole new file and then replace the old one; loads refuse files over
    // 64 MiB and anything that is not their document, changing nothing. Message thread.
    std::unique_ptr<juce::XmlElement> laneSound (int lane) const;
    bool applyLaneSound (int lane, const juce::XmlElement& xml, const juce::String& name);
    bool savePreset (int lane, const juce::String& name);
    bool loadPreset (int lane, const juce::File& file);
    bool saveKit (const juce::String& name);
    bool loadKit (const juce::File& file);

    // The state document, root "KLONKAR": what the host's project, kits and the generator's undo
    // keep. writeState builds it from the current state; readState applies one and gives false,
    // changing nothing, when its root is another. The host's state calls wrap it in the
    // framework's envelope and parse it with klonkar::sounds::parseCheckedXml. readState takes
    // messageLock and tells the parameters it moved after releasing it; applyState is the same
    // under a lock the caller holds, and leaves the telling to the caller, in `notices`.
    std::unique_ptr<juce::XmlElement> writeState();
    bool readState (juce::XmlElement document);
    bool applyState (juce::XmlElement document, ParamNotices& notices);

    // The elements of the last state document that carry an "id" under a tag the reader does not
    // know: saved again after the parameter tree's children. Under messageLock.
    std::vector<std::unique_ptr<juce::XmlElement>> keptElements;

    // Choice texts, built once per process.
    static const juce::StringArray& materialNames();
    static const juce::StringArray& drumNames();
    static const juce::StringArray& kindNames();
    static const juce::StringArray& laneSourceNames();
    static const juce::StringArray& leanNames();
    static const juce::StringArray& motionNames();
    static const juce::StringArray& motionRateNames();

    // Guards of the block callback: false until the first prepareToPlay, and until then every
    // block is silence. Written by prepareToPlay, read on the audio thread.
    std::atomic<bool> prepared{ false };

    // The mute and solo gains each lane would settle at now (0 or 1).
    std::array<float, numLanes> muteTargets() const noexcept;

    // Size of the lane, send and return buffers after the last prepare.
    size_t preparedBufferSize() const noexcept { return bodyBuf.size(); }

    // Guards what the timer, the host's state calls and prepareToPlay share.
    juce::CriticalSection messageLock;

    juce::MidiKeyboardState keyboardState;

    // The editor's PLAY notes and the note-offs they owe; declared after the keyboard state
    // so that they go first, and with them every note-off still owed.
    PlayNotes playNotes{ keyboardState };

    // Set by the editor while it is open; called on the message thread after changes it
    // must show. Never called from the audio thread.
    std::function<void()> listener;

    juce::AudioProcessorValueTreeState apvts;

    klonkar::metal::Lane metalLane;
    klonkar::body::Lane bodyLane;
    klonkar::machine::Lane machineLane;
    klonkar::Grind grind;
    std::vector<float> bodyBuf, metalBuf, machineL, machineR;
    klonkar::snare::Lane snareLane;
    std::vector<float> snareL, snareR;
    klonkar::hihat::Lane hihatLane;

    // Sample slots 0 BODY, 1 SNARE, 2 HIHAT.
    std::array<klonkar::sample::Lane, numSampleSlots> sampleLanes{};
    std::array<std::vector<float>, numSampleSlots> slotOut;

    // The published samples the audio thread plays, their owners, and the samples they
    // replaced, which wait until no voice plays them (see publishSample).
    std::array<std::atomic<const klonkar::sample::Data*>, numSampleSlots> sampleData{};
    std::array<std::unique_ptr<klonkar::sample::Data>, numSampleSlots> sampleOwned;
    std::array<juce::String, numSampleSlots> sampleName;
    RetireQueue<klonkar::sample::Data> sampleRetire;

    klonkar::fx::Buses buses;
    std::array<std::vector<float>, numBuses> sendL, sendR;
    std::vector<float> returnL, returnR;

    // Per lane, the raw values of its "send_chorus", "send_tape", "send_delay", "send_reverb".
    std::array<std::array<std::atomic<float>*, numBuses>, numLanes> sendParams{};

    double tempo = 120.0;

    // The names the editor shows; a host's state call replaces them, so they are read and
    // written under messageLock. The getters copy them under it (a lane outside 0..4 reads empty).
    std::array<juce::String, numLanes> presetName;
    juce::String kitName;
    std::array<juce::String, numLanes> bankName;
    juce::String presetNameOf (int lane) const;
    juce::String bankNameOf (int lane) const;
    juce::String kitNameNow() const;

    // Kit generator (sounds/generator*.cpp), message thread. generate makes a new kit from
    // genSettings (seed 0: a fresh seed) and returns how many writes missed; it saves the
    // whole state into genUndo first, and undoGenerate restores that once.
    GeneratorSettings genSettings;
    juce::MemoryBlock genUndo;
    int generate (unsigned int seed);
    void undoGenerate();

    std::vector<float> hihatBuf;

    struct LaneParams
    {
        std::atomic<float>* x = nullptr;
        std::atomic<float>* y = nullptr;
        std::atomic<float>* motion = nullptr;
        std::atomic<float>* motionRate = nullptr;
        std::atomic<float>* motionDepth = nullptr;
    };

    std::array<LaneParams, numLanes> laneParams{};

    double beatPosition = 0.0;
    std::array<float, numLanes> dotX{}, dotY{};

    std::array<std::atomic<float>, numLanes> publishedX{}, publishedY{};
    std::array<std::atomic<bool>, numLanes> animated{};

    struct PathPoint
    {
        std::atomic<float> x{ 0.0f };
        std::atomic<float> y{ 0.0f };
    };

    static constexpr int pathLength = 64;
    std::array<std::atomic<bool>, numLanes> hasPath{};
    std::array<std::array<PathPoint, pathLength>, numLanes> paths{};

    std::array<klonkar::LaneEnv, numLanes> laneEnv{};
    std::array<float, numLanes> muteGain{ 1.0f, 1.0f, 1.0f, 1.0f, 1.0f };
    std::array<std::array<float, numBuses>, numLanes> sendNow{};
    float sendCoef = 0.007f;
    float outGain = 1.0f;
    std::array<Limiter, numLanes> limiters{};

    // The editable pattern (message thread, only under patternLock) and the audio thread's copy.
    klonkar::seq::Pattern pattern, audioPattern;
    juce::SpinLock patternLock;

    std::atomic<bool> internalPlay{ false };
    std::atomic<bool> playing{ false };
    std::array<std::atomic<int>, numLanes> stepNow{ -1, -1, -1, -1, -1 };

    // The sequencer's clock, owed note-offs and the block's notes; audio thread only.
    klonkar::seq::Sequencer sequencer;
    juce::MidiBuffer seqMidi;

    // The notes the block adds to the host's MIDI (sequencer, then PLAY buttons), kept apart
    // from the host's buffer so that merging them never grows a buffer on the audio thread;
    // the block walks both in the order one merged buffer would have.
    juce::MidiBuffer addedMidi;

    std::array<GateEvent, klonkar::maxGateEvents> gateEvents{};
    int gateEventCount = 0;

    orvalis::dsp::WaveBank waveBank;

    // The 95 wave-bank frames, each strengthened; read by MACHINE hits.
    std::vector<float> bankFrames;

    // One set of custom MACHINE frames as the audio thread sees it: the frames and their count
    // travel together, and a published set is never written again. A MACHINE voice keeps a
    // pointer into `frames` for its whole note, so a replaced set waits in customRetire until
    // no voice holds it.
    struct CustomFrames
    {
        std::vector<float> frames; // count frames of 128
        int count = 0;
    };

    // The published custom frames (null for none), their owner and the sets they replaced.
    // customOwned, customName, customPath and customHz are touched only under messageLock.
    std::atomic<const CustomFrames*> customFrames{ nullptr };
    std::unique_ptr<CustomFrames> customOwned;
    RetireQueue<CustomFrames> customRetire;
    juce::String customName, customPath;
    double customHz = 0.0;

    // Number of custom frames installed now, 0 for none. Not for the audio thread: takes messageLock.
    int customFrameCount() const;

    // Publishes a new set of custom frames (null removes them); the set it replaces waits in
    // customRetire. Not for the audio thread: takes messageLock.
    void publishCustomFrames (std::unique_ptr<CustomFrames> next, std::uint32_t nowMs);

    // MACHINE custom waves, message thread only. loadMachineSound cuts up to 32 frames out of a
    // sound file and hands them to setMachineFrames; false leaves everything as it was.
    bool loadMachineSound (const juce::File& file);

    // Installs count frames of 128 (at most 64) when every value is finite, then selects them:
    // "m_wave" goes to CUSTOM and, unless a corner already plays "From file", the corner nearest
    // the dot is switched to it. publishMachineFrames only installs, for readers of saved documents.
    bool setMachineFrames (const std::vector<float>& frames, int count, const juce::String& name,
                           const juce::String& path, double hz);
    bool publishMachineFrames (const std::vector<float>& frames, int count, const juce::String& name,
                               const juce::String& path, double hz);

    // What the editor shows: the frames of one corner kind (count x 128), the 16 rows the lane
    // scans at the displayed dot (count 16, or nothing and 0), the middle frame of a BODY, SNARE or
    // HIHAT wave source, and the text naming the loaded custom wave.
    std::vector<float> machineKindFrames (int kind, int& count) const;
    std::vector<float> machinePreview (int& count) const;
    std::vector<float> laneWaveFrame (int lane) const;
    juce::String machineSourceInfo() const;

    // User sounds, message thread. The METAL sound: loadSound measures a sound file as the
    // material of Yours and keeps its strike; readSound and writeSound are its SOUND element.
    // The lane samples of slots 0 BODY, 1 SNARE, 2 HIHAT: loadLaneSample fills the slot of lane
    // 0, 1 or 4; readLaneSample and writeLaneSample are a sample's name, sr and pcm attributes.
    // readLaneSample empties the slot when the element holds no usable sample, unless
    // keepOnFailure asks it to leave the slot as it is; it returns true when it installed one.
    static constexpr const char* kSourceIds[numSampleSlots]{ "b_source", "s_source", "h_source" };
    // The sample slot of a lane, or -1 for MACHINE, METAL and anything outside 0..4.
    static int sampleSlotOf (int lane) noexcept;
    bool loadSound (const juce::File& file);
    void keepStrike (const std::vector<float>& samples, double sampleRate);
    void forgetSound();
    void writeSound (juce::XmlElement& element) const;
    void readSound (const juce::XmlElement& element);
    juce::String sourceInfo() const;
    void setLaneSample (int slot, std::unique_ptr<klonkar::sample::Data> data, const juce::String& name);
    bool loadLaneSample (int lane, const juce::File& file);
    juce::String laneSampleName (int lane) const;
    std::vector<float> laneSamplePeaks (int lane, int n) const;
    void writeLaneSample (int slot, juce::XmlElement& element) const;
    bool readLaneSample (int slot, const juce::XmlElement& element, bool keepOnFailure = false);

    // Lane sounds, mutation and undo (message thread). Every entry point refuses a lane outside
    // 0..4 and does nothing (false where there is a result).
    // The lane a parameter belongs to (0..4), or -1 for the mix and global parameters.
    static int laneOfParam (const juce::String& id);

    // Parameter IDs with values in each parameter's own units, in the processor's order.
    using ParamValues = std::vector<std::pair<juce::String, float>>;

    // One step back of the METAL material: the played material, whether it was a mutation,
    // and the eight knobs the material mutation sets.
    struct Snapshot
    {
        klonkar::metal::Material material;
        bool mutated = false;
        ParamValues values;
    };

    static constexpr size_t maxUndo = 32;
    std::array<std::deque<ParamValues>, numLanes> laneUndo;
    std::deque<Snapshot> mutationUndo;

    // Shuffles a lane's sound; amount is clamped into 0..1. On METAL the material mutates too.
    void mutateLane (int lane, float amount);
    void mutateNow (klonkar::metal::Lean lean, float amount);

    // Pushes the lane's parameters (and on METAL the material) so one undo brings them back;
    // a preset load calls it before it changes anything. The two parts push one history each.
    void pushLaneUndo (int lane);
    void pushLaneSnapshot (int lane);
    void pushMaterialSnapshot();

    bool undoLane (int lane);
    bool undoMutate();

    // Resets a lane to its defaults, undoably; "Init" becomes its preset name.
    void initLane (int lane);

    // Forgets the material history and plays the origin again; the knobs stay.
    void resetMutate();

    // Empties the five lane histories (a kit load replaces every lane).
    void clearLaneUndo();

    double currentSampleRate = 48000.0;

    // Yours: what it is built from now, and what the METAL lane plays (the origin or a
    // mutation of it). playedMaterial is only touched under materialLock, which the audio
    // thread only tries.
    klonkar::metal::Material originMaterial, playedMaterial;
    juce::SpinLock materialLock;
    bool mutated = false;

    // The user's METAL sound: the kept strike the exciter is cut from, and its material.
    std::vector<float> strike;
    double strikeRate = 0.0;
    klonkar::metal::Material userMaterial;
    bool hasSound = false;
    juce::String soundName, soundPath;

    // The strike exciter the audio thread reads, its owner, and the exciters it replaced.
    std::atomic<std::vector<float>*> exciter{ nullptr };
    std::unique_ptr<std::vector<float>> exciterOwned;
    RetireQueue<std::vector<float>> exciterRetire;

    // The METAL source settings the origin was last built from.
    int lastSource = -1;
    int lastWave = -1;
    float lastStretch = -1.0f;

    ParamCache paramCache;

    struct EnvParams
    {
        std::atomic<float>* attack = nullptr;
        std::atomic<float>* decay = nullptr;
        std::atomic<float>* sustain = nullptr;
        std::atomic<float>* release = nullptr;
    };

    std::array<EnvParams, numLanes> envParams{};

    // Output DC blocker: last input and output, left then right.
    std::array<double, 4> dcState{};
    std::uint32_t hitRng = 0x2545F491u;

    std::atomic<double> tailSeconds{ 6.0 };

    // What the voices played at the end of the last block: retired samples and exciters
    // are freed only once it shows that no voice holds them.
    BufferWatch bufferWatch;

    // The material the block's METAL hits point at: a copy of playedMaterial taken when the
    // lock was free, kept from the last block when it was not.
    klonkar::metal::Material blockMaterial;

    // Publishes a new exciter for the audio thread; the one it replaces waits in
    // exciterRetire. Not for the audio thread: takes messageLock.
    void publishExciter (std::unique_ptr<std::vector<float>> next, std::uint32_t nowMs);

    // Publishes a sample into slot 0 BODY, 1 SNARE or 2 HIHAT (null removes it); the one it
    // replaces waits in sampleRetire. Not for the audio thread: takes messageLock.
    void publishSample (int slot, std::unique_ptr<klonkar::sample::Data> next, std::uint32_t nowMs);

    // Frees the retired buffers that are old enough at nowMs and that no voice plays any
    // more. Takes messageLock.
    void retireBuffers (std::uint32_t nowMs);

    // Hit building, audio thread. `corner` is the MIDI channel minus one: 1..4 put the hit
    // on corner A..D, anything else on the lane's dot.
    klonkar::metal::Hit makeHit (int note, float velocity, int corner) noexcept;
    klonkar::body::Hit makeBodyHit (int note, int corner) noexcept;
    klonkar::snare::Hit makeSnareHit (int note, int corner) noexcept;
    klonkar::machine::Hit makeMachineHit (int note, int corner) noexcept;
    klonkar::hihat::Hit makeHihatHit (int note, int corner) noexcept;

    // The middle frame of the built-in wave that lane 0, 1 or 4 plays with its source on
    // Wave; null otherwise.
    const float* laneWave (int lane) const noexcept;

    // The published sample of lane 0, 1 or 4 while its source is Sample; null otherwise.
    const klonkar::sample::Data* laneSample (int lane) const noexcept;

    // The sample-source hit of slot 0 BODY, 1 SNARE or 2 HIHAT for a note.
    klonkar::sample::Hit makeSampleHit (int slot, const klonkar::sample::Data& data, int note) noexcept;

    // The METAL exciter cut from the kept strike at the current rate, published (or removed
    // when no strike is kept). Message thread or prepareToPlay.
    void makeExciter();
    void clearExciter();

    // Rebuilds the origin material from "source", "wave" and "stretch" and plays it.
    // Message thread.
    void rebuildOrigin();

    // Stores the material the METAL lane plays. Message thread; takes messageLock.
    void setPlayed (const klonkar::metal::Material& m);

    // Runs one lane's buffers through its envelope with the block's gate events.
    void applyEnv (int lane, float* left, float* right, int n) noexcept;

    // Bytes of added MIDI that one block may need at this rate and block size.
    static size_t addedMidiBytes (double sampleRate, int blockSize) noexcept;

    // The timer's check of the METAL source settings: rebuilds the origin when "source" or
    // "wave" changed, or "stretch" moved by more than 0.0001. Message thread.
    void rebuildOriginIfChanged();

    // The block callback's last step: non-finite guard, DC blocker, limiter at 0.89 and the
    // soft clip above 0.8, over the first n samples. Audio thread.
    void outputStage (juce::AudioBuffer<float>& buffer, float* outL, float* outR, bool stereo, int n) noexcept;

private:
    void timerCallback() override;

    // Start of every block: transport, tempo, motion, and the pattern's notes merged into
    // `midi`, the block's buffer of added notes (empty when called, reserved by prepare; the
    // block walks it together with the host's buffer).
    void runSequencer (juce::MidiBuffer& midi, int numSamples);

    // Moves every lane's dot for the block at this beat position and publishes it.
    void updateMotion (double beats);
    // One lane's dot at this beat position into dotX/dotY; true while motion moves it. A hit
    // takes the dot of its own sample, not of its block's start, so it does not depend on
    // where the host's blocks begin.
    bool moveDotTo (int lane, double beats);

    // Block callback steps, audio thread.
    void growLaneBuffers (int n);
    void setLaneSettings() noexcept;
    void renderSlice (int from, int to) noexcept;
    void addGateEvent (int offset, int lane, int note, bool on) noexcept;
    void handleMidi (const juce::uint8* data, int numBytes, int pos, int& last) noexcept;
    void playNote (int note, int channel, float velocity, int pos) noexcept;
    void finishLanes (int n) noexcept;
    void mixDry (float* outL, float* outR, bool stereo, int n) noexcept;
    void feedSends (int n);
    void runBuses (float* outL, float* outR, bool stereo, int n);
    void publishTail (const klonkar::fx::Settings& settings) noexcept;
    void publishVoiceHolds() noexcept;
    std::uint32_t nextHitSeed() noexcept;

    // A cached pointer to a parameter's raw value; the ID must exist in the layout.
    std::atomic<float>* rawParameter (const juce::String& id) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KlonkarProcessor)
};
