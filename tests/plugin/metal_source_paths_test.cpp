// Every path that restores a METAL material together with the source settings it was built on
// must leave the timer nothing to rebuild: its next tick would otherwise throw the material away.

#include "tests/plugin/state_helpers.h"

#include <functional>

using namespace klonkar::test;

namespace
{
// A mutation of the material wave 40 at stretch 0.3 gives, with a mark no rebuild can produce.
klonkar::metal::Material markedMaterial (KlonkarProcessor& k)
{
    auto m = k.playedMaterial;
    m.ratio[5] *= 1.3f;
    m.gain[2] = 0.125f;
    return m;
}

void playMutation (KlonkarProcessor& k, const klonkar::metal::Material& m)
{
    setReal (k, "wave", 40.0f);
    setReal (k, "stretch", 0.3f);
    k.rebuildOriginIfChanged();
    k.mutated = true;
    k.setPlayed (m);
}
} // namespace

TEST (MetalSourcePaths, RestoredMaterialsOutliveTheTimer)
{
    struct Path
    {
        const char* what;
        std::function<void (KlonkarProcessor&, const klonkar::metal::Material&)> run;
    };

    const Path paths[]{
        { "host state",
          [] (KlonkarProcessor& k, const klonkar::metal::Material& m)
          {
              KlonkarProcessor other;
              playMutation (other, m);
              load (k, save (other));
          } },
        { "METAL preset",
          [] (KlonkarProcessor& k, const klonkar::metal::Material& m)
          {
              KlonkarProcessor other;
              playMutation (other, m);
              const auto preset = other.laneSound (3);
              ASSERT_TRUE (k.applyLaneSound (3, *preset, "Marked"));
          } },
        { "undo of a generation",
          [] (KlonkarProcessor& k, const klonkar::metal::Material& m)
          {
              playMutation (k, m);
              k.generate (7);
              k.rebuildOriginIfChanged();
              k.undoGenerate();
          } },
    };

    for (const auto& path : paths)
    {
        SCOPED_TRACE (path.what);
        KlonkarProcessor k;
        const auto m = [&]
        {
            KlonkarProcessor probe;
            setReal (probe, "wave", 40.0f);
            setReal (probe, "stretch", 0.3f);
            probe.rebuildOriginIfChanged();
            return markedMaterial (probe);
        }();

        path.run (k, m);
        k.rebuildOriginIfChanged();

        EXPECT_EQ (k.p ("wave"), 40.0f);
        EXPECT_TRUE (k.mutated);
        expectSameMaterial (k.playedMaterial, m);
    }
}
