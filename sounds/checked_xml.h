#pragma once

// The one way bytes from outside (host state, kit and preset files) become XML. The framework's
// parser trusts its input: it recurses once per nesting level, walks ill-formed UTF-8 in ways that
// disagree with each other, and expands entities into markup it parses again. Everything here runs
// before it sees a byte.

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace klonkar::sounds
{

// The largest document accepted, in bytes.
constexpr std::size_t maxDocumentBytes = 64u * 1024u * 1024u;

// The deepest element nesting accepted; our documents use three levels.
constexpr int maxDocumentDepth = 64;

// The most distinct tag and attribute names a document may use; ours use a few dozen.
constexpr int maxDocumentNames = 4096;

// Parses `size` bytes of UTF-8 XML. Null when the data is missing, empty or larger than
// maxDocumentBytes, holds a zero byte before its trailing zeros, is not well-formed UTF-8, nests
// deeper than maxDocumentDepth, uses markup outside what the scan below understands (a DOCTYPE,
// entities other than the five named ones and character references, markup inside a tag), gives
// one element the same attribute twice (names compared exactly, with "base64:x" counting as x),
// uses more than maxDocumentNames distinct names, has an attribute named "base64:..." whose
// memory-block count its text cannot fill, or does not parse.
std::unique_ptr<juce::XmlElement> parseCheckedXml (const void* data, std::size_t size);

// True when the bytes are well-formed UTF-8: every sequence complete, its continuation bytes
// 10xxxxxx, and its packed big-endian value in one of the ranges of shortest-form scalar values
// (no overlong forms, no surrogates, nothing above U+10FFFF).
bool isWellFormedUtf8 (const std::uint8_t* bytes, std::size_t size);

} // namespace klonkar::sounds
