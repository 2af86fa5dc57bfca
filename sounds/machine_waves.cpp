// The MACHINE lane's custom waves on the processor: cutting them from a sound file, publishing them to
// the audio thread, and the read-outs the editor draws from.

#include "plugin/klonkar_processor.h"
#include "sounds/mono_sound.h"
#include "sounds/param_gesture.h"

#include "wavemaker/factory_tables.h"
#include "wavetable/frame.h"
#include "wavetable/frame_sources.h"
#include "wavetable/from_sound.h"

#include <algorithm>

namespace
{
using klonkar::wavetable::frameSize;

constexpr int machineLaneIndex = 2;
constexpr int fromFileKind = 4;
constexpr int customWave = 95;
constexpr int framesCutFromSound = 32;
constexpr int middleTableFrame = 8;

constexpr const char* cornerIds[]{ "m_mat_a", "m_mat_b", "m_mat_c", "m_mat_d" };

// A change made on the user's behalf, so the host records it like one made by hand.
void setAsGesture (juce::RangedAudioParameter* parameter, float value)
{
    if (parameter != nullptr)
        klonkar::sounds::setByGesture (*parameter, value);
}
} // namespace

bool KlonkarProcessor::loadMachineSound (const juce::File& file)
{
    std::vector<float> mono;
    double sampleRate = 0.0;

    if (!klonkar::sounds::readMonoSound (file, mono, sampleRate))
        return false;

    std::vector<float> frames;
    double hz = 0.0;
    const int count = klonkar::wavetable::fromSound (mono, sampleRate, frames, framesCutFromSound, &hz);

    if (count == 0)
        return false;

    return setMachineFrames (frames, count, file.getFileNameWithoutExtension(), file.getFullPathName(), hz);
}

bool KlonkarProcessor::publishMachineFrames (const std::vector<float>& frames, int count, const juce::String& name,
                                             const juce::String& path, double hz)
{
    const auto available = std::min<size_t> (frames.size() / frameSize, (size_t) klonkar::wavetable::maxCustomFrames);
    count = std::min (count, (int) available);

    if (count < 1)
        return false;

    // One value that is not finite would reach the audio thread and silence the lane.
    if (!klonkar::wavetable::allFinite (frames.data(), (size_t) count * frameSize))
        return false;

    auto next = std::make_unique<CustomFrames>();
    next->frames.assign (frames.begin(), frames.begin() + (std::ptrdiff_t) ((size_t) count * frameSize));
    next->count = count;

    const juce::ScopedLock sl (messageLock);

    // A note already sounding plays on with the frames it started with; the next one takes these.
    publishCustomFrames (std::move (next), juce::Time::getMillisecondCounter());
    customName = name;
    customPath = path;
    customHz = hz;
    return true;
}

bool KlonkarProcessor::setMachineFrames (const std::vector<float>& frames, int count, const juce::String& name,
                                         const juce::String& path, double hz)
{
    if (!publishMachineFrames (frames, count, name, path, hz))
        return false;

    // Outside messageLock: the host may answer these changes on its own thread.
    setAsGesture (apvts.getParameter ("m_wave"), (float) customWave);

    bool cornerPlaysFile = false;
    for (const auto* id : cornerIds)
        cornerPlaysFile = cornerPlaysFile || (int) p (id) == fromFileKind;

    if (!cornerPlaysFile)
    {
        const int corner = (p ("m_x") >= 0.5f ? 1 : 0) + (p ("m_y") >= 0.5f ? 2 : 0);
        setAsGesture (apvts.getParameter (cornerIds[corner]), (float) fromFileKind);
    }

    return true;
}

namespace
{
klonkar::wavetable::FrameSources frameSourcesOf (const KlonkarProcessor& k)
{
    klonkar::wavetable::FrameSources sources;
    sources.bank = k.bankFrames.data();
    sources.factory = klonkar::wavemaker::allFactory().data();
    // Under messageLock: the owned set is the published one, and it lives while the lock is held.
    if (const auto* custom = k.customOwned.get())
    {
        sources.customCount = custom->count;
        sources.custom = custom->frames.data();
    }

    sources.wave = (int) k.p ("m_wave");
    return sources;
}
} // namespace

std::vector<float> KlonkarProcessor::machineKindFrames (int kind, int& count) const
{
    const juce::ScopedLock sl (messageLock);

    std::vector<float> frames;
    count = klonkar::wavetable::kindFrames (frameSourcesOf (*this), kind, frames);
    return frames;
}

std::vector<float> KlonkarProcessor::machinePreview (int& count) const
{
    const juce::ScopedLock sl (messageLock);

    int kinds[4]{};
    for (size_t corner = 0; corner < 4; ++corner)
        kinds[corner] = (int) p (cornerIds[corner]);

    std::vector<float> rows;
    count = klonkar::wavetable::preview (frameSourcesOf (*this), kinds, publishedX[machineLaneIndex].load(),
                                         publishedY[machineLaneIndex].load(), rows);
    return rows;
}

std::vector<float> KlonkarProcessor::laneWaveFrame (int lane) const
{
    float wave = 0.0f;

    switch (lane)
    {
    case 0:
        wave = p ("b_wave");
        break;
    case 1:
        wave = p ("s_wave");
        break;
    case 4:
        wave = p ("h_wave");
        break;
    default:
        return {};
    }

    const int table = std::clamp ((int) wave, 0, klonkar::wavemaker::factoryTableCount - 1);
    const float* frame = klonkar::wavemaker::factoryFrame (table, middleTableFrame);
    return { frame, frame + frameSize };
}

juce::String KlonkarProcessor::machineSourceInfo() const
{
    const juce::ScopedLock sl (messageLock);

    const auto text = klonkar::wavetable::sourceInfo (customName.toStdString(), customFrameCount(), customHz);
    return juce::String::fromUTF8 (text.c_str(), (int) text.size());
}
