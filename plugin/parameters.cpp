/*
 * Builds the instrument's parameter layout and the parameter types it is made of. Each Stepped
 * type replaces its JUCE base's setValue: a value that is not finite becomes the parameter's
 * default, and the result is written straight into the base's private store through the ValueDoor
 * instantiations. exact() rebuilds every float range, so stepped ranges snap to their interval and
 * continuous ones pass through a fixed grid of normalised values. Builder wraps the four parameter
 * kinds, and layout() fills the list group by group in a fixed order.
 */
#include "plugin/parameters.h"

#include "plugin/engine_names.h"
#include "plugin/klonkar_processor.h"
#include "plugin/value_texts.h"

#include <cmath>

namespace
{
// The framework's parameter classes keep their value private and give a subclass no way to
// store one; an explicit instantiation may name a private member, which opens this one door.
template <typename Param> struct ValueOf
{
    using Member = std::atomic<float> Param::*;
};

// An explicit instantiation may name a private member, and the friend defined here returns that
// member pointer. The ValueOf<Param> argument selects which of the four overloads is called.
template <typename Param, typename ValueOf<Param>::Member member> struct ValueDoor
{
    friend typename ValueOf<Param>::Member storeOf (ValueOf<Param>) { return member; }
};

// One instantiation for each base class whose value a Stepped type writes; without one, no storeOf
// body exists for that class.
template struct ValueDoor<juce::AudioParameterFloat, &juce::AudioParameterFloat::value>;
template struct ValueDoor<juce::AudioParameterInt, &juce::AudioParameterInt::value>;
template struct ValueDoor<juce::AudioParameterChoice, &juce::AudioParameterChoice::value>;
template struct ValueDoor<juce::AudioParameterBool, &juce::AudioParameterBool::value>;

// The friend is defined inside ValueDoor, which is not an associated class of ValueOf<Param>, so
// argument-dependent lookup would not find it. These declarations make the overloads visible to
// the setValue bodies below.
ValueOf<juce::AudioParameterFloat>::Member storeOf (ValueOf<juce::AudioParameterFloat>);
ValueOf<juce::AudioParameterInt>::Member storeOf (ValueOf<juce::AudioParameterInt>);
ValueOf<juce::AudioParameterChoice>::Member storeOf (ValueOf<juce::AudioParameterChoice>);
ValueOf<juce::AudioParameterBool>::Member storeOf (ValueOf<juce::AudioParameterBool>);

// The normalised default of any parameter, through the public base.
float normalisedDefault (const juce::AudioProcessorParameter& p)
{
    // The default is already normalised to 0..1, so setValue can pass it to convertFrom0to1 like
    // any host value.
    return p.getDefaultValue();
}

// The framework's integer range (interval 1, rounded to the nearest index), with a value that
// is not finite taken as the default in every direction.
juce::NormalisableRange<float> indexRange (float min, float max, float def)
{
    // From 0..1, finite values are scaled and clamped into min..max, and anything else gives def.
    // To 0..1 is the inverse, clamped, with def standing in for a non-finite value. Snapping
    // rounds to the nearest whole number. With min 0, max 4 and def 1, an input of 0.6 becomes 2.4
    // and snaps to 2, while NaN becomes 1.
    juce::NormalisableRange<float> r{
        min, max,
        [def] (float start, float end, float v)
        { return std::isfinite (v) ? juce::jlimit (start, end, v * (end - start) + start) : def; },
        [def] (float start, float end, float v)
        { return juce::jlimit (0.0f, 1.0f, ((std::isfinite (v) ? v : def) - start) / (end - start)); },
        [def] (float start, float end, float v)
        { return std::isfinite (v) ? (float) juce::roundToInt (juce::jlimit (start, end, v)) : def; }
    };
    // An interval of 1 makes the range report whole-number steps.
    r.interval = 1.0f;
    return r;
}
} // namespace

void SteppedFloat::setValue (float newValue)
{
    // NaN or infinity becomes the normalised default: 0.25 for X, whose range is 0..1.
    // convertFrom0to1 then goes through this parameter's own range, which for Builder's floats is
    // the one exact() made, and valueChanged receives the value just stored.
    const float v = std::isfinite (newValue) ? newValue : normalisedDefault (*this);
    (this->*storeOf (ValueOf<juce::AudioParameterFloat>{})) = convertFrom0to1 (v);
    valueChanged (get());
}

// safeRange is built with the same min, max and default as the base.
SteppedInt::SteppedInt (const juce::ParameterID& id, const juce::String& name, int min, int max, int def,
                        const juce::AudioParameterIntAttributes& attributes)
    : juce::AudioParameterInt (id, name, min, max, def, attributes),
      safeRange (indexRange ((float) min, (float) max, (float) def))
{
}

void SteppedInt::setValue (float newValue)
{
    const float v = std::isfinite (newValue) ? newValue : normalisedDefault (*this);
    (this->*storeOf (ValueOf<juce::AudioParameterInt>{})) = convertFrom0to1 (v);
    valueChanged (get());
}

// The index range runs from 0 to the list size minus one, so the six materials give 0..5.
SteppedChoice::SteppedChoice (const juce::ParameterID& id, const juce::String& name, const juce::StringArray& list,
                              int def)
    : juce::AudioParameterChoice (id, name, list, def),
      safeRange (indexRange (0.0f, (float) list.size() - 1.0f, (float) def))
{
}

void SteppedChoice::setValue (float newValue)
{
    const float v = std::isfinite (newValue) ? newValue : normalisedDefault (*this);
    (this->*storeOf (ValueOf<juce::AudioParameterChoice>{})) = convertFrom0to1 (v);
    // Listeners receive the choice index, not the normalised value.
    valueChanged (getIndex());
}

// The default is kept in defaultOn because setValue falls back to it for a value that is not
// finite.
SteppedBool::SteppedBool (const juce::ParameterID& id, const juce::String& name, bool def)
    : juce::AudioParameterBool (id, name, def), defaultOn (def), safeRange (indexRange (0.0f, 1.0f, def ? 1.0f : 0.0f))
{
}

void SteppedBool::setValue (float newValue)
{
    // Anything at or above 0.5 is on, so 0.49 stores 0 and 0.5 stores 1. Only 0 or 1 is ever
    // stored.
    const bool on = std::isfinite (newValue) ? newValue >= 0.5f : defaultOn;
    (this->*storeOf (ValueOf<juce::AudioParameterBool>{})) = on ? 1.0f : 0.0f;
    valueChanged (on);
}

// A discrete float reports the base's step count. A continuous one reports the processor's default
// step count instead.
int SteppedFloat::getNumSteps() const
{
    if (isDiscrete())
        return juce::RangedAudioParameter::getNumSteps();

    return juce::AudioProcessor::getDefaultNumParameterSteps();
}

bool SteppedFloat::isDiscrete() const
{
    // Discrete means the range has a positive interval, like Tune (step 1) or Tempo (step 0.1).
    // The linear and centred ranges have interval 0.
    return getNormalisableRange().interval > 0.0f;
}

namespace
{
// Continuous values live on a grid of 2^20 steps in normalised form.
constexpr double gridSteps = 1048576.0;

// Rounds to the nearest multiple of 1/1048576: 0.25 stays exact, while 0.3 becomes 314573/1048576,
// about 0.30000019.
double onGrid (double proportion)
{
    return std::round (proportion * gridSteps) / gridSteps;
}
} // namespace

// Returns a copy of range with its three conversion functions replaced, using defaultValue for
// non-finite input. A range with an interval keeps a linear mapping with snapping. Any other range
// keeps its skew but maps through the grid.
juce::NormalisableRange<float> exact (juce::NormalisableRange<float> range, float defaultValue)
{
    const double lo = range.start;
    const double hi = range.end;
    const double skew = range.skew;

    if (range.interval > 0.0f)
    {
        // The framework's linear mapping and interval snapping, with a value that is not
        // finite sent to the default.
        const float interval = range.interval;
        juce::NormalisableRange<float> stepped{
            range.start, range.end,
            [defaultValue] (float start, float end, float proportion)
            { return std::isnan (proportion) ? defaultValue : start + (end - start) * proportion; },
            [defaultValue] (float start, float end, float value)
            { return ((std::isfinite (value) ? value : defaultValue) - start) / (end - start); },
            [interval] (float start, float end, float value)
            {
                // Snapping passes a non-finite value through unchanged; the conversions above are
                // where such values meet the default.
                if (!std::isfinite (value))
                    return value;
                // Rounds to the nearest multiple of the interval counted from start. Tune
                // (-36..36, step 1) takes 3.4 to -36 + floor(39.4 + 0.5) = 3. Tempo (40..240, step
                // 0.1) takes 120.04 to 40 + 0.1 * floor(800.9) = 120.
                const float v = start + interval * std::floor ((value - start) / interval + 0.5f);
                return juce::jlimit (start, end, v);
            }
        };
        // The constructor that takes the three functions takes no interval or skew, so both are
        // copied across; isDiscrete reads this interval.
        stepped.interval = range.interval;
        stepped.skew = range.skew;
        return stepped;
    }

    // Clamps to a 0..1 linear position, raises it to the skew power as the framework's own mapping
    // does, then snaps to the grid. For Decay (0.03..6, skewed for a centre of 0.8), 0.8 lies at
    // about 0.129, which the power takes to 0.5.
    const auto toNormalised = [lo, hi, skew] (double value)
    {
        const double p = juce::jlimit (0.0, 1.0, (value - lo) / (hi - lo));
        const double a = (p > 0.0 && skew != 1.0) ? std::pow (p, skew) : p;
        return a < 0.0 ? 0.0 : onGrid (std::min (a, 1.0));
    };

    const auto fromNormalised = [lo, hi, skew] (double proportion)
    {
        // Incoming proportions are snapped to the same grid before the skew is undone, so any host
        // value lands on a point toNormalised can produce.
        double p = proportion < 0.0 ? 0.0 : onGrid (std::min (proportion, 1.0));

        // Undoes pow(p, skew). A p of 0 is left at 0 because its logarithm is undefined.
        if (skew != 1.0 && p > 0.0)
            p = std::exp (std::log (p) / skew);

        return (float) (lo + (hi - lo) * p);
    };

    // A value that is not finite stands for the default, taken through the grid like any other.
    const double defaultNormalised = toNormalised (defaultValue);

    // These functions ignore the start and end they are given and use the captured lo and hi,
    // which hold the same values. Snapping only clamps, since the conversions already apply the
    // grid.
    juce::NormalisableRange<float> continuous{
        range.start, range.end,
        [fromNormalised, defaultNormalised] (float, float, float proportion)
        { return fromNormalised (std::isnan (proportion) ? defaultNormalised : (double) proportion); },
        [toNormalised, defaultNormalised] (float, float, float value)
        { return (float) (std::isfinite (value) ? toNormalised (value) : defaultNormalised); },
        [] (float start, float end, float value)
        { return std::isfinite (value) ? juce::jlimit (start, end, value) : value; }
    };
    // The skew is copied so the range still reports it; the lambdas above are what actually apply
    // it.
    continuous.skew = range.skew;
    return continuous;
}

namespace
{
using Range = juce::NormalisableRange<float>;
using FloatText = juce::String (*) (float);
using FloatRead = float (*) (const juce::String&);
using IntText = juce::String (*) (int);
using IntRead = int (*) (const juce::String&);

// No skew and no interval, so exact() sends this range down the continuous, gridded path.
Range linear (float min, float max)
{
    return { min, max };
}

// A positive step makes exact() take the snapping path and makes SteppedFloat report itself
// discrete.
Range stepped (float min, float max, float step)
{
    return { min, max, step };
}

// Skewed so that `centre` sits at the middle of the control.
Range centred (float min, float max, float centre)
{
    // The skew is set so that centre maps to a normalised 0.5.
    Range r{ min, max };
    r.setSkewForCentre (centre);
    return r;
}

// Appends one parameter to the target layout per call, in call order. Every float goes through
// exact() with its own default.
class Builder
{
public:
    explicit Builder (juce::AudioProcessorValueTreeState::ParameterLayout& target) : layout (target) {}

    void real (const juce::String& id, const juce::String& name, Range range, float def, const juce::String& label = {})
    {
        add<SteppedFloat> (id, name, exact (range, def), def, juce::AudioParameterFloatAttributes().withLabel (label));
    }

    // A float with its own text rule in place of a unit label.
    void real (const juce::String& id, const juce::String& name, Range range, float def, FloatText text, FloatRead read)
    {
        // The host's length limit is applied to the custom text, and the parser is passed straight
        // through.
        const auto attributes =
            juce::AudioParameterFloatAttributes()
                .withStringFromValueFunction ([text] (float v, int length) { return clip (text (v), length); })
                .withValueFromStringFunction ([read] (const juce::String& s) { return read (s); });
        add<SteppedFloat> (id, name, exact (range, def), def, attributes);
    }

    void integer (const juce::String& id, const juce::String& name, int min, int max, int def, IntText text = nullptr,
                  IntRead read = nullptr)
    {
        // Without a text function the parameter keeps the framework's number text; the parser is
        // attached only alongside one.
        auto attributes = juce::AudioParameterIntAttributes();

        if (text != nullptr)
            attributes =
                attributes.withStringFromValueFunction ([text] (int v, int length) { return clip (text (v), length); })
                    .withValueFromStringFunction ([read] (const juce::String& s) { return read (s); });

        add<SteppedInt> (id, name, min, max, def, attributes);
    }

    void choice (const juce::String& id, const juce::String& name, const juce::StringArray& list, int def)
    {
        add<SteppedChoice> (id, name, list, def);
    }

    // Every toggle starts off.
    void toggle (const juce::String& id, const juce::String& name) { add<SteppedBool> (id, name, false); }

private:
    // A length of 0 or less keeps the whole text; otherwise the text is cut, so "abcdef" at length
    // 3 becomes "abc".
    static juce::String clip (const juce::String& text, int length)
    {
        return length > 0 ? text.substring (0, length) : text;
    }

    template <typename Param, typename... Args>
    void add (const juce::String& id, const juce::String& name, Args&&... args)
    {
        // Every ID carries the same parameterVersionHint.
        layout.add (std::make_unique<Param> (juce::ParameterID{ id, parameterVersionHint }, name,
                                             std::forward<Args> (args)...));
    }

    juce::AudioProcessorValueTreeState::ParameterLayout& layout;
};

struct LaneWords
{
    const char* prefix;
    const char* word;
};

constexpr LaneWords body{ "b_", "Body" };
constexpr LaneWords snare{ "s_", "Snare" };
constexpr LaneWords machine{ "m_", "Machine" };
constexpr LaneWords metal{ "x_", "Metal" };
constexpr LaneWords hihat{ "h_", "Hihat" };
// Loops over allLanes add per-lane parameters in this order. The metal lane's prefix is x_, while
// the metal sound parameters below use no prefix.
constexpr LaneWords allLanes[]{ body, snare, machine, metal, hihat };

// The suffix is appended directly: "b_" plus "env_a" gives "b_env_a".
juce::String idOf (const LaneWords& lane, const char* suffix)
{
    return juce::String (lane.prefix) + suffix;
}
// The suffix carries its own leading space: "Body" plus " Env Attack".
juce::String nameOf (const LaneWords& lane, const char* suffix)
{
    return juce::String (lane.word) + suffix;
}

void addMetalSound (Builder& b)
{
    const auto& materials = KlonkarProcessor::materialNames();

    // Index 1, "Loaded sound", is the value rebuildOrigin tests; without a loaded sound it falls
    // back to the wave.
    b.choice ("source", "Source", { "Orvalis wave", "Loaded sound" }, 0);
    b.integer ("wave", "Wave", 0, 94, 16, value_text::waveBank, value_text::waveBankFromText);
    b.real ("stretch", "Stretch", linear (0, 1), 0.6f);
    // Corner defaults are indices into materialNames.
    b.choice ("mat_a", "Corner A", materials, 0);
    b.choice ("mat_b", "Corner B", materials, 1);
    b.choice ("mat_c", "Corner C", materials, 4);
    b.choice ("mat_d", "Corner D", materials, 5);
    b.real ("x", "X", linear (0, 1), 0.25f);
    b.real ("y", "Y", linear (0, 1), 0.25f);
    b.real ("tune", "Tune", stepped (-36, 36, 1), 0, "st");
    b.real ("decay", "Decay", centred (0.03f, 6, 0.8f), 0.9f, "s");
    b.real ("damping", "Damping", linear (0, 1), 0.45f);
    b.real ("position", "Position", linear (0, 1), 0.3f);
    b.real ("brightness", "Brightness", linear (0, 1), 0.75f);
    b.real ("drop", "Drop", linear (0, 24), 0, "st");
    // An integer from 1 to 64, default 7, shown under the name "Scrap".
    b.integer ("seed", "Scrap", 1, 64, 7);
    b.real ("hardness", "Hardness", linear (0, 1), 0.8f);
    b.real ("noise", "Noise", linear (0, 1), 0.1f);
    b.real ("noise_len", "Noise Length", centred (0.001f, 0.15f, 0.015f), 0.01f, "s");
    b.real ("rattle", "Rattle", linear (0, 1), 0);
    b.real ("rattle_time", "Rattle Time", centred (0.03f, 1.5f, 0.3f), 0.3f, "s");
    b.real ("through", "Through", linear (0, 1), 0);
    b.real ("dry", "Dry", linear (0, 1), 0);
    b.real ("ring", "Ring", linear (0, 1), 0);
    b.real ("ring_hz", "Ring Freq", centred (20, 4000, 400), 440, "Hz");
    b.real ("drive", "Drive", linear (0, 1), 0.1f);
    b.real ("velocity", "Velocity", linear (0, 1), 0.7f);
    b.real ("level", "Level", linear (0, 1), 0.8f);
}

void addBodySound (Builder& b)
{
    const auto& drums = KlonkarProcessor::drumNames();

    // Body corners index into drumNames, defaulting to 0, 1, 2 and 5.
    b.choice ("b_mat_a", "Body Corner A", drums, 0);
    b.choice ("b_mat_b", "Body Corner B", drums, 1);
    b.choice ("b_mat_c", "Body Corner C", drums, 2);
    b.choice ("b_mat_d", "Body Corner D", drums, 5);
    b.real ("b_x", "Body X", linear (0, 1), 0);
    b.real ("b_y", "Body Y", linear (0, 1), 0);
    b.real ("b_tune", "Body Tune", stepped (-24, 24, 1), 0, "st");
    b.real ("b_decay", "Body Decay", linear (0, 1), 0.5f);
    b.real ("b_tone", "Body Tone", linear (0, 1), 0.5f);
    b.real ("b_fm", "Body FM", linear (0, 2), 1);
    b.real ("b_punch", "Body Punch", linear (0, 2), 1);
    b.real ("b_noise", "Body Noise", linear (0, 2), 1);
    b.real ("b_drive", "Body Drive", linear (0, 1), 0);
    // The growl controls sit in the body group but carry no lane prefix.
    b.real ("growl", "Growl", linear (0, 1), 0);
    b.choice ("growl_type", "Growl Type", { "Raw", "Fat" }, 0);
    b.real ("growl_cut", "Growl Cutoff", centred (80, 12000, 1500), 2000, "Hz");
    b.real ("growl_reso", "Growl Reso", linear (0, 1), 0.35f);
    b.real ("growl_hold", "Growl Hold", linear (0, 1), 0.4f);
    b.real ("b_velocity", "Body Velocity", linear (0, 1), 0.7f);
    b.real ("b_level", "Body Level", linear (0, 1), 0.8f);
}

void addSnareSound (Builder& b)
{
    // Unlike the KlonkarProcessor lists, this one is rebuilt on each call from engine_names.
    const auto types = engine_names::listOf (engine_names::snareTypeName, 6);

    b.choice ("s_mat_a", "Snare Corner A", types, 0);
    b.choice ("s_mat_b", "Snare Corner B", types, 1);
    b.choice ("s_mat_c", "Snare Corner C", types, 2);
    b.choice ("s_mat_d", "Snare Corner D", types, 3);
    b.real ("s_x", "Snare X", linear (0, 1), 0);
    b.real ("s_y", "Snare Y", linear (0, 1), 0);
    b.real ("s_tune", "Snare Tune", stepped (-24, 24, 1), 0, "st");
    b.real ("s_body", "Snare Body", linear (0, 1), 0.6f);
    b.real ("s_body_decay", "Snare Body Decay", centred (0.03f, 1.5f, 0.25f), 0.2f, "s");
    b.real ("s_punch", "Snare Punch", linear (0, 1), 0.4f);
    b.real ("s_snap", "Snare Snap", linear (0, 1), 0.5f);
    b.real ("s_wires", "Snare Wires", linear (0, 1), 0.7f);
    b.real ("s_length", "Snare Length", centred (0.05f, 4, 0.7f), 0.6f, "s");
    b.real ("s_tone", "Snare Tone", linear (0, 1), 0.55f);
    b.real ("s_buzz", "Snare Buzz", linear (0, 1), 0.3f);
    b.real ("s_drive", "Snare Drive", linear (0, 1), 0);
    b.real ("s_room", "Snare Room", linear (0, 1), 0);
    b.real ("s_room_size", "Snare Room Size", linear (0, 1), 0.6f);
    b.real ("s_gate", "Snare Gate", linear (0, 1), 1, value_text::gate, value_text::gateFromText);
    b.real ("s_velocity", "Snare Velocity", linear (0, 1), 0.7f);
    b.real ("s_level", "Snare Level", linear (0, 1), 0.8f);
}

void addMachineSound (Builder& b)
{
    const auto& kinds = KlonkarProcessor::kindNames();

    b.choice ("m_mat_a", "Machine Corner A", kinds, 0);
    b.choice ("m_mat_b", "Machine Corner B", kinds, 1);
    b.choice ("m_mat_c", "Machine Corner C", kinds, 2);
    b.choice ("m_mat_d", "Machine Corner D", kinds, 3);
    b.real ("m_x", "Machine X", linear (0, 1), 0);
    b.real ("m_y", "Machine Y", linear (0, 1), 0);
    // Machine Wave runs 0..95, one index beyond the metal Wave's 0..94.
    b.integer ("m_wave", "Machine Wave", 0, 95, 40, value_text::machineWave, value_text::machineWaveFromText);
    b.real ("m_scan", "Machine Scan", linear (-1, 1), 0);
    b.real ("m_spread", "Machine Spread", linear (0, 1), 0);
    b.real ("m_fold", "Machine Fold", linear (0, 1), 0);
    b.real ("m_tune", "Machine Tune", stepped (-36, 36, 1), 0, "st");
    b.real ("m_attack", "Machine Attack", linear (0, 1), 0);
    b.real ("m_decay", "Machine Decay", centred (0.02f, 4, 0.4f), 0.35f, "s");
    b.real ("m_tone", "Machine Tone", linear (0, 1), 0.55f);
    b.real ("m_rate", "Machine Rate", linear (0, 1), 0.5f);
    b.real ("m_sweep", "Machine Sweep", linear (-1, 1), 0);
    b.real ("m_crush", "Machine Crush", linear (0, 1), 0);
    // The space and shimmer controls sit in the machine group with no lane prefix.
    b.real ("space", "Space", linear (0, 1), 0.2f);
    b.real ("space_size", "Space Size", linear (0, 1), 0.6f);
    b.real ("space_decay", "Space Decay", linear (0, 1), 0.45f);
    b.real ("shimmer", "Shimmer", linear (0, 1), 0);
    b.real ("m_velocity", "Machine Velocity", linear (0, 1), 0.7f);
    b.real ("m_level", "Machine Level", linear (0, 1), 0.6f);
}

void addHihatSound (Builder& b)
{
    const auto types = engine_names::listOf (engine_names::hihatTypeName, 6);

    b.choice ("h_mat_a", "Hihat Corner A", types, 0);
    b.choice ("h_mat_b", "Hihat Corner B", types, 1);
    b.choice ("h_mat_c", "Hihat Corner C", types, 2);
    b.choice ("h_mat_d", "Hihat Corner D", types, 3);
    b.real ("h_x", "Hihat X", linear (0, 1), 0);
    b.real ("h_y", "Hihat Y", linear (0, 1), 0);
    b.real ("h_tune", "Hihat Tune", stepped (-24, 24, 1), 0, "st");
    b.real ("h_decay", "Hihat Decay", centred (0.01f, 3, 0.3f), 0.08f, "s");
    b.real ("h_tone", "Hihat Tone", linear (0, 1), 0.6f);
    b.real ("h_metal", "Hihat Metal", linear (0, 1), 0.7f);
    b.real ("h_sizzle", "Hihat Sizzle", linear (0, 1), 0);
    b.real ("h_drive", "Hihat Drive", linear (0, 1), 0);
    b.real ("h_choke", "Hihat Choke", linear (0, 1), 0.3f, value_text::choke, value_text::chokeFromText);
    b.real ("h_velocity", "Hihat Velocity", linear (0, 1), 0.7f);
    b.real ("h_level", "Hihat Level", linear (0, 1), 0.7f);
}

void addPerLane (Builder& b)
{
    // Only the body, snare and hihat lanes get a Source and Wave; the machine and metal lanes get
    // none here.
    for (const auto& lane : { body, snare, hihat })
    {
        b.choice (idOf (lane, "source"), nameOf (lane, " Source"), KlonkarProcessor::laneSourceNames(), 0);
        b.integer (idOf (lane, "wave"), nameOf (lane, " Wave"), 0, 15, 0, value_text::laneWave,
                   value_text::laneWaveFromText);
    }

    for (const auto& lane : allLanes)
    {
        // Every lane gets four envelope controls. Attack can reach 0 because its centred range
        // starts at 0.
        b.real (idOf (lane, "env_a"), nameOf (lane, " Env Attack"), centred (0, 2, 0.15f), 0, "s");
        b.real (idOf (lane, "env_d"), nameOf (lane, " Env Decay"), centred (0.005f, 5, 0.4f), 0.3f, "s");
        b.real (idOf (lane, "env_s"), nameOf (lane, " Env Sustain"), linear (0, 1), 1);
        b.real (idOf (lane, "env_r"), nameOf (lane, " Env Release"), linear (0, 1), 1, value_text::release,
                value_text::releaseFromText);
    }

    // The Tempo that runSequencer passes to the sequencer as p("bpm"); its 0.1 step makes it
    // discrete.
    b.real ("bpm", "Tempo", stepped (40, 240, 0.1f), 120, "BPM");

    for (const auto& lane : allLanes)
    {
        b.choice (idOf (lane, "motion"), nameOf (lane, " Motion"), KlonkarProcessor::motionNames(), 0);
        // Motion defaults to index 0, "Off", and Motion Rate to index 2, "1 bar".
        b.choice (idOf (lane, "motion_rate"), nameOf (lane, " Motion Rate"), KlonkarProcessor::motionRateNames(), 2);
        // setMotionPath raises this to 1 when it is below 0.99.
        b.real (idOf (lane, "motion_depth"), nameOf (lane, " Motion Depth"), linear (0, 1), 0.5f);
    }

    for (const auto& lane : allLanes)
    {
        b.toggle (idOf (lane, "mute"), nameOf (lane, " Mute"));
        b.toggle (idOf (lane, "solo"), nameOf (lane, " Solo"));
    }

    // runSequencer reads Swing and Gate into the played pattern every block; Gate's range starts
    // at 0.05, not 0.
    b.real ("swing", "Swing", linear (0, 1), 0);
    b.real ("gate", "Gate", linear (0.05f, 1), 0.5f);
    b.real ("grind", "Grind", linear (0, 1), 0);
    b.real ("grind_tone", "Grind Tone", linear (0, 1), 0.7f);

    // Four sends per lane, with the bus name lowercased in the ID: "m_send_tape" is named "Machine
    // Send Tape".
    for (const auto& lane : allLanes)
        for (const auto* bus : { "Chorus", "Tape", "Delay", "Reverb" })
            b.real (idOf (lane, "send_") + juce::String (bus).toLowerCase(), nameOf (lane, " Send ") + bus,
                    linear (0, 1), 0);
}

void addBuses (Builder& b)
{
    // Ten division names; Tape Time defaults to index 7 and Delay Time to index 5.
    const auto divisions = engine_names::listOf (engine_names::divisionName, 10);

    b.real ("chorus_rate", "Chorus Rate", linear (0, 1), 0.3f);
    b.real ("chorus_depth", "Chorus Depth", linear (0, 1), 0.5f);
    b.choice ("chorus_type", "Chorus Type", { "I", "II", "I + II" }, 0);
    b.real ("chorus_return", "Chorus Return", linear (0, 1), 0.8f);
    b.choice ("tape_time", "Tape Time", divisions, 7);
    b.real ("tape_feedback", "Tape Feedback", linear (0, 1), 0.35f);
    b.real ("tape_tone", "Tape Tone", linear (0, 1), 0.5f);
    b.real ("tape_wow", "Tape Wow", linear (0, 1), 0.35f);
    b.real ("tape_return", "Tape Return", linear (0, 1), 0.8f);
    b.choice ("delay_time", "Delay Time", divisions, 5);
    b.real ("delay_feedback", "Delay Feedback", linear (0, 1), 0.35f);
    b.real ("delay_spread", "Delay Spread", linear (0, 1), 0.3f);
    b.real ("delay_return", "Delay Return", linear (0, 1), 0.8f);
    b.real ("reverb_size", "Reverb Size", linear (0, 1), 0.7f);
    b.real ("reverb_decay", "Reverb Decay", linear (0, 1), 0.55f);
    b.real ("reverb_tone", "Reverb Tone", linear (0, 1), 0.55f);
    b.real ("reverb_shimmer", "Reverb Shimmer", linear (0, 1), 0);
    b.real ("reverb_return", "Reverb Return", linear (0, 1), 0.8f);
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout layout()
{
    // The call order below fixes the order in which parameters sit in the layout.
    juce::AudioProcessorValueTreeState::ParameterLayout result;
    Builder b{ result };

    addMetalSound (b);
    addBodySound (b);
    addSnareSound (b);
    addMachineSound (b);
    addHihatSound (b);
    addPerLane (b);
    addBuses (b);

    return result;
}
