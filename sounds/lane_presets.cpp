// Lane presets: one lane's sound (its parameters, recorded path and user sound source) as a
// KLONKAR_PRESET document, saved into and loaded from the lane's current bank. Message thread.

#include "plugin/klonkar_processor.h"
#include "sounds/checked_xml.h"
#include "sounds/content_names.h"
#include "sounds/material_xml.h"
#include "sounds/param_gesture.h"
#include "sounds/state_parts.h"
#include "sounds/state_texts.h"
#include "sounds/whole_file_write.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace
{
constexpr const char* presetTag = "KLONKAR_PRESET";

bool validLane (int lane)
{
    return lane >= 0 && lane < KlonkarProcessor::numLanes;
}

// A value from a file in the parameter's own units, as a valid setting: a missing or non-finite value
// reads as 0, and anything outside the range takes its nearest end before it is narrowed to float.
float presetValue (const juce::XmlElement& param, const juce::NormalisableRange<float>& range)
{
    auto value = param.getDoubleAttribute ("value", 0.0);
    if (!std::isfinite (value))
        value = 0.0;

    return (float) std::clamp (value, (double) range.start, (double) range.end);
}
} // namespace

std::unique_ptr<juce::XmlElement> KlonkarProcessor::laneSound (int lane) const
{
    if (!validLane (lane))
        return {};

    // One lock for the whole document: a host restoring its project on its own thread replaces
    // the sound, the path and the parameters together, and the preset keeps one side of it.
    const juce::ScopedLock sl (messageLock);

    auto xml = std::make_unique<juce::XmlElement> (presetTag);
    xml->setAttribute ("lane", laneName (lane));
    xml->setAttribute ("version", 1);

    for (auto* parameter : getParameters())
    {
        const auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr || laneOfParam (ranged->getParameterID()) != lane)
            continue;

        auto* param = xml->createNewChildElement ("PARAM");
        param->setAttribute ("id", ranged->getParameterID());
        param->setAttribute ("value", (double) ranged->convertFrom0to1 (ranged->getValue()));
    }

    if (const auto path = klonkar::sounds::state::lanePathText (*this, lane); path.isNotEmpty())
        xml->createNewChildElement ("MOTION")->setAttribute ("path", path);

    const int slot = sampleSlotOf (lane);

    if (slot >= 0)
    {
        if (sampleOwned[(size_t) slot] != nullptr)
            writeLaneSample (slot, *xml->createNewChildElement ("SAMPLE"));
    }
    else if (lane == 2)
    {
        klonkar::sounds::state::writeFrames (*this, *xml);
    }
    else
    {
        auto* yours = xml->createNewChildElement ("YOURS");
        yours->setAttribute ("mutated", mutated ? 1 : 0);
        writeMat (*yours, playedMaterial);

        if (hasSound)
            writeSound (*yours->createNewChildElement ("SOUND"));
    }

    return xml;
}

bool KlonkarProcessor::savePreset (int lane, const juce::String& name)
{
    if (!validLane (lane))
        return false;

    const auto trimmed = name.trim();
    const auto fileName = klonkar::sounds::legalName (trimmed);
    const auto folder = bankFolder (lane);

    if (fileName.isEmpty() || !klonkar::sounds::makeFolder (folder))
        return false;

    auto xml = laneSound (lane);
    xml->setAttribute ("name", trimmed);

    const auto text = xml->toString();
    const auto target = folder.getChildFile (fileName + ".klpreset");

    if (!klonkar::sounds::writeWholeFile (target, text.toRawUTF8(), text.getNumBytesAsUTF8(),
                                          klonkar::sounds::IfExists::replace))
        return false;

    const juce::ScopedLock sl (messageLock);
    presetName[(size_t) lane] = trimmed;
    return true;
}

bool KlonkarProcessor::loadPreset (int lane, const juce::File& file)
{
    if (!validLane (lane))
        return false;

    juce::MemoryBlock bytes;
    if (!klonkar::sounds::readWholeFile (file, klonkar::sounds::maxDocumentBytes, bytes))
        return false;

    const auto xml = klonkar::sounds::parseCheckedXml (bytes.getData(), bytes.getSize());
    if (xml == nullptr)
        return false;

    const auto name =
        xml->hasAttribute ("name") ? xml->getStringAttribute ("name") : file.getFileNameWithoutExtension();
    return applyLaneSound (lane, *xml, name);
}

bool KlonkarProcessor::applyLaneSound (int lane, const juce::XmlElement& xml, const juce::String& name)
{
    namespace state = klonkar::sounds::state;

    if (!validLane (lane) || xml.getTagName() != presetTag || xml.getStringAttribute ("lane") != laneName (lane))
        return false;

    pushLaneUndo (lane);

    // The last PARAM of each of the lane's parameters wins. Each parameter is set once, in the processor's
    // order, so that a file repeating one element a million times costs no more host notifications than a
    // clean one.
    std::map<juce::RangedAudioParameter*, const juce::XmlElement*> last;

    for (const auto* param : state::childrenTagged (xml, "PARAM"))
    {
        const auto id = param->getStringAttribute ("id");
        if (laneOfParam (id) != lane)
            continue;

        if (auto* parameter = apvts.getParameter (id))
            last[parameter] = param;
    }

    for (auto* parameter : getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (const auto found = last.find (ranged); ranged != nullptr && found != last.end())
            klonkar::sounds::setByGesture (*ranged, presetValue (*found->second, ranged->getNormalisableRange()));
    }

    {
        const auto* motion = state::childTagged (xml, "MOTION");
        const juce::ScopedLock sl (messageLock);
        state::readLanePath (*this, lane, motion != nullptr ? motion->getStringAttribute ("path") : juce::String());
    }

    const int slot = sampleSlotOf (lane);

    if (slot >= 0)
    {
        // A damaged sample leaves the loaded one playing.
        if (const auto* sample = state::childTagged (xml, "SAMPLE"))
            readLaneSample (slot, *sample, true);
    }
    else if (lane == 2)
    {
        // Frames whose count and data disagree leave the loaded frames in place.
        if (const auto* mwave = state::childTagged (xml, "MWAVE"))
            state::readFrames (*this, *mwave);
    }
    else if (const auto* yours = state::childTagged (xml, "YOURS"))
    {
        // One step under the lock, so that a host saving on its own thread keeps either the
        // sound that was loaded or this preset's, never the origin of one with the material of
        // the other.
        const juce::ScopedLock sl (messageLock);

        if (const auto* sound = state::childTagged (*yours, "SOUND"))
            readSound (*sound);

        rebuildOrigin();
        mutated = klonkar::sounds::intAttribute (*yours, "mutated", 0) != 0;
        setPlayed (readMat (*yours));
    }

    {
        const juce::ScopedLock sl (messageLock);
        presetName[(size_t) lane] = name;
    }

    if (listener)
        listener();

    return true;
}
