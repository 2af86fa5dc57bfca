// The METAL sound's SOUND element and the lane samples' attributes: round trips, the exact
// limits of what a document may hold, and damaged documents that must neither hang, crash nor
// allocate without bound.

#include "plugin/klonkar_processor.h"
#include "sounds/audio_xml.h"
#include "sounds/material_xml.h"
#include "tests/support/chunk_files.h"
#include "tests/support/wav_files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

using namespace klonkar::test;

namespace
{
// A block of `bytes` bytes in memory-block text, every sample 0x1000 (4096 / 32767).
juce::String pcmOfBytes (size_t bytes)
{
    // Bytes alternate 0x00 and 0x10, so each little-endian pair reads as the sample 0x1000. An odd
    // count leaves a lone low byte at the end, which the limit tests use for cases that must be
    // refused.
    juce::MemoryBlock block (bytes, false);
    auto* b = static_cast<std::uint8_t*> (block.getData());
    for (size_t i = 0; i < bytes; ++i)
        b[i] = (i % 2 == 0) ? 0x00 : 0x10;
    return klonkar::sounds::memoryBlockText (block);
}

std::vector<float> decayingTone (double rate, double seconds)
{
    // The factor exp(-3 i / rate) scales the tone by e^-3 for each second of samples, whatever the
    // rate.
    auto x = sine (1000.0, rate, seconds, 0.9f);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] *= (float) std::exp (-3.0 * (double) i / rate);
    return x;
}

bool same (const klonkar::metal::Material& a, const klonkar::metal::Material& b)
{
    // Compares raw bytes, so a material must come back bit for bit, not just within rounding.
    return std::memcmp (&a, &b, sizeof (a)) == 0;
}

klonkar::metal::Material someMaterial()
{
    auto m = klonkar::metal::material (klonkar::metal::MaterialId::Bell, 1);
    m.baseHz = 523.25f;
    m.baseDecay = 1.5f;
    return m;
}

// An element holding a sound with this rate and pcm text, nothing else.
juce::XmlElement soundElement (const juce::String& sr, const juce::String& pcm, const juce::String& path = {})
{
    // The attributes go in the order name, path, material, then sr and pcm. An empty sr or pcm
    // leaves that attribute out altogether, so the "" cases below test a missing attribute rather
    // than an empty one.
    juce::XmlElement e ("SOUND");
    e.setAttribute ("name", "Pan");
    e.setAttribute ("path", path);
    writeMat (e, someMaterial());
    if (sr.isNotEmpty())
        e.setAttribute ("sr", sr);
    if (pcm.isNotEmpty())
        e.setAttribute ("pcm", pcm);
    return e;
}

juce::XmlElement sampleElement (const juce::String& sr, const juce::String& pcm)
{
    juce::XmlElement e ("LANE");
    e.setAttribute ("name", "Clap");
    e.setAttribute ("sr", sr);
    e.setAttribute ("pcm", pcm);
    return e;
}

std::unique_ptr<klonkar::sample::Data> dataOf (std::vector<float> pcm, double rate)
{
    // A bare sample with only its samples and rate set, for handing to setLaneSample.
    auto d = std::make_unique<klonkar::sample::Data>();
    d->pcm = std::move (pcm);
    d->sampleRate = rate;
    return d;
}
} // namespace

TEST (SoundElement, RoundTripKeepsNameMaterialAndStrikeExactly)
{
    KlonkarProcessor a;
    a.prepareToPlay (48000.0, 512);
    a.userMaterial = someMaterial();
    a.hasSound = true;
    a.soundName = "Pan";
    a.soundPath = "/nowhere/Pan.wav";
    a.keepStrike (decayingTone (44100.0, 0.5), 44100.0);
    ASSERT_FALSE (a.strike.empty());

    juce::XmlElement e ("SOUND");
    a.writeSound (e);
    // Name and path, 38 material attributes, then sr and pcm. The index checks below hold the rate
    // and samples to the last two places.
    ASSERT_EQ (e.getNumAttributes(), 2 + 38 + 2);
    EXPECT_EQ (e.getAttributeName (0), "name");
    EXPECT_EQ (e.getAttributeName (1), "path");
    EXPECT_EQ (e.getAttributeName (40), "sr");
    EXPECT_EQ (e.getAttributeName (41), "pcm");

    KlonkarProcessor b;
    b.prepareToPlay (48000.0, 512);
    // Reading from the parsed text, not from e itself, makes the round trip pass through the
    // document's text form.
    b.readSound (*juce::parseXML (e.toString()));

    EXPECT_TRUE (b.hasSound);
    EXPECT_EQ (b.soundName, "Pan");
    EXPECT_EQ (b.soundPath, "/nowhere/Pan.wav");
    EXPECT_TRUE (same (b.userMaterial, a.userMaterial));
    EXPECT_EQ (b.strike, a.strike);
    EXPECT_EQ (b.strikeRate, 44100.0);
    EXPECT_NE (b.exciter.load(), nullptr);

    juce::XmlElement again ("SOUND");
    b.writeSound (again);
    // With false, attribute order counts too: the second write must match the first one in names,
    // values and order.
    EXPECT_TRUE (again.isEquivalentTo (&e, false));
}

TEST (SoundElement, WithoutAStrikeWritesNoRateAndNoSamples)
{
    KlonkarProcessor k;
    k.hasSound = true;
    k.soundName = "Low";
    k.userMaterial = someMaterial();

    juce::XmlElement e ("SOUND");
    k.writeSound (e);
    // Only name, path and the 38 material attributes: with no strike there is nothing to write for
    // sr or pcm.
    EXPECT_EQ (e.getNumAttributes(), 40);
    EXPECT_FALSE (e.hasAttribute ("sr"));
    EXPECT_FALSE (e.hasAttribute ("pcm"));
}

TEST (SoundElement, PcmIsTakenOnlyWithinItsRateAndByteLimits)
{
    struct Case
    {
        const char* sr;
        size_t bytes;
        bool kept;
    };

    // trunc(2 x 48000) x 2 + 4 = 192004; trunc(2 x 8000) x 2 + 4 = 32004.
    const Case cases[]{
        { "48000", 192004, true }, { "48000", 192006, false }, { "48000", 192005, false }, { "48000", 4, true },
        { "48000", 3, false },     { "8000", 32004, true },    { "7999", 100, false },     { "768000", 100, true },
        { "768001", 100, false },  { "nan", 100, false },      { "", 100, false },
    };

    // 192004 bytes are 96002 samples, two seconds at 48000 Hz plus two. 192005 and 192006 lie just
    // over the limit, 4 is the least that is kept, and rates must lie in 8000..768000.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.sr) + " " + juce::String ((int) c.bytes));
        KlonkarProcessor k;
        k.prepareToPlay (48000.0, 512);
        k.readSound (soundElement (c.sr, pcmOfBytes (c.bytes)));

        // The material and the name stand either way.
        EXPECT_TRUE (k.hasSound);
        EXPECT_TRUE (same (k.userMaterial, someMaterial()));
        EXPECT_EQ (k.soundName, "Pan");
        // Each kept sample takes two bytes of the pcm text. A refused pcm leaves the strike empty,
        // never cut short.
        EXPECT_EQ (k.strike.size(), c.kept ? c.bytes / 2 : 0u);
        EXPECT_EQ (k.exciter.load() != nullptr, c.kept);

        if (c.kept)
        {
            // A sample of 0x1000 reads as 4096 / 32767, so the decoding divides by 32767.
            EXPECT_EQ (k.strike.front(), 4096.0f / 32767.0f);
            EXPECT_EQ (k.strikeRate, juce::String (c.sr).getDoubleValue());
        }
    }
}

TEST (SoundElement, DamagedCountsLeaveNoStrikeWithoutThrowing)
{
    // In memory-block text the number before the dot is the byte count. These are negative, past
    // 32 bits, past 64 bits, far past any integer, negative with trailing data, without a dot, or
    // empty.
    const char* bad[]{
        "-1.", "4000000000.", "18446744073709551617.", "99999999999999999999999999999.", "-99999999999.AAAA", "no dot",
        ""
    };

    for (const auto* pcm : bad)
    {
        SCOPED_TRACE (pcm);
        KlonkarProcessor k;
        k.prepareToPlay (48000.0, 512);
        // A strike already in place shows that a damaged pcm clears the old one and does not just
        // fail to add a new one.
        k.keepStrike (decayingTone (48000.0, 0.2), 48000.0);
        ASSERT_NE (k.exciter.load(), nullptr);

        EXPECT_NO_THROW (k.readSound (soundElement ("48000", pcm)));
        EXPECT_TRUE (k.strike.empty());
        EXPECT_EQ (k.exciter.load(), nullptr);
        EXPECT_TRUE (k.hasSound);
    }
}

TEST (SoundElement, UnusablePcmFallsBackToTheSoundFile)
{
    const ScratchFolder scratch;
    const auto file = scratch.write ("Gong.wav", WavData{ { decayingTone (44100.0, 1.0) }, 44100 });

    KlonkarProcessor k;
    k.prepareToPlay (48000.0, 512);

    // sr 7999 ignores the samples and reads the file: a strike of the file's own rate.
    k.readSound (soundElement ("7999", pcmOfBytes (100), file.getFullPathName()));
    EXPECT_EQ (k.strikeRate, 44100.0);
    // The tone starts at sin 0: its onset is sample 1, and the file is shorter than 2 s.
    EXPECT_EQ (k.strike.size(), 44099u);
    EXPECT_NE (k.exciter.load(), nullptr);
    EXPECT_TRUE (same (k.userMaterial, someMaterial())); // not measured again

    // A path that names nothing, or a folder, or is not absolute: no strike, material kept.
    for (const auto& path : { scratch.folder.getChildFile ("gone.wav").getFullPathName(),
                              scratch.folder.getFullPathName(), juce::String ("Gong.wav") })
    {
        SCOPED_TRACE (path);
        // With no sr and no pcm, only the path could give a strike.
        k.readSound (soundElement ("", "", path));
        EXPECT_TRUE (k.strike.empty());
        EXPECT_EQ (k.exciter.load(), nullptr);
        EXPECT_TRUE (k.hasSound);
    }
}

TEST (SoundElement, AFileTheFrameworkCannotReadSafelyGivesNoStrike)
{
    const ScratchFolder scratch;
    const auto good = scratch.write ("Gong.wav", WavData{ { decayingTone (44100.0, 1.0) }, 44100 });

    KlonkarProcessor k;
    k.prepareToPlay (48000.0, 512);

    // The good file is read again before each bad one, so an empty strike afterwards proves that
    // the bad file cleared it.
    for (const auto& bad : badSoundFiles())
    {
        SCOPED_TRACE (bad.what);
        k.readSound (soundElement ("", "", good.getFullPathName()));
        ASSERT_FALSE (k.strike.empty());

        k.readSound (soundElement ("", "", scratch.write (bad.name, bad.bytes).getFullPathName()));
        EXPECT_TRUE (k.strike.empty());
        EXPECT_EQ (k.exciter.load(), nullptr);
        EXPECT_TRUE (k.hasSound);
        EXPECT_TRUE (same (k.userMaterial, someMaterial()));
    }
}

TEST (SoundElement, APathToAPipeIsNotOpened)
{
    const ScratchFolder scratch;
    const auto fifo = scratch.folder.getChildFile ("pipe.wav").getFullPathName();
    // Opening a FIFO for reading blocks until a writer appears, so a readSound that opened this
    // path would hang.
    ASSERT_EQ (mkfifo (fifo.toRawUTF8(), 0600), 0);

    KlonkarProcessor k;
    k.prepareToPlay (48000.0, 512);

    // The read runs on another thread, which lets the test time it instead of blocking itself.
    auto reading = std::async (std::launch::async, [&] { k.readSound (soundElement ("", "", fifo)); });
    const bool finished = reading.wait_for (std::chrono::seconds (10)) == std::future_status::ready;

    if (!finished)
    {
        // Release the reader stuck in open() so the test ends with a failure instead of hanging.
        const int fd = open (fifo.toRawUTF8(), O_WRONLY);
        if (fd >= 0)
            close (fd);
    }

    // The thread is joined before k goes out of scope, since the lambda holds k by reference.
    reading.wait();
    EXPECT_TRUE (finished);
    EXPECT_TRUE (k.strike.empty());
    EXPECT_TRUE (k.hasSound);
}

TEST (SoundElement, ForgetDropsTheSoundButKeepsTheMaterialAndSource)
{
    KlonkarProcessor k;
    k.prepareToPlay (48000.0, 512);
    k.readSound (soundElement ("48000", pcmOfBytes (400)));
    ASSERT_NE (k.exciter.load(), nullptr);
    auto* param = k.apvts.getParameter ("source");
    // Sets source to the real value 1 through the normalised range, so that forgetSound can be
    // seen to leave it.
    param->setValueNotifyingHost (param->convertTo0to1 (1.0f));

    k.forgetSound();
    EXPECT_FALSE (k.hasSound);
    EXPECT_TRUE (k.soundName.isEmpty());
    EXPECT_TRUE (k.soundPath.isEmpty());
    EXPECT_TRUE (k.strike.empty());
    EXPECT_EQ (k.exciter.load(), nullptr);
    // The dropped exciter goes to the retire queue instead of being freed at once.
    EXPECT_EQ (k.exciterRetire.size(), 1u);
    EXPECT_TRUE (same (k.userMaterial, someMaterial()));
    EXPECT_EQ ((int) k.p ("source"), 1);
}

TEST (LaneSampleElement, RoundTripKeepsNameRateAndSamplesExactly)
{
    KlonkarProcessor a;
    std::vector<float> pcm;
    for (int k = 0; k < 1000; ++k)
        pcm.push_back ((float) ((k * 37) % 29491 - 14745) / 32767.0f);
    a.setLaneSample (2, dataOf (pcm, 44100.0), "Tick");

    juce::XmlElement e ("LANE");
    a.writeLaneSample (2, e);
    ASSERT_EQ (e.getNumAttributes(), 3);
    EXPECT_EQ (e.getAttributeName (0), "name");
    EXPECT_EQ (e.getAttributeName (1), "sr");
    EXPECT_EQ (e.getAttributeName (2), "pcm");

    KlonkarProcessor b;
    // Written from slot 2 and read into slot 1: the element does not hold the slot number.
    EXPECT_TRUE (b.readLaneSample (1, *juce::parseXML (e.toString())));
    ASSERT_NE (b.sampleData[1].load(), nullptr);
    EXPECT_EQ (b.sampleData[1].load()->pcm, pcm);
    EXPECT_EQ (b.sampleData[1].load()->sampleRate, 44100.0);
    EXPECT_EQ (b.sampleName[1], "Tick");

    // An empty slot writes nothing.
    juce::XmlElement empty ("LANE");
    b.writeLaneSample (0, empty);
    EXPECT_EQ (empty.getNumAttributes(), 0);
}

TEST (LaneSampleElement, AcceptsExactlyTheRateAndByteLimits)
{
    struct Case
    {
        const char* sr;
        size_t bytes;
        bool kept;
    };

    // trunc(4 x 44100) x 2 + 4 = 352804.
    const Case cases[]{
        { "44100", 32, true },      { "44100", 31, false },     { "44100", 30, false },  { "44100", 352804, true },
        { "44100", 352805, false }, { "44100", 352806, false }, { "8000", 64004, true }, { "7999", 64, false },
        { "768000", 64, true },     { "768001", 64, false },    { "-44100", 64, false }, { "inf", 64, false },
    };

    // 352804 bytes are 176402 samples, four seconds at 44100 Hz plus two. The least is 32 bytes,
    // or 16 samples, so 31 and 30 fail; 8000 Hz allows 64004.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.sr) + " " + juce::String ((int) c.bytes));
        KlonkarProcessor k;
        k.setLaneSample (0, dataOf (std::vector<float> (100, 0.25f), 48000.0), "Old");

        // Without a third argument a refused element empties the slot and its name, as the else
        // branch checks.
        EXPECT_EQ (k.readLaneSample (0, sampleElement (c.sr, pcmOfBytes (c.bytes))), c.kept);
        const auto* data = k.sampleData[0].load();

        if (c.kept)
        {
            ASSERT_NE (data, nullptr);
            EXPECT_EQ (data->pcm.size(), c.bytes / 2);
            EXPECT_EQ (k.sampleName[0], "Clap");
        }
        else
        {
            // The document's reader empties the slot.
            EXPECT_EQ (data, nullptr);
            EXPECT_TRUE (k.sampleName[0].isEmpty());
        }
    }
}

TEST (LaneSampleElement, DamagedSamplesEmptyTheSlotOrKeepItWhenAsked)
{
    // "352806." claims two bytes over the 44100 Hz limit. The others damage the count as in the
    // METAL cases.
    const char* bad[]{ "-1.", "4000000000.", "18446744073709551617.", "352806.", "no dot", "" };

    for (const auto* pcm : bad)
    {
        SCOPED_TRACE (pcm);
        KlonkarProcessor k;
        k.setLaneSample (1, dataOf (std::vector<float> (100, 0.25f), 48000.0), "Old");
        const auto* old = k.sampleData[1].load();

        // With true, a refused element leaves the old sample and name in place. Without it, the
        // next call below empties the slot.
        EXPECT_FALSE (k.readLaneSample (1, sampleElement ("44100", pcm), true));
        EXPECT_EQ (k.sampleData[1].load(), old);
        EXPECT_EQ (k.sampleName[1], "Old");

        EXPECT_FALSE (k.readLaneSample (1, sampleElement ("44100", pcm)));
        EXPECT_EQ (k.sampleData[1].load(), nullptr);
        EXPECT_TRUE (k.sampleName[1].isEmpty());
    }

    // Slots outside 0..2 are no slots: nothing happens.
    KlonkarProcessor k;
    EXPECT_FALSE (k.readLaneSample (3, sampleElement ("44100", pcmOfBytes (64))));
    // Slot 3 and slot -1 both lie outside 0..2.
    k.setLaneSample (-1, dataOf ({ 1.0f }, 48000.0), "X");
    for (const auto& d : k.sampleData)
        EXPECT_EQ (d.load(), nullptr);
}

TEST (LaneSampleElement, SetLaneSampleRetiresWhatItReplaces)
{
    KlonkarProcessor k;
    k.setLaneSample (2, dataOf (std::vector<float> (64, 0.5f), 48000.0), "A");
    const auto* first = k.sampleData[2].load();
    // sampleOwned owns the same object that sampleData publishes.
    EXPECT_EQ (k.sampleOwned[2].get(), first);
    EXPECT_EQ (k.sampleName[2], "A");

    // Giving nullptr clears the slot and its name, whatever name is passed.
    k.setLaneSample (2, nullptr, "ignored");
    EXPECT_EQ (k.sampleData[2].load(), nullptr);
    EXPECT_EQ (k.sampleOwned[2], nullptr);
    EXPECT_TRUE (k.sampleName[2].isEmpty());
    ASSERT_EQ (k.sampleRetire.size(), 1u);

    bool retiredFirst = false;
    // The retire queue holds the replaced sample, not a copy of it.
    k.sampleRetire.forEach ([&] (const klonkar::sample::Data* d) { retiredFirst = d == first; });
    EXPECT_TRUE (retiredFirst);
}
