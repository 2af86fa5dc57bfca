#pragma once

// What the editor shows of the MACHINE lane's waves: the frames of one corner kind, the blend of the
// corners' frames at the dot, and the text that names the loaded custom wave.

#include <string>
#include <vector>

namespace klonkar::wavetable
{

// Where the frames of each kind live, as the lane plays them.
struct FrameSources
{
    const float* bank = nullptr;    // the 95 strengthened wave-bank frames
    const float* factory = nullptr; // the 16 factory tables of 16 frames
    const float* custom = nullptr;  // the live custom frames
    int customCount = 0;            // number of live custom frames, 0 = none
    int wave = 0;                   // the lane's wave choice ("m_wave" truncated); 95 picks the custom frames

    bool customSelected() const { return wave >= 95 && customCount > 0 && custom != nullptr; }
    const float* bankFrame() const;
};

// The frames of corner kind `kind` into `out`; returns their number. Kinds 5..20 give their table's 16
// frames; kind 4 ("From file") the custom frames when selected, else the chosen bank frame; other kinds none.
int kindFrames (const FrameSources& sources, int kind, std::vector<float>& out);

// The 16 rows the lane's wave corners scan through at dot (x, y), blended by the corners' pad weights;
// corners on the noise kinds 0..3 are left out. Returns 16, or 0 (with `out` empty) when no corner plays a wave.
int preview (const FrameSources& sources, const int (&cornerKinds)[4], float x, float y, std::vector<float>& out);

// "No file loaded", or the quoted name, the frame count and the pitch, e.g. "\"kick\"  32 frames  (220 Hz)".
std::string sourceInfo (const std::string& name, int count, double hz);

} // namespace klonkar::wavetable
