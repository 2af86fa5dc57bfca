/*
 * Unpacks the factory kits and presets compiled into the binary, at most once per process, into
 * the folder above the lane-0 preset folder. unpackArchive filters each entry's name and target,
 * creates its parent folder, then hands the entry's stream to writeWholeFile through a copy
 * callback that must deliver the whole entry.
 */
#include "sounds/factory_content.h"

#include "plugin/klonkar_processor.h"
#include "sounds/whole_file_write.h"

#include "KlonkarFactory.h"

#include <memory>
#include <mutex>

namespace klonkar::sounds
{

int unpackArchive (const juce::File& root, const void* zipData, size_t zipSize)
{
    if (zipData == nullptr || zipSize == 0)
        return 0;

    juce::MemoryInputStream in (zipData, zipSize, false);
    juce::ZipFile zip (in);
    int written = 0;

    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        const auto* entry = zip.getEntry (i);

        if (entry == nullptr || entry->isSymbolicLink)
            continue;

        const auto& name = entry->filename;

        if (name.isEmpty() || name.endsWith ("/") || name.contains (".."))
            continue;

        const auto target = root.getChildFile (name);

        // An existing target is skipped before any stream is opened; isAChildOf rejects any name
        // that getChildFile resolves outside root.
        if (target.exists() || !target.isAChildOf (root))
            continue;

        if (!makeFolder (target.getParentDirectory()))
            continue;

        std::unique_ptr<juce::InputStream> stream (zip.createStreamForEntry (i));

        if (stream == nullptr)
            continue;

        const auto expected = entry->uncompressedSize;
        // The copy succeeds only when exactly uncompressedSize bytes were written and the stream
        // is spent, so a truncated or corrupt entry makes writeWholeFile fail and is not counted.
        const auto copy = [&stream, expected] (juce::OutputStream& out)
        { return out.writeFromInputStream (*stream, -1) == expected && stream->isExhausted(); };

        if (writeWholeFile (target, copy, IfExists::keep))
            ++written;
    }

    return written;
}

} // namespace klonkar::sounds

void KlonkarProcessor::installFactory (const juce::File& root)
{
    klonkar::sounds::unpackArchive (root, KlonkarFactory::Factory_zip, (size_t) KlonkarFactory::Factory_zipSize);
}

void KlonkarProcessor::installFactoryOnce()
{
    // The first instrument in a process unpacks; instruments constructed meanwhile wait for it.
    static std::once_flag factoryOnce;
    // Later callers block in call_once until the first unpack has returned.
    std::call_once (factoryOnce, [] { installFactory (presetFolder (0).getParentDirectory()); });
}
