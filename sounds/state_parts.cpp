// The pattern, names, recorded paths and custom MACHINE frames of the state document.

#include "sounds/audio_xml.h"
#include "sounds/state_parts.h"
#include "sounds/state_texts.h"

#include "wavetable/frame.h"

#include <algorithm>
#include <cmath>

namespace klonkar::sounds::state
{
namespace
{
using Pattern = klonkar::seq::Pattern;

// Fallbacks for a LANE that has no length or rate attribute. readPattern clamps them just as it
// clamps values it reads.
constexpr int defaultLength = 16;
constexpr int defaultRate = 2;
constexpr int frameSize = klonkar::wavetable::frameSize;
// The bytes in one frame. readFrames multiplies this by the frame count to get the exact size the
// decoded data must have.
constexpr size_t frameBytes = frameSize * sizeof (float);

// Names the PRESETS attribute that holds a lane's bank name. It is the lane's own attribute name
// with "_BANK" appended, so the two attributes never collide.
juce::String bankAttribute (int lane)
{
    return KlonkarProcessor::laneName (lane) + "_BANK";
}

} // namespace

void writePattern (KlonkarProcessor& k, juce::XmlElement& document)
{
    const auto pattern = k.copyPattern();
    auto* seq = document.createNewChildElement ("SEQ");

    // Each LANE is written in lane order and carries no index. readPattern assigns the elements
    // back to lanes by their position alone.
    for (const auto& lane : pattern.lanes)
    {
        auto* e = seq->createNewChildElement ("LANE");
        e->setAttribute ("length", lane.length);
        e->setAttribute ("rate", lane.rate);
        e->setAttribute ("steps", stepText (lane));
    }
}

void readPattern (KlonkarProcessor& k, const juce::XmlElement& seq)
{
    // Lanes the document leaves out start over rather than keep what they held.
    Pattern read;
    int lane = 0;

    // The break limits reading to the first Pattern::numLanes LANE elements; any later ones are
    // ignored.
    for (const auto* e : childrenTagged (seq, "LANE"))
    {
        if (lane >= Pattern::numLanes)
            break;

        auto& l = read.lanes[lane++];
        // Absent, the length is 16. A text of "0" or "-5" becomes 1, and a huge number saturates
        // in readInt and then clamps to Pattern::maxSteps.
        l.length = std::clamp (intAttribute (*e, "length", defaultLength), 1, Pattern::maxSteps);
        l.rate = std::clamp (intAttribute (*e, "rate", defaultRate), 0, klonkar::seq::numRates - 1);
        readStepText (e->getStringAttribute ("steps"), l);
    }

    // The finished pattern replaces the old one in a single edit rather than lane by lane.
    k.editPattern ([&read] (Pattern& p) { p = read; });
}

void writeNames (const KlonkarProcessor& k, juce::XmlElement& document)
{
    auto* presets = document.createNewChildElement ("PRESETS");

    for (int lane = 0; lane < KlonkarProcessor::numLanes; ++lane)
        presets->setAttribute (KlonkarProcessor::laneName (lane), k.presetName[(size_t) lane]);

    presets->setAttribute ("KIT", k.kitName);

    for (int lane = 0; lane < KlonkarProcessor::numLanes; ++lane)
        presets->setAttribute (bankAttribute (lane), k.bankName[(size_t) lane]);
}

void readNames (KlonkarProcessor& k, const juce::XmlElement& presets)
{
    for (int lane = 0; lane < KlonkarProcessor::numLanes; ++lane)
    {
        // An absent attribute reads as an empty string, so a lane the document leaves out ends up
        // with no preset name.
        k.presetName[(size_t) lane] = presets.getStringAttribute (KlonkarProcessor::laneName (lane));

        // A bank names a sub-folder: never let the document point outside the lane's folder.
        k.bankName[(size_t) lane] = juce::File::createLegalFileName (presets.getStringAttribute (bankAttribute (lane)));
    }

    k.kitName = presets.getStringAttribute ("KIT");
}

void writePaths (const KlonkarProcessor& k, juce::XmlElement& document)
{
    auto* motion = document.createNewChildElement ("MOTION");

    for (int lane = 0; lane < KlonkarProcessor::numLanes; ++lane)
        motion->createNewChildElement ("LANE")->setAttribute ("path", lanePathText (k, lane));
}

void readPaths (KlonkarProcessor& k, const juce::XmlElement& motion)
{
    int lane = 0;

    // LANE elements map to lanes by position. Lanes beyond the last element keep the cleared flag
    // that applyState set before this call.
    for (const auto* e : childrenTagged (motion, "LANE"))
    {
        if (lane >= KlonkarProcessor::numLanes)
            break;

        readLanePath (k, lane++, e->getStringAttribute ("path"));
    }
}

juce::String lanePathText (const KlonkarProcessor& k, int lane)
{
    const auto l = (size_t) lane;

    // A lane with no path writes empty text. readPathText rejects empty text because it gathers
    // zero points, so the lane reads back with no path.
    if (!k.hasPath[l].load())
        return {};

    PathPoints points;

    for (size_t i = 0; i < points.size(); ++i)
        points[i] = { k.paths[l][i].x.load(), k.paths[l][i].y.load() };

    return pathText (points);
}

void readLanePath (KlonkarProcessor& k, int lane, const juce::String& text)
{
    const auto l = (size_t) lane;
    PathPoints points;

    // The audio thread reads a path only while its flag is set: hide it, write, show it.
    k.hasPath[l].store (false);

    // When reading fails, the flag stays cleared: an unreadable text leaves the lane with no path
    // instead of its previous one.
    if (!readPathText (text, points))
        return;

    for (size_t i = 0; i < points.size(); ++i)
    {
        k.paths[l][i].x.exchange (points[i].x);
        k.paths[l][i].y.exchange (points[i].y);
    }

    k.hasPath[l].store (true);
}

void writeFrames (const KlonkarProcessor& k, juce::XmlElement& document)
{
    const auto* custom = k.customOwned.get();

    // With no frames nothing is written. On load readFrames is then never called, and the frames
    // applyState cleared stay cleared.
    if (custom == nullptr || custom->count <= 0)
        return;

    const int count = custom->count;

    auto* mwave = document.createNewChildElement ("MWAVE");
    mwave->setAttribute ("name", k.customName);
    mwave->setAttribute ("path", k.customPath);
    mwave->setAttribute ("hz", k.customHz);
    mwave->setAttribute ("frames", count);
    // The data holds exactly count * frameSize floats, which is the byte count readFrames requires
    // for the same frame count.
    mwave->setAttribute ("data", memoryBlockText (floatBytes (custom->frames.data(), (size_t) count * frameSize)));
}

void readFrames (KlonkarProcessor& k, const juce::XmlElement& mwave)
{
    const int frames = intAttribute (mwave, "frames", 0);

    // If the frames attribute is absent, zero or negative, the frames applyState cleared stay
    // cleared.
    if (frames <= 0)
        return;

    // More frames than the lane holds: only a document of exactly that many can still match.
    const int count = std::min (frames, klonkar::wavetable::maxCustomFrames);
    const auto bytes = (size_t) count * frameBytes;
    juce::MemoryBlock block;

    // The decoded block must match the computed size exactly, so data that is short or long by a
    // single byte is refused whole.
    if (!readMemoryBlockText (mwave.getStringAttribute ("data"), bytes, block) || block.getSize() != bytes)
        return;

    const auto values = floatsFromBytes (block);

    auto hz = mwave.getDoubleAttribute ("hz", 0.0);

    // A hz that is not finite falls back to 0, the same value used when the attribute is absent.
    if (!std::isfinite (hz))
        hz = 0.0;

    // Refuses frames holding a value that is not finite.
    k.publishMachineFrames (values, count, mwave.getStringAttribute ("name"), mwave.getStringAttribute ("path"), hz);
}

} // namespace klonkar::sounds::state
