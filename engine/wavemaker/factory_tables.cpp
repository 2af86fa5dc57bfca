/*
 * Builds all factory wave tables once, by rendering each table's recipe into one contiguous array,
 * and hands out pointers to single frames inside that array.
 */
#include "wavemaker/factory_tables.h"

#include "wavetable/frame.h"

#include <algorithm>
#include <vector>

namespace klonkar::wavemaker
{

const FactoryTables& allFactory()
{
    // The lambda fills the function-local static on the first call only, and every later call
    // returns that same array.
    static const FactoryTables tables = []
    {
        FactoryTables t{};
        std::vector<float> rendered;
        for (int j = 0; j < factoryTableCount; ++j)
        {
            render (factoryRecipe (j), rendered);
            // Table j lands at offset j * tableSize, which assumes that render leaves exactly
            // tableSize samples in rendered.
            std::copy (rendered.begin(), rendered.end(), t.begin() + (ptrdiff_t)j * tableSize);
        }
        return t;
    }();
    return tables;
}

const float* factoryFrame (int table, int frame)
{
    // Out-of-range indices are clamped rather than rejected, so table 99 returns a frame of the
    // last table.
    table = std::clamp (table, 0, factoryTableCount - 1);
    frame = std::clamp (frame, 0, framesPerTable - 1);
    return allFactory().data() + (size_t)table * tableSize + (size_t)frame * wavetable::frameSize;
}

} // namespace klonkar::wavemaker
