#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <utility>

// Buffers that the audio thread may still be reading wait here, oldest first, until the
// message thread frees them long after any block that could have held them has ended.
// Stamps are millisecond counters that wrap every 49.7 days: ages are taken as unsigned
// 32-bit differences, so a wrap between push and release changes nothing.
template <typename T> class RetireQueue
{
public:
    void push (std::uint32_t nowMs, std::unique_ptr<T> owned)
    {
        if (owned != nullptr)
            entries.push_back ({ nowMs, std::move (owned) });
    }

    // Frees every entry older than maxAgeMs. Entries are pushed in time order, so the
    // walk stops at the first young one. Returns how many were freed.
    int release (std::uint32_t nowMs, std::uint32_t maxAgeMs)
    {
        int freed = 0;

        while (!entries.empty() && static_cast<std::uint32_t> (nowMs - entries.front().stamp) > maxAgeMs)
        {
            entries.pop_front();
            ++freed;
        }

        return freed;
    }

    std::size_t size() const noexcept { return entries.size(); }
    bool empty() const noexcept { return entries.empty(); }

private:
    struct Entry
    {
        std::uint32_t stamp = 0;
        std::unique_ptr<T> owned;
    };

    std::deque<Entry> entries;
};
