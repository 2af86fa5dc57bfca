#pragma once

#include "editor/panel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

// A grid of wave tiles, three to a row, that writes one parameter when a tile is clicked; shown
// in a call-out box. It serves the BODY, SNARE and HIHAT waves (the 16 built-in waves) and the
// four MACHINE corners (every MACHINE kind). Message thread.
class KlonkarPanel::WavePicker : public juce::Component
{
public:
    struct Tile
    {
        int kind = 0;
        int count = 0;
        std::vector<float> frames;
    };

    // Tiles for the kinds firstKind..20, each with every frame (frame -1) or only the given one;
    // a pick writes kind - offset to paramId. onHover hears the kind under the mouse, or -1.
    WavePicker (KlonkarProcessor&, juce::String paramId, int firstKind, int offset, int frame, juce::String title,
                std::function<void (int)> onHover);
    ~WavePicker() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    static juce::Rectangle<int> tileBounds (int index);
    int tileAt (juce::Point<int>) const;

    // Writes the tile's kind (as a gesture) and closes the call-out box that holds the picker,
    // if it sits in one.
    void pick (int index);

    // The picker of MACHINE corner 0..3 (every kind with all its frames), and the one of the
    // BODY, SNARE or HIHAT wave (the built-in waves, their middle frame).
    static std::unique_ptr<WavePicker> forCorner (KlonkarProcessor&, int corner,
                                                  std::function<void (int)> onHover = {});
    static std::unique_ptr<WavePicker> forLane (KlonkarProcessor&, int lane, std::function<void (int)> onHover);

    // Opens a corner's picker in a call-out box on `parent`, pointing at `anchor`; while it is
    // open the kind under the mouse shows in `view` (if it still exists).
    static void openForCorner (KlonkarProcessor&, int corner, juce::Component& anchor, juce::Component& parent,
                               WaveView* view);

    KlonkarProcessor& processor;
    juce::String paramId;
    int firstKind;
    int offset;
    juce::String title;
    std::function<void (int)> onHover;
    int hovered = -1;
    std::vector<Tile> tiles;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WavePicker)
};
