// Hit building: one record per note from the lane's parameters, its four corners and the
// position on the pad. Audio thread, except makeExciter.

#include "plugin/klonkar_processor.h"

#include "metal/exciter.h"
#include "wavemaker/factory_tables.h"
#include "wavetable/frame.h"

#include <algorithm>
#include <cmath>

namespace
{
// Every corner-type table below has this many entries, and cornerType keeps its result inside them
// so a table row can be indexed without a bounds check.
constexpr int numCornerTypes = 6;

// The pad position of a hit: corners 1..4 sit on A (0,0), B (1,0), C (0,1), D (1,1).
struct PadPosition
{
    float x = 0.0f;
    float y = 0.0f;
};

bool isCorner (int corner) noexcept
{
    // Corner values 1..4 pin the hit to a pad corner; any other value, such as 0, means the hit
    // uses the lane's free dot position instead.
    return corner >= 1 && corner <= 4;
}

PadPosition cornerPosition (int corner) noexcept
{
    // Corner 2 gives (1,0), 3 gives (0,1) and 4 gives (1,1); any other value falls to (0,0), so
    // callers check isCorner first.
    return { corner == 2 || corner == 4 ? 1.0f : 0.0f, corner == 3 || corner == 4 ? 1.0f : 0.0f };
}

// Weights of the corners A, B, C, D at a pad position.
struct CornerWeights
{
    float w[4];

    // Bilinear weights that always sum to 1. Example: at x 0.25, y 0.5 they are A 0.375, B 0.125,
    // C 0.375, D 0.125; at a corner one weight is 1 and the rest are 0.
    explicit CornerWeights (PadPosition p) noexcept
        : w{ (1.0f - p.x) * (1.0f - p.y), p.x * (1.0f - p.y), (1.0f - p.x) * p.y, p.x * p.y }
    {
    }

    // Blends a row of the corner-type table linearly.
    float linear (const float* row, const int* types) const noexcept
    {
        // The types entries index the row directly, so each must be in 0..5, which cornerType
        // guarantees.
        return w[0] * row[types[0]] + w[1] * row[types[1]] + w[2] * row[types[2]] + w[3] * row[types[3]];
    }

    // Blends a row of times or frequencies geometrically, so halfway is the geometric mean.
    float log (const float* row, const int* types) const noexcept
    {
        // Taking the log of each entry needs every entry above zero; every row passed here holds
        // only positive values. Example: halfway between Classic (185 Hz) and Piccolo (290 Hz)
        // gives about 231.6 Hz, not 237.5.
        return std::exp (w[0] * std::log (row[types[0]]) + w[1] * std::log (row[types[1]]) +
                         w[2] * std::log (row[types[2]]) + w[3] * std::log (row[types[3]]));
    }
};

// One corner type from its parameter: truncated, then held in 0..5.
int cornerType (float value) noexcept
{
    // Truncates toward zero before clamping: 2.9 gives 2, -0.5 gives 0, 7.3 gives 5.
    return std::clamp ((int) value, 0, numCornerTypes - 1);
}

float clamp01 (float v) noexcept
{
    return std::clamp (v, 0.0f, 1.0f);
}

// SNARE corner types Classic, Fat, Piccolo, Industrial, Trash, Brush. Classic is the
// reference the knobs are measured against.
namespace snareType
{
// Each row is indexed by corner type, in the order listed above; column 0 (Classic) is the value
// the offset and factor knobs in makeSnareHit are measured from.
constexpr float hz[]{ 185.0f, 140.0f, 290.0f, 170.0f, 230.0f, 200.0f };
constexpr float body[]{ 0.6f, 0.85f, 0.45f, 0.7f, 0.4f, 0.15f };
constexpr float bodyDecay[]{ 0.2f, 0.35f, 0.12f, 0.25f, 0.5f, 0.1f };
constexpr float punch[]{ 0.4f, 0.55f, 0.25f, 0.7f, 0.3f, 0.0f };
constexpr float snap[]{ 0.5f, 0.35f, 0.8f, 0.7f, 0.9f, 0.05f };
constexpr float wires[]{ 0.7f, 0.6f, 0.75f, 0.8f, 0.9f, 0.9f };
constexpr float length[]{ 0.6f, 1.2f, 0.35f, 2.0f, 0.8f, 0.5f };
constexpr float tone[]{ 0.55f, 0.4f, 0.8f, 0.6f, 0.9f, 0.35f };
constexpr float buzz[]{ 0.3f, 0.45f, 0.2f, 0.8f, 1.0f, 0.0f };
constexpr float drive[]{ 0.0f, 0.1f, 0.0f, 0.6f, 0.85f, 0.0f };
} // namespace snareType

// HIHAT corner types Closed, Pedal, Open, Sizzle, Shaker, Trash; Closed is the reference.
namespace hihatType
{
// Column 0 (Closed) is the reference that makeHihatHit subtracts or divides by.
constexpr float ratio[]{ 1.0f, 0.9f, 1.0f, 1.1f, 1.3f, 0.7f };
constexpr float decay[]{ 0.08f, 0.04f, 0.9f, 1.6f, 0.12f, 0.5f };
constexpr float tone[]{ 0.6f, 0.45f, 0.6f, 0.7f, 0.75f, 0.5f };
constexpr float metal[]{ 0.7f, 0.8f, 0.7f, 0.6f, 0.05f, 0.9f };
constexpr float sizzle[]{ 0.0f, 0.1f, 0.05f, 0.85f, 0.4f, 0.6f };
constexpr float drive[]{ 0.0f, 0.05f, 0.0f, 0.15f, 0.0f, 0.9f };
} // namespace hihatType

float semitones (float st) noexcept
{
    // Converts semitones to a frequency ratio: 12 gives 2, -12 gives 0.5, 7 gives about 1.498.
    return std::pow (2.0f, st / 12.0f);
}

// Frame index inside a factory table that laneWave points into.
constexpr int factoryMiddleFrame = 8;
} // namespace

std::uint32_t KlonkarProcessor::nextHitSeed() noexcept
{
    // Xorshift step on the shared hitRng state; every snare, hihat and machine hit advances it, so
    // their seeds depend on the order hits are built.
    auto x = hitRng;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    hitRng = x;
    // Setting the low bit makes each returned seed odd, so it is never zero.
    return x | 1u;
}

// The second argument is unnamed and ignored.
klonkar::metal::Hit KlonkarProcessor::makeHit (int note, float, int corner) noexcept
{
    klonkar::metal::Hit h;
    const float corners[]{ p ("mat_a"), p ("mat_b"), p ("mat_c"), p ("mat_d") };

    // Material parameters are truncated and held to 0..Yours.
    for (int i = 0; i < 4; ++i)
        h.materials[i] = std::clamp ((int) corners[i], 0, (int) klonkar::metal::MaterialId::Yours);

    // Lane 3's dot is the metal pad's free position.
    const auto pos = isCorner (corner) ? cornerPosition (corner) : PadPosition{ dotX[3], dotY[3] };
    h.x = pos.x;
    h.y = pos.y;
    // Goes through int, so a negative seed wraps modulo 2^32 instead of converting a negative
    // float straight to unsigned.
    h.seed = (std::uint32_t) (int) p ("seed");
    h.userMaterial = nullptr;
    // Note 72 at tune 0 gives 220 Hz; note 84 gives 440 Hz.
    h.baseHz = 220.0f * semitones (p ("tune") + (float) (note - 72));
    h.decay = p ("decay");
    h.damping = p ("damping");
    h.position = p ("position");
    h.brightness = p ("brightness");
    h.drop = p ("drop");
    h.hardness = p ("hardness");
    h.noise = p ("noise");
    h.noiseLength = p ("noise_len");
    h.rattle = p ("rattle");
    h.rattleTime = p ("rattle_time");

    const auto* ex = BufferWatch::readPublished (exciter);

    // The recorded strike is used only when one is published and the source parameter is 1;
    // otherwise the exciter fields keep their defaults.
    if (ex != nullptr && (int) p ("source") == 1)
    {
        h.exciter = ex->data();
        h.exciterLength = (std::int32_t) ex->size();
        h.through = p ("through");
        h.dry = p ("dry");

        // With neither path audible the pointer is dropped, so the hit acts as if no exciter is
        // set even though its length and mix are filled in.
        if (h.through <= 0.0f && h.dry <= 0.0f)
            h.exciter = nullptr;
    }

    h.ring = p ("ring");
    h.ringHz = p ("ring_hz");
    h.drive = p ("drive");
    h.level = p ("level");
    return h;
}

klonkar::body::Hit KlonkarProcessor::makeBodyHit (int note, int corner) noexcept
{
    klonkar::body::Hit h;
    const float corners[]{ p ("b_mat_a"), p ("b_mat_b"), p ("b_mat_c"), p ("b_mat_d") };

    // Drum kinds are truncated and held to 0..6.
    for (size_t i = 0; i < 4; ++i)
        h.drums[i] = std::clamp ((int) corners[i], 0, 6);

    const auto pos = isCorner (corner) ? cornerPosition (corner) : PadPosition{ dotX[0], dotY[0] };
    h.x = pos.x;
    h.y = pos.y;
    // Note 36 plays at b_tune; note 48 is 12 semitones above it.
    h.semitones = p ("b_tune") + (float) (note - 36);
    h.decay = p ("b_decay");
    h.tone = p ("b_tone");
    h.fm = p ("b_fm");
    h.punch = p ("b_punch");
    h.noise = p ("b_noise");
    h.drive = p ("b_drive");
    h.level = p ("b_level");
    // Null unless b_source selects a wave (value 1).
    h.wave = laneWave (0);
    return h;
}

klonkar::snare::Hit KlonkarProcessor::makeSnareHit (int note, int corner) noexcept
{
    using namespace snareType;
    const int types[]{ cornerType (p ("s_mat_a")), cornerType (p ("s_mat_b")), cornerType (p ("s_mat_c")),
                       cornerType (p ("s_mat_d")) };
    const CornerWeights w (isCorner (corner) ? cornerPosition (corner) : PadPosition{ dotX[1], dotY[1] });

    // Knobs are offsets from the blended corners, measured against Classic; times are
    // factors of it.
    klonkar::snare::Hit h;
    // All-Classic corners at note 48 and tune 0 give 185 Hz.
    h.hz = w.log (hz, types) * semitones (p ("s_tune") + (float) (note - 48));
    // The knob is an offset: at all-Classic corners it passes through unchanged, while all-Fat
    // corners with s_body 0.6 give 0.6 + 0.85 - 0.6 = 0.85.
    h.body = clamp01 (p ("s_body") + w.linear (body, types) - body[0]);
    // Times scale by the blend's ratio to Classic: all-Fat corners with the knob at 0.2 give 0.35,
    // clamped to 0.02..2 s.
    h.bodyDecay = std::clamp (w.log (bodyDecay, types) * p ("s_body_decay") / bodyDecay[0], 0.02f, 2.0f);
    h.punch = clamp01 (p ("s_punch") + w.linear (punch, types) - punch[0]);
    h.snap = clamp01 (p ("s_snap") + w.linear (snap, types) - snap[0]);
    h.wires = clamp01 (p ("s_wires") + w.linear (wires, types) - wires[0]);
    h.length = std::clamp (w.log (length, types) * p ("s_length") / length[0], 0.04f, 5.0f);
    h.tone = clamp01 (p ("s_tone") + w.linear (tone, types) - tone[0]);
    h.buzz = clamp01 (p ("s_buzz") + w.linear (buzz, types) - buzz[0]);
    // Classic drive is 0, so the blended drive is simply added.
    h.drive = clamp01 (p ("s_drive") + w.linear (drive, types));
    h.level = p ("s_level");
    // Snare seeds come from the shared sequence, not a parameter, so repeated notes differ.
    h.seed = nextHitSeed();
    h.wave = laneWave (1);
    return h;
}

klonkar::hihat::Hit KlonkarProcessor::makeHihatHit (int note, int corner) noexcept
{
    using namespace hihatType;
    const int types[]{ cornerType (p ("h_mat_a")), cornerType (p ("h_mat_b")), cornerType (p ("h_mat_c")),
                       cornerType (p ("h_mat_d")) };
    const CornerWeights w (isCorner (corner) ? cornerPosition (corner) : PadPosition{ dotX[4], dotY[4] });

    klonkar::hihat::Hit h;
    // Note 84 plays at the blended ratio times h_tune.
    h.ratio = w.log (ratio, types) * semitones (p ("h_tune") + (float) (note - 84));
    // Same factor rule as the snare times, relative to Closed's 0.08, clamped to 0.008..4.
    h.decay = std::clamp (w.log (decay, types) * p ("h_decay") / decay[0], 0.008f, 4.0f);
    h.tone = clamp01 (p ("h_tone") + w.linear (tone, types) - tone[0]);
    h.metal = clamp01 (p ("h_metal") + w.linear (metal, types) - metal[0]);
    // Closed has zero sizzle and drive, so these blends are added without subtracting a reference.
    h.sizzle = clamp01 (p ("h_sizzle") + w.linear (sizzle, types));
    h.drive = clamp01 (p ("h_drive") + w.linear (drive, types));
    h.level = p ("h_level");
    h.seed = nextHitSeed();
    h.wave = laneWave (4);
    return h;
}

klonkar::machine::Hit KlonkarProcessor::makeMachineHit (int note, int corner) noexcept
{
    klonkar::machine::Hit h;
    const float corners[]{ p ("m_mat_a"), p ("m_mat_b"), p ("m_mat_c"), p ("m_mat_d") };

    // Kinds are truncated and held to the valid machine kind range.
    for (int i = 0; i < 4; ++i)
        h.kinds[i] = std::clamp ((int) corners[i], 0, klonkar::machine::numKinds - 1);

    const auto pos = isCorner (corner) ? cornerPosition (corner) : PadPosition{ dotX[2], dotY[2] };
    h.x = pos.x;
    h.y = pos.y;

    const int wave = (int) p ("m_wave");
    const float scan = p ("m_scan");

    // Frames and count come from one published set, which stays unwritten while the voice holds it.
    const auto* custom = BufferWatch::readPublished (customFrames);

    // A wave value at or past the bank's end selects the custom frames, but only when a set with
    // at least one frame is published; otherwise the bank path below is used.
    if (wave >= orvalis::dsp::WaveBank::numWaves && custom != nullptr && custom->count > 0)
    {
        const int count = custom->count;
        h.frames = custom->frames.data();
        h.frameCount = count;
        // Positive scan sweeps up from frame 0, negative sweeps down from the last frame. Example:
        // 9 frames, scan 0.5 gives 0 to 4; scan -0.25 gives 8 to 6.
        h.scanA = scan >= 0.0f ? 0.0f : (float) (count - 1);
        h.scanB = (scan >= 0.0f ? scan : 1.0f + scan) * (float) (count - 1);
    }
    else
    {
        const int last = orvalis::dsp::WaveBank::numWaves - 1;
        const int c = std::clamp (wave, 0, last);
        h.frames = bankFrames.data();
        h.frameCount = orvalis::dsp::WaveBank::numWaves;
        h.scanA = (float) c;
        // Scan moves up to 16 bank frames from the chosen wave: wave 3 with scan 0.5 ends at 11,
        // clamped to the bank.
        h.scanB = std::clamp ((float) c + 16.0f * scan, 0.0f, (float) last);
    }

    const int lastTableFrame = klonkar::wavemaker::factoryTableCount - 1;
    h.builtIn = klonkar::wavemaker::allFactory().data();
    h.builtInCount = klonkar::wavemaker::factoryTableCount;
    // The built-in scan follows the same rule as the custom frames, over the factory table count.
    h.builtInScanA = scan >= 0.0f ? 0.0f : (float) lastTableFrame;
    h.builtInScanB = (scan >= 0.0f ? scan : 1.0f + scan) * (float) lastTableFrame;

    h.spread = p ("m_spread");
    h.fold = p ("m_fold");
    // Note 60 at tune 0 gives 220 Hz.
    h.hz = 220.0f * semitones ((float) (note - 60) + p ("m_tune"));
    h.attack = p ("m_attack");
    h.decay = p ("m_decay");
    h.tone = p ("m_tone");
    h.rate = p ("m_rate");
    h.sweep = p ("m_sweep");
    h.level = p ("m_level");
    h.seed = nextHitSeed();
    return h;
}

const float* KlonkarProcessor::laneWave (int lane) const noexcept
{
    float source = 0.0f;
    float wave = 0.0f;

    // Only lanes 0, 1 and 4 have wave sources; any other lane gets null.
    switch (lane)
    {
    case 0:
        source = p ("b_source");
        wave = p ("b_wave");
        break;
    case 1:
        source = p ("s_source");
        wave = p ("s_wave");
        break;
    case 4:
        source = p ("h_source");
        wave = p ("h_wave");
        break;
    default:
        return nullptr;
    }

    // Source 1 selects a wave; other source values give null.
    if ((int) source != 1)
        return nullptr;

    const int w = std::clamp ((int) wave, 0, klonkar::wavemaker::factoryTableCount - 1);
    // The pointer is tableSize floats per table, then the middle frame: wave 2 points 2 *
    // tableSize + 8 * frameSize floats into the factory data.
    return klonkar::wavemaker::allFactory().data() + (size_t) w * klonkar::wavemaker::tableSize +
           (size_t) factoryMiddleFrame * klonkar::wavetable::frameSize;
}

const klonkar::sample::Data* KlonkarProcessor::laneSample (int lane) const noexcept
{
    float source = 0.0f;
    int slot = 0;

    switch (lane)
    {
    case 0:
        source = p ("b_source");
        slot = 0;
        break;
    case 1:
        source = p ("s_source");
        slot = 1;
        break;
    case 4:
        source = p ("h_source");
        slot = 2;
        break;
    default:
        return nullptr;
    }

    // Source 2 selects a sample; lanes 0, 1 and 4 read sample slots 0, 1 and 2.
    return (int) source == 2 ? BufferWatch::readPublished (sampleData[(size_t) slot]) : nullptr;
}

klonkar::sample::Hit KlonkarProcessor::makeSampleHit (int slot, const klonkar::sample::Data& data, int note) noexcept
{
    klonkar::sample::Hit h;
    h.data = &data;

    // A decay of 100 s means none: the sample plays out at its level.
    constexpr float noDecay = 100.0f;

    if (slot == 0)
    {
        h.ratio = semitones ((float) (note - 36) + p ("b_tune"));
        const float decay = p ("b_decay");
        // Length in seconds; a zero rate gives zero length.
        const double length = data.sampleRate > 0.0 ? (double) data.pcm.size() / data.sampleRate : 0.0;
        // Played time shrinks with pitch: a ratio of 2 halves it.
        const double played = length / h.ratio;
        // Below 0.5 the decay is a fraction of the played time: decay 0.25 on a 2 s sample at
        // ratio 1 gives (0.46 + 0.08) * 2 = 1.08 s.
        h.decay = decay >= 0.5f ? noDecay : (float) ((1.84 * decay + 0.08) * played);
        h.tone = p ("b_tone");
        h.drive = p ("b_drive");
        h.level = p ("b_level");
    }
    else if (slot == 1)
    {
        h.ratio = semitones ((float) (note - 48) + p ("s_tune"));
        const float length = p ("s_length");
        // s_length at 3.5 or above plays the sample out; below it, the knob is the decay time
        // itself.
        h.decay = length >= 3.5f ? noDecay : length;
        h.tone = p ("s_tone");
        h.drive = p ("s_drive");
        h.level = p ("s_level");
    }
    else
    {
        h.ratio = semitones ((float) (note - 84) + p ("h_tune"));
        const float decay = p ("h_decay");
        // h_decay at 2.9 or above plays the sample out.
        h.decay = decay >= 2.9f ? noDecay : decay;
        h.tone = p ("h_tone");
        h.drive = p ("h_drive");
        h.level = p ("h_level");
    }

    return h;
}

void KlonkarProcessor::makeExciter()
{
    // Held across reading the strike and publishing, so the strike and its rate are read together.
    const juce::ScopedLock sl (messageLock);

    if (strike.empty())
    {
        clearExciter();
        return;
    }

    // The vector is built on this thread and handed over whole, so the audio thread only ever sees
    // a finished buffer.
    auto next = std::make_unique<std::vector<float>> (
        klonkar::metal::exciterFrom (strike, strikeRate, currentSampleRate, 2.0f));

    // A strike the cutter refuses (a rate that is not usable) leaves no exciter rather than
    // an empty one.
    if (next->empty())
    {
        clearExciter();
        return;
    }

    // Each publish is stamped with the millisecond counter.
    publishExciter (std::move (next), juce::Time::getMillisecondCounter());
}

void KlonkarProcessor::clearExciter()
{
    // Publishing null makes later readPublished calls return no exciter, so makeHit leaves the
    // strike out.
    publishExciter (nullptr, juce::Time::getMillisecondCounter());
}
