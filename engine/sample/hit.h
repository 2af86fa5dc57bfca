#pragma once

#include "sample/data.h"

namespace klonkar::sample
{

// One sample strike. `data` is borrowed: it must outlive every voice that plays it.
struct Hit
{
    const Data* data { nullptr }; // null plays nothing
    float ratio { 1.0f };         // playback-rate ratio, 1 = the sample's own pitch
    float decay { 100.0f };       // seconds to -60 dB; 10 or more holds the level
    float tone { 0.5f };          // below 0.5 low-pass, above 0.5 high-pass, 0.5 neither
    float drive { 0.0f };         // 0 = clean
    float level { 0.8f };
};

} // namespace klonkar::sample
