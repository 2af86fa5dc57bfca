// Makes the factory content: runs the kit generator for each factory name and writes the
// kits and lane presets into one zip archive (by default resources/Factory.zip, which the
// plug-in compiles in). The same sources always give the same archive, byte for byte.
//
//     build/klonkar_factory [archive.zip]
//
// With --measure it plays an archive's content offline instead and prints its levels: each
// kit's loudness, true peak and lanes, the METAL presets' velocity response and how far apart
// the presets of each lane sound; it exits with 1 when a figure misses its target.
//
//     build/klonkar_factory --measure [archive.zip]

#include "sounds/factory_maker.h"
#include "sounds/factory_measure.h"

#include <juce_events/juce_events.h>

#include <cstdlib>
#include <iostream>
#include <thread>

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;

    const bool measuring = argc > 1 && juce::String (argv[1]) == "--measure";
    const int pathArg = measuring ? 2 : 1;
    const auto target = juce::File::getCurrentWorkingDirectory().getChildFile (
        argc > pathArg ? argv[pathArg] : "resources/Factory.zip");

    // Every instrument unpacks the compiled-in content once per process; keep that away
    // from the user's own content folder.
    const auto home = juce::File::createTempFile ("klonkar_factory_home");
    home.createDirectory();
#if JUCE_WINDOWS
    _putenv_s ("HOME", home.getFullPathName().toRawUTF8());
#else
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
#endif

    if (measuring)
    {
        juce::MemoryBlock archive;
        if (!target.loadFileAsData (archive))
        {
            std::cerr << "Could not read " << target.getFullPathName() << "\n";
            home.deleteRecursively();
            return 1;
        }

        const auto threads = (int) std::max (1u, std::min (4u, std::thread::hardware_concurrency()));
        const auto levels =
            klonkar::factory::measure (klonkar::factory::readArchive (archive.getData(), archive.getSize()), threads);
        home.deleteRecursively();

        std::cout << klonkar::factory::report (levels);
        const auto problems = klonkar::factory::problems (levels);
        std::cout << "\n"
                  << (problems.isEmpty() ? "All figures within their targets." : "Outside the targets:") << "\n";
        for (const auto& p : problems)
            std::cout << "  " << p << "\n";
        return problems.isEmpty() ? 0 : 1;
    }

    const auto entries = klonkar::factory::makeContent();
    const auto archive = klonkar::factory::makeArchive (entries);
    home.deleteRecursively();

    if (archive.isEmpty() || !target.getParentDirectory().createDirectory() ||
        !target.replaceWithData (archive.getData(), archive.getSize()))
    {
        std::cerr << "Could not write " << target.getFullPathName() << "\n";
        return 1;
    }

    std::cout << target.getFullPathName() << ": " << entries.size() << " entries, " << archive.getSize() << " bytes\n";
    return 0;
}
