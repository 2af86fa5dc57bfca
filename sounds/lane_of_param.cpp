// Which lane a parameter belongs to, from its ID alone. Presets, lane undo, mutation and
// the lane reset all decide by it, so a lane's sound is the same set of parameters
// everywhere. Send amounts, mute and solo stay with the mix, not with the sound.

#include "plugin/klonkar_processor.h"

int KlonkarProcessor::laneOfParam (const juce::String& id)
{
    if (id.endsWith ("mute") || id.endsWith ("solo"))
        return -1;

    if (id.contains ("send_") || id == "bpm" || id == "swing" || id == "gate" || id == "grind" || id == "grind_tone")
        return -1;

    if (id.startsWith ("chorus_") || id.startsWith ("tape_") || id.startsWith ("delay_") || id.startsWith ("reverb_"))
        return -1;

    if (id.startsWith ("b_") || id.startsWith ("growl"))
        return 0;

    if (id.startsWith ("s_"))
        return 1;

    if (id.startsWith ("m_") || id.startsWith ("space") || id == "shimmer")
        return 2;

    if (id.startsWith ("h_"))
        return 4;

    // METAL's own sound parameters carry no prefix; its lane parameters use "x_".
    return 3;
}
