/*
 * Gathers the frames the editor shows for the MACHINE lane's wave corners from the bank, factory
 * and custom buffers in FrameSources. kindFrames copies one kind's frames, and preview blends
 * sixteen rows of the four corners by bilinear pad weights. sourceInfo formats the loaded file's
 * description. Frames are addressed as pointer plus index times frameSize.
 */
#include "wavetable/frame_sources.h"

#include "wavetable/frame.h"

#include <algorithm>
#include <cmath>

namespace klonkar::wavetable
{
namespace
{
constexpr int firstTableKind = 5;
constexpr int lastTableKind = 20;
constexpr int fromFileKind = 4;
constexpr int previewRows = 16;
constexpr int framesPerTable = 16;

const float* tableFrame (const FrameSources& s, int kind, int frame)
{
    // Kinds above 20 fall back to the last table. For kind 7, frame 3, the offset is (2 * 16 + 3)
    // * 128 floats.
    const int table = std::min (kind, lastTableKind) - firstTableKind;
    return s.factory + (size_t)(table * framesPerTable + frame) * frameSize;
}

} // namespace

const float* FrameSources::bankFrame() const
{
    // A wave of 95 or more, which selects the custom frames, reads bank frame 94 here, so callers
    // check customSelected first.
    return bank + (size_t)std::clamp (wave, 0, 94) * frameSize;
}

int kindFrames (const FrameSources& s, int kind, std::vector<float>& out)
{
    out.clear();
    if (kind >= firstTableKind && kind <= lastTableKind && s.factory != nullptr)
    {
        const float* first = tableFrame (s, kind, 0);
        // A table's 16 frames are contiguous, so one copy of 2048 floats takes them all.
        out.assign (first, first + framesPerTable * frameSize);
        return framesPerTable;
    }
    if (kind == fromFileKind)
    {
        if (s.customSelected())
        {
            // Only the first 64 frames are copied, even if more are live.
            const int count = std::min (s.customCount, maxCustomFrames);
            out.assign (s.custom, s.custom + (size_t)count * frameSize);
            return count;
        }
        if (s.bank != nullptr)
        {
            out.assign (s.bankFrame(), s.bankFrame() + frameSize);
            return 1;
        }
    }
    return 0;
}

int preview (const FrameSources& s, const int (&cornerKinds)[4], float x, float y, std::vector<float>& out)
{
    out.assign ((size_t)previewRows * frameSize, 0.0f);
    // Corner 0 weighs most at (0, 0), 1 at (1, 0), 2 at (0, 1) and 3 at (1, 1). For x and y in
    // 0..1 the four weights sum to 1.
    const float weights[4] = {(1.0f - x) * (1.0f - y), x * (1.0f - y), (1.0f - x) * y, x * y};

    double weightSum = 0.0;
    for (int corner = 0; corner < 4; ++corner)
    {
        const int kind = cornerKinds[corner];
        const float w = weights[corner];
        // Noise kinds add nothing and their weight is not counted, so the corners that do play are
        // scaled back up below.
        if (kind < fromFileKind)
            continue;
        // A corner whose source buffer is absent is skipped the same way.
        if (kind >= firstTableKind ? s.factory == nullptr : (s.bank == nullptr && !s.customSelected()))
            continue;
        weightSum += w;

        for (int r = 0; r < previewRows; ++r)
        {
            const float* frame = nullptr;
            if (kind >= firstTableKind)
                frame = tableFrame (s, kind, r);
            else if (s.customSelected())
                frame = s.custom + (size_t)((std::min (s.customCount, maxCustomFrames) - 1) * r / 15) * frameSize;
            else
                frame = s.bankFrame();

            float* row = out.data() + (size_t)r * frameSize;
            for (int k = 0; k < frameSize; ++k)
                row[k] += w * frame[k];
        }
    }

    // The negated test also rejects a NaN sum. It catches the case where every playing corner sits
    // at weight 0, such as dot (0, 0) with corner 0 on noise.
    if (!(weightSum > 1.0e-4))
    {
        out.clear();
        return 0;
    }
    // Divides by the counted weight. If only corners 0 and 1 play at (0.5, 0.5), their weights sum
    // to 0.5 and the blend is doubled.
    for (float& v : out)
        v = (float)(v / weightSum);
    return previewRows;
}

std::string sourceInfo (const std::string& name, int count, double hz)
{
    if (count <= 0)
        return "No file loaded";
    std::string text = "\"" + name + "\"  " + std::to_string (count) + " frames";
    if (hz > 0.0)
        text += "  (" + std::to_string (std::llround (std::min (hz, 1.0e9))) + " Hz)";
    else
        text += "  (no pitch)";
    return text;
}

} // namespace klonkar::wavetable
