#pragma once

// A look at the chunk layout of WAV and AIFF files before the framework's readers open them. Those
// readers allocate whatever a metadata chunk's size claims, without checking the result, and the
// AIFF reader leaves its data position unset when its walk never reaches the sound data.

#include <juce_core/juce_core.h>

namespace klonkar::sounds
{

// Walks the chunks of a RIFF or RF64 WAVE file, or a FORM AIFF or AIFC file, the way the framework's
// readers do, from the stream's start. False when a chunk other than the sound data claims more bytes
// than the stream holds after its header (a last chunk of odd size may lack its pad byte), when the
// framework's walk through a WAV "LIST" chunk of cue texts that lacks its pad byte would end inside
// a text's header and step in place, when an AIFF walk never reaches its "SSND" chunk or the stream
// ends inside the fixed fields of a "COMM" chunk, and when the stream starts like one of these
// formats but ends inside its file header. True for everything else, other formats included: the
// sound data's own length is left to the reader, which bounds it by the file. Reads only chunk
// headers and a few fixed fields; every step moves forward by at least 8 bytes, so the walk ends.
bool chunksFitStream (juce::InputStream& in);

} // namespace klonkar::sounds
