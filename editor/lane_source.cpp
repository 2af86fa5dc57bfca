/*
 * Shows and switches where one lane gets its sound. It reads the lane's "source" and "wave"
 * parameters and the processor's sample name, and writes parameters through setByGesture. update()
 * compares the current state with what it last showed (source, wave, sample name and hovered kind)
 * and rebuilds the buttons, label, wave frame and sample peaks only when one of them differs, so
 * it can be polled. A click on the box depends on the source: synth switches to wave and opens the
 * picker, wave opens the picker, and sample asks for a file. Callbacks from the chooser and the
 * picker reach this component through SafePointers, so they do nothing once it has been deleted.
 */
#include "editor/lane_source.h"

#include "editor/colours.h"
#include "editor/draw_kind.h"
#include "editor/sound_chooser.h"
#include "editor/wave_picker.h"
#include "plugin/klonkar_processor.h"
#include "sounds/param_gesture.h"

#include <algorithm>
#include <limits>

namespace
{
// The box starts right of the three 50 px source buttons at x 0, 52 and 104; openPicker uses the
// same 160.
constexpr float boxLeft = 160.0f;
constexpr int peakBuckets = 64;
// While a kind is hovered in the picker, the box previews frame 8 of that kind, if the kind has
// more than 8 frames.
constexpr int shownWaveFrame = 8;

juce::Colour lightOf (int lane)
{
    // The lane index is clamped to 0..4 before indexing col::lane.
    return col::lane[(size_t) juce::jlimit (0, 4, lane)].brighter (0.3f);
}
} // namespace

KlonkarPanel::LaneSource::LaneSource (KlonkarProcessor& p, int laneIndex,
                                      std::unique_ptr<juce::FileChooser>& chooserSlot)
    : processor (p), chooser (chooserSlot), lane (laneIndex), shownWave (std::numeric_limits<float>::quiet_NaN())
{
    const char* texts[]{ "SYNTH", "WAVE", "SAMPLE" };
    const char* tips[]{
        "The lane's own synth (as it is).",
        "The lane's oscillator plays a built-in wave: click the box to see them all.",
        "The lane plays a sound file as it is (Tune, Decay / Length, Tone, Drive still work): LOAD.",
    };

    // The tint is stored as an int property; KlonkarLook::drawButtonBackground turns it back into
    // a colour for the lit state.
    const auto tint = (int) col::lane[(size_t) juce::jlimit (0, 4, lane)].getARGB();

    for (int i = 0; i < 3; ++i)
    {
        auto& b = sourceButtons[(size_t) i];
        b.setButtonText (texts[i]);
        // The buttons never toggle themselves: update() sets their state from the source
        // parameter, so a click shows as chosen only once that parameter has changed.
        b.setClickingTogglesState (false);
        b.getProperties().set ("tint", tint);
        b.setTooltip (tips[i]);
        b.onClick = [this, i] { sourceClicked (i); };
        addAndMakeVisible (b);
    }

    loadButton.setButtonText ("LOAD");
    loadButton.setTooltip ("Load a sound file (WAV / AIFF): up to 4 s from where it starts, kept in the project.");
    loadButton.onClick = [this] { load(); };

    label.setFont (juce::Font (10.5f));
    label.setColour (juce::Label::textColourId, lightOf (lane));
    label.setMinimumHorizontalScale (0.6f);
    addAndMakeVisible (label);
    addChildComponent (loadButton);

    update (true);
}

KlonkarPanel::LaneSource::~LaneSource() = default;

int KlonkarPanel::LaneSource::source() const
{
    // A missing parameter reads as synth (0); the stored value is truncated to an int.
    const auto* raw = processor.apvts.getRawParameterValue (KlonkarProcessor::lanePrefix (lane) + "source");
    return raw != nullptr ? (int) raw->load() : 0;
}

void KlonkarPanel::LaneSource::set (const juce::String& suffix, float value)
{
    // An unknown suffix writes nothing.
    if (auto* param = processor.apvts.getParameter (KlonkarProcessor::lanePrefix (lane) + suffix))
        klonkar::sounds::setByGesture (*param, value);
}

void KlonkarPanel::LaneSource::sourceClicked (int index)
{
    set ("source", (float) index);

    // Choosing SAMPLE with no sample loaded sets the source first and then opens the chooser at
    // once.
    if (index == 2 && processor.laneSampleName (lane).isEmpty())
        load();
}

bool KlonkarPanel::LaneSource::update (bool force)
{
    const int s = source();
    const auto* rawWave = processor.apvts.getRawParameterValue (KlonkarProcessor::lanePrefix (lane) + "wave");
    const float w = rawWave != nullptr ? rawWave->load() : 0.0f;
    const auto name = processor.laneSampleName (lane);

    if (!force && s == shownSource && w == shownWave && name == shownName && hoverKind == shownHover)
        return false;

    shownSource = s;
    shownWave = w;
    shownName = name;
    shownHover = hoverKind;

    for (int i = 0; i < 3; ++i)
        sourceButtons[(size_t) i].setToggleState (s == i, juce::dontSendNotification);

    loadButton.setVisible (s == 2);
    // The label's width depends on whether LOAD is visible: 104 px with it, 156 px without.
    resized();

    juce::String text = "The lane's own sound";
    // In wave mode the label shows kindNames entry wave + 5, e.g. wave 2 reads entry 7.
    if (s == 1)
        text = KlonkarProcessor::kindNames()[(int) w + 5] + "  (click the box)";
    else if (s == 2)
        text = name.isNotEmpty() ? name : juce::String ("No sample yet");

    label.setText (text, juce::dontSendNotification);

    // The wave frame and the peaks are fetched only on a refresh; paint() draws from these cached
    // copies.
    waveFrame = processor.laneWaveFrame (lane);
    peaks = processor.laneSamplePeaks (lane, peakBuckets);
    repaint();
    return true;
}

void KlonkarPanel::LaneSource::load()
{
    juce::Component::SafePointer<LaneSource> weak (this);

    klonkar_editor::chooseSoundFile (chooser, "A sample for " + KlonkarProcessor::laneName (lane),
                                     [weak] (const juce::File& file)
                                     {
                                         if (auto* self = weak.getComponent())
                                             self->chosen (file);
                                     });
}

void KlonkarPanel::LaneSource::chosen (const juce::File& file)
{
    // A default File does not exist, so nothing is loaded and the box is only refreshed.
    if (file.existsAsFile() && !processor.loadLaneSample (lane, file))
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Klonkar",
                                                "Could not load " + file.getFileName() + ".");

    update (true);
}

void KlonkarPanel::LaneSource::openPicker()
{
    juce::Component::SafePointer<LaneSource> weak (this);

    auto picker = KlonkarPanel::WavePicker::forLane (processor, lane,
                                                     [weak] (int kind)
                                                     {
                                                         if (auto* self = weak.getComponent())
                                                         {
                                                             self->hoverKind = kind;
                                                             self->repaint();
                                                         }
                                                     });

    // Same left edge as boxArea(), but using the full height, and empty rather than negative on a
    // narrow component.
    const juce::Rectangle<int> box (160, 0, std::max (getWidth() - 160, 0), getHeight());

    // Without a parent the box goes on the desktop, pointing at the box on the screen.
    auto* parent = getParentComponent();
    juce::CallOutBox::launchAsynchronously (
        std::move (picker), parent != nullptr ? parent->getLocalArea (this, box) : localAreaToGlobal (box), parent);
}

void KlonkarPanel::LaneSource::resized()
{
    sourceButtons[0].setBounds (0, 2, 50, 22);
    sourceButtons[1].setBounds (52, 2, 50, 22);
    sourceButtons[2].setBounds (104, 2, 50, 22);
    label.setBounds (0, 26, loadButton.isVisible() ? 104 : 156, 20);
    loadButton.setBounds (106, 26, 50, 20);
}

juce::Rectangle<float> KlonkarPanel::LaneSource::boxArea() const
{
    return { boxLeft, 1.0f, std::max ((float) getWidth() - boxLeft, 0.0f),
             std::max ((float) getHeight() - 2.0f, 0.0f) };
}

bool KlonkarPanel::LaneSource::overBox (juce::Point<float> pt) const
{
    return pt.x >= boxLeft && pt.x < (float) getWidth() && pt.y >= 0.0f && pt.y < (float) getHeight();
}

void KlonkarPanel::LaneSource::mouseMove (const juce::MouseEvent& e)
{
    const bool over = overBox (e.position);

    if (over != boxHover)
    {
        boxHover = over;
        repaint();
    }
}

void KlonkarPanel::LaneSource::mouseExit (const juce::MouseEvent&)
{
    if (boxHover)
    {
        boxHover = false;
        repaint();
    }
}

void KlonkarPanel::LaneSource::mouseUp (const juce::MouseEvent& e)
{
    // Only a click (not a drag) released over the box acts.
    if (!e.mouseWasClicked() || !overBox (e.position))
        return;

    switch (source())
    {
    case 0:
        // From synth, the lane is switched to wave first, so the picker opens on a lane that
        // already plays a wave.
        set ("source", 1.0f);
        openPicker();
        break;
    case 1:
        openPicker();
        break;
    case 2:
        load();
        break;
    default:
        break;
    }
}

void KlonkarPanel::LaneSource::paint (juce::Graphics& g)
{
    const auto c = lightOf (lane);
    const auto b = boxArea();
    // Inset from the box by 6 px at each side and 5 px at top and bottom.
    const juce::Rectangle<float> inner (166.0f, 6.0f, b.getWidth() - 12.0f, b.getHeight() - 10.0f);

    g.setColour (juce::Colours::black.withAlpha (boxHover ? 0.22f : 0.35f));
    g.fillRoundedRectangle (b, 4.0f);

    // While the picker reports a hovered kind of 5 or more, the box previews that kind instead of
    // the lane's own display.
    if (hoverKind >= 5)
    {
        int count = 0;
        const auto frames = processor.machineKindFrames (hoverKind, count);
        std::vector<float> frame;

        // With 8 frames or fewer the frame stays empty and drawKind gets a count of 0.
        if (count > shownWaveFrame)
        {
            const auto start = frames.begin() + shownWaveFrame * klonkar_draw::frameSize;
            frame.assign (start, start + klonkar_draw::frameSize);
        }

        drawKind (g, inner, hoverKind, frame, frame.empty() ? 0 : 1, c);

        g.setColour (col::text);
        g.setFont (juce::Font (10.0f, juce::Font::bold));
        g.drawText (KlonkarProcessor::kindNames()[hoverKind],
                    juce::Rectangle<float> (165.0f, 3.0f, b.getWidth() - 10.0f, b.getHeight() - 4.0f),
                    juce::Justification::topRight, true);
        return;
    }

    switch (shownSource)
    {
    case 0:
        drawKeys (g, inner, c);
        break;
    case 1:
        // A full frame traces the lane's current wave; a shorter, non-empty frame draws
        // kindTable(5) instead.
        if (waveFrame.size() >= (size_t) klonkar_draw::frameSize)
            klonkar_draw::trace (g, inner, waveFrame.data(), c, 1.0f, 1.6f);
        else if (!waveFrame.empty())
            klonkar_draw::trace (g, inner, klonkar_draw::kindTable (5).data(), c, 0.75f, 1.2f);
        break;
    case 2:
        if (!peaks.empty())
        {
            // Each of the n peaks gets a slot width / n wide, drawn as a bar centred on mid and 2
            // * peak * half tall. For example, 64 peaks over 256 px give 4 px slots with 3.5 px
            // bars, and a peak of 1 fills the inner height.
            const float n = (float) peaks.size();
            const float width = std::max (b.getWidth() - 10.0f, 0.0f);
            const float half = std::max ((b.getHeight() - 8.0f) / 2.0f, 0.0f);
            const float mid = 5.0f + half;

            g.setColour (c);
            for (size_t i = 0; i < peaks.size(); ++i)
                g.fillRect (165.0f + (float) i * width / n, mid - peaks[i] * half, std::max (width / n - 0.5f, 1.0f),
                            2.0f * peaks[i] * half);
        }
        else
        {
            g.setColour (col::dim);
            g.setFont (juce::Font (10.5f));
            g.drawFittedText (
                "Click: load a sample",
                juce::Rectangle<float> (164.0f, 5.0f, b.getWidth() - 8.0f, b.getHeight() - 8.0f).toNearestInt(),
                juce::Justification::centred, 2);
        }
        break;
    default:
        break;
    }
}

void KlonkarPanel::LaneSource::drawKeys (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour c)
{
    // Ten white keys of width k across the area. Example: with k = 10 px, the black key after key
    // 0 spans x 7 to 13, centred on the boundary between keys 0 and 1.
    const float k = area.getWidth() / 10.0f;

    for (int i = 0; i < 10; ++i)
    {
        const juce::Rectangle<float> key (area.getX() + (float) i * k + 0.5f, area.getY(), std::max (k - 1.0f, 0.0f),
                                          area.getHeight());
        g.setColour (c.withAlpha (0.28f));
        g.fillRoundedRectangle (key, 1.5f);
        g.setColour (c.withAlpha (0.75f));
        g.drawRoundedRectangle (key, 1.5f, 1.0f);
    }

    // Black keys sit after the white keys C, D, F, G, A of each octave shown.
    for (int j : { 0, 1, 3, 4, 5, 7, 8 })
    {
        const juce::Rectangle<float> key (area.getX() + (float) (j + 1) * k - 0.3f * k, area.getY(), 0.6f * k,
                                          0.6f * area.getHeight());
        g.setColour (c.darker (0.6f));
        g.fillRoundedRectangle (key, 1.5f);
        g.setColour (c);
        g.drawRoundedRectangle (key, 1.5f, 1.0f);
    }
}
