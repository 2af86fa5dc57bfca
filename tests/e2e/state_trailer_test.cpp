// The trailer that the framework's VST3 client appends to the host's state block (a zero int64,
// its private value tree with the bypass state, the tree's size as an int64, "JUCEPrivateData"),
// through the built Klonkar.vst3. A host hands these bytes back unread, so a damaged size must
// not send the client's reads outside the block: a trailer whose size does not fit counts as
// absent, the instrument's own state loads, and the bypass state stays as it was.
//
// Every case is a test of its own, so that ctest runs each in its own process and a crash
// fails that case alone, by name.

#include "render/plugin_host.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>

namespace
{
constexpr const char* trailerMagic = "JUCEPrivateData";
constexpr size_t magicSize = 15;
constexpr size_t sizeFieldFromEnd = magicSize + 8;

juce::File bundle()
{
    return juce::File (KLONKAR_VST3_BUNDLE);
}

// The instrument's own part of a block: its envelope ("VC2!", the text length, the text, a zero).
juce::MemoryBlock instrumentPart (const juce::MemoryBlock& block)
{
    if (block.getSize() < 9)
        return {};

    const auto length = (size_t) juce::ByteOrder::littleEndianInt (static_cast<const char*> (block.getData()) + 4);
    return { block.getData(), juce::jmin (block.getSize(), 8 + length + 1) };
}

double tuneOf (const juce::MemoryBlock& block)
{
    if (auto document = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize()))
        for (auto* e : document->getChildWithTagNameIterator ("PARAM"))
            if (e->getStringAttribute ("id") == "tune")
                return e->getDoubleAttribute ("value");

    return std::numeric_limits<double>::quiet_NaN();
}

juce::MemoryBlock withTrailer (const juce::MemoryBlock& instrument, bool bypass)
{
    juce::ValueTree privateData (trailerMagic);
    privateData.setProperty ("Bypass", bypass, nullptr);
    juce::MemoryOutputStream tree;
    privateData.writeToStream (tree);

    juce::MemoryOutputStream out;
    out.write (instrument.getData(), instrument.getSize());
    out.writeInt64 (0);
    out.write (tree.getData(), tree.getDataSize());
    out.writeInt64 ((juce::int64) tree.getDataSize());
    out.write (trailerMagic, magicSize);
    return out.getMemoryBlock();
}

// The bypass state in the trailer of a block the plug-in wrote.
bool bypassOf (const juce::MemoryBlock& block)
{
    const auto* end = static_cast<const char*> (block.getData()) + block.getSize();

    if (block.getSize() < sizeFieldFromEnd || std::memcmp (end - magicSize, trailerMagic, magicSize) != 0)
    {
        ADD_FAILURE() << "no trailer";
        return false;
    }

    const auto size = (std::uint64_t) juce::ByteOrder::littleEndianInt64 (end - sizeFieldFromEnd);

    if (size > block.getSize() - sizeFieldFromEnd)
    {
        ADD_FAILURE() << "the trailer's size does not fit";
        return false;
    }

    const auto tree = juce::ValueTree::readFromData (end - sizeFieldFromEnd - size, (size_t) size);
    EXPECT_TRUE (tree.hasProperty ("Bypass"));
    return tree.getProperty ("Bypass");
}

juce::MemoryBlock withSizeField (juce::MemoryBlock block, std::uint64_t size)
{
    auto* field = static_cast<char*> (block.getData()) + block.getSize() - sizeFieldFromEnd;

    for (int i = 0; i < 8; ++i)
        field[i] = (char) ((size >> (8 * i)) & 0xff);

    return block;
}

enum class Trailer
{
    intact,
    none,
    size,
    blockSizePlus4096
};

struct Case
{
    const char* name;
    Trailer trailer;
    std::uint64_t size;
};

std::ostream& operator<< (std::ostream& out, const Case& c)
{
    return out << c.name;
}

class StateTrailer : public ::testing::TestWithParam<Case>
{
};
} // namespace

TEST_P (StateTrailer, TheInstrumentLoadsAndOnlyATrailerThatFitsSetsBypass)
{
    const auto& c = GetParam();

    PluginHost host;
    juce::String error;
    ASSERT_TRUE (host.load (bundle(), 48000.0, 512, error)) << error;

    const auto initial = host.getState();
    auto document = juce::AudioProcessor::getXmlFromBinary (initial.getData(), (int) initial.getSize());
    ASSERT_NE (document, nullptr);

    for (auto* e : document->getChildWithTagNameIterator ("PARAM"))
        if (e->getStringAttribute ("id") == "tune")
            e->setAttribute ("value", -5.0);

    juce::MemoryBlock edited;
    juce::AudioProcessor::copyXmlToBinary (*document, edited);
    host.setState (withTrailer (edited, false));

    // The project as the plug-in wrote it: a non-default instrument state, bypass off.
    const auto saved = host.getState();
    ASSERT_EQ (tuneOf (saved), -5.0);
    ASSERT_FALSE (bypassOf (saved));

    // Another state and bypass on, so that both show whether the project's block reached them.
    host.setState (withTrailer (instrumentPart (initial), true));
    ASSERT_TRUE (instrumentPart (host.getState()) == instrumentPart (initial));
    ASSERT_NE (tuneOf (host.getState()), -5.0);
    ASSERT_TRUE (bypassOf (host.getState()));

    auto project = saved;

    if (c.trailer == Trailer::none)
        project = instrumentPart (saved);
    else if (c.trailer == Trailer::size)
        project = withSizeField (saved, c.size);
    else if (c.trailer == Trailer::blockSizePlus4096)
        project = withSizeField (saved, saved.getSize() + 4096);

    host.setState (project);

    // Only the intact trailer says anything about bypass: off, as the project was saved.
    const auto loaded = host.getState();
    EXPECT_EQ (tuneOf (loaded), -5.0);
    EXPECT_TRUE (instrumentPart (loaded) == instrumentPart (saved)) << "the instrument's state did not come back";
    EXPECT_EQ (bypassOf (loaded), c.trailer != Trailer::intact);
}

INSTANTIATE_TEST_SUITE_P (Sizes, StateTrailer,
                          ::testing::Values (Case{ "Intact", Trailer::intact, 0 }, Case{ "None", Trailer::none, 0 },
                                             Case{ "TwoToThe31", Trailer::size, 0x80000000ull },
                                             Case{ "Hex7fffff00", Trailer::size, 0x7fffff00ull },
                                             Case{ "TwoToThe63MinusOne", Trailer::size, 0x7fffffffffffffffull },
                                             Case{ "BlockSizePlus4096", Trailer::blockSizePlus4096, 0 },
                                             Case{ "MinusOne", Trailer::size, ~0ull }),
                          [] (const ::testing::TestParamInfo<Case>& info) { return std::string (info.param.name); });
