#include "sounds/factory_maker.h"

#include "plugin/klonkar_processor.h"
#include "sounds/gen_styles.h"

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
};

// Each name with the style it suggests.
const Recipe recipes[] = {
    { "Acid Rain", 0, 1101, 32 },       { "Arcade Crush", 9, 1103, 16 }, { "Broken Clock", 8, 1105, 32 },
    { "Dub Chamber", 6, 1107, 32 },     { "Electro Wire", 3, 1109, 16 }, { "Gabber Ghost", 11, 1111, 16 },
    { "Glass Garden", 7, 1113, 32 },    { "Hyper Pulse", 4, 1115, 32 },  { "Liquid Drum", 4, 1117, 32 },
    { "Noise Cathedral", 1, 1119, 32 }, { "Rust Belt", 1, 1121, 16 },    { "Steel Factory", 0, 1123, 16 },
    { "Swing Shop", 2, 1125, 16 },      { "Trap Spiral", 5, 1127, 32 },  { "Tribal Engine", 10, 1129, 16 },
    { "Vox House", 2, 1131, 32 },
};

const char* const kitsFolder = "KITS/";
const char* const factoryFolder = "Factory/";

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
