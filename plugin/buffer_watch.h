#pragma once

#include <array>
#include <atomic>
#include <cstdint>

// Tells the message thread when a buffer it has taken back from the audio thread (a sample,
// an exciter or a set of custom MACHINE frames swapped out of its published pointer) is no
// longer played by any voice.
//
// The audio thread brackets every pass that may hand buffers to voices (a block, or a
// prepare) with beginPass and publish; publish stores, for every voice, the buffer it
// holds. Right after unpublishing a buffer the message thread takes a ticket: the number
// of the first pass whose holders are sure to include every voice that could have picked
// the buffer up. Passes that begin after the unpublish cannot pick it up any more, so once
// a pass at or after the ticket has published and no voice holds the buffer, no voice ever
// will again. A voice whose slot has let go of the buffer never takes it back, so a
// snapshot read while the next pass overwrites it still answers safely.
//
// Such a snapshot can pair one pass's count with holders of the next pass, whose voice may
// have read the buffer just before letting go of it, and the count's acquire orders nothing
// of that later pass. So each holder is stored with release and loaded with acquire as well:
// whichever pass wrote a holder the message thread reads, that pass's reads of the buffer
// happen before the buffer is freed.
class BufferWatch
{
public:
    static constexpr int maxHolders = 48;

    struct Ticket
    {
        std::uint64_t pass = 0;
    };

    // Audio thread (or prepare), before anything in the pass reads a published pointer.
    void beginPass() noexcept { started.fetch_add (1, std::memory_order_seq_cst); }

    // Audio thread, at the end of the pass: what each voice holds, null for nothing.
    // Holders beyond maxHolders are a programming error and are dropped.
    void publish (const void* const* holders, int count) noexcept
    {
        count = count < maxHolders ? count : maxHolders;

        for (int i = 0; i < maxHolders; ++i)
            held[(std::size_t) i].store (i < count ? holders[i] : nullptr, std::memory_order_release);

        published.store (started.load (std::memory_order_relaxed), std::memory_order_release);
    }

    // Message thread, right after the buffer's published pointer was exchanged away.
    Ticket ticket() const noexcept
    {
        const auto begun = started.load (std::memory_order_seq_cst);
        const auto done = published.load (std::memory_order_seq_cst);

        // No pass running: the last published holders already cover every voice.
        return { done == begun ? begun : begun + 1 };
    }

    // Message thread: true once a pass at or after the ticket has shown that no voice
    // holds `buffer`.
    bool isReleased (const void* buffer, Ticket t) const noexcept
    {
        if (published.load (std::memory_order_acquire) < t.pass)
            return false;

        for (const auto& h : held)
            if (h.load (std::memory_order_acquire) == buffer)
                return false;

        return true;
    }

    std::uint64_t passesPublished() const noexcept { return published.load (std::memory_order_acquire); }

    // The one order for a watched buffer's published pointer (a sample, the exciter, the custom
    // frames): readPublished on the audio thread, after beginPass; replacePublished on the message
    // thread, before ticket. Sequentially consistent, as beginPass and ticket are. The message
    // thread replaces the pointer and then reads the pass count; the audio thread counts its pass
    // and then reads the pointer. Only one order over all four makes a pass that the ticket counts
    // as too late to find the old pointer really miss it: an acquire load may be satisfied before
    // the pass's own count is seen by the other thread (a store followed by a load), and then a
    // voice could start on a buffer the ticket frees. The data behind the pointer is published by
    // the same pair, which also acquire and release.
    template <typename T> static T readPublished (const std::atomic<T>& pointer) noexcept
    {
        return pointer.load (std::memory_order_seq_cst);
    }

    template <typename T>
    static T replacePublished (std::atomic<T>& pointer, typename std::atomic<T>::value_type next) noexcept
    {
        return pointer.exchange (next, std::memory_order_seq_cst);
    }

private:
    std::atomic<std::uint64_t> started{ 0 };
    std::atomic<std::uint64_t> published{ 0 };
    std::array<std::atomic<const void*>, maxHolders> held{};
};
