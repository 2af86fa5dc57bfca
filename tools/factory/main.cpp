// Makes the factory content: runs the kit generator for each factory name and writes the
// kits and lane presets into one zip archive (by default resources/Factory.zip, which the
// plug-in compiles in). The same sources always give the same archive, byte for byte.
//
//     build/klonkar_factory [archive.zip]

#include "sounds/factory_maker.h"

#include <juce_events/juce_events.h>

#include <cstdlib>
#include <iostream>

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;

    const auto target =
        juce::File::getCurrentWorkingDirectory().getChildFile (argc > 1 ? argv[1] : "resources/Factory.zip");

    // Every instrument unpacks the compiled-in content once per process; keep that away
    // from the user's own content folder.
    const auto home = juce::File::createTempFile ("klonkar_factory_home");
    home.createDirectory();
#if JUCE_WINDOWS
    _putenv_s ("HOME", home.getFullPathName().toRawUTF8());
#else
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
#endif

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
