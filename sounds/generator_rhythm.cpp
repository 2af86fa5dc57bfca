/*
 * Writes the tempo, swing, five pattern lanes, dot positions and motion of one run. rhythm calls
 * groove for BODY, SNARE and HIHAT and melodic for MACHINE and METAL, then places each lane's dot
 * and decides its motion. groove varies a style's written patterns one period at a time. melodic
 * spreads hits evenly and takes its notes from the style. All randomness goes through the Maker's
 * draws on one engine, so the order of the calls below fixes the result.
 */
#include "sounds/generator.h"

#include <algorithm>
#include <cmath>

// The rhythm half of a generator run. As in the sounds half, draws happen in the order
// written, including chances whose threshold is 0.

namespace klonkar::gen
{

namespace
{
const char* const shapes[] = { "Circle",       "Figure 8", "Left-Right",    "Up-Down", "Diagonal A-D",
                               "Diagonal B-C", "Square",   "Lissajous 3:2", "Spiral" };
const char* const slowRates[] = { "4 bars", "2 bars", "1 bar" };
const char* const fastRates[] = { "1 bar", "1/2", "1/4" };

bool isHit (char ch)
{
    // Anything other than a rest counts, including '?', 'g' and ratchet digits.
    return ch != '.';
}
} // namespace

void Maker::rhythm()
{
    const Style& st = *style;
    const float w = settings->wild;
    const float m = settings->motion;

    kit.set ("bpm", settings->bpm);
    // Swing is drawn only when the style's rate is 2; at any other rate this takes no draw.
    kit.set ("swing", st.rate == 2 ? uniform (0.0f, st.swingMax) : 0.0f);

    kit.lane (0, groove (st.kickPatterns, 0), st.rate, {});
    kit.lane (1, groove (st.snarePatterns, 1), st.rate, {});
    kit.lane (4, groove (st.hatPatterns, 4), st.rate, {});
    melodic (2, st.machineDensity);
    melodic (3, st.metalDensity);

    static const char* const dotX[] = { "b_x", "s_x", "m_x", "x", "h_x" };
    static const char* const dotY[] = { "b_y", "s_y", "m_y", "y", "h_y" };

    for (int lane = 0; lane < 5; ++lane)
    {
        const float cx = draw();
        const float cy = draw();
        if (lane == 0)
            kit.set (dotX[lane], 0.2f * cx).set (dotY[lane], 0.2f * cy);
        else
            kit.set (dotX[lane], 0.5f * cx + 0.1f).set (dotY[lane], 0.5f * cy + 0.1f);

        // With motion at (nearly) zero the chance is not even drawn.
        const bool moving = m > 0.02f && chance (0.85f * m + 0.25f);
        if (!moving)
        {
            kit.motion (lane, "Off", "1 bar", 0.5f);
            continue;
        }

        // The chance is drawn first, and the shape index is drawn only when the shape is not
        // "Random".
        const juce::String shape = chance (0.4f * w) ? juce::String ("Random") : juce::String (shapes[integer (0, 8)]);
        const juce::String rate = chance (0.6f * m) ? fastRates[integer (0, 2)] : slowRates[integer (0, 2)];
        // With motion at 0.5 and a uniform of 0.5, a non-BODY lane gets 0.25 + 0.25 = 0.5; at
        // motion 1 the sum can reach 0.95, and the clamp keeps any result inside 0..1.
        const float depth = m * uniform (0.3f, 0.7f) + (lane == 0 ? 0.15f : 0.25f);
        kit.motion (lane, shape, rate, std::clamp (depth, 0.0f, 1.0f));
    }
}

juce::String Maker::groove (const std::array<const char*, 3>& patterns, int lane)
{
    std::array<std::string, 3> pats;
    for (size_t i = 0; i < pats.size(); ++i)
    {
        pats[i] = patterns[i];
        pats[i].erase (std::remove (pats[i].begin(), pats[i].end(), ' '), pats[i].end());
    }

    const int n = steps;
    // The period comes from the first pattern; positions past the end of a shorter alternate read
    // as rests.
    const int period = std::max ((int) pats[0].size(), 1);
    const std::string* current = &pats[0];

    const float d = settings->density;
    const float w = settings->wild;
    const float switchChance = 0.5f + 0.3f * w;
    // At density 0.5 both drop and add chances are 0; at density 0 a hit drops at 0.7, and at
    // density 1 a rest becomes a hit at 0.15 for BODY, 0.25 for SNARE and 0.45 for HIHAT.
    const float dropChance = 1.4f * std::max (0.5f - d, 0.0f);
    const float addWeight = lane == 0 ? 0.3f : (lane == 1 ? 0.5f : 0.9f);
    const float addChance = addWeight * std::max (d - 0.5f, 0.0f);
    const char added = lane == 1 ? 'g' : 'x';
    const float chanceStep = 0.25f * w;
    const float ratchet = 0.12f * w;
    // At density 0.5 each end-fill rest plays at 0.45.
    const float fill = 0.4f * d + 0.25f;

    std::string out;
    out.reserve ((size_t) n);

    for (int j = 0; j < n; ++j)
    {
        if (j > 0 && j % period == 0)
            current = chance (switchChance) ? &pats[(size_t) integer (0, 2)] : &pats[0];

        const size_t at = (size_t) (j % period);
        char ch = at < current->size() ? (*current)[at] : '.';

        // Accents and the corner accents A and C pass through unchanged and take no draws.
        if (ch == 'A' || ch == 'C' || ch == 'X')
        {
            out += ch;
            continue;
        }

        // The kick's downbeats are never dropped or ornamented.
        const bool isProtected = lane == 0 && isHit (ch) && j % 4 == 0;
        bool ornament = false;

        if (!isProtected)
        {
            if (isHit (ch))
            {
                if (chance (dropChance))
                    ch = '.';
                else
                    ornament = true;
            }
            else if (chance (addChance))
            {
                ch = added;
                ornament = true;
            }
        }

        if (ornament)
        {
            if (chance (chanceStep))
                out += '?';
            else if (lane == 0)
                out += ch;
            else if (chance (ratchet))
                out += (char) ('2' + integer (0, 1));
            else
                out += ch;
            continue;
        }

        // End fills on the last four steps of a lane of a bar or more.
        if ((lane == 1 || lane == 4) && n >= 16 && j >= n - 4 && ch == '.')
        {
            if (chance (fill))
                out += lane == 1 ? 'g' : (char) ('2' + integer (0, 1));
            else
                out += '.';
            continue;
        }

        out += ch;
    }

    return juce::String (out);
}

void Maker::melodic (int lane, float density)
{
    const Style& st = *style;
    const int n = steps;
    const float d = settings->density;
    const float w = settings->wild;

    // The rotation is drawn before anything else in the lane, even when every step ends up hit.
    const int rot = integer (0, n - 1);
    // With density 0.5, 16 steps and a style density of 0.25, this gives 1.0 * 4 = 4 hits; the
    // clamp keeps at least one hit and at most one per step.
    const float wanted = std::round ((1.2f * d + 0.4f) * ((float) n * density));
    const int hits = (int) std::clamp (wanted, 1.0f, (float) n);

    std::string s ((size_t) n, '.');
    for (int j = 0; j < n; ++j)
    {
        const int offset = ((j - rot) % n + n) % n;
        // Marks the offsets where hits * offset wraps below hits; with 4 hits in 16 steps those
        // are offsets 0, 4, 8 and 12, shifted by the rotation.
        if ((hits * offset) % n < hits)
            s[(size_t) j] = chance (0.3f * w) ? '?' : 'x';
    }

    // The float `wild` against the float 0.3: at the default of 0.3 this pass does not run.
    if (w > 0.3f && n > 1)
    {
        // A hit moved to k + 1 is checked again at the next k, so it can slide several steps late.
        for (int k = 0; k + 1 < n; ++k)
            if (isHit (s[(size_t) k]) && !isHit (s[(size_t) k + 1]) && chance (0.25f * w))
                std::swap (s[(size_t) k], s[(size_t) k + 1]);
    }

    const int count = draw() < 0.5f ? 4 : 8;
    std::vector<int> notes;
    for (int i = 0; i < count; ++i)
    {
        const int idx = integer (0, (int) st.notes.size() - 1);
        // The octave chance comes first; only when it passes is the shift drawn, giving -12, 0 or
        // +12.
        const int octave = chance (0.3f * w) ? 12 * integer (0, 2) - 12 : 0;
        notes.push_back (st.notes[(size_t) idx] + octave);
    }
    // The first note is forced to the style's first note after its draws are already taken, so the
    // draw order is unchanged.
    notes[0] = st.notes[0];

    kit.lane (lane, juce::String (s), st.rate, notes);
}

} // namespace klonkar::gen
