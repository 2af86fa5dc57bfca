#include "sounds/factory_maker.h"

#include "plugin/klonkar_processor.h"
#include "sounds/gen_styles.h"
#include "sounds/param_gesture.h"

#include <array>
#include <cmath>
#include <memory>

namespace klonkar::factory
{

namespace
{
struct Recipe
{
    const char* name;
    int style;
    unsigned int seed; // odd, so it is taken as it stands
    int steps;

    // What the tool sets on top of the generator's kit, so that the factory kits play at one
    // loudness, no lane the pattern uses gets lost under the others, and no two presets of a
    // lane sound alike.
    float trimDb;                                  // every lane's level
    std::array<float, 5> laneDb;                   // each lane's level on top of trimDb
    float grindMax, growlMax;                      // GRIND and BODY's growl at most these
    int bodyTune, snareTune, machineTune, hatTune; // semitones added
    float hatDecay;                                // factor on the HIHAT decay
};

// Each name with the style it suggests.
const Recipe recipes[] = {
    { "Acid Rain", 0, 1101, 32, -1.5f, { 0, 0, 0, 2, 0 }, 1.0f, 1.0f, 0, 0, 0, 0, 1.0f },
    { "Arcade Crush", 9, 1103, 16, -3.5f, { -1, -3, 1, 0, 0 }, 1.0f, 1.0f, 5, 0, 0, 3, 1.0f },
    { "Broken Clock", 8, 1105, 32, -5.5f, { 0, 0, 0, 5, 0 }, 1.0f, 1.0f, 3, 0, 0, 6, 1.5f },
    { "Dub Chamber", 6, 1107, 32, 1.5f, { 0, 0, 0, 6.5f, 0 }, 1.0f, 1.0f, -5, 0, 0, -6, 2.0f },
    { "Electro Wire", 3, 1109, 16, -3.0f, { 0, -1.5f, 1, 0, 0 }, 1.0f, 1.0f, -2, 0, 0, 5, 0.7f },
    { "Gabber Ghost", 11, 1111, 16, -3.0f, { 0, 0, 0, 3, 0 }, 0.3f, 1.0f, 2, 0, 0, 12, 0.6f },
    { "Glass Garden", 7, 1113, 32, 0.0f, { 0, 0, -1, 8, 0 }, 1.0f, 1.0f, 7, 5, 0, 9, 2.5f },
    { "Hyper Pulse", 4, 1115, 32, -1.0f, { 0, 0, 0, 10, -3 }, 1.0f, 1.0f, -3, -3, 0, -8, 1.5f },
    { "Liquid Drum", 4, 1117, 32, -2.7f, { 0, 0, 0, 11, 0 }, 1.0f, 1.0f, 4, 0, 0, -2, 0.25f },
    { "Noise Cathedral", 1, 1119, 32, -6.0f, { 12, 0, 2, 6, 3 }, 0.15f, 0.12f, -7, 0, 0, -9, 3.0f },
    { "Rust Belt", 1, 1121, 16, -4.5f, { -4, -4.5f, 10, 6, 0 }, 1.0f, 1.0f, -4, 0, 0, -5, 0.8f },
    { "Steel Factory", 0, 1123, 16, -3.2f, { 0, 0, 0, 0, 0 }, 1.0f, 1.0f, 1, 0, 0, 10, 1.2f },
    { "Swing Shop", 2, 1125, 16, -3.5f, { 0, 0, 1, 0, -2 }, 1.0f, 1.0f, -1, 4, 0, -4, 1.8f },
    { "Trap Spiral", 5, 1127, 32, 1.0f, { 0, 0, 0, -2, 0 }, 1.0f, 1.0f, -8, 7, 0, 4, 0.4f },
    { "Tribal Engine", 10, 1129, 16, -3.0f, { -2, 0, 0, 0, 0 }, 1.0f, 1.0f, 6, 3, 0, -7, 1.1f },
    { "Vox House", 2, 1131, 32, -1.2f, { 0, 0, 0, 0, 0 }, 1.0f, 1.0f, -6, -4, 7, 1, 0.9f },
};

const char* const kitsFolder = "KITS/";
const char* const factoryFolder = "Factory/";

float valueOf (KlonkarProcessor& k, const char* id)
{
    auto* p = k.apvts.getParameter (id);
    return p != nullptr ? p->convertFrom0to1 (p->getValue()) : 0.0f;
}

void setValue (KlonkarProcessor& k, const char* id, float value)
{
    if (auto* p = k.apvts.getParameter (id))
        sounds::setByGesture (*p, value);
}

void finish (KlonkarProcessor& k, const Recipe& r)
{
    const char* const levels[] = { "b_level", "s_level", "m_level", "level", "h_level" };
    for (size_t lane = 0; lane < 5; ++lane)
        setValue (k, levels[lane],
                  std::min (1.0f, valueOf (k, levels[lane]) * std::pow (10.0f, (r.trimDb + r.laneDb[lane]) / 20.0f)));

    setValue (k, "grind", std::min (valueOf (k, "grind"), r.grindMax));

    // The growl's wet signal stays near its clip level whatever the lane's level, so in a
    // growling kit it sets how loud BODY is. The generator lowers BODY's level for a strong
    // growl: a kit whose growl is held down here gets that level back through laneDb.
    setValue (k, "growl", std::min (valueOf (k, "growl"), r.growlMax));

    // METAL's drive saturates at the level the generator gives the lane, which flattens the
    // lane's response to velocity.
    setValue (k, "drive", 0.0f);

    setValue (k, "b_tune", valueOf (k, "b_tune") + (float) r.bodyTune);
    setValue (k, "s_tune", valueOf (k, "s_tune") + (float) r.snareTune);
    setValue (k, "m_tune", valueOf (k, "m_tune") + (float) r.machineTune);
    setValue (k, "h_tune", valueOf (k, "h_tune") + (float) r.hatTune);
    setValue (k, "h_decay", valueOf (k, "h_decay") * r.hatDecay);
}

} // namespace

const juce::StringArray& names()
{
    static const juce::StringArray list = []
    {
        juce::StringArray s;
        for (const auto& r : recipes)
            s.add (r.name);
        return s;
    }();
    return list;
}

std::vector<Entry> makeContent()
{
    std::vector<Entry> folders{ { kitsFolder, {} }, { juce::String (kitsFolder) + factoryFolder, {} } };
    for (int lane = 0; lane < KlonkarProcessor::numLanes; ++lane)
    {
        const auto folder = KlonkarProcessor::laneName (lane) + "/";
        folders.push_back ({ folder, {} });
        folders.push_back ({ folder + factoryFolder, {} });
    }

    std::vector<Entry> kits;
    std::vector<std::vector<Entry>> presets ((size_t) KlonkarProcessor::numLanes);

    for (const auto& r : recipes)
    {
        auto k = std::make_unique<KlonkarProcessor>();
        const auto& style = gen::styles()[(size_t) r.style];

        k->genSettings = GeneratorSettings{ r.style, style.bpm, r.steps, 0.5f, 0.5f, 0.3f, true, true };
        k->generate (r.seed);
        finish (*k, r);

        k->kitName = r.name;
        for (int lane = 0; lane < KlonkarProcessor::numLanes; ++lane)
        {
            k->presetName[(size_t) lane] = r.name;
            k->bankName[(size_t) lane] = "Factory";
        }

        if (auto doc = k->writeState())
            kits.push_back ({ juce::String (kitsFolder) + factoryFolder + r.name + ".klkit", doc->toString() });

        for (int lane = 0; lane < KlonkarProcessor::numLanes; ++lane)
        {
            auto doc = k->laneSound (lane);
            doc->setAttribute ("name", r.name);
            presets[(size_t) lane].push_back (
                { KlonkarProcessor::laneName (lane) + "/" + factoryFolder + r.name + ".klpreset", doc->toString() });
        }
    }

    std::vector<Entry> all = folders;
    all.insert (all.end(), kits.begin(), kits.end());
    for (const auto& lane : presets)
        all.insert (all.end(), lane.begin(), lane.end());
    return all;
}

juce::MemoryBlock makeArchive (const std::vector<Entry>& entries)
{
    // Zip time stamps are local wall-clock fields: built from local fields, they come out
    // the same in every time zone.
    const juce::Time stamp (2026, 0, 1, 12, 0, 0, 0, true);

    juce::ZipFile::Builder builder;
    for (const auto& e : entries)
    {
        const bool folder = e.path.endsWithChar ('/');
        const auto utf8 = e.text.toUTF8();
        auto stream = std::make_unique<juce::MemoryInputStream> (utf8.getAddress(), utf8.sizeInBytes() - 1, true);
        builder.addEntry (stream.release(), folder ? 0 : 9, e.path, stamp);
    }

    juce::MemoryBlock out;
    {
        juce::MemoryOutputStream stream (out, false);
        if (!builder.writeToStream (stream, nullptr))
            return {};
    }
    return out;
}

} // namespace klonkar::factory
