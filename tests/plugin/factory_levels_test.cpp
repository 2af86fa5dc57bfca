#include "sounds/factory_measure.h"
#include "tests/support/temp_home.h"

#include "KlonkarFactory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>

using klonkar::test::TempHome;

// Plays the compiled-in factory content offline and holds it to its targets: the kits within
// 2 LU of their median loudness and under 0 dBTP, no used lane more than 12 LU under its kit's
// loudest, METAL presets louder at velocity 127 than at 100, and no two presets of a lane alike.
TEST (FactoryLevels, ShippedContentMeetsItsTargets)
{
    const TempHome home;
    ASSERT_TRUE (home.ok());

    const auto entries =
        klonkar::factory::readArchive (KlonkarFactory::Factory_zip, (size_t) KlonkarFactory::Factory_zipSize);
    const auto levels = klonkar::factory::measure (entries, 4);

    ASSERT_EQ (levels.kits.size(), 16u);
    for (const auto& lane : levels.presets)
        ASSERT_EQ (lane.size(), 16u);

    const auto problems = klonkar::factory::problems (levels);
    EXPECT_TRUE (problems.isEmpty()) << problems.joinIntoString ("\n") << "\n\n" << klonkar::factory::report (levels);

    // Every kit sounds: a kit that renders silence would pass the spread of a silent median.
    for (const auto& kit : levels.kits)
        EXPECT_GT (kit.lufs, -30.0) << kit.name;
}
