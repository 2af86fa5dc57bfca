// The METAL origin material: built from a wave-bank frame or the user's sound, played
// through the material lock, rebuilt when the source settings change.

#include "plugin/klonkar_processor.h"
#include "tests/support/processor_helpers.h"

#include "metal/wave_material.h"

#include <gtest/gtest.h>

using klonkar::test::sameBytes;
using klonkar::test::setReal;

namespace
{
klonkar::metal::Material waveMaterial (const KlonkarProcessor& k, int wave, float stretch)
{
    return klonkar::metal::fromWave (k.waveBank.wave (wave), orvalis::dsp::WaveBank::waveSize, stretch);
}
} // namespace

TEST (MetalOrigin, ConstructionBuildsTheWaveMaterial)
{
    KlonkarProcessor k;

    EXPECT_EQ (k.lastSource, 0);
    EXPECT_EQ (k.lastWave, 16);
    EXPECT_FLOAT_EQ (k.lastStretch, k.p ("stretch"));
    EXPECT_TRUE (sameBytes (k.originMaterial, waveMaterial (k, 16, k.p ("stretch"))));
    EXPECT_TRUE (sameBytes (k.playedMaterial, k.originMaterial));
    EXPECT_TRUE (sameBytes (k.blockMaterial, k.originMaterial));
    EXPECT_FALSE (k.mutated);
}

TEST (MetalOrigin, LoadedSoundPlaysTheUserMaterialOnlyWhileOneIsHeld)
{
    KlonkarProcessor k;
    int calls = 0;
    k.listener = [&] { ++calls; };
    setReal (k, "source", 1.0f);
    setReal (k, "wave", 40.0f);

    // No sound held: the wave's material.
    k.rebuildOrigin();
    EXPECT_TRUE (sameBytes (k.originMaterial, waveMaterial (k, 40, k.p ("stretch"))));
    EXPECT_EQ (calls, 1);

    k.userMaterial = klonkar::metal::material (klonkar::metal::MaterialId::Bell, 1);
    k.userMaterial.baseHz = 440.0f;
    k.hasSound = true;
    k.mutated = true;
    k.rebuildOrigin();
    EXPECT_TRUE (sameBytes (k.originMaterial, k.userMaterial));
    EXPECT_TRUE (sameBytes (k.playedMaterial, k.userMaterial));
    EXPECT_FALSE (k.mutated);
    EXPECT_EQ (calls, 2);
}

TEST (MetalOrigin, TheTimerRebuildsOnlyOnAChange)
{
    KlonkarProcessor k;
    int calls = 0;
    k.listener = [&] { ++calls; };

    k.rebuildOriginIfChanged();
    EXPECT_EQ (calls, 0);

    // A change below the threshold leaves the origin alone, one above rebuilds it.
    k.apvts.getRawParameterValue ("stretch")->store (k.lastStretch + 0.00005f);
    k.rebuildOriginIfChanged();
    EXPECT_EQ (calls, 0);

    k.apvts.getRawParameterValue ("stretch")->store (k.lastStretch + 0.001f);
    k.rebuildOriginIfChanged();
    EXPECT_EQ (calls, 1);

    setReal (k, "wave", 3.0f);
    k.rebuildOriginIfChanged();
    EXPECT_EQ (calls, 2);
    EXPECT_EQ (k.lastWave, 3);

    setReal (k, "source", 1.0f);
    k.rebuildOriginIfChanged();
    EXPECT_EQ (calls, 3);
    k.rebuildOriginIfChanged();
    EXPECT_EQ (calls, 3);
}

TEST (MetalOrigin, ABusyLockKeepsTheLastBlocksMaterial)
{
    KlonkarProcessor k;
    k.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> audio (2, 256);
    juce::MidiBuffer midi;

    auto bell = klonkar::metal::material (klonkar::metal::MaterialId::Bell, 1);
    k.setPlayed (bell);
    k.processBlock (audio, midi);
    EXPECT_TRUE (sameBytes (k.blockMaterial, bell));

    // A writer inside the lock: the block goes on with what it played last.
    {
        const juce::SpinLock::ScopedLockType lock (k.materialLock);
        k.playedMaterial = klonkar::metal::material (klonkar::metal::MaterialId::Pipe, 1);
        k.processBlock (audio, midi);
        EXPECT_TRUE (sameBytes (k.blockMaterial, bell));
    }

    k.processBlock (audio, midi);
    EXPECT_TRUE (sameBytes (k.blockMaterial, klonkar::metal::material (klonkar::metal::MaterialId::Pipe, 1)));
}

TEST (MetalOrigin, TheExciterFollowsTheKeptStrike)
{
    KlonkarProcessor k;
    k.prepareToPlay (48000.0, 256);
    k.makeExciter();
    EXPECT_EQ (k.exciter.load(), nullptr);

    k.strike.assign (4410, 0.0f);
    k.strike[10] = 1.0f;
    k.strike[11] = -0.5f;
    k.strikeRate = 44100.0;
    k.hasSound = true;
    k.makeExciter();
    ASSERT_NE (k.exciter.load(), nullptr);
    const auto size48k = k.exciter.load()->size();

    // A new rate rebuilds it while a sound is held; the old one waits in the retire queue.
    k.prepareToPlay (96000.0, 256);
    ASSERT_NE (k.exciter.load(), nullptr);
    EXPECT_GT (k.exciter.load()->size(), size48k);
    EXPECT_EQ (k.exciterRetire.size(), 1u);

    k.strike.clear();
    k.makeExciter();
    EXPECT_EQ (k.exciter.load(), nullptr);
    EXPECT_EQ (k.exciterRetire.size(), 2u);
}
