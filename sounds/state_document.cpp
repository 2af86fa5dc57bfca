// The state document: the host's project state, and the document kits and the generator's undo
// reuse. Writing and reading run on the message thread or on the host's thread for state calls,
// under messageLock, which the timer and prepareToPlay share; nothing here waits for the
// message thread. A document is applied whole under the lock, and the parameters it moved are
// told to their listeners, the host among them, only once the lock is released.

#include "plugin/klonkar_processor.h"
#include "sounds/checked_xml.h"
#include "sounds/state_parts.h"

#include <cmath>
#include <map>

namespace
{
namespace state = klonkar::sounds::state;

// "VC2!" read as a little-endian integer: the framework's envelope around XML state.
constexpr juce::uint32 envelopeMagic = 0x21324356;
constexpr int envelopeHeader = 8;

// The children of a document sorted for reading: the first element of each tag this reader
// knows (a later one of the same tag is dropped, so it can never come back on the next save
// and stand in front of newer data), the elements that go to the parameter tree, and the
// unknown elements that carry an "id", which the parameter tree would take for parameters.
struct Sorted
{
    std::unique_ptr<juce::XmlElement> yours, seq, presets, samples, motion, mwave;
    std::vector<std::unique_ptr<juce::XmlElement>> keyed;
};

std::unique_ptr<juce::XmlElement>* slotFor (Sorted& sorted, const juce::String& tag)
{
    if (tag == "YOURS")
        return &sorted.yours;
    if (tag == "SEQ")
        return &sorted.seq;
    if (tag == "PRESETS")
        return &sorted.presets;
    if (tag == "SAMPLES")
        return &sorted.samples;
    if (tag == "MOTION")
        return &sorted.motion;
    if (tag == "MWAVE")
        return &sorted.mwave;
    return nullptr;
}

// A value the parameter would store as it stands: one that is not a finite float would
// reach the audio thread, so it counts as missing and the parameter takes its default.
void dropNonFiniteValue (juce::XmlElement& param)
{
    if (param.hasAttribute ("value") && !std::isfinite (param.getStringAttribute ("value").getFloatValue()))
        param.removeAttribute ("value");
}

// Takes every child out of the document (always the first, so each step is constant time
// even for a document of millions of elements) and puts back, in order, what the parameter
// tree should hold.
Sorted sortChildren (juce::XmlElement& document, const KlonkarProcessor& k)
{
    Sorted sorted;
    std::vector<std::unique_ptr<juce::XmlElement>> rest;

    // Where each parameter's PARAM stands in `rest`.
    std::map<juce::String, size_t> present;

    while (auto* first = document.getFirstChildElement())
    {
        document.removeChildElement (first, false);
        std::unique_ptr<juce::XmlElement> child (first);

        // Text between elements has no place in a tree.
        if (child->isTextElement())
            continue;

        const auto& tag = child->getTagName();

        if (auto* slot = slotFor (sorted, tag))
        {
            if (*slot == nullptr)
                *slot = std::move (child);
        }
        else if (tag == "PARAM")
        {
            dropNonFiniteValue (*child);
            const auto id = child->getStringAttribute ("id");

            // Of several PARAMs for one parameter the framework applies the last but keeps every
            // one in the tree, and the earlier ones would go out again holding stale values.
            if (k.apvts.getParameter (id) != nullptr)
            {
                if (const auto earlier = present.find (id); earlier != present.end())
                    rest[earlier->second].reset();

                present[id] = rest.size();
            }

            rest.push_back (std::move (child));
        }
        else if (child->hasAttribute ("id"))
        {
            sorted.keyed.push_back (std::move (child));
        }
        else
        {
            rest.push_back (std::move (child));
        }
    }

    // The framework would give a parameter the document leaves out its default; it keeps its
    // current value instead, in an element appended where the framework would append one.
    for (auto* parameter : k.getParameters())
    {
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            if (present.count (ranged->paramID) > 0)
                continue;

            auto e = std::make_unique<juce::XmlElement> ("PARAM");
            e->setAttribute ("id", ranged->paramID);
            e->setAttribute ("value", (double) ranged->convertFrom0to1 (ranged->getValue()));
            rest.push_back (std::move (e));
        }
    }

    for (auto it = rest.rbegin(); it != rest.rend(); ++it)
        if (*it != nullptr)
            document.prependChildElement (it->release());

    return sorted;
}
} // namespace

std::unique_ptr<juce::XmlElement> KlonkarProcessor::writeState()
{
    const juce::ScopedLock sl (messageLock);

    auto document = apvts.copyState().createXml();

    if (document == nullptr)
        return nullptr;

    // The framework writes a parameter's value into its PARAM only when the parameter moves, so a
    // PARAM whose text it clamped, read as the default or could not read at all, while the parameter
    // already held that value, still has its text (or no value): the copy saved takes what is held.
    // The copy, not the tree, which the framework's own timer writes on the message thread.
    for (auto* param : document->getChildWithTagNameIterator ("PARAM"))
        if (const auto* held = apvts.getRawParameterValue (param->getStringAttribute ("id")))
            param->setAttribute ("value", (double) held->load());

    // After the tree's own children, as they stood in the tree before they were kept apart.
    for (const auto& e : keptElements)
        document->addChildElement (new juce::XmlElement (*e));

    state::writeYours (*this, *document);
    state::writePattern (*this, *document);
    state::writeNames (*this, *document);
    state::writeSamples (*this, *document);
    state::writePaths (*this, *document);
    state::writeFrames (*this, *document);
    return document;
}

bool KlonkarProcessor::readState (juce::XmlElement document)
{
    ParamNotices notices;
    bool read = false;

    {
        const juce::ScopedLock sl (messageLock);
        read = applyState (std::move (document), notices);
    }

    notices.tell();
    return read;
}

bool KlonkarProcessor::applyState (juce::XmlElement document, ParamNotices& notices)
{
    // Under the lock: a host's state call on another thread may be replacing the tree.
    const juce::ScopedLock sl (messageLock);

    if (document.getTagName() != apvts.state.getType().toString())
        return false;

    auto sorted = sortChildren (document, *this);

    if (sorted.seq != nullptr)
        state::readPattern (*this, *sorted.seq);

    // Names and paths never carry over from before the load.
    for (size_t lane = 0; lane < (size_t) numLanes; ++lane)
    {
        presetName[lane] = {};
        bankName[lane] = {};
        hasPath[lane].store (false);
    }

    kitName = {};

    if (sorted.presets != nullptr)
        state::readNames (*this, *sorted.presets);

    if (sorted.motion != nullptr)
        state::readPaths (*this, *sorted.motion);

    // The audio thread sees no custom frames from here until new ones are published.
    publishCustomFrames (nullptr, juce::Time::getMillisecondCounter());
    customName = {};
    customPath = {};
    customHz = 0.0;

    if (sorted.mwave != nullptr)
        state::readFrames (*this, *sorted.mwave);

    state::readSamples (*this, sorted.samples.get());

    // The tree is finished before the framework is handed it. Once it is the framework's, its
    // timer writes moved values into it on the message thread under a lock of its own, and any
    // write anywhere in the tree walks the root's listeners, which no two threads may do at once.
    auto tree = juce::ValueTree::fromXml (document);

    // Every parameter takes its value here, telling no one, and its element then holds exactly
    // that value, so that the framework, connecting the parameters to the tree's elements by their
    // "id", finds nothing left to set and calls no listener from inside its lock. The value is read
    // as the framework reads it: the element's "value", or the parameter's default without one.
    static const juce::Identifier idKey{ "id" }, valueKey{ "value" };

    for (auto child : tree)
    {
        const auto id = child.getProperty (idKey).toString();
        auto* parameter = apvts.getParameter (id);

        if (parameter == nullptr)
            continue;

        const float value = child.getProperty (valueKey, parameter->convertFrom0to1 (parameter->getDefaultValue()));
        const float held =
            notices.setQuietly (*parameter, *apvts.getRawParameterValue (id), parameter->convertTo0to1 (value));
        child.setProperty (valueKey, held, nullptr);
    }

    // The root's properties are the window's (its scale): a document that was saved without an
    // editor, as the factory kits are, leaves the window as the user sized it rather than
    // dropping the size the next editor would open at.
    const auto previousRoot = apvts.state;

    for (int i = 0; i < previousRoot.getNumProperties(); ++i)
    {
        const auto name = previousRoot.getPropertyName (i);

        if (!tree.hasProperty (name))
            tree.setProperty (name, previousRoot.getProperty (name), nullptr);
    }

    apvts.replaceState (tree);

    // Unknown elements go out with the next save, but are kept apart from the tree: the
    // framework, checking no element's tag, would take one for the parameter its "id" names.
    keptElements = std::move (sorted.keyed);

    // METAL last: the origin is built from the parameters just restored.
    state::readYours (*this, sorted.yours.get());
    return true;
}

void KlonkarProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const juce::ScopedLock sl (messageLock);

    if (auto document = writeState())
        copyXmlToBinary (*document, destData);
}

void KlonkarProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes < envelopeHeader + 1)
        return;

    const auto* bytes = static_cast<const juce::uint8*> (data);
    const auto length = juce::ByteOrder::littleEndianInt (bytes + 4);

    if (juce::ByteOrder::littleEndianInt (bytes) != envelopeMagic || length == 0 ||
        length > (juce::uint32) (sizeInBytes - envelopeHeader))
        return;

    if (auto document = klonkar::sounds::parseCheckedXml (bytes + envelopeHeader, length))
        readState (std::move (*document));
}

namespace klonkar::sounds::state
{
std::vector<const juce::XmlElement*> childrenTagged (const juce::XmlElement& parent, const char* tag)
{
    std::vector<const juce::XmlElement*> found;

    for (auto* e = parent.getFirstChildElement(); e != nullptr; e = e->getNextElement())
        if (e->getTagName() == tag)
            found.push_back (e);

    return found;
}

const juce::XmlElement* childTagged (const juce::XmlElement& parent, const char* tag)
{
    for (auto* e = parent.getFirstChildElement(); e != nullptr; e = e->getNextElement())
        if (e->getTagName() == tag)
            return e;

    return nullptr;
}
} // namespace klonkar::sounds::state
