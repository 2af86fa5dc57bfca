#include "plugin/klonkar_processor.h"
#include "sounds/gen_styles.h"
#include "sounds/generator.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace
{
// A processor may unpack content into the home folder: keep it in a temporary one.
struct TempHome
{
    TempHome()
    {
        dir = juce::File::createTempFile ("klonkar_gen_home");
        dir.createDirectory();
        setenv ("HOME", dir.getFullPathName().toRawUTF8(), 1);
    }
    ~TempHome() { dir.deleteRecursively(); }
    juce::File dir;
};

const TempHome& home()
{
    static TempHome h;
    return h;
}

std::unique_ptr<KlonkarProcessor> makeProcessor()
{
    home();
    return std::make_unique<KlonkarProcessor>();
}

// A pattern lane written back in the rhythm alphabet.
std::string rhythmOf (const klonkar::seq::Pattern::Lane& lane)
{
    std::string s;
    for (int i = 0; i < lane.length; ++i)
    {
        const auto& st = lane.steps[i];
        char ch = 'x';
        if (st.on == 0)
            ch = '.';
        else if (st.corner > 0)
            ch = (char) ((st.velocity == 125 ? 'A' : 'a') + st.corner - 1);
        else if (st.ratchet > 1)
            ch = (char) ('0' + st.ratchet);
        else if (st.chance == 50)
            ch = '?';
        else if (st.velocity == 125)
            ch = 'X';
        else if (st.velocity == 50)
            ch = 'g';
        s += ch;
    }
    return s;
}

std::vector<int> pitchesOf (const klonkar::seq::Pattern::Lane& lane)
{
    std::vector<int> p;
    for (int i = 0; i < lane.length; ++i)
        if (lane.steps[i].on != 0)
            p.push_back (lane.steps[i].pitch);
    return p;
}

juce::String choiceText (KlonkarProcessor& k, const char* id)
{
    auto* param = k.apvts.getParameter (id);
    return param->getCurrentValueAsText();
}
} // namespace

TEST (Generator, TechnoAtSeedOneWithoutSounds)
{
    auto k = makeProcessor();
    k->genSettings.sounds = false;

    EXPECT_EQ (k->generate (1), 0);

    const auto pattern = k->copyPattern();
    EXPECT_EQ (rhythmOf (pattern.lanes[0]), "A...A...A...A...A...A...A...A.x.");
    EXPECT_EQ (rhythmOf (pattern.lanes[1]), "....X.......X.......X.......Xgg.");
    EXPECT_EQ (rhythmOf (pattern.lanes[2]), "x...x...x...x...x...x...x...x...");
    EXPECT_EQ (pitchesOf (pattern.lanes[2]), (std::vector<int>{ 0, 0, 3, 0, 7, 3, 12, 0 }));
    for (int lane = 0; lane < 5; ++lane)
    {
        EXPECT_EQ (pattern.lanes[lane].length, 32);
        EXPECT_EQ (pattern.lanes[lane].rate, 2);
    }
    EXPECT_EQ (k->kitName, "Generated Techno");
}
