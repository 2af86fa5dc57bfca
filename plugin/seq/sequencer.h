#pragma once

// The step sequencer's clock and note generator, free of any host types so it can be
// driven and tested directly. The processor feeds it the host's transport once per block,
// moves the dots with the beat position it reports and merges its events into the block's MIDI.

#include "plugin/seq/block_link.h"
#include "plugin/seq/pattern.h"

#include <cstdint>
#include <vector>

namespace klonkar::seq
{

// What the host's play head said about this block.
struct Transport
{
    bool hostPlaying { false };
    bool hasPosition { false };
    double ppq { 0.0 };      // quarter notes
    bool hasTempo { false };
    double bpm { 0.0 };

    // The host's sample time of the block's first sample.
    bool hasSamplePosition { false };
    int64_t samplePosition { 0 };

    // Set while the host plays a loop and says where it lies, in quarter notes.
    bool looping { false };
    double loopStart { 0.0 };
    double loopEnd { 0.0 };
};

struct Event
{
    enum Kind : uint8_t
    {
        noteOn,
        noteOff,
        allNotesOff
    };

    int offset { 0 };
    Kind kind { noteOn };
    uint8_t channel { 1 };   // 1..16
    uint8_t note { 0 };
    uint8_t velocity { 0 };

    // Order among events at the same offset: lower first (see Sequencer::rank).
    uint8_t rank{ 0 };
};

class Sequencer
{
public:
    Sequencer();

    // Sizes the event list for the worst pattern at this rate and block size. Not real-time.
    void prepare (double sampleRate, int maxBlockSize);

    // Steps 1 to 9 of a block: decides host, own-clock or stopped, the tempo and the beat position.
    // Returns true when the sequencer plays this block; then call play() with the pattern.
    bool begin (const Transport& transport, bool internalPlay, double bpmParameter, int numSamples);

    // Writes the notes of the block [S, E) for this pattern (swing and gate already in it).
    void play (const Pattern& pattern, int numSamples);

    double tempo() const noexcept { return tempoNow; }
    double beatPosition() const noexcept { return beat; }

    // The beat position of a sample of the current block. Off the host's transport it is
    // worked out from whole sample counts, so a sample has the same position whatever the
    // host's block size.
    double beatAt (int offset) const noexcept;

    bool isPlaying() const noexcept { return last.running; }
    int currentStep (int lane) const noexcept { return stepNow[lane]; }

    // The block's events, ordered by offset (stable: generation order at equal offsets).
    const Event* events() const noexcept { return eventList.data(); }
    int numEvents() const noexcept { return eventCount; }

    // Events the list can hold for blocks up to the prepared size.
    int capacity() const noexcept { return (int) eventList.size(); }

    static int capacityFor (double sampleRate, int blockSize);

private:
    // At one sample: an all-notes-off first, then note-offs that were due, then note-ons, then
    // the note-off of a note that starts and ends on that same sample.
    enum Rank : uint8_t
    {
        rankAllOff,
        rankOff,
        rankOn,
        rankOwnOff
    };

    // A note-off owed for a note the sequencer started. Keyed by lane and note, as the lane's
    // envelope holds its notes by note number whatever the channel.
    struct Owed
    {
        double at{ 0.0 };      // due time in the host's beats
        uint32_t onBlock{ 0 }; // the block its note-on went out in
        int onOffset{ -1 };    // and that note-on's offset there
        uint8_t channel{ 1 };
        bool pending{ false };
    };

    // One sub-hit of a step: when it starts, how long a sub-hit of its step is, which step
    // (counted from beat 0) and which of its sub-hits.
    struct SubHit
    {
        double t{ 0.0 };
        double length{ 0.0 };
        int64_t counter{ 0 };
        int j{ 0 };
        const Step* step{ nullptr };
    };

    void push (const Event& e) noexcept;
    void playSpan (const Pattern& pattern, double from, double to, double shift, double xFrom, double xTo,
                   int numSamples, double gate, double swing) noexcept;
    void moveBack (double beats) noexcept;
    void carryOwed (double start) noexcept;
    void pushOff (int lane, int note, int offset, bool cutByNoteOn = false) noexcept;
    void releaseDue (int numSamples) noexcept;
    void releaseAll (int offset) noexcept;
    double samplesInto (double t) const noexcept;
    int offsetOf (double t, int numSamples) const noexcept;
    void sortEvents() noexcept;

    double sampleRate { 48000.0 };
    double tempoNow { 120.0 };
    double samplesPerBeat { 24000.0 };
    double beat { 0.0 };
    double blockStart { 0.0 };
    double blockEnd { 0.0 };

    // Where this block's steps come from, and what was kept of the last running block to tell
    // how this one follows it (see linkBlocks). Positions (block ends, owed note-offs) are the
    // host's; a timeline position t sounds at host position t + shift.
    Timeline timeline;
    LastBlock last;
    uint32_t blockSerial{ 0 };
    double internalPosition { 0.0 };
    bool internalRunning { false };
    bool allOffPending { false };
    bool ownClock { false };
    int stepNow[Pattern::numLanes];

    // The exact clock behind beatAt(): the beat at the last restart or tempo change, and the
    // samples counted since at that tempo.
    enum class Mode : uint8_t
    {
        host,
        own,
        stopped
    };
    Mode mode { Mode::stopped };
    double clockBase { 0.0 };
    int64_t clockSamples { 0 };
    int64_t blockClock { 0 }; // clockSamples at this block's start
    double clockSamplesPerBeat { 24000.0 };
    double hostStart { 0.0 };

    void advanceClock (Mode newMode, double start, int numSamples) noexcept;

    // At most one note-off owed per lane and note, since a new note-on of the same note ends
    // the one before it.
    Owed owed[Pattern::numLanes][128];
    int pendingCount { 0 };

    std::vector<Event> eventList;
    int eventCount { 0 };
};

} // namespace klonkar::seq
