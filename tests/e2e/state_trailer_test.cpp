// The trailer that the framework's VST3 client appends to the host's state block (a zero int64,
// its private value tree with the bypass state, the tree's size as an int64, "JUCEPrivateData"),
// through the built Klonkar.vst3. A host hands these bytes back unread, so a damaged trailer must
// neither send the client's reads outside the block, nor cut the instrument's state short, nor
// make the tree reader allocate or loop on counts it cannot hold: a trailer whose size does not
// fit, without its zero int64 or with a tree of another shape counts as absent, the instrument's
// own state loads, and the bypass state stays as it was.
//
// Every case is a test of its own, so that ctest runs each in its own process and a crash
// fails that case alone, by name.

#include "render/plugin_host.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <optional>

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

juce::MemoryBlock privateTree (bool bypass)
{
    juce::ValueTree privateData (trailerMagic);
    privateData.setProperty ("Bypass", bypass, nullptr);
    juce::MemoryOutputStream tree;
    privateData.writeToStream (tree);
    return tree.getMemoryBlock();
}

juce::MemoryBlock withTrailer (const juce::MemoryBlock& instrument, const juce::MemoryBlock& tree, bool zeros = true)
{
    juce::MemoryOutputStream out;
    out.write (instrument.getData(), instrument.getSize());
    if (zeros)
        out.writeInt64 (0);
    out.write (tree.getData(), tree.getSize());
    out.writeInt64 ((juce::int64) tree.getSize());
    out.write (trailerMagic, magicSize);
    return out.getMemoryBlock();
}

juce::MemoryBlock withTrailer (const juce::MemoryBlock& instrument, bool bypass)
{
    return withTrailer (instrument, privateTree (bypass));
}

// Trees of the private data's type, "Bypass" off, as the framework's reader reads them: counts as
// compressed ints, names and the type as zero-terminated strings.
juce::MemoryBlock treeClaimingChildren (int children)
{
    juce::MemoryOutputStream out;
    out.writeString (trailerMagic);
    out.writeCompressedInt (1);
    out.writeString ("Bypass");
    out.writeCompressedInt (1);
    out.writeByte (3); // false
    out.writeCompressedInt (children);
    out.writeString ("c"); // one valid child: a type, no properties, no children
    out.writeCompressedInt (0);
    out.writeCompressedInt (0);
    return out.getMemoryBlock();
}

juce::MemoryBlock treeClaimingProperties (int properties)
{
    juce::MemoryOutputStream out;
    out.writeString (trailerMagic);
    out.writeCompressedInt (properties);
    out.writeString ("Bypass");
    out.writeCompressedInt (1);
    out.writeByte (3); // false
    out.writeCompressedInt (0);
    return out.getMemoryBlock();
}

// Lowers this process's address-space limit to 2 GiB above what it maps now, for as long as it
// lives: an allocation of many gigabytes then fails, as on a machine with little memory and swap.
class AddressSpaceLimit
{
public:
    AddressSpaceLimit()
    {
        long pages = 0;
        std::ifstream ("/proc/self/statm") >> pages;

        if (pages > 0 && getrlimit (RLIMIT_AS, &previous) == 0)
        {
            auto limited = previous;
            limited.rlim_cur = (rlim_t) pages * (rlim_t) sysconf (_SC_PAGESIZE) + ((rlim_t) 2 << 30);
            limited.rlim_cur = std::min (limited.rlim_cur, previous.rlim_max);
            active = setrlimit (RLIMIT_AS, &limited) == 0;
        }
    }

    ~AddressSpaceLimit()
    {
        if (active)
            setrlimit (RLIMIT_AS, &previous);
    }

    bool active = false;

private:
    rlimit previous{};
};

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
    blockSizePlus4096,
    noZeros,
    childCount,
    propertyCount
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

// Loads the plug-in and makes a project as the plug-in writes it: a non-default instrument state
// (tune -5), bypass off. Then loads another state with bypass on, so that both show whether a
// project's block reached them; `other` restores that state.
void saveProjectThenLoadAnother (PluginHost& host, juce::MemoryBlock& saved, juce::MemoryBlock& other)
{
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

    saved = host.getState();
    ASSERT_EQ (tuneOf (saved), -5.0);
    ASSERT_FALSE (bypassOf (saved));

    other = withTrailer (instrumentPart (initial), true);
    host.setState (other);
    ASSERT_TRUE (instrumentPart (host.getState()) == instrumentPart (initial));
    ASSERT_NE (tuneOf (host.getState()), -5.0);
    ASSERT_TRUE (bypassOf (host.getState()));
}
} // namespace

TEST_P (StateTrailer, TheInstrumentLoadsAndOnlyAnIntactTrailerSetsBypass)
{
    const auto& c = GetParam();

    PluginHost host;
    juce::MemoryBlock saved, other;
    saveProjectThenLoadAnother (host, saved, other);
    ASSERT_FALSE (HasFatalFailure());

    auto project = saved;

    if (c.trailer == Trailer::none)
        project = instrumentPart (saved);
    else if (c.trailer == Trailer::size)
        project = withSizeField (saved, c.size);
    else if (c.trailer == Trailer::blockSizePlus4096)
        project = withSizeField (saved, saved.getSize() + 4096);
    else if (c.trailer == Trailer::noZeros)
        project = withTrailer (instrumentPart (saved), privateTree (false), false);
    else if (c.trailer == Trailer::childCount)
        project = withTrailer (instrumentPart (saved), treeClaimingChildren ((int) c.size));
    else if (c.trailer == Trailer::propertyCount)
        project = withTrailer (instrumentPart (saved), treeClaimingProperties ((int) c.size));

    {
        // Where many gigabytes cannot be had, a reader that reserves what a count claims fails.
        std::optional<AddressSpaceLimit> limit;
        if (c.trailer == Trailer::childCount)
        {
            ASSERT_TRUE (limit.emplace().active);
        }

        host.setState (project);
    }

    // Only the intact trailer says anything about bypass: off, as the project was saved.
    const auto loaded = host.getState();
    EXPECT_EQ (tuneOf (loaded), -5.0);
    EXPECT_TRUE (instrumentPart (loaded) == instrumentPart (saved)) << "the instrument's state did not come back";
    EXPECT_EQ (bypassOf (loaded), c.trailer != Trailer::intact);
}

INSTANTIATE_TEST_SUITE_P (
    Sizes, StateTrailer,
    ::testing::Values (Case{ "Intact", Trailer::intact, 0 }, Case{ "None", Trailer::none, 0 },
                       Case{ "TwoToThe31", Trailer::size, 0x80000000ull },
                       Case{ "Hex7fffff00", Trailer::size, 0x7fffff00ull },
                       Case{ "TwoToThe63MinusOne", Trailer::size, 0x7fffffffffffffffull },
                       Case{ "BlockSizePlus4096", Trailer::blockSizePlus4096, 0 },
                       Case{ "MinusOne", Trailer::size, ~0ull }, Case{ "WithoutItsZeros", Trailer::noZeros, 0 },
                       Case{ "TreeClaims1431655759Children", Trailer::childCount, 1431655759ull },
                       Case{ "TreeClaims2ToThe31MinusOneProperties", Trailer::propertyCount, 0x7fffffffull }),
    [] (const ::testing::TestParamInfo<Case>& info) { return std::string (info.param.name); });

// A size that fits but is not the tree's would read the tree from inside the instrument's state
// and hand the instrument a block cut short.
TEST (StateTrailerSize, EverySingleBitFlipKeepsTheInstrumentsStateAndBypass)
{
    PluginHost host;
    juce::MemoryBlock saved, other;
    saveProjectThenLoadAnother (host, saved, other);
    ASSERT_FALSE (HasFatalFailure());

    const auto* end = static_cast<const char*> (saved.getData()) + saved.getSize();
    const auto size = (std::uint64_t) juce::ByteOrder::littleEndianInt64 (end - sizeFieldFromEnd);
    ASSERT_EQ (size, privateTree (false).getSize());

    for (int bit = 0; bit < 64; ++bit)
    {
        const auto flipped = size ^ ((std::uint64_t) 1 << bit);
        SCOPED_TRACE (juce::String ("size ") + juce::String ((juce::uint64) flipped));

        host.setState (other);
        host.setState (withSizeField (saved, flipped));

        const auto loaded = host.getState();
        EXPECT_TRUE (instrumentPart (loaded) == instrumentPart (saved)) << "the instrument's state did not come back";
        EXPECT_TRUE (bypassOf (loaded)) << "bypass changed";
    }
}
