#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <utility>

// Buffers that the audio thread may still be reading wait here, oldest first, until the
// message thread frees them. Stamps are millisecond counters that wrap every 49.7 days:
// ages are taken as unsigned 32-bit differences, so a wrap between push and release
// changes nothing. Each entry also carries a ticket (see BufferWatch) that the caller's
// check uses to tell whether a voice may still hold it.
template <typename T> class RetireQueue
{
public:
    void push (std::uint32_t nowMs, std::unique_ptr<T> owned, std::uint64_t ticket = 0)
    {
        if (owned != nullptr)
            entries.push_back ({ nowMs, ticket, std::move (owned) });
    }

    // Frees every entry older than maxAgeMs. Returns how many were freed.
    int release (std::uint32_t nowMs, std::uint32_t maxAgeMs)
    {
        return release (nowMs, maxAgeMs, [] (const T*, std::uint64_t) { return true; });
    }

    // Frees every entry older than maxAgeMs for which canFree (buffer, ticket) is true; an
    // entry still in use stays in place and the walk goes on past it. Entries are pushed in
    // time order, so the walk stops at the first young one. Returns how many were freed.
    template <typename CanFree> int release (std::uint32_t nowMs, std::uint32_t maxAgeMs, CanFree&& canFree)
    {
        int freed = 0;

        for (auto it = entries.begin(); it != entries.end();)
        {
            if (static_cast<std::uint32_t> (nowMs - it->stamp) <= maxAgeMs)
                break;

            if (canFree (static_cast<const T*> (it->owned.get()), it->ticket))
            {
                it = entries.erase (it);
                ++freed;
            }
            else
            {
                ++it;
            }
        }

        return freed;
    }

    // Calls f (buffer) for every entry, oldest first.
    template <typename F> void forEach (F&& f) const
    {
        for (const auto& e : entries)
            f (static_cast<const T*> (e.owned.get()));
    }

    std::size_t size() const noexcept { return entries.size(); }
    bool empty() const noexcept { return entries.empty(); }

private:
    struct Entry
    {
        std::uint32_t stamp = 0;
        std::uint64_t ticket = 0;
        std::unique_ptr<T> owned;
    };

    std::deque<Entry> entries;
};
