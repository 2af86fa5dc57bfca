/*
 * Hosts one VST3 plug-in: load creates the first type found in a bundle, forces its first output
 * bus to stereo and prepares it, and every later call works on that one instance. Parameters are
 * found by the plug-in's string ID, mapped to the hashed VST3 ID, or else by name. State passes
 * through the framework's XML wrapper, so callers see only the plug-in's component bytes. render
 * and renderUntil drive the instance in the same block loop with a Transport as its play head, and
 * the static helpers measure, save or snapshot results without needing an instance.
 */
#include "render/plugin_host.h"

#include "render/bare_display.h"
#include "render/screen_grab.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>

namespace
{
// The framework's VST3 hosting keeps each part's state, base64-encoded, in an XML wrapper.
constexpr const char* wrapperTag = "VST3PluginState";
// Only this child is read or written: getState ignores any other part of the wrapper, and the
// wrapper that setState builds holds nothing else.
constexpr const char* componentTag = "IComponent";
} // namespace

PluginHost::PluginHost()
{
    // `formats` creates the instance; load makes a separate VST3 format object only to scan the
    // bundle.
    formats.addFormat (new juce::VST3PluginFormat());
}

PluginHost::~PluginHost()
{
    // Balances the prepareToPlay made in load before the instance is destroyed.
    if (instance != nullptr)
        instance->releaseResources();

    instance.reset();
}

bool PluginHost::load (const juce::File& bundle, double sampleRate, int blockSize, juce::String& error)
{
    if (!bundle.exists())
    {
        error = "No plug-in at " + bundle.getFullPathName();
        return false;
    }

    juce::VST3PluginFormat vst3;
    juce::OwnedArray<juce::PluginDescription> found;
    vst3.findAllTypesForFile (found, bundle.getFullPathName());

    if (found.isEmpty())
    {
        error = "No VST3 plug-in found in " + bundle.getFullPathName();
        return false;
    }

    // When a bundle declares several plug-ins, only the first description is used.
    loaded = *found.getFirst();
    // On failure createPluginInstance fills `error` and the host is left without an instance; rate
    // and block then keep their previous values.
    instance = formats.createPluginInstance (loaded, sampleRate, blockSize, error);

    if (instance == nullptr)
        return false;

    rate = sampleRate;
    block = blockSize;

    auto layout = instance->getBusesLayout();

    // Only the first output bus is forced to stereo, matching the two channels that render copies
    // out.
    if (!layout.outputBuses.isEmpty())
        layout.outputBuses.getReference (0) = juce::AudioChannelSet::stereo();

    instance->setBusesLayout (layout);
    instance->enableAllBuses();
    // The rate and block size are set on the instance before prepareToPlay, and prepareToPlay is
    // given the same values.
    instance->setRateAndBufferSizeDetails (sampleRate, blockSize);
    instance->prepareToPlay (sampleRate, blockSize);
    return true;
}

juce::String PluginHost::hostedIdOf (const juce::String& parameterId)
{
    // The client hashes the string ID and clears the top bit (some hosts reject negative IDs).
    const auto hash = (juce::uint32) parameterId.hashCode() & 0x7fffffffu;
    return juce::String (hash);
}

juce::AudioProcessorParameter* PluginHost::findParameter (const juce::String& idOrName) const
{
    if (instance == nullptr)
        return nullptr;

    // A match on the hosted ID wins: names are searched only when no parameter's ID matched.
    const auto hostedId = hostedIdOf (idOrName);

    for (auto* p : instance->getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
            if (hosted->getParameterID() == hostedId)
                return p;

    for (auto* p : instance->getParameters())
        if (p->getName (256) == idOrName)
            return p;

    return nullptr;
}

bool PluginHost::setParameterText (const juce::String& idOrName, const juce::String& text, juce::String& error)
{
    auto* p = findParameter (idOrName);

    if (p == nullptr)
    {
        error = "No parameter " + idOrName;
        return false;
    }

    // Any text is accepted here; what text the plug-in cannot parse turns into is decided by the
    // plug-in's own conversion.
    p->setValueNotifyingHost (p->getValueForText (text));
    return true;
}

bool PluginHost::setParameterNormalised (const juce::String& idOrName, float value, juce::String& error)
{
    auto* p = findParameter (idOrName);

    if (p == nullptr)
    {
        error = "No parameter " + idOrName;
        return false;
    }

    // Out-of-range values are clamped rather than refused, e.g. 1.5 sets 1.0 and -0.2 sets 0.0.
    p->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, value));
    return true;
}

juce::MemoryBlock PluginHost::getState() const
{
    juce::MemoryBlock wrapped, state;

    // An empty block comes back when no instance is loaded, or when the wrapper cannot be parsed
    // or has no component child.
    if (instance == nullptr)
        return state;

    instance->getStateInformation (wrapped);

    if (auto xml = juce::AudioProcessor::getXmlFromBinary (wrapped.getData(), (int) wrapped.getSize()))
        if (auto* component = xml->getChildByName (componentTag))
            state.fromBase64Encoding (component->getAllSubText());

    return state;
}

void PluginHost::setState (const juce::MemoryBlock& state)
{
    if (instance == nullptr)
        return;

    // Builds the same XML shape that getState unwraps, with the given bytes base64-encoded as the
    // component's text.
    juce::XmlElement xml (wrapperTag);
    xml.createNewChildElement (componentTag)->addTextElement (state.toBase64Encoding());

    juce::MemoryBlock wrapped;
    juce::AudioProcessor::copyXmlToBinary (xml, wrapped);
    instance->setStateInformation (wrapped.getData(), (int) wrapped.getSize());
}

juce::AudioBuffer<float> PluginHost::render (std::vector<TimedMidi> events, double seconds, Transport& transport)
{
    // Sample count of the render, e.g. 2 s at 48000 Hz gives 96000; a negative length gives 0, so
    // no block is processed.
    const auto total = std::max (0, (int) std::lround (seconds * rate));
    // processBlock uses one buffer for inputs and outputs, so the scratch buffer has as many
    // channels as the larger side and never fewer than two.
    const auto channels =
        std::max (2, std::max (instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels()));

    juce::AudioBuffer<float> out (2, total);
    out.clear();

    // The stable sort keeps events with equal times in their given order, so a zero-length note's
    // note-on stays ahead of its note-off.
    std::stable_sort (events.begin(), events.end(),
                      [] (const TimedMidi& a, const TimedMidi& b) { return a.seconds < b.seconds; });

    juce::AudioBuffer<float> scratch (channels, block);
    juce::MidiBuffer midi;
    size_t next = 0;

    transport.prepare (rate);
    instance->setPlayHead (&transport);

    for (int start = 0, n = 0; start < total; start += n)
    {
        // The transport may shorten a block, e.g. at a loop's end; the shortened `n` is what the
        // loop then advances by.
        n = transport.nextBlock (std::min (block, total - start));

        midi.clear();

        while (next < events.size())
        {
            // Times are rounded to samples, e.g. 0.25 s at 48000 Hz is sample 12000, which with
            // unshortened blocks of 512 lands in the block starting at 11776, at offset 224.
            const auto at = (juce::int64) std::llround (events[next].seconds * rate);

            // Events due at or after this block's end wait for a later block.
            if (at >= start + n)
                break;

            midi.addEvent (events[next].message, (int) juce::jlimit<juce::int64> (0, n - 1, at - start));
            ++next;
        }

        scratch.setSize (channels, n, false, false, true);
        scratch.clear();
        instance->processBlock (scratch, midi);

        // Only the first two channels of the scratch buffer reach the output.
        for (int ch = 0; ch < 2; ++ch)
            out.copyFrom (ch, start, scratch, std::min (ch, scratch.getNumChannels() - 1), 0, n);

        transport.advance (n);
    }

    // The play head is unhooked because the transport belongs to the caller.
    instance->setPlayHead (nullptr);
    return out;
}

void PluginHost::renderUntil (const std::atomic<bool>& stop, Transport& transport)
{
    const auto channels =
        std::max (2, std::max (instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels()));
    juce::AudioBuffer<float> scratch (channels, block);
    juce::MidiBuffer midi;

    transport.prepare (rate);
    instance->setPlayHead (&transport);

    // `stop` is checked once per block, so rendering ends after the block in progress.
    while (!stop.load())
    {
        const auto n = transport.nextBlock (block);
        scratch.setSize (channels, n, false, false, true);
        scratch.clear();
        midi.clear();
        instance->processBlock (scratch, midi);
        transport.advance (n);
    }

    instance->setPlayHead (nullptr);
}

std::unique_ptr<juce::AudioProcessorEditor> PluginHost::openEditor (juce::String& error)
{
    if (instance == nullptr)
    {
        error = "No plug-in loaded";
        return {};
    }

    // The display preparation runs only once per process, so calling it here again after main has
    // done so does nothing more.
    prepareBareDisplay();

    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
    {
        error = "No display to open the editor on";
        return {};
    }

    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());

    if (editor == nullptr)
    {
        error = "The plug-in has no editor";
        return {};
    }

    editor->setTopLeftPosition (0, 0);
    // The editor gets a window of its own, placed at the screen's top left.
    editor->addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
    editor->setVisible (true);
    return editor;
}

void PluginHost::runMessages (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

bool PluginHost::writeSnapshot (juce::Component& component, const juce::File& file, juce::String& error)
{
    // A grab of the window on screen is tried first; when it yields no image, the component paints
    // itself into an image at scale 1.
    auto image = grabWindow (component);

    if (image.isNull())
        image = component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);

    file.getParentDirectory().createDirectory();
    // The old file is deleted first because the framework's FileOutputStream writes from the end
    // of an existing file.
    file.deleteFile();

    juce::FileOutputStream stream (file);
    juce::PNGImageFormat png;

    if (!stream.openedOk() || !png.writeImageToStream (image, stream))
    {
        error = "Could not write " + file.getFullPathName();
        return false;
    }

    return true;
}

std::vector<ChannelLevel> PluginHost::levelsOf (const juce::AudioBuffer<float>& buffer)
{
    std::vector<ChannelLevel> levels ((size_t) buffer.getNumChannels());

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
    {
        auto& level = levels[(size_t) ch];
        const auto* data = buffer.getReadPointer (ch);
        double sum = 0.0;

        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto v = data[i];

            if (!std::isfinite (v))
            {
                level.finite = false;
                continue;
            }

            // Non-finite samples are left out of peak and sum but still count in the RMS divisor
            // below.
            level.peak = std::max (level.peak, std::abs (v));
            sum += (double) v * v;
        }

        // E.g. two samples of 0.5 and -0.5 give an RMS of 0.5; an empty buffer gives 0 instead of
        // dividing by zero.
        level.rms = buffer.getNumSamples() > 0 ? (float) std::sqrt (sum / buffer.getNumSamples()) : 0.0f;
    }

    return levels;
}

bool PluginHost::writeWav (const juce::AudioBuffer<float>& buffer, double sampleRate, const juce::File& file,
                           juce::String& error)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();

    auto stream = std::unique_ptr<juce::OutputStream> (file.createOutputStream());

    if (stream == nullptr)
    {
        error = "Could not write " + file.getFullPathName();
        return false;
    }

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, (unsigned int) buffer.getNumChannels(), 24, {}, 0));

    if (writer == nullptr)
    {
        error = "Could not write " + file.getFullPathName();
        return false;
    }

    // Released only after the writer exists; if creating the writer fails, `stream` still owns the
    // stream and deletes it.
    stream.release(); // the writer owns it now
    return writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}
