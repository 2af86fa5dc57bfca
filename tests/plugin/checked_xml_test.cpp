/*
 * Tests parseCheckedXml and isWellFormedUtf8. Text written by JUCE's XmlElement must read back
 * equivalent, and each document in a table of broken or hostile inputs must give null. Documents
 * sitting exactly at the nesting, name-count and byte-size bounds must still parse, while one step
 * past each is refused. Small helpers build the large inputs (deep nesting, repeated pieces, many
 * distinct attributes) as std::string, so embedded zero bytes and raw high bytes reach the parser
 * unchanged. UTF-8 checking is tested on its own, with byte sequences on either side of each range
 * edge.
 */
#include "sounds/checked_xml.h"

#include <gtest/gtest.h>

#include <string>

using klonkar::sounds::parseCheckedXml;

namespace
{
// Passes the string's size rather than relying on a terminator, so text with embedded or trailing
// zero bytes reaches the parser whole.
std::unique_ptr<juce::XmlElement> parse (const std::string& text)
{
    return parseCheckedXml (text.data(), text.size());
}

// Writes depth opening tags, then as many closing ones: nested (3) gives "<a><a><a></a></a></a>",
// three levels deep.
std::string nested (int depth)
{
    std::string text;

    for (int i = 0; i < depth; ++i)
        text += "<a>";

    for (int i = 0; i < depth; ++i)
        text += "</a>";

    return text;
}

std::string repeated (const std::string& piece, int times)
{
    std::string text;

    for (int i = 0; i < times; ++i)
        text += piece;

    return text;
}

// ` a0='' a1='' ...`: `count` distinct attributes.
std::string attributes (int count)
{
    std::string text;

    for (int i = 0; i < count; ++i)
        text += " a" + std::to_string (i) + "=''";

    return text;
}

// Casts to unsigned bytes, so bytes from 0x80 up are seen as 128 to 255 rather than as negative
// chars.
bool utf8 (const std::string& bytes)
{
    return klonkar::sounds::isWellFormedUtf8 (reinterpret_cast<const std::uint8_t*> (bytes.data()), bytes.size());
}
} // namespace

// Both the single-line and the default multi-line output must parse. The KIT attribute holds
// markup characters, a quote, a newline and a tab that the writer has to escape, and the base64:
// attribute holds a real block encoding.
TEST (CheckedXml, ReadsWhatTheFrameworkWrites)
{
    juce::XmlElement root ("KLONKAR");
    root.setAttribute ("ui_scale", 1.25);
    auto* child = root.createNewChildElement ("PRESETS");
    child->setAttribute ("KIT", juce::String::fromUTF8 ("K\xc3\xbc<&>\"'\n\t"));
    child->setAttribute ("base64:blob", juce::MemoryBlock ("abcdefg", 7).toBase64Encoding());
    root.createNewChildElement ("EMPTY");

    for (const auto& format : { juce::XmlElement::TextFormat().singleLine(), juce::XmlElement::TextFormat() })
    {
        const auto text = root.toString (format).toStdString();
        auto xml = parse (text);
        ASSERT_NE (xml, nullptr) << text;
        // Passing false makes attribute order count as well, so the parse must keep attributes in
        // the order they were written.
        EXPECT_TRUE (xml->isEquivalentTo (&root, false));
    }
}

// Five zero bytes follow the text. Zeros and text after the root are accepted here, while the next
// test refuses a zero inside the document and a document of zeros only.
TEST (CheckedXml, ReadsCommentsInstructionsCdataAndTrailingZeros)
{
    const std::string text = std::string ("<?xml version=\"1.0\"?>\n<!-- a <b> -->\n<?tool x?>"
                                          "<R a='1 &amp; &#60; &#x3e;'><![CDATA[<x><y>]]><!-- </R> --><C/>t&lt;</R>"
                                          "trailing text is not read") +
                             std::string (5, '\0');
    auto xml = parse (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("a"), "1 & < >");
    EXPECT_NE (xml->getChildByName ("C"), nullptr);
}

// Every case must give null, and the case's name is printed on failure so the document that
// slipped through can be identified.
TEST (CheckedXml, RefusesHostileOrBrokenText)
{
    struct Case
    {
        const char* what;
        std::string text;
    };

    // The base64: cases check the count before the dot: '4.AAA' is refused while '4.AAAAAA' passes
    // in the next test, so the text must be able to fill the stated count. The last case has
    // maxDocumentNames attributes, and with the root's name R that makes one name more than the
    // bound.
    const Case cases[]{
        { "empty", "" },
        { "zeros only", std::string (16, '\0') },
        { "a zero byte inside", std::string ("<R a='x\0y'/>", 12) },
        { "a surrogate", "<R a='\xed\xa0\x80'/>" },
        { "a continuation byte in lead position", "<R a='\x80'/>" },
        { "a lead byte above F4", "<R a='\xf5\x80\x80\x80'/>" },
        { "a sequence cut short", "<R/>\xe2\x82" },
        { "a sequence whose later bytes are not continuations", "<R/>\xc2\xc0" },
        // The framework counts these as three characters and steps over them as one.
        { "ill-formed UTF-8 in a closing tag", "<R><a></a" + repeated ("\xe1\x41\x41", 1000) + "></R>" },
        { "65 levels of nesting", nested (65) },
        { "100,000 levels of nesting", nested (100000) },
        { "markup hidden in an entity", "<R>&" + repeated ("<a>", 100000) + ";</R>" },
        { "a DOCTYPE", "<!DOCTYPE R [<!ENTITY e \"&e;\">]><R>&e;</R>" },
        { "an unknown entity", "<R>&nbsp;</R>" },
        { "a character reference without digits", "<R a='&#;'/>" },
        { "an unquoted attribute", "<R a=1><a><a></a></a></R>" },
        { "a comment inside a tag", "<R <!-- x --> />" },
        { "an unclosed root", "<R><a></a>" },
        { "an unclosed comment", "<R><!-- </R>" },
        { "text before the root", "x<R/>" },
        { "an attribute without a value", "<R><a b='1' b></a></R>" },
        { "a negative memory-block count", "<R base64:x='-1.'/>" },
        { "a count beyond any block", "<R base64:x='4000000000.AAAA'/>" },
        { "a count its text cannot fill", "<R base64:x='4.AAA'/>" },
        { "a count written with an entity", "<R base64:x='&#45;1.'/>" },
        { "an attribute given twice", "<R><P id='bpm' value='126.0' value='nan'/></R>" },
        { "an attribute given twice with space around '='", "<R a='1'\n a = \"2\"/>" },
        { "an attribute given twice in a non-empty tag", "<R><P x='1' y='2' x='1'>t</P></R>" },
        { "base64:x beside x", "<R x='1' base64:x='4.AAAAAA'/>" },
        { "one name more than the bound", "<R" + attributes (klonkar::sounds::maxDocumentNames) + "/>" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (parse (c.text), nullptr) << c.what;

    // A null pointer with a non-zero size is refused rather than read.
    EXPECT_EQ (parseCheckedXml (nullptr, 10), nullptr);
}

// Each document here sits just inside a limit that the previous test crosses: 64 levels against
// 65, the name bound exactly against one more, and maxDocumentBytes against one byte beyond.
TEST (CheckedXml, TheBoundsThemselvesPass)
{
    EXPECT_NE (parse (nested (64)), nullptr);
    // A base64: value with no leading count and a count of 0 with no text both pass.
    EXPECT_NE (parse ("<R base64:x='4.AAAAAA' base64:y='nothing to decode' base64:z='0.'/>"), nullptr);
    // The upper-case &AMP; is accepted, while &nbsp; was refused above.
    EXPECT_NE (parse ("<R a='&#1114111;&#x10FFFF;&AMP;'/>"), nullptr);

    // Names differ by case, and every element has its own attributes.
    EXPECT_NE (parse ("<R value='1' VALUE='2' base64:y='0.'><P value='3'/><P value='4'><P value='5'/></P></R>"),
               nullptr);

    // The root's name and the attributes together make exactly the bound, however many tags use them.
    const auto names = attributes (klonkar::sounds::maxDocumentNames - 1);
    // names holds maxDocumentNames - 1 attributes, and R brings the total to exactly the bound.
    // The child repeats R and every attribute name without being refused, so the bound counts
    // distinct names, not names written.
    EXPECT_NE (parse ("<R" + names + "><R" + names + "/></R>"), nullptr);

    std::string big (klonkar::sounds::maxDocumentBytes, ' ');
    // The document is exactly maxDocumentBytes long: a root tag padded with spaces. One more space
    // below pushes it over the limit.
    big.replace (0, 4, "<R/>");
    EXPECT_NE (parse (big), nullptr);

    big.push_back (' ');
    EXPECT_EQ (parse (big), nullptr);
}

// The cases come in neighbours either side of a range edge: an overlong form against the shortest
// one, the last value before the surrogates against a surrogate, and the top of the range against
// one past it.
TEST (CheckedXml, Utf8RangesFollowTheShortestForms)
{
    struct Case
    {
        const char* bytes;
        bool wellFormed;
    };

    const Case cases[]{
        { "A", true },
        { "\xc2\x80", true },
        { "\xdf\xbf", true },
        { "\xc1\xbf", false },     // overlong
        { "\xe0\x9f\xbf", false }, // overlong
        { "\xe0\xa0\x80", true },
        { "\xed\x9f\xbf", true },  // last before the surrogates
        { "\xed\xbf\xbf", false }, // surrogate
        { "\xee\x80\x80", true },
        { "\xef\xbf\xbf", true },
        { "\xf0\x8f\xbf\xbf", false }, // overlong
        { "\xf0\x90\x80\x80", true },
        { "\xf4\x8f\xbf\xbf", true },
        { "\xf4\x90\x80\x80", false }, // above U+10FFFF
        { "\xe1\x41\x41", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (utf8 (c.bytes), c.wellFormed) << juce::String::toHexString (c.bytes, (int) strlen (c.bytes));
}
