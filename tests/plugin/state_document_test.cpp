// The host state: the document's layout and envelope, blocks that must change nothing, the
// clamps and defaults of the reader, and save-load-save identity.

#include "tests/plugin/state_helpers.h"

#include "metal/wave_material.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <map>
#include <thread>
#include <vector>

using namespace klonkar::test;

namespace
{
// One step's text as the writer puts it: six space-separated numbers. Every step that the expected
// lane texts below do not name holds exactly this token.
constexpr const char* defaultStep = "0 0 0 100 100 1";

// A lane's step text with the given steps on and every other step at its default.
juce::String laneText (std::initializer_list<std::pair<int, const char*>> on)
{
    // The text always carries 32 tokens, even for a lane whose length is 16, because the saved
    // "steps" attribute writes every step whether or not it plays.
    juce::StringArray tokens;

    for (int i = 0; i < 32; ++i)
        tokens.add (defaultStep);

    // Steps are set by index, so the pairs may come in any order; the fifth lane of the expected
    // default pattern lists them out of order. A step named twice keeps its last text.
    for (const auto& [step, text] : on)
        tokens.set (step, text);

    // Tokens are joined with ";" and no separator trails the last one. That is the exact form the
    // saved attribute is compared against.
    return tokens.joinIntoString (";");
}

// Collects child element tags in document order. getNextElement skips text nodes, so only elements
// count when the layout is compared.
std::vector<juce::String> tagsOf (const juce::XmlElement& e)
{
    std::vector<juce::String> tags;

    for (auto* c = e.getFirstChildElement(); c != nullptr; c = c->getNextElement())
        tags.push_back (c->getTagName());

    return tags;
}

// Collects attribute names in the order the element stores them. This lets the tests check the
// writer's attribute order, not just which attributes are present.
std::vector<juce::String> attributeNamesOf (const juce::XmlElement& e)
{
    std::vector<juce::String> names;

    for (int i = 0; i < e.getNumAttributes(); ++i)
        names.push_back (e.getAttributeName (i));

    return names;
}

// A state away from every default, without custom frames, to refuse blocks against.
void makeBusy (KlonkarProcessor& k)
{
    // A parameter, a pattern edit, a motion path, names and a lane sample each move away from a
    // fresh instance. A block that wrongly applied, or reset to defaults, would then change the
    // saved bytes.
    setReal (k, "tune", -7.0f);
    setReal (k, "h_mute", 1.0f);
    setReal (k, "wave", 30.0f);
    k.editPattern (
        [] (klonkar::seq::Pattern& p)
        {
            // The third of these six fields is the step's pitch; the round-trip test reads it back
            // as -5.
            p.lanes[1].steps[3] = { 1, 2, -5, 77, 40, 3 };
            p.lanes[4].length = 9;
        });
    // Only three points are given here, yet after a save and load the round-trip test finds lane 2
    // holding 64.
    k.setMotionPath (2, { { 0.1f, 0.2f }, { 0.9f, 0.7f }, { 0.3f, 0.95f } });
    k.presetName[0] = "Kick 1";
    k.kitName = "K";
    k.bankName[4] = "Hats";
    // The sample goes to lane 0, so the document written afterwards carries a SAMPLES child for
    // it.
    k.setLaneSample (0, gridSample (300, 44100.0), "Thud");

    // What the timer does after "wave" moved.
    k.rebuildOriginIfChanged();
}
} // namespace

TEST (StateDocument, AFreshInstanceWritesTheDocumentsLayout)
{
    KlonkarProcessor k;
    // documentOf unwraps the saved envelope and parses the text. The ASSERT stops the test before
    // a null document is dereferenced.
    const auto doc = documentOf (save (k));
    ASSERT_NE (doc, nullptr);
    EXPECT_EQ (doc->getTagName(), "KLONKAR");
    // A fresh instance has no window size property, so the root carries no attributes at all.
    EXPECT_EQ (doc->getNumAttributes(), 0);

    // The layout is fixed: 201 PARAM elements first, then the five known blocks in this order. No
    // MWAVE appears, because there are no custom frames.
    std::vector<juce::String> expectedTags (201, "PARAM");
    for (const auto* tag : { "YOURS", "SEQ", "PRESETS", "SAMPLES", "MOTION" })
        expectedTags.push_back (tag);
    EXPECT_EQ (tagsOf (*doc), expectedTags);

    // Ascending by ID in byte order: "_" sorts before every letter.
    const auto* first = doc->getFirstChildElement();
    // Index 0 and index 200 are the two ends of the sorted PARAM run; their values are the
    // defaults a fresh instance holds.
    EXPECT_EQ (first->getStringAttribute ("id"), "b_decay");
    EXPECT_EQ (first->getDoubleAttribute ("value"), 0.5);
    const auto* last = doc->getChildElement (200);
    EXPECT_EQ (last->getStringAttribute ("id"), "y");
    EXPECT_EQ (last->getDoubleAttribute ("value"), 0.25);

    const auto* yours = doc->getChildByName ("YOURS");
    // Before any mutation, YOURS carries only "mutated" set to "0" and a single PLAYED child
    // holding the material built from wave 16.
    EXPECT_EQ (attributeNamesOf (*yours), std::vector<juce::String>{ "mutated" });
    EXPECT_EQ (yours->getStringAttribute ("mutated"), "0");
    EXPECT_EQ (tagsOf (*yours), std::vector<juce::String>{ "PLAYED" });
    // "stretch" holds 0.6 on the parameters' grid of 2^-20.
    expectSameMaterial (readMat (*yours->getChildByName ("PLAYED")),
                        klonkar::metal::fromWave (k.waveBank.wave (16), 128, k.p ("stretch")));
    EXPECT_NEAR (k.p ("stretch"), 0.6f, 1.0e-6f);

    // These are the default pattern's five lanes as the writer expands them. Each names only its
    // active steps; every other step of the 32 is defaultStep.
    const juce::String expectedSteps[]{
        laneText ({ { 0, "1 1 0 120 100 1" },
                    { 3, "1 1 0 100 100 1" },
                    { 6, "1 1 0 100 100 1" },
                    { 8, "1 1 0 100 100 1" },
                    { 10, "1 1 0 100 100 1" },
                    { 14, "1 1 0 100 100 1" } }),
        laneText ({ { 4, "1 0 0 100 100 1" }, { 12, "1 0 0 100 100 1" }, { 15, "1 0 0 55 60 1" } }),
        laneText ({ { 0, "1 2 0 90 100 1" }, { 3, "1 2 0 90 100 1" }, { 5, "1 3 0 90 100 2" } }),
        laneText (
            { { 2, "1 0 0 85 100 1" }, { 5, "1 0 0 85 100 1" }, { 8, "1 0 5 85 100 1" }, { 11, "1 0 0 85 70 1" } }),
        laneText ({ { 0, "1 0 0 105 100 1" },
                    { 4, "1 0 0 105 100 1" },
                    { 8, "1 0 0 105 100 1" },
                    { 12, "1 0 0 105 100 1" },
                    { 2, "1 0 0 80 100 1" },
                    { 6, "1 0 0 80 100 1" },
                    { 14, "1 0 0 80 100 1" },
                    { 7, "1 0 0 50 50 1" },
                    { 10, "1 3 0 95 100 1" },
                    { 15, "1 0 0 45 60 2" } }),
    };
    // Lane lengths are written as text. Lanes 2 and 3 default to 7 and 12 steps; the others
    // default to 16.
    const char* expectedLengths[]{ "16", "16", "7", "12", "16" };

    const auto* seq = doc->getChildByName ("SEQ");
    ASSERT_EQ (seq->getNumChildElements(), 5);

    for (int lane = 0; lane < 5; ++lane)
    {
        const auto* e = seq->getChildElement (lane);
        EXPECT_EQ (e->getTagName(), "LANE");
        // Each LANE carries exactly these three attributes in this order, and every default lane
        // has rate "2".
        EXPECT_EQ (attributeNamesOf (*e), (std::vector<juce::String>{ "length", "rate", "steps" }));
        EXPECT_EQ (e->getStringAttribute ("length"), expectedLengths[lane]) << lane;
        EXPECT_EQ (e->getStringAttribute ("rate"), "2");
        EXPECT_EQ (e->getStringAttribute ("steps"), expectedSteps[lane]) << lane;
    }

    const auto* presets = doc->getChildByName ("PRESETS");
    // Five preset names and the kit name come first, then five bank names. On a fresh instance all
    // eleven are empty strings, not missing attributes.
    EXPECT_EQ (attributeNamesOf (*presets),
               (std::vector<juce::String>{ "BODY", "SNARE", "MACHINE", "METAL", "HIHAT", "KIT", "BODY_BANK",
                                           "SNARE_BANK", "MACHINE_BANK", "METAL_BANK", "HIHAT_BANK" }));
    for (int i = 0; i < presets->getNumAttributes(); ++i)
        EXPECT_EQ (presets->getAttributeValue (i), "");

    // With no lane samples loaded, SAMPLES is written as a bare element rather than being left
    // out.
    const auto* samples = doc->getChildByName ("SAMPLES");
    EXPECT_EQ (samples->getNumAttributes(), 0);
    EXPECT_EQ (samples->getNumChildElements(), 0);

    const auto* motion = doc->getChildByName ("MOTION");
    ASSERT_EQ (motion->getNumChildElements(), 5);
    // Each of the five motion lanes is written with an empty path while no path is drawn.
    for (auto* lane = motion->getFirstChildElement(); lane != nullptr; lane = lane->getNextElement())
    {
        EXPECT_EQ (lane->getTagName(), "LANE");
        EXPECT_EQ (attributeNamesOf (*lane), std::vector<juce::String>{ "path" });
        EXPECT_EQ (lane->getStringAttribute ("path"), "");
    }

    // MWAVE is written only once machine frames are set; the round-trip and custom-frame tests add
    // them and then find it.
    EXPECT_EQ (doc->getChildByName ("MWAVE"), nullptr);
}

TEST (StateDocument, TheEnvelopeHoldsTheTextOnOneLine)
{
    KlonkarProcessor k;
    const auto block = save (k);
    // The block is laid out as a 4-byte magic, a 4-byte length, the text, and a trailing zero
    // byte.
    const auto* b = static_cast<const std::uint8_t*> (block.getData());
    const auto size = block.getSize();

    // Nine bytes is the envelope with empty text: 4 for the magic, 4 for the length and 1 for the
    // zero.
    ASSERT_GT (size, 9u);
    EXPECT_EQ (std::memcmp (b, "VC2!", 4), 0);
    // The length is read little-endian and counts only the text, without the terminator. For
    // example, 1000 bytes of text make a block of 1009 bytes whose length field reads 1000.
    EXPECT_EQ ((size_t) b[4] | (size_t) b[5] << 8 | (size_t) b[6] << 16 | (size_t) b[7] << 24, size - 9);
    EXPECT_EQ (b[size - 1], 0);

    // The text is taken from offset 8 and stops before the final zero byte.
    const std::string text (reinterpret_cast<const char*> (b) + 8, size - 9);
    // rfind at position 0 tests for a prefix. The XML declaration is followed by a single space,
    // and then the root opens straight onto the first PARAM.
    EXPECT_EQ (text.rfind ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <KLONKAR><PARAM id=\"b_decay\"", 0), 0u);
    // The std::string is built with an explicit length of 3 so that it includes the NUL. The
    // writer's single-line text must contain no CR, no LF and no embedded zero.
    EXPECT_EQ (text.find_first_of (std::string ("\r\n\0", 3)), std::string::npos);
    EXPECT_EQ (text.substr (text.size() - 10), "</KLONKAR>");

    // Saving twice with nothing changed in between must give identical bytes; the identity tests
    // below depend on this.
    EXPECT_EQ (save (k), block);
}

TEST (StateDocument, ARefusedOrHostileBlockChangesNothing)
{
    KlonkarProcessor k;
    makeBusy (k);
    // Every case is compared against this block. A refused block must leave every part of the
    // state untouched, not merely the part it damaged.
    const auto before = save (k);
    const auto text = textOf (before);

    // Parses the good document, applies one edit, and rewraps it as single-line text. The block
    // then differs from before only by that edit.
    auto withDocument = [&before] (const std::function<void (juce::XmlElement&)>& edit)
    {
        auto doc = documentOf (before);
        edit (*doc);
        return envelope (doc->toString (juce::XmlElement::TextFormat().singleLine()).toStdString());
    };

    // Overwrites bytes 4 to 7 with a little-endian length and leaves the text as it is, so only
    // the length field disagrees with the size.
    auto withLength = [&before] (juce::uint32 length)
    {
        auto block = before;
        for (int i = 0; i < 4; ++i)
            block[(size_t) (4 + i)] = (char) ((length >> (8 * i)) & 0xff);
        return block;
    };

    // Inserts the text just before the first occurrence of the anchor. Every anchor used below
    // occurs in the busy document.
    auto inserted = [&text] (const std::string& at, const std::string& what)
    {
        auto t = text;
        t.insert (t.find (at), what);
        return envelope (t);
    };

    auto insertedAfter = [&text] (const std::string& at, const std::string& what)
    {
        auto t = text;
        t.insert (t.find (at) + at.size(), what);
        return envelope (t);
    };

    // Builds depth opening <a> tags followed by depth closing tags. At a depth of 100000 this adds
    // 700000 bytes of well-formed nesting.
    auto nesting = [] (int depth)
    {
        std::string s;
        for (int i = 0; i < depth; ++i)
            s += "<a>";
        for (int i = 0; i < depth; ++i)
            s += "</a>";
        return s;
    };

    struct Case
    {
        const char* what;
        juce::MemoryBlock block;
    };

    // The cases break the envelope (too short, wrong magic, wrong length), the root, the encoding
    // or size of the text, and the payload of MWAVE or sample data. Others repeat an attribute or
    // add a "base64:" attribute. Each must leave the state as it was.
    const std::vector<Case> cases{
        { "8 bytes", juce::MemoryBlock (before.getData(), 8) },
        { "a wrong magic",
          [&]
          {
              // A copy of the good block with only the first magic byte changed.
              auto b = before;
              b[0] = 'W';
              return b;
          }() },
        { "L = 0", withLength (0) },
        { "L = size - 7", withLength ((juce::uint32) before.getSize() - 7) },
        { "a preset's root", withDocument ([] (juce::XmlElement& d) { d.setTagName ("KLONKAR_PRESET"); }) },
        { "a root in other letters", withDocument ([] (juce::XmlElement& d) { d.setTagName ("klonkar"); }) },
        { "a zero byte", inserted ("<SEQ>", std::string (1, '\0')) },
        { "ED A0 80", inserted ("\" KIT=", "\xed\xa0\x80") },
        { "only zeros", envelope (std::string (4096, '\0')) },
        { "100,000-deep nesting", inserted ("</KLONKAR>", nesting (100000)) },
        { "markup hidden in an entity", inserted ("</KLONKAR>", "&" + std::string (30000, '<') + ";") },
        { "a 65 MiB block", inserted ("</KLONKAR>", std::string (65u << 20, ' ')) },
        { "MWAVE data=\"-1.\"", withDocument (
                                    [] (juce::XmlElement& d)
                                    {
                                        // The data text is only a count and a point, with nothing
                                        // after it.
                                        auto* m = d.createNewChildElement ("MWAVE");
                                        m->setAttribute ("frames", 1);
                                        m->setAttribute ("data", "-1.");
                                    }) },
        { "MWAVE data of 4 GiB", withDocument (
                                     [] (juce::XmlElement& d)
                                     {
                                         // The declared size in the data text is the one the case
                                         // name gives, with no bytes behind it.
                                         auto* m = d.createNewChildElement ("MWAVE");
                                         m->setAttribute ("frames", 64);
                                         m->setAttribute ("data", "4294967808.");
                                     }) },
        { "a sample with pcm=\"-1.\"", withDocument (
                                           [] (juce::XmlElement& d)
                                           {
                                               // A sample lane on slot 1 whose pcm text is only a
                                               // count and a point.
                                               auto* lane =
                                                   d.getChildByName ("SAMPLES")->createNewChildElement ("LANE");
                                               lane->setAttribute ("slot", 1);
                                               lane->setAttribute ("sr", 48000.0);
                                               lane->setAttribute ("pcm", "-1.");
                                           }) },
        { "bpm's value given twice", insertedAfter ("id=\"bpm\" value=\"", "126.0\" value=\"") },
        { "a root attribute given twice", insertedAfter ("<KLONKAR", " ui_scale=\"1\" ui_scale=\"2\"") },
        { "base64:x on the root", withDocument ([] (juce::XmlElement& d) { d.setAttribute ("base64:x", "-1."); }) },
        { "base64:value on a PARAM",
          withDocument ([] (juce::XmlElement& d)
                        { d.getFirstChildElement()->setAttribute ("base64:value", "99999999999."); }) },
    };

    // All cases run on the same processor one after another. A case that partly applied would make
    // its own comparison fail and could also leak into the next one.
    for (const auto& c : cases)
    {
        k.setStateInformation (c.block.getData(), (int) c.block.getSize());
        EXPECT_EQ (save (k), before) << c.what;
    }

    // A null pointer with a size of zero, and then a real pointer with a size of zero: both are
    // refused without touching the state.
    k.setStateInformation (nullptr, 0);
    k.setStateInformation (before.getData(), 0);
    EXPECT_EQ (save (k), before);
}

TEST (StateDocument, TheReaderClampsThePattern)
{
    KlonkarProcessor k;
    auto doc = documentOf (save (k));
    // The SEQ block is replaced by three hand-made lanes; the two after them are left out
    // entirely.
    doc->deleteAllChildElementsWithTagName ("SEQ");
    auto* seq = doc->createNewChildElement ("SEQ");

    auto* first = seq->createNewChildElement ("LANE");
    // A length of 0 reads as 1, and a rate of -1 reads as 0.
    first->setAttribute ("length", 0);
    first->setAttribute ("rate", -1);
    // The five tokens show the clamps at work. "1 9 -20 0 300 9" becomes "1 4 -12 1 100 4". A
    // token of three fields, or an empty one, leaves that step at its default but still takes its
    // position. Seven fields keep the first six. A first field of -4 reads as 1.
    first->setAttribute ("steps", "1 9 -20 0 300 9;1 2 3;;0 1 -3 64 50 2 77;-4 0 0 1 0 1");
    auto* second = seq->createNewChildElement ("LANE");
    // A length of 40 reads as 32, and a rate of 7 reads as 4. With no steps attribute the lane
    // holds only default steps.
    second->setAttribute ("length", 40);
    second->setAttribute ("rate", 7);
    // With no length or rate, the third lane takes 16 and 2. Its single token sets step 0, and
    // steps 1 to 31 take the default.
    seq->createNewChildElement ("LANE")->setAttribute ("steps", "1 0 0 100 100 1");

    load (k, envelope (doc->toString().toStdString()));

    const auto p = k.copyPattern();
    EXPECT_EQ (p.lanes[0].length, 1);
    EXPECT_EQ (p.lanes[0].rate, 0);
    EXPECT_EQ (p.lanes[1].length, 32);
    EXPECT_EQ (p.lanes[1].rate, 4);
    EXPECT_EQ (p.lanes[2].length, 16);
    EXPECT_EQ (p.lanes[2].rate, 2);

    // Lanes the document leaves out start over: METAL is not its default pattern's 12 steps.
    for (int lane = 3; lane < 5; ++lane)
    {
        EXPECT_EQ (p.lanes[lane].length, 16);
        EXPECT_EQ (p.lanes[lane].rate, 2);
    }

    const auto saved = documentOf (save (k));
    const auto* lanes = saved->getChildByName ("SEQ");
    // Token 3 lands on step 3 even though the token at position 2 was empty, so steps are placed
    // by their position in the list and not by counting only the tokens that parse.
    EXPECT_EQ (lanes->getChildElement (0)->getStringAttribute ("steps"),
               laneText ({ { 0, "1 4 -12 1 100 4" }, { 3, "0 1 -3 64 50 2" }, { 4, "1 0 0 1 0 1" } }));
    EXPECT_EQ (lanes->getChildElement (0)->getStringAttribute ("length"), "1");
    EXPECT_EQ (lanes->getChildElement (1)->getStringAttribute ("steps"), laneText ({}));
    EXPECT_EQ (lanes->getChildElement (2)->getStringAttribute ("steps"), laneText ({ { 0, "1 0 0 100 100 1" } }));
    EXPECT_EQ (lanes->getChildElement (3)->getStringAttribute ("length"), "16");
    EXPECT_EQ (lanes->getChildElement (4)->getStringAttribute ("steps"), laneText ({}));
}

TEST (StateDocument, SaveLoadSaveGivesTheSameBytes)
{
    // The unique_ptr puts this large processor on the heap; a is used as a plain reference to it.
    auto k = std::make_unique<KlonkarProcessor>();
    auto& a = *k;
    makeBusy (a);
    // These values sit at the clamp bounds seen in the pattern test, on step 31, which lies beyond
    // the lane's length, so the write must keep steps outside the length too.
    a.editPattern ([] (klonkar::seq::Pattern& p) { p.lanes[3].steps[31] = { 1, 4, -12, 1, 0, 4 }; });
    // The name holds a non-ASCII letter together with a quote, "<", "&" and ">", so escaping and
    // UTF-8 are both exercised in an attribute.
    a.setLaneSample (2, gridSample (2000, 96000.0), juce::String::fromUTF8 ("H\xc3\xa4t \"<&>\""));
    a.presetName[3] = "Metal & more";
    a.bankName[1] = "";
    // A property on the tree's root is written as a root attribute, as the empty-document test
    // shows.
    a.apvts.state.setProperty ("ui_scale", 1.5, nullptr);
    setReal (a, "source", 1.0f);

    // Three frames of 128 finite samples each, all within ±0.9.
    std::vector<float> frames (3 * 128);
    for (size_t i = 0; i < frames.size(); ++i)
        frames[i] = std::sin (0.05f * (float) i) * 0.9f;
    ASSERT_TRUE (a.setMachineFrames (frames, 3, "Cut", "/tmp/cut.wav", 220.5));

    // Loads a sound from the helper's element and builds the origin from it, so that a played
    // material exists to mutate.
    a.readSound (*soundElement());
    a.rebuildOrigin();
    ASSERT_TRUE (a.hasSound);
    // The played material is altered away from the origin, marked as mutated, and installed. YOURS
    // then has to carry the mutation itself rather than something rebuilt.
    auto mutation = a.playedMaterial;
    mutation.ratio[3] *= 1.37f;
    mutation.gain[0] = 0.25f;
    a.mutated = true;
    a.setPlayed (mutation);

    const auto first = save (a);

    KlonkarProcessor b;
    load (b, first);
    // Byte identity after the round trip shows that the reader kept everything the writer writes.
    // The checks below pin the parts a byte comparison alone would not name.
    EXPECT_EQ (save (b), first);

    EXPECT_TRUE (b.mutated);
    expectSameMaterial (b.playedMaterial, mutation);
    EXPECT_TRUE (b.hasSound);
    EXPECT_EQ (b.strike, a.strike);
    EXPECT_EQ (b.soundName, "Pan");
    ASSERT_NE (b.sampleOwned[2], nullptr);
    EXPECT_EQ (b.sampleOwned[2]->pcm, a.sampleOwned[2]->pcm);
    EXPECT_EQ (b.sampleName[2], a.sampleName[2]);
    // Only lanes 0 and 2 were given samples, so lane 1 must come back empty.
    EXPECT_EQ (b.sampleOwned[1], nullptr);
    EXPECT_EQ (b.customFrameCount(), 3);
    ASSERT_NE (b.customFrames.load(), nullptr);
    EXPECT_EQ (b.customFrames.load()->frames, frames);
    EXPECT_EQ (b.customHz, 220.5);
    // The three-point path from makeBusy comes back as 64 points.
    EXPECT_EQ (b.motionPath (2).size(), 64u);
    EXPECT_EQ (b.presetName, a.presetName);
    EXPECT_EQ (b.bankName, a.bankName);
    EXPECT_EQ (b.kitName, "K");
    EXPECT_EQ ((double) b.apvts.state.getProperty ("ui_scale"), 1.5);
    EXPECT_EQ (b.copyPattern().lanes[1].steps[3].pitch, -5);
    EXPECT_EQ (b.p ("tune"), -7.0f);
}

TEST (StateDocument, ADuplicateNeverShadowsNewerData)
{
    KlonkarProcessor k;
    auto doc = documentOf (save (k));

    // Stale copies after every element the reader knows, as a damaged document might hold.
    for (const auto* tag : { "YOURS", "SEQ", "PRESETS", "SAMPLES", "MOTION" })
    {
        // Each copy is appended after all the originals. The SEQ copy differs from the original
        // only in its first lane's length, 3.
        auto stale = std::make_unique<juce::XmlElement> (*doc->getChildByName (tag));
        if (juce::String (tag) == "SEQ")
            stale->getFirstChildElement()->setAttribute ("length", 3);
        doc->addChildElement (stale.release());
    }

    load (k, envelope (doc->toString().toStdString()));
    // The length is still 16, so for each of these known blocks the first occurrence is the one
    // read.
    EXPECT_EQ (k.copyPattern().lanes[0].length, 16);

    k.editPattern ([] (klonkar::seq::Pattern& p) { p.lanes[0].length = 5; });
    const auto saved = save (k);

    const auto tags = tagsOf (*documentOf (saved));

    // The stale copies are not passed through as unknown elements: each known block is written
    // exactly once, from current state.
    for (const auto* tag : { "YOURS", "SEQ", "PRESETS", "SAMPLES", "MOTION" })
        EXPECT_EQ (std::count (tags.begin(), tags.end(), tag), 1) << tag;

    KlonkarProcessor fresh;
    load (fresh, saved);
    // A reload of the new save finds 5, so no leftover copy hides the newer pattern.
    EXPECT_EQ (fresh.copyPattern().lanes[0].length, 5);
}

TEST (StateDocument, ParametersComeOnlyFromFiniteParamElements)
{
    KlonkarProcessor k;
    setReal (k, "tune", -7.0f);
    setReal (k, "decay", 2.0f);
    auto doc = documentOf (save (k));

    // Finds the first child of any tag whose "id" matches, whether or not it is a PARAM.
    auto paramOf = [&doc] (const char* id)
    {
        for (auto* e = doc->getFirstChildElement(); e != nullptr; e = e->getNextElement())
            if (e->getStringAttribute ("id") == id)
                return e;
        return (juce::XmlElement*) nullptr;
    };

    // A look-alike of another tag must not set "tune", which keeps its value without a PARAM.
    doc->removeChildElement (paramOf ("tune"), true);
    auto* lookAlike = new juce::XmlElement ("EXTRA");
    lookAlike->setAttribute ("id", "tune");
    lookAlike->setAttribute ("value", 5.0);
    // An EXTRA element with id "tune" and value 5 is placed where a PARAM would sit, and an empty
    // NOTES element follows it.
    doc->insertChildElement (lookAlike, 3);
    doc->insertChildElement (new juce::XmlElement ("NOTES"), 4);

    // "nan" does not keep the 2.0 set above; decay reads 0.9 after the load.
    paramOf ("decay")->setAttribute ("value", "nan");
    // The value 1e39 is finite as a double but overflows a float, and grind ends at 0.
    paramOf ("grind")->setAttribute ("value", "1e39");
    paramOf ("bpm")->setAttribute ("value", "-inf");
    // The value 99 reads as 24, the same value a set to 24 gives, as the next test relies on.
    paramOf ("b_tune")->setAttribute ("value", 99.0);
    // A PARAM with no value leaves x at 0.25 after the load.
    paramOf ("x")->removeAttribute ("value");

    load (k, envelope (doc->toString().toStdString()));

    EXPECT_EQ (k.p ("tune"), -7.0f);
    EXPECT_NEAR (k.p ("decay"), 0.9f, 1.0e-5f);
    EXPECT_EQ (k.p ("grind"), 0.0f);
    EXPECT_EQ (k.p ("bpm"), 120.0f);
    EXPECT_EQ (k.p ("b_tune"), 24.0f);
    EXPECT_EQ (k.p ("x"), 0.25f);

    // Unknown elements go back out among the tree's children, ahead of YOURS.
    const auto saved = documentOf (save (k));
    const auto tags = tagsOf (*saved);
    // Everything before YOURS in the saved order is the PARAM run together with the tree's other
    // children.
    const auto yours = std::find (tags.begin(), tags.end(), "YOURS");
    EXPECT_NE (std::find (tags.begin(), yours, "EXTRA"), yours);
    EXPECT_NE (std::find (tags.begin(), yours, "NOTES"), yours);
    EXPECT_EQ (saved->getChildByName ("EXTRA")->getDoubleAttribute ("value"), 5.0);

    // Reloading the save, which still holds EXTRA with "tune", leaves tune at -7 once again.
    load (k, save (k));
    EXPECT_EQ (k.p ("tune"), -7.0f);
}

TEST (StateDocument, EveryParamCarriesTheValueItsParameterHolds)
{
    // Each parameter already holds what its PARAM will read as, so the load moves none of them.
    auto paramOf = [] (juce::XmlElement& doc, const char* id)
    {
        for (auto* e = doc.getFirstChildElement(); e != nullptr; e = e->getNextElement())
            if (e->getStringAttribute ("id") == id)
                return e;
        return (juce::XmlElement*) nullptr;
    };

    // Each spelling runs on a fresh processor, so no value carries over from the previous pass.
    for (const char* nonFinite : { "nan", "inf", "-inf" })
    {
        KlonkarProcessor k;
        // Set to 24, so that the 99 written below reads as the value b_tune already holds.
        setReal (k, "b_tune", 24.0f);
        auto doc = documentOf (save (k));

        for (const char* id : { "bpm", "mat_a", "h_mute" })
            paramOf (*doc, id)->setAttribute ("value", nonFinite);

        // Missing, non-finite and unparsable values all leave their parameter's raw value as it
        // was.
        paramOf (*doc, "decay")->removeAttribute ("value");
        paramOf (*doc, "b_tune")->setAttribute ("value", 99.0);
        paramOf (*doc, "tune")->setAttribute ("value", "not a number");

        // A stale copy ahead of the PARAM that is applied.
        auto* stale = new juce::XmlElement (*paramOf (*doc, "grind"));
        stale->setAttribute ("value", 0.75);
        doc->insertChildElement (stale, 0);

        load (k, envelope (doc->toString (juce::XmlElement::TextFormat().singleLine()).toStdString()));
        EXPECT_EQ (k.p ("grind"), 0.0f);

        // A parameter moved after the load goes out with its new value only.
        setReal (k, "grind", 0.5f);
        const auto saved = save (k);
        const auto savedDoc = documentOf (saved);
        int params = 0;

        // Each PARAM written must have a value equal, as a float, to the raw value its parameter
        // holds at save time; that holds for grind's 0.5 as well.
        for (const auto* e = savedDoc->getFirstChildElement(); e != nullptr; e = e->getNextElement())
        {
            if (e->getTagName() != "PARAM")
                continue;

            ++params;
            const auto id = e->getStringAttribute ("id");
            ASSERT_TRUE (e->hasAttribute ("value")) << nonFinite << " " << id;
            EXPECT_EQ ((float) e->getDoubleAttribute ("value"), k.apvts.getRawParameterValue (id)->load())
                << nonFinite << " " << id;
        }

        // Still 201 PARAM elements: the stale grind copy is not written back as an extra.
        EXPECT_EQ (params, 201) << nonFinite;
        // The non-finite bpm left 120 in place, and the 99 left b_tune at 24.
        EXPECT_EQ (k.p ("bpm"), 120.0f);
        EXPECT_EQ (k.p ("b_tune"), 24.0f);

        KlonkarProcessor again;
        load (again, saved);
        EXPECT_EQ (save (again), saved) << nonFinite;
    }
}

// A restore and a kit load tell the host each parameter they moved, once, with the value it now
// holds, and nothing of the ones they left as they were; a load is no gesture.
TEST (StateDocument, ALoadTellsTheHostEachParameterItMovedOnce)
{
    KlonkarProcessor source;
    setReal (source, "tune", -7.0f);
    setReal (source, "h_mute", 1.0f);
    setReal (source, "bpm", 96.0f);
    const auto state = save (source);
    // The kit file holds the source's state tree as XML text, without the binary envelope.
    const auto kitFile = juce::File::createTempFile (".klkit");
    ASSERT_TRUE (kitFile.replaceWithText (source.writeState()->toString()));

    // Records every value reported for each parameter index, and counts gesture begins and ends
    // together.
    struct Host : juce::AudioProcessorListener
    {
        std::map<int, std::vector<float>> told;
        int gestures = 0;

        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
        {
            told[index].push_back (value);
        }

        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gestures; }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++gestures; }
    };

    const std::pair<const char*, std::function<void (KlonkarProcessor&)>> loads[]{
        { "host state", [&] (KlonkarProcessor& k) { load (k, state); } },
        { "kit", [&] (KlonkarProcessor& k) { EXPECT_TRUE (k.loadKit (kitFile)); } },
    };

    for (const auto& [what, run] : loads)
    {
        SCOPED_TRACE (what);
        KlonkarProcessor k;
        // Grind starts moved away from the source and must be moved back. Bpm already equals the
        // source's 96, so that load changes nothing there and must not report it.
        setReal (k, "grind", 0.5f);
        setReal (k, "bpm", 96.0f);

        Host host;
        // The listener is attached only around the load, so the two setReal calls above are never
        // recorded.
        k.addListener (&host);
        run (k);
        k.removeListener (&host);

        std::map<int, std::vector<float>> expected;
        for (const char* id : { "tune", "h_mute", "grind" })
        {
            const auto* parameter = k.apvts.getParameter (id);
            // Exactly one report is expected per moved parameter, carrying the source's normalised
            // value. Bpm is absent from the expected map.
            expected[parameter->getParameterIndex()] = { source.apvts.getParameter (id)->getValue() };
        }

        EXPECT_EQ (host.told, expected);
        EXPECT_EQ (host.gestures, 0);
    }

    kitFile.deleteFile();
}

TEST (StateDocument, PathsNeedExactly64FinitePoints)
{
    // Builds n fields whose x is i / 64 at four decimals and whose y is 0.5. For i = 1 that gives
    // "0.0156 0.5000".
    auto points = [] (int n)
    {
        juce::StringArray fields;
        for (int i = 0; i < n; ++i)
            fields.add (juce::String (i / 64.0f, 4) + " 0.5000");
        return fields;
    };

    auto joined = [] (juce::StringArray fields) { return fields.joinIntoString (";"); };
    // Inserts one extra field at the given index, so a case can have 64 good points plus one bad
    // field, or 63 plus one.
    auto with = [] (juce::StringArray fields, int at, const char* field)
    {
        fields.insert (at, field);
        return fields.joinIntoString (";");
    };

    struct Case
    {
        const char* what;
        juce::String path;
        bool has;
    };

    // A field that is not two finite numbers is skipped, and the path holds only if exactly 64
    // good points remain. With 63 points and an infinite field, the path stays empty. Points
    // outside the pad still count.
    const Case cases[]{
        { "63 points", joined (points (63)), false },
        { "65 points", joined (points (65)), false },
        { "64 points", joined (points (64)), true },
        { "64 points and a malformed field", with (points (64), 10, "0.5"), true },
        { "64 points and a field of three parts", with (points (64), 10, "0.5 0.5 0.5"), true },
        { "64 points and one that is not a number", with (points (64), 5, "nan 0.5"), true },
        { "63 points and one that is infinite", with (points (63), 5, "0.5 1e999"), false },
        { "64 points off the pad", with (points (63), 0, "-3 7"), true },
    };

    for (const auto& c : cases)
    {
        KlonkarProcessor k;
        auto doc = documentOf (save (k));
        // Only lane 1's path is replaced; the other four stay empty.
        doc->getChildByName ("MOTION")->getChildElement (1)->setAttribute ("path", c.path);
        load (k, envelope (doc->toString().toStdString()));

        const auto path = k.motionPath (1);
        EXPECT_EQ (!path.empty(), c.has) << c.what;

        for (const auto& pt : path)
        {
            // Every point that is kept lies within 0 to 1 on both axes.
            EXPECT_TRUE (pt.x >= 0.0f && pt.x <= 1.0f && pt.y >= 0.0f && pt.y <= 1.0f) << c.what;
        }
    }

    KlonkarProcessor k;
    auto doc = documentOf (save (k));
    // The field "-3 7" is inserted at position 0, ahead of 63 good points, making exactly 64.
    doc->getChildByName ("MOTION")->getChildElement (1)->setAttribute ("path", with (points (63), 0, "-3 7"));
    load (k, envelope (doc->toString().toStdString()));
    ASSERT_EQ (k.motionPath (1).size(), 64u);
    // The point (-3, 7) is clamped to (0, 1) on reading.
    EXPECT_EQ (k.motionPath (1)[0], juce::Point<float> (0.0f, 1.0f));
    // The writer uses four decimals, so the clamped point is followed by the first generated
    // points "0.0000 0.5000" and "0.0156 0.5000".
    EXPECT_TRUE (
        documentOf (save (k))->getChildByName ("MOTION")->getChildElement (1)->getStringAttribute ("path").startsWith (
            "0.0000 1.0000;0.0000 0.5000;0.0156 0.5000;"));
}

TEST (StateDocument, CustomFramesLoadOnlyWhenCountAndDataAgree)
{
    // Builds frames × 128 values of 0.5 with the middle value replaced, so a single NaN or
    // infinity is enough to spoil the data.
    auto frameData = [] (int frames, float value)
    {
        std::vector<float> v ((size_t) frames * 128, 0.5f);
        v[v.size() / 2] = value;
        return klonkar::sounds::memoryBlockText (klonkar::sounds::floatBytes (v.data(), v.size()));
    };

    struct Case
    {
        const char* what;
        juce::String frames;
        juce::String data;
        int loaded;
    };

    // A count above 64 reads as 64, and the data must then hold exactly that many frames. So 70
    // declared with 70 frames of data fails, while 70 declared with 64 loads 64. A count with no
    // value, a negative count, or data that is not count-point-payload loads nothing.
    const Case cases[]{
        { "70 frames of 70", "70", frameData (70, 0.0f), 0 },
        { "70 frames of 64", "70", frameData (64, 0.0f), 64 },
        { "3 frames of 3", "3", frameData (3, 0.0f), 3 },
        { "3 frames of 4", "3", frameData (4, 0.0f), 0 },
        { "3 frames with a NaN", "3", frameData (3, std::numeric_limits<float>::quiet_NaN()), 0 },
        { "3 frames with an infinity", "3", frameData (3, std::numeric_limits<float>::infinity()), 0 },
        { "no count", "", frameData (3, 0.0f), 0 },
        { "a negative count", "-3", frameData (3, 0.0f), 0 },
        { "data without a point", "3", "AAAA", 0 },
    };

    for (const auto& c : cases)
    {
        KlonkarProcessor k;
        std::vector<float> old (128, 0.1f);
        // One old frame named "Old" is set, so that a refused MWAVE shows whether it keeps or
        // clears earlier frames.
        ASSERT_TRUE (k.setMachineFrames (old, 1, "Old", "/old.wav", 100.0));

        auto doc = documentOf (save (k));
        auto* mwave = doc->getChildByName ("MWAVE");
        mwave->setAttribute ("data", c.data);
        // The hz value is "nan" in every case, and customHz reads 0 afterwards, even when the
        // frames load.
        mwave->setAttribute ("hz", "nan");
        if (c.frames.isEmpty())
            mwave->removeAttribute ("frames");
        else
            mwave->setAttribute ("frames", c.frames);

        load (k, envelope (doc->toString().toStdString()));
        EXPECT_EQ (k.customFrameCount(), c.loaded) << c.what;
        // When the frames load, the name is the one saved into MWAVE. When they are refused, the
        // old frame is cleared rather than kept.
        EXPECT_EQ (k.customName, c.loaded > 0 ? "Old" : "") << c.what;
        EXPECT_EQ (k.customHz, 0.0) << c.what;
    }
}

TEST (StateDocument, AnEmptyDocumentClearsEverythingButThePatternAndParameters)
{
    KlonkarProcessor k;
    makeBusy (k);
    k.setMachineFrames (std::vector<float> (128, 0.2f), 1, "W", "/w.wav", 50.0);
    k.readSound (*soundElement());
    k.mutated = true;
    k.apvts.state.setProperty ("ui_scale", 1.25, nullptr);
    // The pattern is copied now so it can be compared byte for byte after the loads.
    const auto pattern = k.copyPattern();

    // The document holds only one PARAM and no blocks at all.
    load (k, envelope ("<KLONKAR><PARAM id=\"tune\" value=\"3\"/></KLONKAR>"));

    // A document saved without a window keeps the size this one has; one with a size brings it.
    EXPECT_EQ ((double) k.apvts.state.getProperty ("ui_scale"), 1.25);
    EXPECT_EQ (documentOf (save (k))->getDoubleAttribute ("ui_scale"), 1.25);
    load (k, envelope ("<KLONKAR ui_scale=\"0.75\"/>"));
    EXPECT_EQ ((double) k.apvts.state.getProperty ("ui_scale"), 0.75);
    load (k, envelope ("<KLONKAR><PARAM id=\"tune\" value=\"3\"/></KLONKAR>"));

    // Tune comes from its PARAM, and wave, which has none, keeps the 30 set in makeBusy.
    EXPECT_EQ (k.p ("tune"), 3.0f);
    EXPECT_EQ (k.p ("wave"), 30.0f);
    const auto after = k.copyPattern();
    // With no SEQ block the pattern stays exactly as it was. By contrast, lanes that a SEQ block
    // leaves out start over.
    EXPECT_EQ (std::memcmp (&pattern, &after, sizeof (pattern)), 0);
    // Each block the document lacks clears its part: names, motion paths, custom frames, samples,
    // the sound and the mutation.
    EXPECT_EQ (k.presetName[0], "");
    EXPECT_EQ (k.bankName[4], "");
    EXPECT_EQ (k.kitName, "");
    EXPECT_TRUE (k.motionPath (2).empty());
    EXPECT_EQ (k.customFrameCount(), 0);
    EXPECT_EQ (k.customName, "");
    EXPECT_EQ (k.sampleOwned[0], nullptr);
    EXPECT_FALSE (k.hasSound);
    EXPECT_FALSE (k.mutated);
    expectSameMaterial (k.playedMaterial, k.originMaterial);
}

TEST (StateDocument, SamplesAndMetalFollowTheirElements)
{
    KlonkarProcessor k;
    auto doc = documentOf (save (k));
    auto* samples = doc->getChildByName ("SAMPLES");

    // Adds a sample lane with a name, a rate of 48000 and PCM from the helper's grid; the slot
    // attribute is left out when slot is null.
    auto addLane = [samples] (const char* slot, const char* name, int length)
    {
        auto* lane = samples->createNewChildElement ("LANE");
        if (slot != nullptr)
            lane->setAttribute ("slot", slot);
        lane->setAttribute ("name", name);
        lane->setAttribute ("sr", 48000.0);
        const auto data = gridSample (length, 48000.0);
        lane->setAttribute ("pcm", klonkar::sounds::pcm16Text (data->pcm));
    };

    addLane ("3", "Three", 100);
    addLane (nullptr, "None", 100);
    addLane ("1", "Early", 100);
    // Slot 1 is given twice. The later lane, "Late" with 200 samples, is the one loaded.
    addLane ("1", "Late", 200);

    auto* yours = doc->getChildByName ("YOURS");
    yours->setAttribute ("mutated", 1);
    // mutated is set to 1 while PLAYED is removed, so the document claims a mutation it cannot
    // supply.
    yours->deleteAllChildElementsWithTagName ("PLAYED");

    load (k, envelope (doc->toString().toStdString()));

    // The lane with no slot does not fall back to index 0, and nothing lands at index 2.
    EXPECT_EQ (k.sampleOwned[0], nullptr);
    EXPECT_EQ (k.sampleOwned[2], nullptr);
    ASSERT_NE (k.sampleOwned[1], nullptr);
    EXPECT_EQ (k.sampleName[1], "Late");
    EXPECT_EQ (k.sampleOwned[1]->pcm.size(), 200u);

    // Mutated without the material it played: the rebuilt origin plays.
    EXPECT_FALSE (k.mutated);
    expectSameMaterial (k.playedMaterial, k.originMaterial);
}

TEST (StateDocument, BankNamesStayInsideTheirFolder)
{
    KlonkarProcessor k;
    auto doc = documentOf (save (k));
    // The bank name climbs out of its folder with "../". The preset name also contains "../" but
    // is only a display name.
    doc->getChildByName ("PRESETS")->setAttribute ("SNARE_BANK", "../../etc/x");
    doc->getChildByName ("PRESETS")->setAttribute ("SNARE", "../name kept as written");
    load (k, envelope (doc->toString().toStdString()));

    EXPECT_FALSE (k.bankName[1].containsAnyOf ("/\\"));
    // The bank name is passed through createLegalFileName, so no slash or backslash is left in it;
    // the preset name is stored exactly as written.
    EXPECT_EQ (k.bankName[1], juce::File::createLegalFileName ("../../etc/x"));
    EXPECT_EQ (k.presetName[1], "../name kept as written");
}

TEST (StateDocument, AHostThreadRestoresWithoutTheMessageThread)
{
    // This thread is the message thread and stays blocked until the load is done: a load that
    // waited for it would never finish.
    KlonkarProcessor k;
    makeBusy (k);
    const auto block = save (k);
    KlonkarProcessor other;

    // The restore and the save both run on a separate thread while this thread blocks in wait_for.
    auto done = std::async (std::launch::async,
                            [&]
                            {
                                other.setStateInformation (block.getData(), (int) block.getSize());
                                return save (other);
                            });

    // The wait is bounded at 30 seconds.
    ASSERT_EQ (done.wait_for (std::chrono::seconds (30)), std::future_status::ready);
    // The state restored off the message thread saves to the same bytes as the source.
    EXPECT_EQ (done.get(), block);
}
