#include "sounds/whole_file_write.h"

#include "sounds/mono_sound.h"

#include <filesystem>
#include <random>
#include <system_error>

namespace klonkar::sounds
{
namespace
{
std::filesystem::path nativePath (const juce::File& file)
{
    return std::filesystem::u8path (file.getFullPathName().toStdString());
}

// A hidden sibling of the target whose extension no listing looks for, so that a half-written file never
// shows up as a preset or kit, and one left behind by a crash stays out of the way. The random part keeps
// two processes writing the same target apart.
juce::File temporarySibling (const juce::File& target)
{
    static std::random_device device;
    const auto token = ((juce::uint64) device() << 32) ^ (juce::uint64) device();
    return target.getSiblingFile ("." + target.getFileName() + "." + juce::String::toHexString ((juce::int64) token) +
                                  ".tmp");
}

// Puts `temp` at `target` unless a file is already there. A hard link fails when the target exists, in one
// step, so a file that another process placed meanwhile (or the user's own) is never replaced. File systems
// without hard links fall back to a check and a rename: the rename still places a whole file.
bool placeIfMissing (const juce::File& temp, const juce::File& target)
{
    std::error_code error;
    std::filesystem::create_hard_link (nativePath (temp), nativePath (target), error);

    if (!error)
        return true;

    if (error == std::errc::file_exists || target.exists())
        return false;

    return temp.moveFileTo (target);
}
} // namespace

bool writeWholeFile (const juce::File& target, const std::function<bool (juce::OutputStream&)>& fill, IfExists ifExists)
{
    if (ifExists == IfExists::keep && target.exists())
        return false;

    auto temp = temporarySibling (target);

    for (int attempt = 0; attempt < 4 && temp.exists(); ++attempt)
        temp = temporarySibling (target);

    if (temp.exists())
        return false;

    bool written = false;

    {
        juce::FileOutputStream out (temp, 16384);

        // A stream that opened an existing file would append to it: someone else's temporary file.
        if (!out.openedOk() || out.getPosition() != 0)
            return false;

        written = fill (out);
        out.flush();
        written = written && out.getStatus().wasOk();
    }

    bool placed = false;

    if (written)
        placed = ifExists == IfExists::replace ? temp.replaceFileIn (target) : placeIfMissing (temp, target);

    temp.deleteFile();
    return placed;
}

bool writeWholeFile (const juce::File& target, const void* data, size_t size, IfExists ifExists)
{
    return writeWholeFile (
        target, [data, size] (juce::OutputStream& out) { return size == 0 || out.write (data, size); }, ifExists);
}

bool makeFolder (const juce::File& folder)
{
    if (folder.isDirectory())
        return true;

    const auto parent = folder.getParentDirectory();

    if (parent == folder || !makeFolder (parent))
        return false;

    return folder.createDirectory().wasOk() || folder.isDirectory();
}

bool readWholeFile (const juce::File& file, size_t maxBytes, juce::MemoryBlock& out)
{
    if (!isRegularFile (file))
        return false;

    const auto size = file.getSize();
    if (size < 0 || (juce::uint64) size > (juce::uint64) maxBytes)
        return false;

    juce::FileInputStream in (file);
    if (!in.openedOk())
        return false;

    juce::MemoryBlock bytes;
    in.readIntoMemoryBlock (bytes, (ssize_t) maxBytes + 1);

    if (bytes.getSize() > maxBytes || in.getStatus().failed())
        return false;

    out = std::move (bytes);
    return true;
}

} // namespace klonkar::sounds
