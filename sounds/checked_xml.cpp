#include "sounds/checked_xml.h"

#include <cstring>
#include <map>
#include <string_view>
#include <vector>

namespace klonkar::sounds
{
namespace
{
bool isContinuation (std::uint8_t b)
{
    return (b & 0xc0) == 0x80;
}

bool isSpace (char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool isNameChar (char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == ':' ||
           c == '.' || c == '-';
}

bool isDigit (char c)
{
    return c >= '0' && c <= '9';
}

bool isHexDigit (char c)
{
    return isDigit (c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The names a document uses, and which attributes of the current tag have been seen. XML allows
// an attribute once per element; the framework's parser keeps every copy, whatever reads the
// element takes the first and the tree writes the last back out, so a document holding two would
// load one value and save another. The tree also files an attribute "base64:x" under x, so there
// the two names are one. Every new name also costs the framework's string pool time in
// proportion to the names it already holds, which is why a document may only use so many.
class NameCheck
{
public:
    // Starts a tag; false when its name is one too many for the document.
    bool tag (std::string_view name)
    {
        ++currentTag;
        return indexOf (name) >= 0;
    }

    // False when the current tag already has the attribute, or its name is one too many.
    bool attribute (std::string_view name)
    {
        constexpr std::string_view blockPrefix ("base64:");

        if (name.substr (0, blockPrefix.size()) == blockPrefix)
            name.remove_prefix (blockPrefix.size());

        const auto index = indexOf (name);

        if (index < 0 || lastTag[(std::size_t) index] == currentTag)
            return false;

        lastTag[(std::size_t) index] = currentTag;
        return true;
    }

private:
    // An ordered map: a look-up compares the name with a few dozen others at most, each for no
    // longer than the name itself, so the check stays linear in the text whatever names it holds.
    int indexOf (std::string_view name)
    {
        if (const auto found = names.find (name); found != names.end())
            return found->second;

        if (lastTag.size() >= (std::size_t) maxDocumentNames)
            return -1;

        names.emplace (name, (int) lastTag.size());
        lastTag.push_back (0);
        return (int) lastTag.size() - 1;
    }

    std::map<std::string_view, int> names;
    std::vector<std::uint32_t> lastTag;
    std::uint32_t currentTag = 0;
};

// A walk over the text that follows the framework parser's grammar closely enough to know the
// nesting depth at every point. It accepts only plain markup (the XML declaration, elements with
// quoted attributes, text, comments, processing instructions, CDATA) and refuses anything else,
// so that wherever it accepts, its idea of which '<' opens an element is the parser's: in
// particular a DOCTYPE (whose entities the parser expands and parses again, without end for one
// that names itself) and entities whose replacement the parser would read as markup never pass.
class StructureScan
{
public:
    StructureScan (const char* text, std::size_t size) : s (text), n (size) {}

    bool run (int maxDepth)
    {
        int depth = 0;

        while (i < n)
        {
            const char c = s[i];

            if (c == '<')
            {
                if (startsWith ("<!--"))
                {
                    if (!skipPast (4, "-->"))
                        return false;
                }
                else if (startsWith ("<?"))
                {
                    if (!skipPast (2, "?>"))
                        return false;
                }
                else if (depth > 0 && startsWith ("<![CDATA["))
                {
                    if (!skipPast (9, "]]>"))
                        return false;
                }
                else if (at (i + 1) == '/')
                {
                    // The parser closes the innermost element at the next '>', whatever the name says.
                    if (depth == 0 || !skipPast (2, ">"))
                        return false;

                    if (--depth == 0)
                        return true;
                }
                else
                {
                    if (!isNameChar (at (i + 1)) || ++depth > maxDepth)
                        return false;

                    bool closed = false;

                    if (!readTag (closed))
                        return false;

                    if (closed && --depth == 0)
                        return true;
                }
            }
            else if (depth == 0)
            {
                // Before the root only white space, comments and processing instructions.
                if (!isSpace (c))
                    return false;

                ++i;
            }
            else if (c == '&')
            {
                if (!readEntity())
                    return false;
            }
            else
            {
                ++i;
            }
        }

        // The root never closed.
        return false;
    }

private:
    char at (std::size_t k) const { return k < n ? s[k] : '\0'; }

    bool startsWith (const char* literal) const
    {
        const auto len = std::strlen (literal);
        return n - i >= len && std::memcmp (s + i, literal, len) == 0;
    }

    // Moves past `skip` bytes, then past the next `literal`; false when it never comes.
    bool skipPast (std::size_t skip, const char* literal)
    {
        const auto len = std::strlen (literal);

        for (std::size_t k = i + skip; k + len <= n; ++k)
        {
            if (std::memcmp (s + k, literal, len) == 0)
            {
                i = k + len;
                return true;
            }
        }

        return false;
    }

    void skipSpace()
    {
        while (i < n && isSpace (s[i]))
            ++i;
    }

    void skipName()
    {
        while (i < n && isNameChar (s[i]))
            ++i;
    }

    std::string_view nameFrom (std::size_t start) const { return { s + start, i - start }; }

    // From the name after '<' to the end of the tag; `closed` tells an empty-element tag.
    bool readTag (bool& closed)
    {
        const auto tagStart = ++i;
        skipName();

        if (!names.tag (nameFrom (tagStart)))
            return false;

        for (;;)
        {
            skipSpace();

            if (at (i) == '/' && at (i + 1) == '>')
            {
                i += 2;
                closed = true;
                return true;
            }

            if (at (i) == '>')
            {
                ++i;
                closed = false;
                return true;
            }

            if (!isNameChar (at (i)))
                return false;

            const auto nameStart = i;
            skipName();

            if (!names.attribute (nameFrom (nameStart)))
                return false;

            const bool block = i - nameStart > 7 && std::memcmp (s + nameStart, "base64:", 7) == 0;
            skipSpace();

            if (at (i) != '=')
                return false;

            ++i;
            skipSpace();

            const char quote = at (i);

            if (quote != '"' && quote != '\'')
                return false;

            ++i;
            const auto valueStart = i;

            while (i < n && s[i] != quote)
            {
                if (s[i] == '&')
                {
                    if (!readEntity())
                        return false;
                }
                else
                {
                    ++i;
                }
            }

            if (i >= n || (block && !isFillableBlock (valueStart, i)))
                return false;

            ++i;
        }
    }

    // The framework's tree conversion decodes every attribute named "base64:..." as memory-block
    // text and sizes the block to the count ahead of the point before it reads a character: a
    // negative or huge count throws or takes gigabytes. Only a count that the characters after
    // the point can fill passes, written plainly (no entity could hide a sign or a point).
    bool isFillableBlock (std::size_t from, std::size_t to) const
    {
        const auto* dot = static_cast<const char*> (std::memchr (s + from, '.', to - from));

        if (std::memchr (s + from, '&', to - from) != nullptr)
            return false;

        if (dot == nullptr)
            return true;

        const auto digitsEnd = (std::size_t) (dot - s);

        if (digitsEnd - from > 12)
            return false;

        std::uint64_t count = 0;

        for (auto k = from; k < digitsEnd; ++k)
        {
            if (!isDigit (s[k]))
                return false;

            count = count * 10 + (std::uint64_t) (s[k] - '0');
        }

        const auto characters = (std::uint64_t) (to - digitsEnd - 1);
        return count <= characters * 6 / 8;
    }

    bool namedEntity (const char* name)
    {
        const auto len = std::strlen (name);

        if (n - i < len)
            return false;

        for (std::size_t k = 0; k < len; ++k)
            if (juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) (unsigned char) s[i + k]) != name[k])
                return false;

        i += len;
        return true;
    }

    // The named entities and character references, as the parser reads them, from the '&'.
    bool readEntity()
    {
        ++i;

        if (namedEntity ("amp;") || namedEntity ("quot;") || namedEntity ("apos;") || namedEntity ("lt;") ||
            namedEntity ("gt;"))
            return true;

        if (at (i) != '#')
            return false;

        ++i;
        const bool hex = at (i) == 'x' || at (i) == 'X';
        const std::size_t maxDigits = hex ? 8 : 12;

        if (hex)
            ++i;

        std::size_t digits = 0;

        while (i < n && (hex ? isHexDigit (s[i]) : isDigit (s[i])))
        {
            ++i;
            ++digits;
        }

        if (digits == 0 || digits > maxDigits || at (i) != ';')
            return false;

        ++i;
        return true;
    }

    const char* s;
    std::size_t n;
    std::size_t i = 0;
    NameCheck names;
};
} // namespace

bool isWellFormedUtf8 (const std::uint8_t* bytes, std::size_t size)
{
    std::size_t i = 0;

    while (i < size)
    {
        const std::uint8_t lead = bytes[i];

        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        std::size_t length = 0;

        if (lead >= 0xc0 && lead <= 0xdf)
            length = 2;
        else if (lead >= 0xe0 && lead <= 0xef)
            length = 3;
        else if (lead >= 0xf0 && lead <= 0xf4)
            length = 4;
        else
            return false;

        if (size - i < length)
            return false;

        std::uint32_t packed = lead;

        for (std::size_t k = 1; k < length; ++k)
        {
            // The framework's readers step over ill-formed sequences in different ways (one by
            // the lead byte's length, one byte by byte, where a stray 0xBC reads as '<'), so a
            // byte that is not a continuation would make the scan and the parser disagree.
            if (!isContinuation (bytes[i + k]))
                return false;

            packed = (packed << 8) | bytes[i + k];
        }

        bool inRange = false;

        if (length == 2)
            inRange = packed >= 0xc280 && packed <= 0xdfbf;
        else if (length == 3)
            inRange = (packed >= 0xe0a080 && packed <= 0xeda07f) || (packed >= 0xedbfc0 && packed <= 0xefbfbf);
        else
            inRange = packed >= 0xf0908080 && packed <= 0xf48fbfbf;

        if (!inRange)
            return false;

        i += length;
    }

    return true;
}

std::unique_ptr<juce::XmlElement> parseCheckedXml (const void* data, std::size_t size)
{
    if (data == nullptr || size == 0 || size > maxDocumentBytes)
        return nullptr;

    const auto* bytes = static_cast<const std::uint8_t*> (data);

    while (size > 0 && bytes[size - 1] == 0)
        --size;

    if (size == 0 || std::memchr (bytes, 0, size) != nullptr)
        return nullptr;

    if (!isWellFormedUtf8 (bytes, size))
        return nullptr;

    const auto* text = static_cast<const char*> (data);

    if (!StructureScan (text, size).run (maxDocumentDepth))
        return nullptr;

    return juce::XmlDocument::parse (juce::String::fromUTF8 (text, (int) size));
}

} // namespace klonkar::sounds
