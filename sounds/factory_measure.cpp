/*
 * Measures the factory kits and presets by rendering them offline through fresh processors and
 * checks the figures against the header's targets. readArchive turns a zip back into entries;
 * measure parses each file entry into a job and runs measureKit on kits and strikePreset on
 * presets over a small thread pool, then sorts the results into kits and per-lane preset lists.
 * problems and report read the same Levels and share medianLoudness and distanceNeeded, so a miss
 * that problems lists is the same figure report prints.
 */
#include "sounds/factory_measure.h"

#include "plugin/klonkar_processor.h"
#include "sounds/loudness_meter.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

namespace klonkar::factory
{

namespace
{
constexpr int blockSize = 512;
constexpr double bars = 8.0;
constexpr double strikeSeconds = 2.0;
constexpr double noteSeconds = 0.1;

struct Stereo
{
    std::vector<float> left, right;
    int size() const { return (int) left.size(); }
};

// Renders `samples` samples block by block, giving each block the events of firstMidi that fall
// inside it at block-relative offsets. For example a note-off at sample 4800 lands in the tenth
// block (4800 / 512 = 9.4) at offset 192. Events at or beyond `samples` are never delivered.
void renderInto (KlonkarProcessor& k, Stereo& out, int samples, juce::MidiBuffer firstMidi)
{
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    for (int done = 0; done < samples; done += blockSize)
    {
        const int n = std::min (blockSize, samples - done);
        midi.clear();
        for (const auto meta : firstMidi)
            if (meta.samplePosition >= done && meta.samplePosition < done + n)
                midi.addEvent (meta.getMessage(), meta.samplePosition - done);
        // view aliases the first n samples of buffer, so the shorter last block is processed at
        // its true length without reallocating; clearing drops what the previous block left
        // behind.
        juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, n);
        view.clear();
        k.processBlock (view, midi);
        out.left.insert (out.left.end(), view.getReadPointer (0), view.getReadPointer (0) + n);
        out.right.insert (out.right.end(), view.getReadPointer (1), view.getReadPointer (1) + n);
    }
}

float parameter (KlonkarProcessor& k, const char* id)
{
    auto* value = k.apvts.getRawParameterValue (id);
    return value != nullptr ? value->load() : 0.0f;
}

bool laneUsed (const seq::Pattern::Lane& lane)
{
    // Only steps within the lane's length count; the clamp makes a zero length still check step 0
    // and never reads past maxSteps.
    for (int i = 0; i < std::clamp ((int) lane.length, 1, seq::Pattern::maxSteps); ++i)
        if (lane.steps[i].on == 1)
            return true;
    return false;
}

// The kit's own pattern at its own tempo for 8 bars, all lanes or only `only`; nothing when
// the kit does not load.
Stereo playKit (const juce::XmlElement& kit, int only, seq::Pattern* patternOut = nullptr)
{
    KlonkarProcessor k;
    if (!k.readState (kit))
        return {};
    if (patternOut != nullptr)
        *patternOut = k.copyPattern();
    // Soloing clears the on flag of every step of the other lanes, including steps beyond their
    // length.
    if (only >= 0)
        k.editPattern (
            [only] (seq::Pattern& p)
            {
                for (int lane = 0; lane < seq::Pattern::numLanes; ++lane)
                    if (lane != only)
                        for (auto& s : p.lanes[lane].steps)
                            s.on = 0;
            });

    // The tempo floor keeps the length finite; at 120 BPM and 48 kHz, 8 bars of 4 beats are 8 * 4
    // * 0.5 * 48000 = 768000 samples.
    const double bpm = std::max (20.0f, parameter (k, "bpm"));
    k.internalPlay.store (true);
    k.prepareToPlay (measure::rate, blockSize);
    Stereo out;
    renderInto (k, out, (int) (bars * 4.0 * 60.0 / bpm * measure::rate), {});
    return out;
}

juce::MidiBuffer note (int lane, int velocity)
{
    juce::MidiBuffer midi;
    const int key = seq::kLaneBase[lane];
    midi.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8) velocity), 0);
    midi.addEvent (juce::MidiMessage::noteOff (1, key), (int) (noteSeconds * measure::rate));
    return midi;
}

// A preset alone on a fresh instrument: the first strike's map, how far a second strike's
// map lies from it, and for METAL the level a velocity of 127 adds to one of 100.
PresetLevels strikePreset (int lane, const juce::XmlElement& preset)
{
    PresetLevels levels;
    levels.name = preset.getStringAttribute ("name");
    const int samples = (int) (strikeSeconds * measure::rate);

    KlonkarProcessor k;
    // If the preset does not apply, map stays empty, which problems reports as a preset that does
    // not load.
    if (!k.applyLaneSound (lane, preset, levels.name))
        return levels;
    k.prepareToPlay (measure::rate, blockSize);
    Stereo first, second;
    renderInto (k, first, samples, note (lane, 100));
    // The second strike follows on the same instrument after the first has rung for strikeSeconds,
    // so repeat shows how far two identical strikes differ; distanceNeeded uses it to loosen the
    // target for noisy presets.
    renderInto (k, second, samples, note (lane, 100));
    levels.map = measure::bandMap (first.left.data(), first.right.data(), first.size());
    levels.repeat =
        measure::mapDistance (levels.map, measure::bandMap (second.left.data(), second.right.data(), second.size()));

    // Lane 3 is METAL; a third strike at velocity 127 is compared in loudness with the first at
    // 100.
    if (lane == 3)
    {
        Stereo loud;
        renderInto (k, loud, samples, note (lane, 127));
        levels.velocityGain = measure::loudness (loud.left.data(), loud.right.data(), loud.size()) -
                              measure::loudness (first.left.data(), first.right.data(), first.size());
    }
    return levels;
}

KitLevels measureKit (const juce::XmlElement& kit, const juce::String& name)
{
    KitLevels levels;
    levels.name = name;
    seq::Pattern pattern;
    // The pattern copied from this render decides which lanes are used; each used lane is then
    // rendered again alone from the same document.
    const auto whole = playKit (kit, -1, &pattern);
    levels.lufs = measure::loudness (whole.left.data(), whole.right.data(), whole.size());
    levels.truePeak = measure::truePeak (whole.left.data(), whole.right.data(), whole.size());
    for (int lane = 0; lane < 5; ++lane)
    {
        levels.used[(size_t) lane] = laneUsed (pattern.lanes[lane]);
        // Unused lanes keep the silence value, and every reader skips them by their used flag.
        levels.laneLufs[(size_t) lane] = measure::silence;
        if (levels.used[(size_t) lane])
        {
            const auto alone = playKit (kit, lane);
            levels.laneLufs[(size_t) lane] = measure::loudness (alone.left.data(), alone.right.data(), alone.size());
        }
    }
    return levels;
}

juce::String fixed (double v, int places = 1)
{
    return juce::String (v, places);
}

double loudestLane (const KitLevels& kit)
{
    double loudest = measure::silence;
    for (int lane = 0; lane < 5; ++lane)
        if (kit.used[(size_t) lane])
            loudest = std::max (loudest, kit.laneLufs[(size_t) lane]);
    return loudest;
}
} // namespace

std::vector<Entry> readArchive (const void* data, size_t size)
{
    std::vector<Entry> entries;
    juce::MemoryInputStream stream (data, size, false);
    juce::ZipFile zip (stream);
    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        // Folder entries keep empty text, as does a file whose stream cannot be opened.
        const auto path = zip.getEntry (i)->filename;
        juce::String text;
        if (!path.endsWithChar ('/'))
            if (std::unique_ptr<juce::InputStream> in (zip.createStreamForEntry (i)); in != nullptr)
                text = in->readEntireStreamAsString();
        entries.push_back ({ path, text });
    }
    return entries;
}

Levels measure (const std::vector<Entry>& entries, int threads)
{
    // The jobs: every kit, then every preset, each parsed up front.
    struct Job
    {
        int lane = -1; // -1 a kit
        std::unique_ptr<juce::XmlElement> xml;
        juce::String name;
    };
    std::vector<Job> jobs;
    for (const auto& e : entries)
    {
        if (e.path.endsWithChar ('/'))
            continue;
        // The last path segment without its extension: KITS/Factory/Acid Rain.klkit gives Acid
        // Rain.
        const auto name = e.path.fromLastOccurrenceOf ("/", false, false).upToLastOccurrenceOf (".", false, false);
        int lane = -1;
        // A path outside KITS/ takes the lane whose name is its first folder; one matching no lane
        // stays -1 and is measured as a kit.
        if (!e.path.startsWith ("KITS/"))
            for (int l = 0; l < 5; ++l)
                if (e.path.startsWith (KlonkarProcessor::laneName (l) + "/"))
                    lane = l;
        // Text that does not parse as XML makes no job, so that entry appears in no result.
        if (auto xml = juce::parseXML (e.text))
            jobs.push_back ({ lane, std::move (xml), name });
    }

    // Both vectors are sized to all jobs so each worker writes only its own index without a lock;
    // the slot of the other kind stays default.
    std::vector<KitLevels> kits (jobs.size());
    std::vector<PresetLevels> presets (jobs.size());
    std::atomic<size_t> next{ 0 };
    const auto work = [&]
    {
        // Each increment of next hands out a distinct index; a worker stops at the first one past
        // the end.
        for (size_t i = next++; i < jobs.size(); i = next++)
        {
            if (jobs[i].lane < 0)
                kits[i] = measureKit (*jobs[i].xml, jobs[i].name);
            else
                presets[i] = strikePreset (jobs[i].lane, *jobs[i].xml);
        }
    };
    std::vector<std::thread> pool;
    // The calling thread is one of the workers, so threads of 1 or less runs everything inline.
    for (int t = 1; t < threads; ++t)
        pool.emplace_back (work);
    work();
    for (auto& t : pool)
        t.join();

    // Gathering in job order keeps results in entry order whatever the thread timing.
    Levels levels;
    for (size_t i = 0; i < jobs.size(); ++i)
    {
        if (jobs[i].lane < 0)
            levels.kits.push_back (kits[i]);
        else
            levels.presets[(size_t) jobs[i].lane].push_back (presets[i]);
    }
    return levels;
}

double medianLoudness (const Levels& levels)
{
    std::vector<double> v;
    for (const auto& k : levels.kits)
        v.push_back (k.lufs);
    if (v.empty())
        return measure::silence;
    std::sort (v.begin(), v.end());
    const size_t m = v.size() / 2;
    // For kits at -14, -13, -12 and -11 LUFS, m is 2 and the median is (-13 + -12) / 2 = -12.5.
    return v.size() % 2 == 1 ? v[m] : 0.5 * (v[m - 1] + v[m]);
}

double distanceNeeded (const PresetLevels& a, const PresetLevels& b)
{
    // For repeats of 1.0 and 3.0 dB the mean 2.0 exceeds presetDistanceDb (1.5), so the pair must
    // lie 2.0 dB apart.
    return std::max (presetDistanceDb, 0.5 * (a.repeat + b.repeat));
}

juce::StringArray problems (const Levels& levels)
{
    juce::StringArray out;
    const double median = medianLoudness (levels);
    for (const auto& k : levels.kits)
    {
        if (std::abs (k.lufs - median) > kitSpreadLU)
            out.add (k.name + ": " + fixed (k.lufs) + " LUFS, median " + fixed (median));
        if (k.lufs <= measure::silence)
            out.add (k.name + ": silent");
        if (k.truePeak > truePeakCeiling)
            out.add (k.name + ": true peak " + fixed (k.truePeak, 2) + " dBTP");
        const double loudest = loudestLane (k);
        // Only used lanes are compared, each against the loudest used lane of the same kit.
        for (int lane = 0; lane < 5; ++lane)
            if (k.used[(size_t) lane] && loudest - k.laneLufs[(size_t) lane] > laneGapLU)
                out.add (k.name + ": " + KlonkarProcessor::laneName (lane) + " " +
                         fixed (loudest - k.laneLufs[(size_t) lane]) + " LU under the loudest lane");
    }

    for (const auto& p : levels.presets[3])
        if (p.velocityGain < metalVelocityDb)
            out.add ("METAL " + p.name + ": velocity 127 adds " + fixed (p.velocityGain, 2) + " dB");

    for (int lane = 0; lane < 5; ++lane)
    {
        const auto& list = levels.presets[(size_t) lane];
        for (const auto& p : list)
            if (p.map.empty())
                out.add (KlonkarProcessor::laneName (lane) + " " + p.name + ": does not load");
        for (size_t i = 0; i < list.size(); ++i)
            for (size_t j = i + 1; j < list.size(); ++j)
            {
                const double d = measure::mapDistance (list[i].map, list[j].map);
                if (d < distanceNeeded (list[i], list[j]))
                    out.add (KlonkarProcessor::laneName (lane) + " " + list[i].name + " / " + list[j].name + ": " +
                             fixed (d, 2) + " dB apart, needs " + fixed (distanceNeeded (list[i], list[j]), 2));
            }
    }
    return out;
}

juce::String report (const Levels& levels)
{
    juce::String s;
    const double median = medianLoudness (levels);
    s << "Kits (8 bars of their own pattern, 48 kHz); median " << fixed (median) << " LUFS\n";
    s << juce::String ("kit").paddedRight (' ', 18)
      << "   LUFS   dBTP   BODY  SNARE MACHIN  METAL  HIHAT  weakest gap\n";
    for (const auto& k : levels.kits)
    {
        s << k.name.paddedRight (' ', 18) << fixed (k.lufs).paddedLeft (' ', 7)
          << fixed (k.truePeak, 2).paddedLeft (' ', 7);
        const double loudest = loudestLane (k);
        // gap starts at 0, so it never goes negative; it ends as the widest distance from the
        // loudest used lane.
        double gap = 0.0;
        for (int lane = 0; lane < 5; ++lane)
        {
            if (k.used[(size_t) lane])
            {
                s << fixed (k.laneLufs[(size_t) lane]).paddedLeft (' ', 7);
                gap = std::max (gap, loudest - k.laneLufs[(size_t) lane]);
            }
            else
            {
                s << juce::String ("-").paddedLeft (' ', 7);
            }
        }
        s << fixed (gap).paddedLeft (' ', 13) << "\n";
    }

    s << "\nMETAL presets, dB louder at velocity 127 than at 100:\n";
    for (const auto& p : levels.presets[3])
        s << "  " << p.name.paddedRight (' ', 18) << fixed (p.velocityGain, 2) << "\n";

    s << "\nPresets: per lane the pair whose band maps lie closest relative to what they need (the\n"
         "larger of "
      << fixed (presetDistanceDb)
      << " dB and the mean of the two presets' two-strike distances), "
         "and the range of two-strike distances:\n";
    for (int lane = 0; lane < 5; ++lane)
    {
        const auto& list = levels.presets[(size_t) lane];
        // margin picks the pair with the least room above its needed distance, negative for a pair
        // that misses. With fewer than two presets no pair is chosen, so distance and needed print
        // as 0 with an empty pair.
        double margin = 1e9, distance = 0.0, needed = 0.0, repeatLo = 1e9, repeatHi = 0.0;
        juce::String pair;
        for (size_t i = 0; i < list.size(); ++i)
        {
            repeatLo = std::min (repeatLo, list[i].repeat);
            repeatHi = std::max (repeatHi, list[i].repeat);
            for (size_t j = i + 1; j < list.size(); ++j)
            {
                const double d = measure::mapDistance (list[i].map, list[j].map);
                if (d - distanceNeeded (list[i], list[j]) < margin)
                {
                    margin = d - distanceNeeded (list[i], list[j]);
                    distance = d;
                    needed = distanceNeeded (list[i], list[j]);
                    pair = list[i].name + " / " + list[j].name;
                }
            }
        }
        s << "  " << KlonkarProcessor::laneName (lane).paddedRight (' ', 8) << fixed (distance, 2).paddedLeft (' ', 6)
          << " dB, needs " << fixed (needed, 2) << " (" << pair << "); two strikes " << fixed (repeatLo, 2) << " to "
          << fixed (repeatHi, 2) << "\n";
    }
    return s;
}

} // namespace klonkar::factory
