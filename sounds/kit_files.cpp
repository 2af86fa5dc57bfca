// Kits: the whole instrument as the state document, written as plain multi-line XML into the kits
// folder and loaded through the same reader as the host's state. Message thread.

#include "plugin/klonkar_processor.h"
#include "sounds/checked_xml.h"
#include "sounds/content_names.h"
#include "sounds/state_parts.h"
#include "sounds/state_texts.h"
#include "sounds/whole_file_write.h"

#include <array>

namespace
{
// The samples a kit names but cannot restore (damaged pcm, a bad rate): for those slots the sample that was
// loaded before the kit stays, as it does for a lane preset.
struct KeptSamples
{
    std::array<std::unique_ptr<klonkar::sample::Data>, KlonkarProcessor::numSampleSlots> data;
    std::array<juce::String, KlonkarProcessor::numSampleSlots> names;

    KeptSamples (KlonkarProcessor& k, const juce::XmlElement& document)
    {
        const auto* samples = klonkar::sounds::state::childTagged (document, "SAMPLES");
        if (samples == nullptr)
            return;

        const juce::ScopedLock sl (k.messageLock);

        for (const auto* lane : klonkar::sounds::state::childrenTagged (*samples, "LANE"))
        {
            const int slot = klonkar::sounds::intAttribute (*lane, "slot", -1);
            if (slot < 0 || slot >= KlonkarProcessor::numSampleSlots || data[(size_t) slot] != nullptr)
                continue;

            if (const auto* loaded = k.sampleOwned[(size_t) slot].get())
            {
                data[(size_t) slot] = std::make_unique<klonkar::sample::Data> (*loaded);
                names[(size_t) slot] = k.sampleName[(size_t) slot];
            }
        }
    }

    // Puts a kept sample back into every slot the kit left empty.
    void restoreInto (KlonkarProcessor& k)
    {
        for (int slot = 0; slot < KlonkarProcessor::numSampleSlots; ++slot)
            if (data[(size_t) slot] != nullptr && k.sampleOwned[(size_t) slot] == nullptr)
                k.setLaneSample (slot, std::move (data[(size_t) slot]), names[(size_t) slot]);
    }
};
} // namespace

bool KlonkarProcessor::saveKit (const juce::String& name)
{
    const auto trimmed = name.trim();
    const auto fileName = klonkar::sounds::legalName (trimmed);

    if (fileName.isEmpty() || !klonkar::sounds::makeFolder (kitFolder()))
        return false;

    // The document names the kit it is saved as; the instrument takes the name once the file is
    // written. Nothing in between shows it to a host saving its project on its own thread.
    std::unique_ptr<juce::XmlElement> document;
    {
        const juce::ScopedLock sl (messageLock);
        const auto previous = kitName;
        kitName = trimmed;
        document = writeState();
        kitName = previous;
    }

    const auto text = document != nullptr ? document->toString() : juce::String();

    if (text.isEmpty() ||
        !klonkar::sounds::writeWholeFile (kitFolder().getChildFile (fileName + ".klkit"), text.toRawUTF8(),
                                          text.getNumBytesAsUTF8(), klonkar::sounds::IfExists::replace))
        return false;

    const juce::ScopedLock sl (messageLock);
    kitName = trimmed;
    return true;
}

bool KlonkarProcessor::loadKit (const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (!klonkar::sounds::readWholeFile (file, klonkar::sounds::maxDocumentBytes, bytes))
        return false;

    auto document = klonkar::sounds::parseCheckedXml (bytes.getData(), bytes.getSize());

    if (document == nullptr)
        return false;

    ParamNotices notices;

    {
        // One step under the lock, so that a host restoring its project on its own thread meanwhile
        // neither has its samples replaced by the ones kept from before the kit nor leaves half a kit.
        const juce::ScopedLock sl (messageLock);

        // A preset offered as a kit, or any other document, changes nothing.
        if (document->getTagName() != apvts.state.getType().toString())
            return false;

        KeptSamples kept (*this, *document);

        if (!applyState (std::move (*document), notices))
            return false;

        kept.restoreInto (*this);

        if (kitName.isEmpty())
            kitName = file.getFileNameWithoutExtension();
    }

    // The host hears of the kit's parameters once the kit is whole and the lock released.
    notices.tell();

    // The lanes' undo steps belong to the sounds from before the kit.
    clearLaneUndo();

    if (listener)
        listener();

    return true;
}
