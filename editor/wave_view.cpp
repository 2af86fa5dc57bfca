/*
 * Draws a stack of wave frames from `frames` and `count`. The picker's hover callback writes these
 * fields, along with `name` and `previewing`, directly. update pulls the processor's
 * machinePreview while no kind is being previewed and repaints only when the preview changed.
 * paint picks at most 16 frame indices through drawnFrames and draws them back to front, each one
 * shifted right and raised, with the first frame brightest and on top.
 */
#include "editor/wave_view.h"

#include "editor/colours.h"
#include "editor/draw_kind.h"
#include "plugin/klonkar_processor.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int machineLane = 2;
constexpr int maxShown = 16;
} // namespace

KlonkarPanel::WaveView::WaveView (KlonkarProcessor* p) : processor (p) {}

KlonkarPanel::WaveView::~WaveView() = default;

bool KlonkarPanel::WaveView::update()
{
    if (previewing || processor == nullptr)
        return false;

    int n = 0;
    auto next = processor->machinePreview (n);

    // An unchanged preview costs no repaint.
    if (n == count && next == frames)
        return false;

    frames = std::move (next);
    count = n;
    repaint();
    return true;
}

std::vector<int> KlonkarPanel::WaveView::drawnFrames (int n)
{
    std::vector<int> shown;
    const int m = std::min (n, maxShown);

    // With n = 5 this gives 0 to 4. With n = 31, m is 16 and the indices are round(30k / 15) = 0,
    // 2, ..., 30. For n = 1, the special case avoids dividing by m - 1 = 0. Zero or a negative
    // count gives an empty list.
    for (int k = 0; k < m; ++k)
        shown.push_back (n == 1 ? 0 : (int) std::round ((double) (n - 1) * k / (m - 1)));

    return shown;
}

void KlonkarPanel::WaveView::paint (juce::Graphics& g)
{
    const auto b = getLocalBounds().toFloat();
    const float x = b.getX(), y = b.getY(), w = b.getWidth(), h = b.getHeight();

    g.setColour (juce::Colours::black.withAlpha (0.35f));
    g.fillRoundedRectangle (b, 4.0f);

    if (name.isNotEmpty())
    {
        g.setColour (col::text.withAlpha (0.85f));
        g.setFont (juce::Font (10.5f, juce::Font::bold));
        g.drawText (name,
                    juce::Rectangle<float> (x + 5.0f, y + 2.0f, std::max (w - 10.0f, 0.0f), std::max (h - 4.0f, 0.0f))
                        .toNearestInt(),
                    juce::Justification::topRight, true);
    }

    const auto shown = drawnFrames (count);

    // A count the frames cannot hold draws as if there were none.
    if (count <= 0 || frames.size() < (size_t) count * klonkar_draw::frameSize)
    {
        g.setColour (col::dim);
        g.setFont (juce::Font (10.5f));
        g.drawFittedText (previewing ? "A texture (no wave)" : "No wave corner: click a square next to a corner",
                          juce::Rectangle<float> (x + 6.0f, y + 6.0f, w - 12.0f, h - 12.0f).toNearestInt(),
                          juce::Justification::centred, 2);
        return;
    }

    const int m = (int) shown.size();
    // Each step back shifts a frame 2.2 pixels right and 1.6 pixels vertically, so the frame width
    // and half-height shrink to keep the whole stack inside the bounds.
    const float frameWidth = (w - 8.0f) - 2.2f * (float) (m - 1);
    const float halfHeight = ((h - 8.0f) - 1.6f * (float) (m - 1)) / 2.0f;
    const auto lane = col::lane[machineLane];

    // Back to front, so frame 0 is painted last and ends up on top.
    for (int k = m - 1; k >= 0; --k)
    {
        const float* v = frames.data() + (size_t) shown[(size_t) k] * klonkar_draw::frameSize;
        const float xk = x + 4.0f + 2.2f * (float) k;
        const float yk = y + 4.0f + halfHeight + 1.6f * (float) (m - 1 - k);

        juce::Path line;
        // j runs one step past the last sample, and the modulo reads sample 0 there, so each cycle
        // closes at its right edge.
        for (int j = 0; j <= klonkar_draw::frameSize; ++j)
        {
            const float px = xk + (float) j * frameWidth / (float) klonkar_draw::frameSize;
            // Samples are clamped to -1..1, so no line leaves its band.
            const float py = yk - halfHeight * juce::jlimit (-1.0f, 1.0f, v[j % klonkar_draw::frameSize]);

            if (j == 0)
                line.startNewSubPath (px, py);
            else
                line.lineTo (px, py);
        }

        // Frames fade toward the back: with m = 16, the last one has alpha 0.12 + 0.25 / 16, about
        // 0.136.
        if (k > 0)
            g.setColour (lane.withAlpha (0.12f + 0.25f * (1.0f - (float) k / (float) m)));
        else
            g.setColour (lane.brighter (0.4f));

        g.strokePath (line, juce::PathStrokeType (k > 0 ? 1.0f : 1.8f));
    }
}
