// Sound files as the METAL material and as lane samples: what is read, measured and kept,
// the texts the editor shows, and files that must be refused without changing anything.

#include "plugin/klonkar_processor.h"
#include "sounds/mono_sound.h"
#include "tests/support/chunk_files.h"
#include "tests/support/processor_helpers.h"
#include "tests/support/wav_files.h"

#include "orvalis/wave_bank.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fcntl.h>
#include <future>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

using namespace klonkar::test;

namespace
{
// silence samples of 0, then a 1 kHz tone falling by 26 dB a second.
std::vector<float> decayingTone (double rate, double seconds, size_t silence = 0)
{
    // The silent lead lets the tests place the onset at a known index after it.
    std::vector<float> x (silence, 0.0f);
    const auto tone = sine (1000.0, rate, seconds, 0.9f);
    for (size_t i = 0; i < tone.size(); ++i)
        x.push_back (tone[i] * (float) std::exp (-3.0 * (double) i / rate));
    return x;
}

bool onGrid (float v)
{
    // True when v is a whole number of steps of 1 / 32767, as 16-bit values written out and read
    // back are.
    const float k = v * 32767.0f;
    return k == std::nearbyint (k);
}

float maxAbs (const std::vector<float>& x)
{
    float m = 0.0f;
    for (float v : x)
        m = std::fmax (m, std::fabs (v));
    return m;
}

// Runs f on another thread; false when it has not finished within 10 s, after releasing a
// reader blocked on the pipe at `fifo` so that the test fails instead of hanging.
template <typename F> bool finishesPromptly (F f, const juce::String& fifo)
{
    // The future is joined by done.wait() below before it returns, so f may capture locals by
    // reference.
    auto done = std::async (std::launch::async, f);
    const bool finished = done.wait_for (std::chrono::seconds (10)) == std::future_status::ready;

    if (!finished)
    {
        // Opening the write end releases a reader blocked in open() for reading, after which f can
        // finish.
        const int fd = open (fifo.toRawUTF8(), O_WRONLY);
        if (fd >= 0)
            close (fd);
    }

    done.wait();
    return finished;
}

// Everything a refused METAL load must leave as it was.
struct MetalSnapshot
{
    explicit MetalSnapshot (const KlonkarProcessor& k)
        : source (k.p ("source")), hasSound (k.hasSound), name (k.soundName), path (k.soundPath), strike (k.strike),
          user (k.userMaterial), origin (k.originMaterial), played (k.playedMaterial), mutated (k.mutated),
          exciter (k.exciter.load())
    {
    }

    bool operator== (const MetalSnapshot& o) const
    {
        return source == o.source && hasSound == o.hasSound && name == o.name && path == o.path && strike == o.strike &&
               sameBytes (user, o.user) && sameBytes (origin, o.origin) && sameBytes (played, o.played) &&
               mutated == o.mutated && exciter == o.exciter;
    }

    float source;
    bool hasSound;
    juce::String name, path;
    std::vector<float> strike;
    klonkar::metal::Material user, origin, played;
    bool mutated;
    const void* exciter;
};
} // namespace

TEST (MetalSound, LoadingMeasuresTheSoundAndPlaysIt)
{
    const ScratchFolder scratch;
    const auto file = scratch.write ("Ring.wav", WavData{ { decayingTone (44100.0, 1.5, 300) }, 44100 });

    KlonkarProcessor k;
    k.prepareToPlay (48000.0, 512);
    // Set beforehand to show that a load clears it.
    k.mutated = true;
    int calls = 0;
    // Counts notifications; the load must send at least one.
    k.listener = [&] { ++calls; };

    ASSERT_TRUE (k.loadSound (file));
    EXPECT_TRUE (k.hasSound);
    EXPECT_EQ (k.soundName, "Ring");
    EXPECT_EQ (k.soundPath, file.getFullPathName());
    EXPECT_EQ ((int) k.p ("source"), 1);
    EXPECT_NEAR (k.userMaterial.baseHz, 1000.0f, 10.0f);
    EXPECT_TRUE (sameBytes (k.originMaterial, k.userMaterial));
    EXPECT_TRUE (sameBytes (k.playedMaterial, k.userMaterial));
    EXPECT_FALSE (k.mutated); // loading ends a mutation
    EXPECT_GE (calls, 1);
    EXPECT_NE (k.exciter.load(), nullptr);

    // The text rounds baseHz to a whole number with no decimals.
    const auto hz = juce::String (std::nearbyint (k.userMaterial.baseHz), 0);
    EXPECT_EQ (k.sourceInfo(), "\"Ring\"  (" + hz + " Hz)");
}

TEST (MetalSound, StrikeIsTwoSecondsFromTheOnsetNormalisedOnTheGrid)
{
    const ScratchFolder scratch;

    struct Case
    {
        double seconds;
        size_t expected;
    };

    // 12 s: 10 s are read, and the strike holds trunc(2 x 44100) + 2 samples after 500 silent
    // ones and the tone's first sample, sin 0. 1 s: everything after the onset.
    const Case cases[]{ { 12.0, 88202 }, { 1.0, 44099 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.seconds);
        // The same name is reused, so each case overwrites the file of the last one.
        const auto file = scratch.write ("long.wav", WavData{ { decayingTone (44100.0, c.seconds, 500) }, 44100 });
        KlonkarProcessor k;
        ASSERT_TRUE (k.loadSound (file));
        EXPECT_EQ (k.strikeRate, 44100.0);
        ASSERT_EQ (k.strike.size(), c.expected);
        // The strike is scaled so that its largest magnitude is exactly 1.
        EXPECT_EQ (maxAbs (k.strike), 1.0f);

        for (float v : k.strike)
            ASSERT_TRUE (onGrid (v)) << v;

        // The onset is the first sample above 5 % of the peak, sample 1 of the tone: 0.9 sin(2 pi
        // 1000 / 44100) = 0.1281 over the peak 0.8991 (sample 11, 0.9 x 0.99975 x 0.99925).
        EXPECT_NEAR (k.strike[0], 0.1425f, 1.0e-3f);
    }
}

TEST (MetalSound, SlowFilesAreMeasuredWithoutAStrike)
{
    const ScratchFolder scratch;

    struct Case
    {
        std::uint32_t rate;
        bool strike;
    };

    // The 8000 Hz floor applies to the strike only: a 7999 Hz file is still measured and loaded,
    // but plays no strike.
    const Case cases[]{ { 7999, false }, { 8000, true } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        const auto file = scratch.write ("slow.wav", WavData{ { sine (440.0, c.rate, 1.0) }, c.rate });
        KlonkarProcessor k;
        k.prepareToPlay (48000.0, 512);
        ASSERT_TRUE (k.loadSound (file));
        EXPECT_TRUE (k.hasSound);
        EXPECT_NEAR (k.userMaterial.baseHz, 440.0f, 10.0f);
        EXPECT_EQ (k.strike.empty(), !c.strike);
        EXPECT_EQ (k.exciter.load() != nullptr, c.strike);
    }
}

TEST (MetalSound, RefusedFilesChangeNothing)
{
    const ScratchFolder scratch;
    const auto fifo = scratch.folder.getChildFile ("pipe.wav").getFullPathName();
    ASSERT_EQ (mkfifo (fifo.toRawUTF8(), 0600), 0);

    // The files are silent, too short, above 768000 Hz, at 2 GHz, or 65 channels against a cap of
    // 64; the paths are missing, a folder, or a pipe.
    const std::pair<const char*, juce::File> cases[]{
        { "silence", scratch.write ("silence.wav", WavData{ { std::vector<float> (44100, 0.0f) }, 44100 }) },
        { "2000 samples", scratch.write ("short.wav", WavData{ { sine (440.0, 44100.0, 2000.0 / 44100.0) }, 44100 }) },
        { "768001 Hz", scratch.write ("fast.wav", WavData{ { sine (440.0, 768001.0, 0.05) }, 768001 }) },
        { "2 GHz", scratch.write ("huge.wav", WavData{ { sine (440.0, 44100.0, 0.2) }, 2000000000u }) },
        { "65 channels",
          scratch.write ("wide.wav",
                         WavData{ std::vector<std::vector<float>> (65, sine (440.0, 44100.0, 0.2)), 44100 }) },
        { "missing", scratch.folder.getChildFile ("missing.wav") },
        { "folder", scratch.folder },
        { "pipe", juce::File (fifo) },
    };

    KlonkarProcessor k;
    k.prepareToPlay (48000.0, 512);
    ASSERT_TRUE (k.loadSound (scratch.write ("Pan.wav", WavData{ { decayingTone (44100.0, 1.0) }, 44100 })));
    // Moves wave, origin, mutation and the played material away from what a fresh load gives, so
    // that any reset a refused load made would show in the snapshot.
    setReal (k, "wave", 30.0f);
    k.rebuildOriginIfChanged();
    k.mutated = true;
    k.setPlayed (klonkar::metal::material (klonkar::metal::MaterialId::Bell, 1));
    const MetalSnapshot before (k);

    for (const auto& [what, file] : cases)
    {
        SCOPED_TRACE (what);
        bool loaded = true;
        // The pipe case would block in open(); the helper frees it so the case fails instead of
        // hanging.
        EXPECT_TRUE (finishesPromptly ([&] { loaded = k.loadSound (file); }, fifo));
        EXPECT_FALSE (loaded);
        EXPECT_TRUE (MetalSnapshot (k) == before);
    }
}

TEST (MetalSound, SourceInfoTexts)
{
    KlonkarProcessor k;
    EXPECT_EQ (k.sourceInfo(), juce::String (orvalis::dsp::WaveBank::familyName (16)) + " 48");

    setReal (k, "wave", 94.0f);
    EXPECT_EQ (k.sourceInfo(), juce::String (orvalis::dsp::WaveBank::familyName (94)) + " 126");

    // Source 1 is the loaded-sound source, and with none loaded the text asks for a WAV.
    setReal (k, "source", 1.0f);
    EXPECT_EQ (k.sourceInfo(), "No sound loaded: Load WAV...");
    k.mutated = true;
    EXPECT_EQ (k.sourceInfo(), "No sound loaded: Load WAV...  - mutated");

    k.hasSound = true;
    k.soundName = "Pan";

    struct Case
    {
        float hz;
        const char* text;
    };

    // Nearest whole number, ties to even.
    const Case cases[]{
        { 440.4f, "\"Pan\"  (440 Hz)  - mutated" }, { 440.5f, "\"Pan\"  (440 Hz)  - mutated" },
        { 441.5f, "\"Pan\"  (442 Hz)  - mutated" }, { 0.0f, "\"Pan\"  (0 Hz)  - mutated" },
        { -0.25f, "\"Pan\"  (0 Hz)  - mutated" },
    };

    for (const auto& c : cases)
    {
        // Each hz is written straight into the material; -0.25 rounds to -0, which is shown as 0.
        k.userMaterial.baseHz = c.hz;
        EXPECT_EQ (k.sourceInfo(), c.text);
    }

    k.mutated = false;
    EXPECT_EQ (k.sourceInfo(), "\"Pan\"  (0 Hz)");
}

TEST (MetalSound, NonFiniteSamplesCountAsSilence)
{
    const ScratchFolder scratch;
    auto x = decayingTone (44100.0, 1.0, 100);
    // Float samples keep these values in the file. Indices 3 and 50 lie in the 100 silent samples,
    // 2000 and 3001 inside the tone.
    x[3] = std::numeric_limits<float>::quiet_NaN();
    x[50] = std::numeric_limits<float>::infinity();
    x[2000] = -std::numeric_limits<float>::infinity();
    x[3001] = std::numeric_limits<float>::quiet_NaN();
    const auto file = scratch.write ("nan.wav", WavData{ { x }, 44100, true });

    KlonkarProcessor k;
    k.prepareToPlay (48000.0, 512);
    ASSERT_TRUE (k.loadSound (file));
    // The values in the leading silence are passed over: the onset is still sample 1 of the tone.
    EXPECT_EQ (k.strike.size(), 44099u);
    EXPECT_EQ (maxAbs (k.strike), 1.0f);
    EXPECT_NEAR (k.userMaterial.baseHz, 1000.0f, 10.0f);

    for (float v : k.strike)
        ASSERT_TRUE (std::isfinite (v));

    // The exciter built from the strike must be finite as well.
    for (float v : *k.exciter.load())
        ASSERT_TRUE (std::isfinite (v));
}

TEST (MetalSound, FilesTheFrameworkCannotReadSafelyChangeNothing)
{
    const ScratchFolder scratch;
    KlonkarProcessor k;
    k.prepareToPlay (48000.0, 512);
    ASSERT_TRUE (k.loadSound (scratch.write ("Pan.wav", WavData{ { decayingTone (44100.0, 1.0) }, 44100 })));
    const MetalSnapshot before (k);

    for (const auto& bad : badSoundFiles())
    {
        SCOPED_TRACE (bad.what);
        EXPECT_FALSE (k.loadSound (scratch.write (bad.name, bad.bytes)));
        EXPECT_TRUE (MetalSnapshot (k) == before);
    }
}

TEST (SoundFiles, AWavEndingInCueTextsWithoutPadBytesLoadsEverywhere)
{
    const ScratchFolder scratch;
    // The cue texts with no pad byte are the last chunk, the case the chunk walk lets through.
    const auto file = scratch.write ("Cued.wav", wavWithTrailing (decayingTone (44100.0, 1.0), { unpaddedCueTexts() }));

    KlonkarProcessor k;
    k.prepareToPlay (48000.0, 512);
    EXPECT_TRUE (k.loadSound (file));
    EXPECT_TRUE (k.hasSound);
    EXPECT_EQ (k.soundName, "Cued");
    // Lane 4 stores in slot 2, as the lane sample tests below show.
    EXPECT_TRUE (k.loadLaneSample (4, file));
    EXPECT_EQ (k.laneSampleName (4), "Cued");
    // The machine loader must accept the same file.
    EXPECT_TRUE (k.loadMachineSound (file));
}

TEST (MetalSound, HugeFloatSamplesGiveAFiniteMaterialThatSurvivesASave)
{
    const ScratchFolder scratch;

    for (const float spike : { 3.4e38f, 1.0e38f })
    {
        SCOPED_TRACE (spike);
        auto x = decayingTone (44100.0, 1.0, 100);
        for (size_t i = 0; i < x.size(); i += 1000)
            x[i] = (i / 1000) % 2 == 0 ? spike : -spike;

        KlonkarProcessor k;
        k.prepareToPlay (48000.0, 512);
        ASSERT_TRUE (k.loadSound (scratch.write ("Loud.wav", WavData{ { x }, 44100, true })));

        for (const auto* m : { &k.userMaterial, &k.originMaterial, &k.playedMaterial })
        {
            EXPECT_TRUE (std::isfinite (m->baseHz) && std::isfinite (m->baseDecay));
            for (int j = 0; j < klonkar::metal::numModes; ++j)
                EXPECT_TRUE (std::isfinite (m->ratio[j]) && std::isfinite (m->decay[j]) && std::isfinite (m->gain[j]))
                    << j;
        }

        const auto saved = stateOf (k);
        KlonkarProcessor reloaded;
        // Saving and loading back must keep the materials byte for byte and give the same state
        // bytes again.
        reloaded.setStateInformation (saved.getData(), (int) saved.getSize());
        EXPECT_TRUE (sameBytes (reloaded.userMaterial, k.userMaterial));
        EXPECT_TRUE (sameBytes (reloaded.playedMaterial, k.playedMaterial));
        EXPECT_TRUE (stateOf (reloaded) == saved);
    }
}

TEST (LaneSample, LoadKeepsFourSecondsFromTheOnsetNormalisedToNineTenths)
{
    const ScratchFolder scratch;

    // 10 s: 6 s are read, 4 s kept after 500 silent samples and the tone's first sample.
    const auto file = scratch.write ("Clang.wav", WavData{ { decayingTone (44100.0, 10.0, 500) }, 44100 });

    KlonkarProcessor k;
    ASSERT_TRUE (k.loadLaneSample (1, file));
    EXPECT_EQ ((int) k.p ("s_source"), 2);
    EXPECT_EQ (k.laneSampleName (1), "Clang");

    const auto* data = k.sampleData[1].load();
    ASSERT_NE (data, nullptr);
    EXPECT_EQ (data->sampleRate, 44100.0);
    // 176400 samples are four seconds at 44100 Hz.
    ASSERT_EQ (data->pcm.size(), 176400u);
    // 29490 is 0.9 x 32767 = 29490.3 rounded to the grid.
    EXPECT_EQ (maxAbs (data->pcm), 29490.0f / 32767.0f);
    // The fade ends on zero.
    EXPECT_EQ (data->pcm.back(), 0.0f);

    for (float v : data->pcm)
        ASSERT_TRUE (onGrid (v)) << v;

    // The other slots and sources are untouched.
    EXPECT_EQ (k.sampleData[0].load(), nullptr);
    EXPECT_EQ (k.sampleData[2].load(), nullptr);
    // Lane 1 sets s_source only; the b_source of lane 0 stays 0.
    EXPECT_EQ ((int) k.p ("b_source"), 0);
}

TEST (LaneSample, TheLastThreeMillisecondsFadeLinearly)
{
    const ScratchFolder scratch;
    // Float samples keep 0.5 exact before scaling, so every value before the fade is 0.9 x 32767
    // on the grid.
    const auto file = scratch.write ("Flat.wav", WavData{ { std::vector<float> (4410, 0.5f) }, 44100, true });

    KlonkarProcessor k;
    ASSERT_TRUE (k.loadLaneSample (4, file));
    EXPECT_EQ ((int) k.p ("h_source"), 2);
    // Lane 4 fills slot 2 and sets h_source.
    const auto& pcm = k.sampleData[2].load()->pcm;
    ASSERT_EQ (pcm.size(), 4410u);

    // F = trunc(44100 x 0.003) = 132: the sample k from the end is 0.9 k / 132, on the grid.
    const size_t n = pcm.size();
    EXPECT_EQ (pcm[n - 1], 0.0f);
    EXPECT_EQ (pcm[n - 1 - 66], 14745.0f / 32767.0f);  // 0.45 x 32767 = 14745.15
    EXPECT_EQ (pcm[n - 1 - 1], 223.0f / 32767.0f);     // 0.9 / 132 x 32767 = 223.4
    EXPECT_EQ (pcm[n - 1 - 132], 29490.0f / 32767.0f); // before the fade
    EXPECT_EQ (pcm[0], 29490.0f / 32767.0f);
}

TEST (LaneSample, SixteenSamplesAfterTheOnsetAreTheLeast)
{
    const ScratchFolder scratch;

    for (const int length : { 15, 16 })
    {
        SCOPED_TRACE (length);
        std::vector<float> x (40, 0.0f);
        x.insert (x.end(), (size_t) length, -0.3f);
        const auto file = scratch.write ("tiny.wav", WavData{ { x }, 8000, true });

        KlonkarProcessor k;
        // 15 samples after the onset are refused and 16 kept: the minimum counts from the onset,
        // not from the start of the file.
        EXPECT_EQ (k.loadLaneSample (0, file), length == 16);
        EXPECT_EQ (k.sampleData[0].load() != nullptr, length == 16);
        EXPECT_EQ ((int) k.p ("b_source"), length == 16 ? 2 : 0);

        if (length == 16)
        {
            // The 3 ms fade (24 samples at 8000 Hz) covers all 16: sample k from the end is -0.9 k / 16.
            const auto& pcm = k.sampleData[0].load()->pcm;
            EXPECT_EQ (pcm[15], 0.0f);
            // pcm[7] is 8 samples from the end, so its factor is 8 / 16.
            EXPECT_EQ (pcm[7], std::nearbyint (-0.9f * 8.0f / 16.0f * 32767.0f) / 32767.0f);
            EXPECT_EQ (pcm[0], std::nearbyint (-0.9f * 15.0f / 16.0f * 32767.0f) / 32767.0f);
        }
    }
}

TEST (LaneSample, RefusedFilesChangeNothing)
{
    const ScratchFolder scratch;
    const auto fifo = scratch.folder.getChildFile ("pipe.wav").getFullPathName();
    ASSERT_EQ (mkfifo (fifo.toRawUTF8(), 0600), 0);
    const auto tone = WavData{ { sine (440.0, 44100.0, 0.5) }, 44100 };

    const std::pair<const char*, juce::File> cases[]{
        { "silence", scratch.write ("silence.wav", WavData{ { std::vector<float> (44100, 0.0f) }, 44100 }) },
        { "below 1e-5", scratch.write ("quiet.wav", WavData{ { std::vector<float> (4410, 9.0e-6f) }, 44100, true }) },
        { "7999 Hz", scratch.write ("slow.wav", WavData{ { sine (440.0, 7999.0, 0.5) }, 7999 }) },
        { "768001 Hz", scratch.write ("fast.wav", WavData{ { sine (440.0, 768001.0, 0.05) }, 768001 }) },
        { "65 channels",
          scratch.write ("wide.wav",
                         WavData{ std::vector<std::vector<float>> (65, sine (440.0, 44100.0, 0.1)), 44100 }) },
        { "garbage", scratch.write ("garbage.wav", juce::MemoryBlock (3000, true)) },
        { "missing", scratch.folder.getChildFile ("missing.wav") },
        { "pipe", juce::File (fifo) },
    };

    KlonkarProcessor k;
    ASSERT_TRUE (k.loadLaneSample (1, scratch.write ("Old.wav", tone)));
    const auto* old = k.sampleData[1].load();
    // Set away from 2, so a refused load that set the sample source again would show.
    setReal (k, "s_source", 1.0f);

    for (const auto& [what, file] : cases)
    {
        SCOPED_TRACE (what);
        bool loaded = true;
        EXPECT_TRUE (finishesPromptly ([&] { loaded = k.loadLaneSample (1, file); }, fifo));
        EXPECT_FALSE (loaded);
        EXPECT_EQ (k.sampleData[1].load(), old);
        EXPECT_EQ (k.laneSampleName (1), "Old");
        EXPECT_EQ ((int) k.p ("s_source"), 1);
    }

    // MACHINE and METAL have no slot.
    const auto good = scratch.write ("Good.wav", tone);
    // The MACHINE lane's wave must not change when lane 2 is refused.
    const auto machineWave = k.p ("m_wave");
    // Lanes 2 and 3 have no slot, and 5 and -1 are out of range.
    for (const int lane : { 2, 3, 5, -1 })
    {
        EXPECT_FALSE (k.loadLaneSample (lane, good));
        EXPECT_TRUE (k.laneSampleName (lane).isEmpty());
    }
    EXPECT_EQ (k.p ("m_wave"), machineWave);
    EXPECT_EQ (k.sampleData[1].load(), old);
}

TEST (LaneSample, FilesTheFrameworkCannotReadSafelyChangeNothing)
{
    const ScratchFolder scratch;
    KlonkarProcessor k;
    ASSERT_TRUE (k.loadLaneSample (4, scratch.write ("Old.wav", WavData{ { sine (440.0, 44100.0, 0.5) }, 44100 })));
    // Lane 4 keeps its sample in slot 2.
    const auto* old = k.sampleData[2].load();
    setReal (k, "h_source", 1.0f);

    for (const auto& bad : badSoundFiles())
    {
        SCOPED_TRACE (bad.what);
        EXPECT_FALSE (k.loadLaneSample (4, scratch.write (bad.name, bad.bytes)));
        EXPECT_EQ (k.sampleData[2].load(), old);
        EXPECT_EQ (k.laneSampleName (4), "Old");
        EXPECT_EQ ((int) k.p ("h_source"), 1);
    }
}

TEST (LaneSample, AcceptsTheFilesTheMetalLoaderRefuses)
{
    const ScratchFolder scratch;

    // 2000 samples are too short to measure as a material, but make a sample; 8000 Hz is enough.
    const std::pair<const char*, juce::File> cases[]{
        { "2000 samples", scratch.write ("short.wav", WavData{ { sine (440.0, 44100.0, 2000.0 / 44100.0) }, 44100 }) },
        { "8000 Hz", scratch.write ("low.wav", WavData{ { sine (440.0, 8000.0, 0.5) }, 8000 }) },
    };

    for (const auto& [what, file] : cases)
    {
        SCOPED_TRACE (what);
        KlonkarProcessor k;
        EXPECT_TRUE (k.loadLaneSample (0, file));
        // Only the short file must be refused by loadSound; for the 8000 Hz file either outcome
        // passes.
        EXPECT_FALSE (k.loadSound (file) && juce::String (what) == "2000 samples");
    }
}

TEST (LaneSample, NonFiniteSamplesCountAsSilence)
{
    const ScratchFolder scratch;
    auto x = sine (440.0, 44100.0, 0.5);
    x[0] = std::numeric_limits<float>::quiet_NaN();
    x[1] = std::numeric_limits<float>::infinity();
    x[500] = -std::numeric_limits<float>::infinity();
    const auto file = scratch.write ("nan.wav", WavData{ { x }, 44100, true });

    KlonkarProcessor k;
    ASSERT_TRUE (k.loadLaneSample (1, file));
    const auto& pcm = k.sampleData[1].load()->pcm;

    // Samples 0 and 1 count as 0 and sample 2 (0.8 sin(4 pi 440 / 44100) = 0.1) is the onset.
    EXPECT_EQ (pcm.size(), x.size() - 2);
    // The peak is scaled to nine tenths on the grid, with the infinities not counted.
    EXPECT_EQ (maxAbs (pcm), 29490.0f / 32767.0f);
    for (float v : pcm)
        ASSERT_TRUE (std::isfinite (v));
}

TEST (LaneSample, PeaksOfEqualShares)
{
    KlonkarProcessor k;
    auto data = std::make_unique<klonkar::sample::Data>();
    data->pcm = { 0.1f, -0.2f, 0.3f, 0.0f, -0.5f, 0.4f, 0.0f, -0.05f };
    k.setLaneSample (2, std::move (data), "Eight");

    // Eight samples in four buckets of two, each the largest magnitude: (0.1, -0.2) gives 0.2,
    // (0.3, 0) gives 0.3, (-0.5, 0.4) gives 0.5, (0, -0.05) gives 0.05.
    EXPECT_EQ (k.laneSamplePeaks (4, 4), (std::vector<float>{ 0.2f, 0.3f, 0.5f, 0.05f }));
    EXPECT_EQ (k.laneSamplePeaks (4, 16).size(), 16u);
    EXPECT_EQ (k.laneSamplePeaks (4, 16)[1], 0.0f); // n > L leaves buckets empty
    EXPECT_TRUE (k.laneSamplePeaks (4, 0).empty());
    EXPECT_TRUE (k.laneSamplePeaks (4, -3).empty());
    // Lanes 2 and 3 have no slot, so they have no peaks.
    EXPECT_TRUE (k.laneSamplePeaks (2, 4).empty());
    EXPECT_TRUE (k.laneSamplePeaks (3, 4).empty());
    EXPECT_TRUE (k.laneSamplePeaks (0, 4).empty()); // empty slot

    // Four seconds at 768000 Hz drawn at 1000 points: i x n passes 2^31.
    auto longData = std::make_unique<klonkar::sample::Data>();
    longData->pcm.assign (3072000, 0.0f);
    longData->pcm.back() = 0.75f;
    longData->pcm[3072] = -0.5f;
    k.setLaneSample (0, std::move (longData), "Long");
    // 3072000 samples in 1000 buckets give 3072 samples to each bucket.
    const auto peaks = k.laneSamplePeaks (0, 1000);
    ASSERT_EQ (peaks.size(), 1000u);
    EXPECT_EQ (peaks[999], 0.75f);
    EXPECT_EQ (peaks[0], 0.0f);
    EXPECT_EQ (peaks[1], 0.5f); // 3072 samples a bucket: sample 3072 opens the second
}

TEST (LaneSample, ReplacedWhileANotePlaysTheOldNotePlaysOn)
{
    const ScratchFolder scratch;
    const auto first = scratch.write ("A.wav", WavData{ { sine (440.0, 48000.0, 2.0) }, 48000 });
    const auto second = scratch.write ("B.wav", WavData{ { sine (1000.0, 48000.0, 2.0) }, 48000 });

    KlonkarProcessor k;
    k.prepareToPlay (48000.0, 256);
    // A four-second length keeps the first note sounding through every block of the test.
    setReal (k, "s_length", 4.0f);

    const auto block = [&k] (int note)
    {
        juce::AudioBuffer<float> audio (2, 256);
        juce::MidiBuffer midi;
        if (note >= 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0);
        k.processBlock (audio, midi);
    };

    // Counts the active voices of lane 1 that play from this sample.
    const auto voicesPlaying = [&k] (const klonkar::sample::Data* data)
    {
        int n = 0;
        for (const auto& voice : k.sampleLanes[1].voices)
            n += voice.active && voice.hit.data == data ? 1 : 0;
        return n;
    };

    ASSERT_TRUE (k.loadLaneSample (1, first));
    const auto* a = k.sampleData[1].load();
    block (48);
    // An empty block after the note-on lets the note sound before the voices are counted.
    block (-1);
    ASSERT_EQ (voicesPlaying (a), 1);

    ASSERT_TRUE (k.loadLaneSample (1, second));
    const auto* b = k.sampleData[1].load();
    ASSERT_NE (a, b);
    EXPECT_EQ (k.laneSampleName (1), "B");

    // The sounding note goes on with the old sample, kept alive in the retire queue; the next
    // note takes the new one.
    block (48);
    EXPECT_EQ (voicesPlaying (a), 1);
    EXPECT_EQ (voicesPlaying (b), 1);
    // The old sample waits in the retire queue while a voice plays it.
    EXPECT_EQ (k.sampleRetire.size(), 1u);

    // Even a time ten retire periods ahead leaves it queued, because a voice still uses it.
    k.retireBuffers (juce::Time::getMillisecondCounter() + 10 * KlonkarProcessor::sampleRetireMs);
    EXPECT_EQ (k.sampleRetire.size(), 1u);
    block (-1);
    EXPECT_EQ (voicesPlaying (a), 1);
}

TEST (MonoSound, BoundsUncompressedLengthsByTheFileAndCapsChannels)
{
    const ScratchFolder scratch;
    std::vector<float> mono;
    double rate = 0.0;
    // anyRate is the only limits object here that lets the 100 Hz file through; the call at the
    // end uses the defaults.
    const klonkar::sounds::SoundLimits anyRate{ 10.0, 0.0, true };

    // A float header claiming 2 GB over 400 samples: no more than 1.0e3 frames can be there.
    const auto claimed =
        scratch.write ("claims.wav", WavData{ { sine (440.0, 44100.0, 400.0 / 44100.0) }, 44100, true, 2000000000 });
    ASSERT_TRUE (klonkar::sounds::readMonoSound (claimed, mono, rate, anyRate));
    // Four bytes per float frame: the number of frames read cannot be more than the file size over
    // four.
    EXPECT_LE (mono.size(), (size_t) (claimed.getSize() / 4));
    EXPECT_GE (mono.size(), 400u);

    // 64 channels are read (their mean), 65 are refused.
    const auto wide = scratch.write (
        "wide.wav", WavData{ std::vector<std::vector<float>> (64, std::vector<float> (100, 0.25f)), 44100, true });
    ASSERT_TRUE (klonkar::sounds::readMonoSound (wide, mono, rate, anyRate));
    EXPECT_EQ (mono.size(), 100u);
    // Every channel holds 0.25, so their mean is 0.25 as well.
    EXPECT_FLOAT_EQ (mono[50], 0.25f);

    // Any positive rate when the caller allows it.
    const auto slow = scratch.write ("slow.wav", WavData{ { std::vector<float> (100, 0.25f) }, 100 });
    EXPECT_TRUE (klonkar::sounds::readMonoSound (slow, mono, rate, anyRate));
    EXPECT_EQ (rate, 100.0);
    // Without limits that allow it, the reader refuses a rate of 100 Hz.
    EXPECT_FALSE (klonkar::sounds::readMonoSound (slow, mono, rate));
}
